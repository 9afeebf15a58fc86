// The plugin's identity as a host reads it: the information and extended
// information records, and the library's exported symbols.
#ifndef _WIN32
#include <elf.h>
#endif
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "BloomvaleVersion.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

// The 32 bytes of the information record a host must find.
std::array<unsigned char, 32> ExpectedInfoBytes() {
  // Zero-filling supplies the name's padding: 13 characters from byte 12 end at byte 24, and bytes
  // 25 to 27 stay 0.
  std::array<unsigned char, 32> bytes{};
  const std::uint32_t apiMajor = 2, apiMinor = 1, type = 0;  // FFGL 2.1, effect
  std::memcpy(&bytes[0], &apiMajor, 4);
  std::memcpy(&bytes[4], &apiMinor, 4);
  std::memcpy(&bytes[8], "ZXBV", 4);                   // no terminating NUL
  std::memcpy(&bytes[12], "Zel Bloomvale", 13);         // zero-padded to 16
  std::memcpy(&bytes[28], &type, 4);
  return bytes;
}

// Reads both records through plugMain and compares them with the expected identity. An ASSERT here
// returns only from this function, so callers carry on after a failure.
void ExpectIdentity(const fxhost::PluginLoader& plugin) {
  const FFMixed infoResult = plugin.CallUInt(FF_GET_INFO, 0);
  // Must come before the copy below, which would otherwise read 32 bytes through a failure value.
  ASSERT_FALSE(fxhost::IsFailedPointer(infoResult)) << "code 0 failed";
  std::array<unsigned char, 32> info{};
  std::memcpy(info.data(), infoResult.PointerValue, info.size());
  // Comparing raw bytes covers the padding too, and needs no terminating NUL in the id.
  EXPECT_EQ(info, ExpectedInfoBytes());

  const FFMixed extendedResult = plugin.CallUInt(FF_GET_EXTENDED_INFO, 0);
  ASSERT_FALSE(fxhost::IsFailedPointer(extendedResult)) << "code 13 failed";
  const auto* extended = static_cast<const PluginExtendedInfoStruct*>(extendedResult.PointerValue);
  // The project's version, major and minor (1.1 for 1.1.0).
  EXPECT_EQ(extended->PluginMajorVersion, unsigned(BLOOMVALE_VERSION_MAJOR));
  EXPECT_EQ(extended->PluginMinorVersion, unsigned(BLOOMVALE_VERSION_MINOR));
  ASSERT_NE(extended->Description, nullptr) << "description must be an empty string, not null";
  ASSERT_NE(extended->About, nullptr) << "about must be an empty string, not null";
  EXPECT_STREQ(extended->Description, "");
  EXPECT_STREQ(extended->About, "");
  // No extended data is offered, so the size and the pointer must both say so.
  EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
  EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

using HostInfo = HostTest;

// The fixture has only loaded the library, so this shows that both records can be read without
// initialising first.
TEST_F(HostInfo, RecordsBeforeAnyInitialise) { ExpectIdentity(plugin); }

TEST_F(HostInfo, RecordsStayTheSameThroughInitialiseAndDeinitialise) {
  // Kept from before Initialise, so that its address can be compared with the later one.
  const FFMixed before = plugin.CallUInt(FF_GET_INFO, 0);
  ASSERT_TRUE(plugin.Initialise());
  {
    SCOPED_TRACE("after initialise");
    ExpectIdentity(plugin);
  }
  // The record is static: the same address for the library's whole life.
  EXPECT_EQ(plugin.CallUInt(FF_GET_INFO, 0).PointerValue, before.PointerValue);
  ASSERT_TRUE(plugin.Deinitialise());
  {
    SCOPED_TRACE("after deinitialise");
    ExpectIdentity(plugin);
  }
}

TEST_F(HostInfo, ExportsTheLogCallbackEntry) { EXPECT_TRUE(plugin.HasSetLogCallback()); }

#ifndef _WIN32  // the Windows DLL's tables are read by the Windows tests
// Names of the defined global symbols in the library's dynamic symbol table.
std::set<std::string> ExportedSymbols(const std::string& path, std::string& error) {
  // A file that cannot be opened leaves the image empty, which the size check below reports as not
  // being ELF.
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // The size is tested first, so the magic and class bytes are read only when a whole header is
  // present.
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64) {
    error = "not a 64-bit ELF file";
    return names;
  }
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  // Copies section header number index out of the image. One that would run past the end of the
  // file comes back all zero, which is type SHT_NULL, so the search below passes over it.
  auto section = [&](size_t index) {
    Elf64_Shdr s{};
    const size_t at = header.e_shoff + index * header.e_shentsize;
    if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynsym = section(i);
    if (dynsym.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the index of the section that holds its names.
    const Elf64_Shdr strtab = section(dynsym.sh_link);
    for (size_t at = dynsym.sh_offset; at + sizeof(Elf64_Sym) <= dynsym.sh_offset + dynsym.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + at, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      // Undefined symbols are imports, and local ones are not visible to a host. Weak and unique
      // symbols count as exports just as global ones do.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK &&
                                           binding != STB_GNU_UNIQUE))
        continue;
      // st_name is an offset into the string table; a name that would start beyond the file is
      // skipped.
      if (strtab.sh_offset + symbol.st_name >= image.size()) continue;
      const std::string name(image.data() + strtab.sh_offset + symbol.st_name);
      if (!name.empty()) names.insert(name);
    }
    // Returns after the first dynamic symbol table with error untouched, so an empty error tells
    // the caller that a table was found.
    return names;
  }
  error = "no dynamic symbol table";
  return names;
}

TEST_F(HostInfo, ExportsOnlyTheTwoEntryPoints) {
  std::string error;
  const std::set<std::string> exported = ExportedSymbols(BLOOMVALE_PLUGIN_PATH, error);
  ASSERT_TRUE(error.empty()) << error;
  // Comparing whole sets fails on a missing entry point as well as on an extra symbol.
  EXPECT_EQ(exported, (std::set<std::string>{"plugMain", "SetLogCallback"}));
}
#endif

}  // namespace
}  // namespace hosttest

// The release archives scripts/package.sh writes into dist/, checked as a
// user receives them: each holds exactly its folder (the plugin, the guide as
// a page and as text with its pictures, the changelog, the licence, the
// notices) with sums that match; the Windows archive's bloomvale.dll is byte for byte the DLL the
// Wine tests run, without debug sections, exporting plugMain and
// SetLogCallback and importing only KERNEL32, msvcrt and OPENGL32, with its
// version resource; each binary's debug file lies beside the archives and is
// the one its .gnu_debuglink names; the Linux library, stripped, still loads
// and describes itself as the built one does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BloomvaleVersion.h"
#include "ShellCommand.h"

namespace {

using windowstest::CommandResult;
using windowstest::Quote;
using windowstest::RunShell;

// Binary mode and stream buffer iterators keep each byte, whitespace and line ends included.
// Earlier contents of `bytes` are replaced; if the file cannot be opened they stay as they were.
// An empty file counts as read.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// As a set, the result ignores order and repeats, so listings can be compared whatever order a
// tool prints them in. Blank lines are dropped.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

// "Zel Bloomvale" 1.1.0 -> ZelBloomvale-1.1.0, the folder in both archives.
std::string ReleaseName() {
  std::string product = BLOOMVALE_PRODUCT_NAME;
  product.erase(std::remove(product.begin(), product.end(), ' '), product.end());
  return product + "-" + BLOOMVALE_VERSION;
}

// These constants are built from one another at startup. Within one source file that happens in
// order of definition, so kDist and kRelease must stay above the paths that use them.
const std::string kDist = DIST_DIR;
const std::string kRelease = ReleaseName();
const std::string kZip = kDist + "/" + kRelease + "-windows-x64.zip";
const std::string kTarball = kDist + "/" + kRelease + "-linux-x86_64.tar.gz";
const std::string kWindowsDebug = kDist + "/" + kRelease + "-windows-x64-debug/bloomvale.dll.debug";
const std::string kLinuxDebug = kDist + "/" + kRelease + "-linux-x86_64-debug/libbloomvale.so.debug";
// Appended to failure messages, hence the leading space.
const std::string kNoRelease = " (scripts/package.sh writes the release into dist/)";

// The archives unpacked into the scratch folder, once per run.
std::string Unpacked(const std::string& platform) { return std::string(SCRATCH_DIR) + "/release/" + platform; }

// The archives are unpacked once for the suite and the outcome is kept in a static member, which
// each test then checks before its body runs.
class ReleaseArchive : public ::testing::Test {
 protected:
  // The folders are emptied first: a file left from an earlier run could stand in for one the new
  // archive lacks, and unzip would ask before overwriting it. The && chain stops at the first
  // failing step, so the status and output kept are that step's.
  static void SetUpTestSuite() {
    const std::string windowsFolder = Unpacked("windows"), linuxFolder = Unpacked("linux");
    unpacked_ = RunShell("rm -rf " + Quote(windowsFolder) + " " + Quote(linuxFolder) + " && mkdir -p " +
                         Quote(windowsFolder) + " " + Quote(linuxFolder) + " && unzip -q " + Quote(kZip) + " -d " +
                         Quote(windowsFolder) + " && tar -xzf " + Quote(kTarball) + " -C " + Quote(linuxFolder));
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to read a
  // folder that was not unpacked.
  void SetUp() override { ASSERT_EQ(unpacked_.status, 0) << unpacked_.out << kNoRelease; }

  // Static because GoogleTest makes a new fixture object for each test, while the unpacking
  // happens once.
  static CommandResult unpacked_;
};
CommandResult ReleaseArchive::unpacked_;

// The bytes of one section of a binary, from objdump's hex dump.
bool SectionBytes(const std::string& objdump, const std::string& binary, const std::string& section,
                  std::vector<uint8_t>* bytes, std::string* output) {
  // Prints the contents of the named section alone, as hex.
  const CommandResult dump = RunShell(objdump + " -s -j " + section + " " + Quote(binary));
  *output = dump.out;
  if (dump.status != 0) return false;
  // " 25f2aa000 626c6f6f 6d76616c 652e646c 6c2e6465  bloomvale.dll.de": the
  // address, then 35 columns of up to four groups of hex, then the text.
  const std::regex dataLine(R"(^ ([0-9a-f]+) (.{35}))");
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // Heading lines do not start with a space and a hex address, so they are passed over. The 35
    // columns are four groups of eight digits and the three spaces between them, 4 * 8 + 3.
    if (!std::regex_search(line, match, dataLine)) continue;
    const std::string hex = match[2];
    std::string digits;
    for (char c : hex)
      if (c != ' ') digits += c;
    // An odd digit or a stray character means the columns were misread; failing is better than
    // returning shifted bytes.
    if (digits.size() % 2 || digits.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    // Two digits make a byte: "626c6f6f" gives 0x62, 0x6c, 0x6f, 0x6f, the text "bloo".
    for (size_t i = 0; i < digits.size(); i += 2)
      bytes->push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  // A dump without data lines counts as failure. The bytes are appended, so callers pass an empty
  // vector.
  return !bytes->empty();
}

// The exit status is not looked at: output without section lines gives an empty set, which callers
// must tell apart from a binary without debug sections. Only lines that begin with a section's
// index match, so the flag lines between them are ignored.
std::set<std::string> SectionNames(const std::string& objdump, const std::string& binary) {
  const CommandResult headers = RunShell(objdump + " -h " + Quote(binary));
  std::set<std::string> names;
  const std::regex sectionLine(R"(^\s+\d+\s+(\S+)\s)");
  std::istringstream lines(headers.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, sectionLine)) names.insert(match[1]);
  }
  return names;
}

// The test is for the prefix ".debug", as in .debug_info. A stripped binary's .gnu_debuglink
// starts differently and does not count.
bool HasDebugSections(const std::set<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.rfind(".debug", 0) == 0; });
}

// CRC-32 as .gnu_debuglink records it (the zlib polynomial).
uint32_t Crc32(const std::string& bytes) {
  // The register starts as all ones and is inverted at the end, so an empty input gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  // The bytes must be unsigned: a negative char would be sign-extended and flip the upper 24 bits
  // in the XOR below.
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial is
    // applied only when a 1 is shifted out: 1 becomes 0xEDB88320, 2 becomes 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The binary is stripped and its .gnu_debuglink names `debugName` with the
// checksum of the file `debugFile`, which holds the debug information.
void ExpectSplitDebugInformation(const std::string& objdump, const std::string& binary, const std::string& debugName,
                                 const std::string& debugFile) {
  const std::set<std::string> sections = SectionNames(objdump, binary);
  // Without this, a failed objdump would pass the next check, since an empty set holds no debug
  // sections.
  ASSERT_FALSE(sections.empty()) << binary;
  EXPECT_FALSE(HasDebugSections(sections)) << binary << " carries debug sections";
  EXPECT_TRUE(SectionNames(objdump, debugFile).count(".debug_info")) << debugFile << " holds no debug information";

  std::vector<uint8_t> link;
  std::string output;
  ASSERT_TRUE(SectionBytes(objdump, binary, ".gnu_debuglink", &link, &output)) << output;
  // The file name, a NUL, padding to four bytes, the CRC-32 (little endian).
  ASSERT_GE(link.size(), 8u);
  // Construction from a char pointer stops at the NUL, which keeps the padding and checksum out of
  // the name.
  const std::string linked(reinterpret_cast<const char*>(link.data()));
  EXPECT_EQ(linked, debugName);
  // The checksum is taken from the end, so the padding need not be worked out.
  // "libbloomvale.so.debug" has 21 characters; with its NUL and two bytes of padding that makes
  // 24, so the section has 28 bytes and the checksum starts at 24.
  const size_t at = link.size() - 4;
  // Each byte is widened before its shift, so the top one cannot run into the sign bit of an int.
  const uint32_t recorded =
      uint32_t(link[at]) | uint32_t(link[at + 1]) << 8 | uint32_t(link[at + 2]) << 16 | uint32_t(link[at + 3]) << 24;
  std::string debugBytes;
  ASSERT_TRUE(ReadFile(debugFile, &debugBytes)) << debugFile << kNoRelease;
  // The checksum covers the whole debug file, so even one with the right name fails if it comes
  // from another build.
  EXPECT_EQ(recorded, Crc32(debugBytes)) << debugFile << " is not the debug file of " << binary;
}

// The SHA256SUMS in an unpacked folder lists exactly `files` and they match.
void ExpectSumsMatch(const std::string& folder, const std::set<std::string>& files) {
  std::string sums;
  ASSERT_TRUE(ReadFile(folder + "/SHA256SUMS", &sums)) << folder;
  std::set<std::string> listed;
  // A digest of 64 hex digits, two spaces and a name without whitespace, the form sha256sum writes
  // for text mode.
  const std::regex sumLine(R"(^[0-9a-f]{64}  (\S+)$)");
  for (const std::string& line : Lines(sums)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, sumLine)) << line;
    listed.insert(match[1]);
  }
  // Comparing whole sets catches a missing file as well as an extra one. SHA256SUMS does not list
  // itself.
  EXPECT_EQ(listed, files);
  // The listed names are relative, so the check has to run inside the folder. With --strict a
  // malformed line also fails it.
  const CommandResult check = RunShell("cd " + Quote(folder) + " && sha256sum --check --strict SHA256SUMS");
  EXPECT_EQ(check.status, 0) << check.out;
}

// The guide's pictures in the repository, as the release names them (guide/x.png).
std::set<std::string> GuidePictures() {
  std::set<std::string> pictures;
  std::error_code error;
  // The error_code overload makes a missing folder yield no entries instead of throwing;
  // ExpectDocuments then reports the empty set. Subfolders are not entered.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/docs/guide", error))
    if (entry.path().extension() == ".png") pictures.insert("guide/" + entry.path().filename().string());
  return pictures;
}

// The documents beside the plugin are the repository's own (the page, made
// from the guide at packaging, is checked in a browser: UserGuide.PageInABrowser).
void ExpectDocuments(const std::string& folder) {
  std::map<std::string, std::string> documents{{"UserGuide.md", "docs/user-guide.md"},
                                               {"CHANGELOG.md", "CHANGELOG.md"},
                                               {"LICENSE", "LICENSE"},
                                               {"THIRD_PARTY_NOTICES.txt", "THIRD_PARTY_NOTICES.txt"}};
  for (const std::string& picture : GuidePictures()) documents[picture] = "docs/" + picture;
  EXPECT_FALSE(GuidePictures().empty()) << "the guide has no pictures in docs/guide";
  for (const auto& [shipped, source] : documents) {
    std::string inArchive, inSources;
    ASSERT_TRUE(ReadFile(folder + "/" + shipped, &inArchive)) << shipped;
    ASSERT_TRUE(ReadFile(std::string(SOURCE_DIR) + "/" + source, &inSources)) << source << " is missing";
    EXPECT_EQ(inArchive, inSources) << shipped << " is not the current " << source;
  }
}

const std::set<std::string> kDocuments = {"CHANGELOG.md", "LICENSE", "THIRD_PARTY_NOTICES.txt", "UserGuide.html",
                                          "UserGuide.md"};

// The files SHA256SUMS must list, relative to the release folder. The archive tests add SHA256SUMS
// itself, and the tarball test its directories too.
std::set<std::string> WithPlugin(const std::string& plugin) {
  std::set<std::string> files = kDocuments;
  const std::set<std::string> pictures = GuidePictures();
  files.insert(pictures.begin(), pictures.end());
  files.insert(plugin);
  return files;
}

// Puts the release folder in front of each name, as the archive listings show them.
std::set<std::string> InRelease(const std::set<std::string>& files) {
  std::set<std::string> paths;
  for (const std::string& file : files) paths.insert(kRelease + "/" + file);
  return paths;
}

TEST_F(ReleaseArchive, WindowsZipHoldsExactlyTheReleaseFolder) {
  // -Z1 prints one bare entry name per line. The expected set has no directory entries, so a zip
  // that stores them fails here.
  const CommandResult listing = RunShell("unzip -Z1 " + Quote(kZip));
  ASSERT_EQ(listing.status, 0) << listing.out;
  std::set<std::string> expected = InRelease(WithPlugin("bloomvale.dll"));
  expected.insert(kRelease + "/SHA256SUMS");
  EXPECT_EQ(Lines(listing.out), expected);
  const std::string folder = Unpacked("windows") + "/" + kRelease;
  ExpectSumsMatch(folder, WithPlugin("bloomvale.dll"));
  ExpectDocuments(folder);
}

TEST_F(ReleaseArchive, WindowsDllIsTheTestedOneStrippedWithItsDebugFileBeside) {
  std::string shipped, tested, shippedDebug, builtDebug;
  const std::string built = std::string(WINDOWS_BIN_DIR) + "/bloomvale.dll";
  const std::string dll = Unpacked("windows") + "/" + kRelease + "/bloomvale.dll";
  ASSERT_TRUE(ReadFile(dll, &shipped));
  ASSERT_TRUE(ReadFile(built, &tested)) << built;
  // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the contents of
  // both binaries.
  EXPECT_TRUE(shipped == tested) << "the shipped bloomvale.dll (" << shipped.size() << " bytes) is not " << built
                                 << " (" << tested.size() << " bytes), which the Wine tests run";
  ASSERT_TRUE(ReadFile(kWindowsDebug, &shippedDebug)) << kWindowsDebug << kNoRelease;
  // The build leaves the debug file next to the DLL, under the DLL's name with .debug added.
  ASSERT_TRUE(ReadFile(built + ".debug", &builtDebug));
  EXPECT_TRUE(shippedDebug == builtDebug) << kWindowsDebug << " is not " << built << ".debug";
  // Run on the shipped pair, this shows that the unpacked DLL and the debug file in dist belong
  // together.
  ExpectSplitDebugInformation(MINGW_OBJDUMP, dll, "bloomvale.dll.debug", kWindowsDebug);
}

TEST_F(ReleaseArchive, WindowsDllExportsTheEntryPointsAndImportsOnlyWindowsOwnDlls) {
  const std::string dll = Unpacked("windows") + "/" + kRelease + "/bloomvale.dll";
  const CommandResult tables = RunShell(std::string(MINGW_OBJDUMP) + " -p " + Quote(dll));
  ASSERT_EQ(tables.status, 0) << tables.out;
  std::set<std::string> imports, exports;
  const std::regex importLine(R"(\n\s*DLL Name: (\S+))");
  for (std::sregex_iterator it(tables.out.begin(), tables.out.end(), importLine), end; it != end; ++it) {
    std::string name = (*it)[1];
    // Windows ignores case in DLL names, so they are compared in upper case. The unsigned char
    // parameter matters because toupper is undefined for negative values other than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    imports.insert(name);
  }
  // The export names follow "[Ordinal/Name Pointer] Table" up to a blank line.
  const size_t table = tables.out.find("[Ordinal/Name Pointer] Table");
  ASSERT_NE(table, std::string::npos) << tables.out;
  // The text is cut at the blank line so that bracketed numbers further down are not taken for
  // exports. If no blank line follows, the table runs to the end of the output.
  const size_t tableEnd = tables.out.find("\n\n", table);
  const std::string names =
      tables.out.substr(table, tableEnd == std::string::npos ? std::string::npos : tableEnd - table);
  const std::regex exportLine(R"(\n\s*\[\s*\d+\] (\S+))");
  for (std::sregex_iterator it(names.begin(), names.end(), exportLine), end; it != end; ++it) exports.insert((*it)[1]);
  // An exact set: a further import fails the test even when it is one of Windows' own DLLs.
  EXPECT_EQ(imports, (std::set<std::string>{"KERNEL32.DLL", "MSVCRT.DLL", "OPENGL32.DLL"})) << tables.out;
  EXPECT_EQ(exports, (std::set<std::string>{"plugMain", "SetLogCallback"})) << tables.out;
}

// One node of a version resource: a key, its value, its children.
struct VersionNode {
  std::string key;    // UTF-16 narrowed (the keys and our strings are ASCII)
  uint16_t type = 0;  // 1: the value is text
  // Raw bytes: a text value is still UTF-16 here and goes through Text() to be read.
  std::vector<uint8_t> value;
  std::vector<VersionNode> children;
};

// Little endian, without a range check: the caller makes sure that two bytes, or four for Dword,
// exist at `at`. The bytes BD 04 EF FE give the words 0x04BD and 0xFEEF, and so the Dword
// 0xFEEF04BD.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(Word(bytes, at)) | uint32_t(Word(bytes, at + 2)) << 16;
}
// Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40.
size_t Align4(size_t at) { return (at + 3) & ~size_t(3); }

// Reads the node at `at` (each node: length, value length, type, the key in
// UTF-16 with its NUL, padding to four bytes, the value, padding, children).
bool ReadVersionNode(const std::vector<uint8_t>& bytes, size_t at, VersionNode* node) {
  // The three words of the header must be present before they are read.
  if (at + 6 > bytes.size()) return false;
  const size_t length = Word(bytes, at), valueLength = Word(bytes, at + 2);
  node->type = Word(bytes, at + 4);
  const size_t end = at + length;
  // The length counts the whole node, header and children included. The minimum of 6 also
  // guarantees that the child loop below moves forward.
  if (length < 6 || end > bytes.size()) return false;
  size_t p = at + 6;
  // Stops at the NUL or at the node's end, whichever comes first.
  for (; p + 1 < end && Word(bytes, p) != 0; p += 2) node->key += char(Word(bytes, p) & 0xFF);
  // Steps over the NUL, then the padding. For "VS_VERSION_INFO" in a node at 0, the NUL is at 6 +
  // 30 = 36, so the value starts at Align4(38) = 40.
  p = Align4(p + 2);
  // The value length counts UTF-16 units for text and bytes for binary data: "1.0.0" with its NUL
  // is 6 units, 12 bytes.
  const size_t valueBytes = node->type == 1 ? valueLength * 2 : valueLength;
  if (p + valueBytes > end) return false;
  node->value.assign(bytes.begin() + long(p), bytes.begin() + long(p + valueBytes));
  // The rest of the node is children, each starting on a four-byte boundary. Padding after the
  // last one carries p to the end and stops the loop.
  for (p = Align4(p + valueBytes); p < end; p = Align4(p)) {
    VersionNode child;
    if (!ReadVersionNode(bytes, p, &child)) return false;
    // Advances by the child's recorded length, which the recursive call has just checked.
    p += Word(bytes, p);
    node->children.push_back(std::move(child));
  }
  return true;
}

// Reads up to the first NUL or the end of the value. A character outside ASCII becomes '?', so it
// shows up as a mismatch in the comparison.
std::string Text(const std::vector<uint8_t>& utf16) {
  std::string text;
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
    const uint16_t c = Word(utf16, i);
    if (c == 0) break;
    text += c < 0x80 ? char(c) : '?';
  }
  return text;
}

TEST_F(ReleaseArchive, WindowsDllCarriesItsVersionResource) {
  const std::string dll = Unpacked("windows") + "/" + kRelease + "/bloomvale.dll";
  std::vector<uint8_t> resources;
  std::string output;
  ASSERT_TRUE(SectionBytes(MINGW_OBJDUMP, dll, ".rsrc", &resources, &output)) << "no resources: " << output;
  // The version block starts 6 bytes before its key, "VS_VERSION_INFO" in UTF-16.
  std::vector<uint8_t> key;
  for (char c : std::string("VS_VERSION_INFO")) key.insert(key.end(), {uint8_t(c), 0});
  const auto found = std::search(resources.begin(), resources.end(), key.begin(), key.end());
  ASSERT_NE(found, resources.end()) << "no version resource";
  const size_t at = size_t(found - resources.begin()) - 6;
  ASSERT_EQ(at % 4, 0u);
  VersionNode root;
  ASSERT_TRUE(ReadVersionNode(resources, at, &root));
  EXPECT_EQ(root.key, "VS_VERSION_INFO");

  // The fixed part: signature, file and product version 1,1,0,0 (from the
  // project's version), a DLL.
  ASSERT_EQ(root.value.size(), 52u);
  EXPECT_EQ(Dword(root.value, 0), 0xFEEF04BDu);
  const uint32_t high = uint32_t(BLOOMVALE_VERSION_MAJOR) << 16 | BLOOMVALE_VERSION_MINOR;
  const uint32_t low = uint32_t(BLOOMVALE_VERSION_PATCH) << 16;
  EXPECT_EQ(Dword(root.value, 8), high);
  EXPECT_EQ(Dword(root.value, 12), low);
  EXPECT_EQ(Dword(root.value, 16), high);
  EXPECT_EQ(Dword(root.value, 20), low);
  EXPECT_EQ(Dword(root.value, 36), 2u);  // VFT_DLL

  std::map<std::string, std::string> strings;
  std::vector<uint8_t> translation;
  for (const VersionNode& child : root.children) {
    if (child.key == "StringFileInfo") {
      ASSERT_EQ(child.children.size(), 1u);
      EXPECT_EQ(child.children[0].key, "040904B0");  // U.S. English, Unicode
      for (const VersionNode& entry : child.children[0].children) strings[entry.key] = Text(entry.value);
    } else if (child.key == "VarFileInfo" && !child.children.empty()) {
      translation = child.children[0].value;
    }
  }
  const std::map<std::string, std::string> expected = {
      {"CompanyName", BLOOMVALE_COMPANY_NAME}, {"FileDescription", BLOOMVALE_PRODUCT_NAME " FFGL effect plugin"},
      {"FileVersion", BLOOMVALE_VERSION},      {"InternalName", "bloomvale"},
      {"LegalCopyright", BLOOMVALE_COPYRIGHT}, {"OriginalFilename", "bloomvale.dll"},
      {"ProductName", BLOOMVALE_PRODUCT_NAME}, {"ProductVersion", BLOOMVALE_VERSION},
  };
  EXPECT_EQ(strings, expected);
  EXPECT_EQ(strings["FileVersion"], "1.1.0");
  EXPECT_EQ(strings["ProductName"], "Zel Bloomvale");
  EXPECT_EQ(strings["CompanyName"], "ZelFX");
  ASSERT_EQ(translation.size(), 4u);
  EXPECT_EQ(Word(translation, 0), 0x0409);
  EXPECT_EQ(Word(translation, 2), 1200);
}

TEST_F(ReleaseArchive, LinuxTarballHoldsTheReleaseFolderWithTheStrippedLibrary) {
  const CommandResult listing = RunShell("tar -tzf " + Quote(kTarball));
  ASSERT_EQ(listing.status, 0) << listing.out;
  std::set<std::string> expected = InRelease(WithPlugin("libbloomvale.so"));
  expected.insert(kRelease + "/SHA256SUMS");
  // Unlike the zip, the tarball is expected to list its directories, with a trailing slash.
  expected.insert(kRelease + "/");
  expected.insert(kRelease + "/guide/");
  EXPECT_EQ(Lines(listing.out), expected);
  const std::string folder = Unpacked("linux") + "/" + kRelease;
  ExpectSumsMatch(folder, WithPlugin("libbloomvale.so"));
  ExpectDocuments(folder);

  const std::string library = folder + "/libbloomvale.so";
  // The library is an ELF file, so the system's objdump reads it in place of the MinGW one.
  ExpectSplitDebugInformation("objdump", library, "libbloomvale.so.debug", kLinuxDebug);
  // -D reads the dynamic symbol table, which stripping leaves in place, and --defined-only drops
  // the symbols the library takes from others.
  const CommandResult symbols = RunShell("nm -D --defined-only --format=just-symbols " + Quote(library));
  ASSERT_EQ(symbols.status, 0) << symbols.out;
  EXPECT_EQ(Lines(symbols.out), (std::set<std::string>{"plugMain", "SetLogCallback"}));
}

TEST_F(ReleaseArchive, StrippedLinuxLibraryDescribesItselfAsTheBuiltOne) {
  // fxhost loads the shipped library through plugMain as a host does; its
  // identity and parameter table must read as those of the plugin it was
  // stripped from (built next to fxhost). Only the file's line differs.
  const std::string library = Unpacked("linux") + "/" + kRelease + "/libbloomvale.so";
  const CommandResult shipped = RunShell(Quote(LINUX_FXHOST) + " info " + Quote(library));
  ASSERT_EQ(shipped.status, 0) << shipped.out;
  const CommandResult built = RunShell(Quote(LINUX_FXHOST) + " info");
  ASSERT_EQ(built.status, 0) << built.out;
  // Drops the lines that start with "plugin ", where the two outputs name different files.
  auto withoutFile = [](const std::string& text) {
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("plugin ", 0) != 0) kept += line + "\n";
    return kept;
  };
  EXPECT_EQ(withoutFile(shipped.out), withoutFile(built.out));
  // The path was left out of the comparison above. Finding it here shows that fxhost reported on
  // the shipped library and not on the one it takes by default.
  EXPECT_NE(shipped.out.find(library), std::string::npos) << shipped.out;
  EXPECT_NE(shipped.out.find(BLOOMVALE_PRODUCT_NAME), std::string::npos) << shipped.out;
}

TEST_F(ReleaseArchive, DistSumsMatchTheTwoArchives) {
  std::string sums;
  ASSERT_TRUE(ReadFile(kDist + "/SHA256SUMS", &sums)) << kNoRelease;
  std::set<std::string> listed;
  // The name starts after 64 digits and a two-character separator, at 66. A shorter line is kept
  // whole, so it appears in the failed comparison.
  for (const std::string& line : Lines(sums)) listed.insert(line.size() > 66 ? line.substr(66) : line);
  EXPECT_EQ(listed, (std::set<std::string>{kRelease + "-windows-x64.zip", kRelease + "-linux-x86_64.tar.gz"}));
  // Recomputes the sums of the archives themselves, from the folder their names are relative to.
  const CommandResult check = RunShell("cd " + Quote(kDist) + " && sha256sum --check --strict SHA256SUMS");
  EXPECT_EQ(check.status, 0) << check.out;
}

}  // namespace

// What the Windows DLLs ask of the machine they load on and what they offer
// a host: they import only Windows system DLLs (the C and C++ runtimes are
// linked in, so users need no compiler runtime) and export plugMain and
// SetLogCallback alone. Read from their PE tables with MinGW's objdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace {

struct Tables {
  std::set<std::string> imports;  // DLL names, upper case
  std::set<std::string> exports;
};

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Runs objdump -p on the DLL; false when it cannot.
bool ReadTables(const std::string& dll, Tables& tables, std::string* output) {
  const std::string command = std::string(MINGW_OBJDUMP) + " -p '" + dll + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return false;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe.get())) *output += buffer.data();
  const std::regex importLine(R"(\n\s*DLL Name: (\S+))");
  for (std::sregex_iterator it(output->begin(), output->end(), importLine), end; it != end; ++it)
    tables.imports.insert(Upper((*it)[1]));
  // The export names follow "[Ordinal/Name Pointer] Table" up to a blank line.
  const size_t table = output->find("[Ordinal/Name Pointer] Table");
  if (table != std::string::npos) {
    const size_t end = output->find("\n\n", table);
    const std::string names = output->substr(table, end == std::string::npos ? std::string::npos : end - table);
    const std::regex exportLine(R"(\n\s*\[\s*\d+\] (\S+))");
    for (std::sregex_iterator it(names.begin(), names.end(), exportLine), stop; it != stop; ++it)
      tables.exports.insert((*it)[1]);
  }
  return true;
}

// Windows' own DLLs that a plugin may import.
const std::set<std::string> kSystemDlls = {"KERNEL32.DLL", "USER32.DLL",  "GDI32.DLL",    "OPENGL32.DLL",
                                           "MSVCRT.DLL",   "ADVAPI32.DLL", "SHELL32.DLL", "OLE32.DLL",
                                           "SHLWAPI.DLL",  "WS2_32.DLL"};

TEST(WindowsDlls, ImportOnlySystemDllsAndExportTheTwoEntryPoints) {
  for (const char* name : {"bloomvale.dll", "passthrough.dll"}) {
    SCOPED_TRACE(name);
    const std::string dll = std::string(WINDOWS_BIN_DIR) + "/" + name;
    Tables tables;
    std::string output;
    ASSERT_TRUE(ReadTables(dll, tables, &output));
    ASSERT_FALSE(tables.imports.empty()) << output;
    for (const std::string& import : tables.imports) {
      const bool system = kSystemDlls.count(import) || import.rfind("API-MS-WIN-", 0) == 0;
      EXPECT_TRUE(system) << "imports " << import;
    }
    EXPECT_TRUE(tables.imports.count("OPENGL32.DLL"));
    EXPECT_EQ(tables.exports, (std::set<std::string>{"plugMain", "SetLogCallback"})) << output;
  }
}

}  // namespace

// Where the plugin looks for the maker's folders on Windows, and the UTF-16
// file calls behind them, against the shell and the file system themselves.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/MakerFolders.h"

namespace {

std::string Utf8(const std::wstring& text) {
  // A source length of -1 reads up to the terminator and counts it in the result, so an empty text
  // gives 1 and the final resize leaves no characters.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), length, nullptr, nullptr);
  result.resize(static_cast<size_t>(length) - 1);
  return result;
}

TEST(MakerFoldersOnWindows, TheShellsDocumentsFirstThenTheVariablesInOrder) {
  wchar_t documents[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
  const std::string first = Utf8(documents) + "\\ZelFX\\";
  // None of these folders is created here: the candidates are expected from the values alone.
  _putenv_s("OneDrive", "D:\\cloud");
  _putenv_s("USERPROFILE", "C:\\users\\tester");
  _putenv_s("PUBLIC", "C:\\users\\Public");
  EXPECT_EQ(platform::MakerFolderCandidates(),
            (std::vector<std::string>{first, "D:\\cloud\\Documents\\ZelFX\\", "C:\\users\\tester\\Documents\\ZelFX\\",
                                      "C:\\users\\Public\\Documents\\ZelFX\\"}));
  _putenv_s("OneDrive", "");  // removes it
  _putenv_s("PUBLIC", "");
  EXPECT_EQ(platform::MakerFolderCandidates(),
            (std::vector<std::string>{first, "C:\\users\\tester\\Documents\\ZelFX\\"}));
}

TEST(MakerFoldersOnWindows, FilesUnderNamesBeyondAsciiAreFoundAndAppended) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"Z\u00fcrich \u00f8 \u6587\u4ef6";
  // The result is ignored because an earlier run may have left the folder; the PathExists check
  // below decides.
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::string folderUtf8 = Utf8(folder);
  EXPECT_TRUE(platform::PathExists(folderUtf8));
  const std::string log = folderUtf8 + "\\perf.log";
  // A leftover log would be appended to and spoil the exact content compared below.
  DeleteFileW((folder + L"\\perf.log").c_str());
  EXPECT_FALSE(platform::PathExists(log));
  // Two separate opens show that the second keeps the first one's text; a truncating mode would
  // leave only "two\n".
  for (const char* text : {"one\n", "two\n"}) {
    std::FILE* file = platform::OpenForAppend(log);
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
  }
  EXPECT_TRUE(platform::PathExists(log));
  // Binary mode shows the bytes as written: 8 here, where translated line ends would make 10.
  std::FILE* file = _wfopen((folder + L"\\perf.log").c_str(), L"rb");
  ASSERT_NE(file, nullptr);
  char text[32] = {};
  const size_t got = std::fread(text, 1, sizeof text, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, got), "one\ntwo\n") << "no newline translation";
  // A missing folder is not made.
  EXPECT_EQ(platform::OpenForAppend(folderUtf8 + "\\missing\\perf.log"), nullptr);
  EXPECT_FALSE(platform::PathExists(folderUtf8 + "\\missing"));
  DeleteFileW((folder + L"\\perf.log").c_str());
  // RemoveDirectoryW takes only an empty folder, so the log is deleted first.
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

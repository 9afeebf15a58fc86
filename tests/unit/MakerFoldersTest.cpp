// The user's documents folder on Linux, as the XDG user directories give it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/MakerFolders.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one scope.
class ScopedEnvironment {
 public:
  // Remembers the current value before changing it. No value unsets the variable, whereas an empty
  // string sets it to empty; the cases below rely on that difference.
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    // Copied into a string at once, because the pointer from getenv may not survive the setenv or
    // unsetenv that follows.
    saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // Undoes the changes newest first. If a name was set twice, the earliest entry is then restored
  // last, and that one holds the value from before the scope.
  ~ScopedEnvironment() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(MakerFolders, TheDocumentsFolderALinuxUserExpects) {
  // A writable array, since mkdtemp replaces the X's in place with the name it made.
  char pattern[] = "/tmp/makerfoldersXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  fs::create_directories(root + "/config");
  const struct {
    const char* what;
    // Without a value the variable is unset for the case. The table's rows give the three in this
    // order.
    std::optional<std::string> documentsVariable, configHome, home;
    std::string userDirs;  // the contents of user-dirs.dirs ("" for none)
    std::vector<std::string> expected;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR first", root + "/docs", root + "/config", "/home/someone",
       "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", {root + "/docs/ZelFX/"}},
      {"then user-dirs.dirs, relative to $HOME", std::nullopt, root + "/config", "/home/someone",
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
       {"/home/someone/Papers/ZelFX/"}},
      {"an absolute path there, with an escaped quote", std::nullopt, root + "/config", "/home/someone",
       "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n", {"/data/My \"Docs\"/ZelFX/"}},
      {"a relative path there does not count", std::nullopt, root + "/config", "/home/someone",
       "XDG_DOCUMENTS_DIR=\"Papers\"\n", {"/home/someone/Documents/ZelFX/"}},
      {"else $HOME/Documents", std::nullopt, root + "/config", "/home/someone", "", {"/home/someone/Documents/ZelFX/"}},
      {"an empty XDG_DOCUMENTS_DIR counts as unset", std::string(), root + "/config", "/home/someone", "",
       {"/home/someone/Documents/ZelFX/"}},
      {"no home and nothing else: no folder", std::nullopt, root + "/config", std::nullopt, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before wrote, so that an empty userDirs really means no file. Removing
    // a file that isn't there is no error.
    fs::remove(root + "/config/user-dirs.dirs");
    // The temporary stream is closed at the end of the statement, so the contents are on disk
    // before the folders are looked up.
    if (!c.userDirs.empty()) std::ofstream(root + "/config/user-dirs.dirs") << c.userDirs;
    // Lives for one pass of the loop, which puts the environment back before the next case.
    ScopedEnvironment environment;
    environment.Set("XDG_DOCUMENTS_DIR", c.documentsVariable);
    environment.Set("XDG_CONFIG_HOME", c.configHome);
    environment.Set("HOME", c.home);
    EXPECT_EQ(platform::MakerFolderCandidates(), c.expected);
  }
  fs::remove_all(root);
}

TEST(MakerFolders, FilesAreFoundAndAppendedButFoldersNeverMade) {
  char pattern[] = "/tmp/makerfilesXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  EXPECT_TRUE(platform::PathExists(root));
  EXPECT_FALSE(platform::PathExists(root + "/perf_on"));
  fs::create_directory(root + "/perf_on");  // a folder of that name counts too
  EXPECT_TRUE(platform::PathExists(root + "/perf_on"));
  // Opened twice, so the second text must land behind the first instead of replacing it. The
  // differing line ends show that the bytes are written unchanged.
  for (const char* text : {"one\n", "two\r\n"}) {
    std::FILE* file = platform::OpenForAppend(root + "/perf.log");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
  }
  // Binary, so that reading can't alter the line ends being compared.
  std::ifstream log(root + "/perf.log", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "one\ntwo\r\n");
  // A missing parent folder gives null, and the next check makes sure the attempt did not create
  // it.
  EXPECT_EQ(platform::OpenForAppend(root + "/missing/perf.log"), nullptr);
  EXPECT_FALSE(fs::exists(root + "/missing"));
  fs::remove_all(root);
}

}  // namespace

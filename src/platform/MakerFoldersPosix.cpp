// The documents folder a Linux (or other Unix) user expects, as the XDG user
// directories define it.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/MakerFolders.h"

namespace platform {
namespace {

constexpr const char* kMakerFolder = "ZelFX";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted path that is
// absolute or starts with $HOME; empty when there is none.
std::string DocumentsFromUserDirs(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty()) {
    if (home.empty()) return "";
    config = home + "/.config";
  }
  std::ifstream file(config + "/user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  for (std::string line; std::getline(file, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value;
    for (size_t i = key.size(); i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) return "";
      return home + value.substr(5);
    }
    return !value.empty() && value[0] == '/' ? value : "";
  }
  return "";
}

}  // namespace

std::vector<std::string> MakerFolderCandidates() {
  std::string documents = Environment("XDG_DOCUMENTS_DIR");
  const std::string home = Environment("HOME");
  if (documents.empty()) documents = DocumentsFromUserDirs(home);
  if (documents.empty() && !home.empty()) documents = home + "/Documents";
  if (documents.empty()) return {};
  if (documents.back() != '/') documents += '/';
  return {documents + kMakerFolder + "/"};
}

bool PathExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

std::FILE* OpenForAppend(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace platform

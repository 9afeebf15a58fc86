/*
 * Keeps two records, the staged files and the directories made for them, and either renames the
 * files into place or undoes both. Stage fills the records before the caller writes anything,
 * Commit empties them on success, and Abort works back through them. The done_ flag tells the
 * destructor whether an undo is still due, so callers can simply return early on an error.
 */
#include "media/StagedFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/TextHelpers.h"

namespace fxhost {

namespace fs = std::filesystem;

StagedFiles::~StagedFiles() {
  if (!done_) Abort();
}

// With process id 1234, "out/clip.mp4" becomes "out/.clip.mp4.partial-1234"; the original
// extension is no longer last, so a writer cannot pick its format from it.
std::string StagedFiles::TemporaryNameFor(const std::string& finalPath) {
  const fs::path path(finalPath);
  const std::string name = "." + path.filename().string() + ".partial-" + std::to_string(getpid());
  return path.has_parent_path() ? (path.parent_path() / name).string() : name;
}

bool StagedFiles::Stage(const std::string& finalPath, std::string* temporary, std::string* error) {
  const fs::path path(finalPath);
  if (path.filename().empty()) return Fail(error, "'" + finalPath + "' names no file");
  // Set before any directory is made, so a Stage that fails halfway is still undone by the
  // destructor, as is one that follows a Commit.
  done_ = false;

  // Remember each directory level that does not exist yet, outermost first.
  std::vector<fs::path> missing;
  std::error_code ignored;
  for (fs::path directory = path.parent_path(); !directory.empty() && !fs::exists(directory, ignored);
       directory = directory.parent_path()) {
    missing.insert(missing.begin(), directory);
    // The parent of a root path is the root itself, so without this the loop would not end.
    if (directory == directory.parent_path()) break;
  }
  for (const fs::path& directory : missing) {
    std::error_code failure;
    // False without an error means the directory has appeared meanwhile; it is not recorded, so
    // Abort leaves it alone.
    if (!fs::create_directory(directory, failure) && failure)
      return Fail(error, "cannot create '" + directory.string() + "': " + failure.message());
    createdDirectories_.push_back(directory.string());
  }
  if (!path.parent_path().empty() && !fs::is_directory(path.parent_path(), ignored)) {
    std::string reason = "cannot write '" + finalPath + "': " +
                         std::make_error_code(std::errc::not_a_directory).message();
    if (fs::is_regular_file(path.parent_path(), ignored))
      reason += " ('" + path.parent_path().string() + "' is a file)";
    return Fail(error, reason);
  }

  const std::string staged = TemporaryNameFor(finalPath);
  files_.push_back({staged, finalPath});
  if (temporary) *temporary = staged;
  return true;
}

bool StagedFiles::Commit(std::string* error) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (std::rename(files_[i].temporary.c_str(), files_[i].final.c_str()) == 0) continue;
    // Built before the clean-up below, whose own system calls may change errno.
    const std::string reason = "cannot rename '" + files_[i].temporary + "' to '" + files_[i].final +
                               "': " + std::strerror(errno);
    // All or nothing: the files already in place came from this render too.
    std::error_code ignored;
    for (size_t j = 0; j < i; ++j) fs::remove(files_[j].final, ignored);
    Abort();
    return Fail(error, reason);
  }
  files_.clear();
  createdDirectories_.clear();
  done_ = true;
  return true;
}

void StagedFiles::Abort() {
  std::error_code ignored;
  for (const File& file : files_) fs::remove(file.temporary, ignored);
  files_.clear();
  // Innermost first; a directory someone else wrote into meanwhile stays.
  for (auto it = createdDirectories_.rbegin(); it != createdDirectories_.rend(); ++it) fs::remove(*it, ignored);
  createdDirectories_.clear();
  done_ = true;
}

}  // namespace fxhost

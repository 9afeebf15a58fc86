#pragma once
// StagedFiles: output files that appear under their final names only when
// the whole render succeeded. Each file is written under a hidden temporary
// name beside its final one (DIR/.NAME.partial-PID, so the rename stays in
// one file system); Commit renames them all into place. Abort, or
// destruction without Commit, removes them together with every directory
// that was created for them and is still empty. A render that fails or is
// refused therefore leaves nothing under a name the user asked for.
#include <string>
#include <vector>

namespace fxhost {

class StagedFiles {
 public:
  StagedFiles() = default;
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Creates the directories `finalPath` needs and returns in *temporary the
  // name to write it under. Returns false with the reason in *error.
  bool Stage(const std::string& finalPath, std::string* temporary, std::string* error);
  // Renames every staged file to its final name (replacing what was there).
  // On failure the files not yet renamed are removed.
  bool Commit(std::string* error);
  void Abort();

  size_t Count() const { return files_.size(); }
  // The temporary name `finalPath` gets: DIR/.NAME.partial-PID.
  static std::string TemporaryNameFor(const std::string& finalPath);

 private:
  struct File {
    std::string temporary, final;
  };
  std::vector<File> files_;
  std::vector<std::string> createdDirectories_;  // outermost first
  bool done_ = false;
};

}  // namespace fxhost

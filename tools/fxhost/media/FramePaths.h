#pragma once
// FramePaths: where the frames of a rendered sequence go, from the -o value.
//   - a name with one printf-style number ("out/shot_%04d.png", "%d") is the
//     pattern itself;
//   - an existing directory, a name ending in '/', or a name without an
//     extension is a directory: DIR/frame_0001.png, DIR/frame_0002.png, ...;
//   - a single file name ("still.png") is used as it is for a one-frame
//     render and numbered "still_0001.png", ... for several frames.
// Frames are numbered from 1. Only PNG output is written.
//
// A pattern also names an existing sequence to read (--input in/f_%04d.png):
// FromPattern takes it with any extension, and NumberOf tells which files
// in its directory belong to it.
#include <optional>
#include <string>

namespace fxhost {

class FramePaths {
 public:
  // Interprets `output` for a render of `frameCount` frames. Returns nothing
  // and the reason in *error when the name cannot be used.
  static std::optional<FramePaths> FromOutput(const std::string& output, unsigned frameCount,
                                              std::string* error);

  // A pattern with one %d / %0Nd in its file name, any extension.
  static std::optional<FramePaths> FromPattern(const std::string& pattern, std::string* error);

  // The file of frame `number` (1-based).
  std::string PathFor(unsigned number) const;
  // The directory the files go into ("." when the name has none).
  const std::string& Directory() const { return directory_; }
  // The frame number of the file called `fileName` (no directory) when it
  // is named exactly as PathFor names that number; nothing otherwise.
  std::optional<unsigned> NumberOf(const std::string& fileName) const;

 private:
  FramePaths() = default;
  std::string prefix_;   // text before the number
  std::string suffix_;   // text after it
  int digits_ = 0;       // zero-padded width, 0 = as many as needed
  bool numbered_ = true;
  std::string directory_;
};

}  // namespace fxhost

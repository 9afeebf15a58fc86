#pragma once
// FramePaths: where the frames of a rendered sequence go, from the -o value.
//   - a name with one printf-style number ("out/shot_%04d.png", "%d") is the
//     pattern itself;
//   - an existing directory, a name ending in '/', or a name without an
//     extension is a directory: DIR/frame_0001.png, DIR/frame_0002.png, ...;
//   - a single file name ("still.png") is used as it is for a one-frame
//     render and numbered "still_0001.png", ... for several frames.
// Frames are numbered from 1. Only PNG output is written.
#include <optional>
#include <string>

namespace fxhost {

class FramePaths {
 public:
  // Interprets `output` for a render of `frameCount` frames. Returns nothing
  // and the reason in *error when the name cannot be used.
  static std::optional<FramePaths> FromOutput(const std::string& output, unsigned frameCount,
                                              std::string* error);

  // The file of frame `number` (1-based).
  std::string PathFor(unsigned number) const;
  // The directory the files go into ("." when the name has none).
  const std::string& Directory() const { return directory_; }

 private:
  FramePaths() = default;
  std::string prefix_;   // text before the number
  std::string suffix_;   // text after it
  int digits_ = 0;       // zero-padded width, 0 = as many as needed
  bool numbered_ = true;
  std::string directory_;
};

}  // namespace fxhost

#pragma once
// FrameSink: where the frames of a render go (-o OUT), picked by the name:
//   OUT.mp4     H.264 (libx264, yuv420p) through ffmpeg, composited over an
//               opaque background colour, as players expect
//   OUT.mov     QuickTime keeping the alpha, straight RGBA: the PNG codec
//               by default, or --codec qtrle (Animation) or prores (4444)
//   otherwise   PNG frames, named as FramePaths reads the name
// Every file is staged (see StagedFiles): nothing appears under a final
// name until Commit, and a sink destroyed without Commit removes what it
// wrote.
#include <memory>
#include <string>

#include "common/Image.h"
#include "media/ColourSpec.h"

namespace fxhost {

enum class OutputKind { kPngFrames, kMp4, kMov };

struct OutputSettings {
  unsigned width = 0, height = 0;
  double fps = 24.0;
  unsigned plannedFrames = 1;  // a single .png is numbered only for several frames
  StraightColour background;   // under .mp4 frames (opaque black by default)
  std::string codec;           // empty: the kind's default
  std::string ffmpeg;          // the executable, for video
};

// The kind of output `output` names, with the codec checked against it.
// Returns false with the reason in *error.
bool OutputKindOf(const std::string& output, const std::string& codec, OutputKind& kind, std::string* error);
// Everything that can be checked before a frame is rendered: the name, the
// codec, and the size the codec can take.
bool CheckOutput(const std::string& output, const OutputSettings& settings, std::string* error);

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // One frame (premultiplied, bottom-up, of the settings' size).
  virtual bool Write(const Image& frame, std::string* error) = 0;
  // Finishes the output and puts it under its final name(s).
  virtual bool Commit(std::string* error) = 0;
  // "wrote 6 frames of 64x36 to out.mp4 (H.264)", after Commit.
  virtual std::string Summary() const = 0;
};

// Checks the output (CheckOutput) and opens it; for video, starts ffmpeg.
std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, const OutputSettings& settings,
                                         std::string* error);

}  // namespace fxhost

#pragma once
// VideoSource: a video file as render input. ffprobe reads the first video
// stream's size, frame rate and pixel format; an ffmpeg child process then
// decodes it to raw RGBA on a pipe, one picture per output frame.
//
// The video plays at the render's frame rate: at its own rate by default,
// resampled by ffmpeg (frames repeated or dropped) when --fps differs.
// --start seeks into it, --loop replays it. Most video has no alpha: its
// pictures arrive opaque, and a note says so. Video that has alpha (PNG or
// QuickTime Animation in MOV, for instance) keeps it.
#include <memory>
#include <optional>
#include <string>

#include "media/FrameSource.h"

namespace fxhost {

struct VideoProbe {
  unsigned width = 0, height = 0;  // as displayed (after any rotation)
  double frameRate = 0.0;          // 0 when the file does not say
  std::string pixelFormat;         // ffmpeg's name ("yuv420p", "rgba", ...)
  std::optional<unsigned> frames;  // the frame count the container gives
  std::optional<double> duration;  // seconds

  // Whether the pixel format carries alpha.
  bool HasAlpha() const;
};

// Runs ffprobe on `path`. Returns false with ffprobe's reason when the file
// is no video it can read.
bool ProbeVideo(const std::string& ffprobe, const std::string& path, VideoProbe& probe, std::string* error);

// Probes `path` and starts decoding it (settings.ffmpeg, settings.ffprobe).
std::unique_ptr<FrameSource> OpenVideoSource(const std::string& path, const SourceSettings& settings,
                                             std::string* error);

}  // namespace fxhost

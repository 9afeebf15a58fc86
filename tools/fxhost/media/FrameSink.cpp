/*
 * Chooses a writer from the output's name and sends frames either to numbered PNG files or through
 * a pipe to ffmpeg. OpenFrameSink runs CheckOutput first, then builds a PngFramesSink or starts a
 * VideoSink. The caller writes the frames in order and ends with Commit; until then the data sits
 * under staged names. Each sink counts its finished frames, for its summary and, with PNG, for the
 * next file name.
 */
#include "media/FrameSink.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/TextHelpers.h"
#include "media/FramePaths.h"
#include "media/StagedFiles.h"
#include "media/Subprocess.h"

namespace fxhost {

namespace {

std::string Plural(unsigned count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Nine significant digits without trailing zeros: 30 gives "30", and 30000/1001 gives "29.97003".
// The encoder's frame rate and the summary use the same text.
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The codec of a video output: its ffmpeg arguments and its name for people.
struct VideoCodec {
  const char* name;   // as --codec takes it
  const char* label;  // for the summary
  std::vector<std::string> arguments;
};

// An empty request takes the container's default codec. Nothing is returned when the container
// does not take the codec, and PNG frames have no codec at all. The argument lists go to ffmpeg as
// they stand, as output options.
std::optional<VideoCodec> CodecFor(OutputKind kind, const std::string& requested) {
  const std::string codec = Lower(requested);
  if (kind == OutputKind::kMp4) {
    // The scale filter does the conversion to BT.709 in limited range, while the colour options
    // only label the stream. They must agree, or players decode with the wrong matrix.
    if (codec.empty() || codec == "h264" || codec == "libx264")
      return VideoCodec{"h264", "H.264",
                        {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-vf",
                         "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-color_primaries", "bt709",
                         "-color_trc", "bt709", "-colorspace", "bt709", "-movflags", "+faststart"}};
    return std::nullopt;
  }
  if (kind == OutputKind::kMov) {
    if (codec.empty() || codec == "png")
      return VideoCodec{"png", "PNG with alpha", {"-c:v", "png", "-pix_fmt", "rgba"}};
    if (codec == "qtrle")
      return VideoCodec{"qtrle", "QuickTime Animation with alpha", {"-c:v", "qtrle", "-pix_fmt", "argb"}};
    if (codec == "prores")
      return VideoCodec{"prores", "ProRes 4444 with alpha",
                        {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"}};
  }
  return std::nullopt;
}

// Writes each frame as its own PNG under a staged name and commits them together. The width and
// height serve only the summary; the frames are not compared with them.
class PngFramesSink : public FrameSink {
 public:
  PngFramesSink(FramePaths paths, unsigned width, unsigned height)
      : paths_(std::move(paths)), width_(width), height_(height) {}

  bool Write(const Image& frame, std::string* error) override {
    // Frames are numbered from 1, so the next one is the count so far plus one. The count rises
    // only after a successful write.
    const std::string path = paths_.PathFor(written_ + 1);
    std::string temporary;
    if (!staged_.Stage(path, &temporary, error)) return false;
    std::string reason;
    if (!WritePng(temporary, frame, &reason)) {
      // The message names the frame's own name, not the staged one.
      const std::string head = "cannot write '" + temporary + "': ";
      // Removes WritePng's own opening when it is there, so that the final message does not say
      // "cannot write" twice.
      if (reason.compare(0, head.size(), head) == 0) reason.erase(0, head.size());
      return Fail(error, "cannot write '" + path + "': " + reason);
    }
    ++written_;
    return true;
  }
  bool Commit(std::string* error) override { return staged_.Commit(error); }
  std::string Summary() const override {
    std::string text = "wrote " + Plural(written_, "frame") + " of " + SizeText(width_, height_) + ": " +
                       paths_.PathFor(1);
    if (written_ > 1) text += " .. " + paths_.PathFor(written_);
    return text;
  }

 private:
  FramePaths paths_;
  unsigned width_, height_;
  unsigned written_ = 0;
  StagedFiles staged_;
};

// Feeds raw frames to an ffmpeg process that encodes into a staged file. Start must succeed before
// the first Write, as it launches the encoder and prepares the background colour.
class VideoSink : public FrameSink {
 public:
  VideoSink(std::string output, OutputKind kind, const OutputSettings& settings, VideoCodec codec)
      : output_(std::move(output)), kind_(kind), settings_(settings), codec_(std::move(codec)) {}

  bool Start(std::string* error) {
    std::string temporary;
    if (!staged_.Stage(output_, &temporary, error)) return false;
    // Raw video has no header, so the pixel format and size given here must match the bytes Write
    // sends: three a pixel for .mp4, four for .mov. A 1920 x 1080 frame is 6,220,800 bytes as
    // rgb24; any other amount would shift all the frames after it.
    const bool opaque = kind_ == OutputKind::kMp4;
    std::vector<std::string> arguments{"-hide_banner", "-nostdin", "-v", "error",
                                       "-f", "rawvideo", "-pix_fmt", opaque ? "rgb24" : "rgba",
                                       "-s", SizeText(settings_.width, settings_.height),
                                       "-r", Decimal(settings_.fps), "-i", "pipe:0"};
    // ffmpeg applies options to the file named after them, so the codec's arguments must follow
    // "-i pipe:0" and come before the output name.
    arguments.insert(arguments.end(), codec_.arguments.begin(), codec_.arguments.end());
    // The staged name has no telling extension, so the container is named.
    arguments.insert(arguments.end(), {"-f", opaque ? "mp4" : "mov", "-y", "file:" + temporary});
    if (!encoder_.Start(settings_.ffmpeg, arguments, ChildProcess::Pipe::kWriteStdin, error)) return false;
    const StraightColour& under = settings_.background;
    background_ = PremultipliedFromStraight(under.r, under.g, under.b, 1.0f);
    return true;
  }

  bool Write(const Image& frame, std::string* error) override {
    // The .mp4 has no alpha, so the frame is blended over the background; the .mov keeps alpha, in
    // straight form. Both turn the bottom-up image into the top-down rows raw video expects.
    const std::vector<std::uint8_t> bytes =
        kind_ == OutputKind::kMp4 ? RgbOverBackgroundTopDown(frame, background_) : StraightRgbaTopDown(frame);
    std::string reason;
    if (!encoder_.Write(bytes.data(), bytes.size(), &reason)) {
      // A failed write usually means that ffmpeg has already stopped, so its exit is reported
      // instead of the pipe's error.
      const int status = encoder_.Wait();
      return Fail(error, "encoding '" + output_ + "' failed: " + encoder_.DescribeExit(status));
    }
    ++written_;
    return true;
  }

  bool Commit(std::string* error) override {
    // The file is complete only once ffmpeg has ended, since it writes the container's index last.
    // A non-zero status leaves the staged file uncommitted.
    const int status = encoder_.Wait();
    if (status != 0) return Fail(error, "encoding '" + output_ + "' failed: " + encoder_.DescribeExit(status));
    return staged_.Commit(error);
  }

  std::string Summary() const override {
    std::string text = "wrote " + Plural(written_, "frame") + " of " + SizeText(settings_.width, settings_.height) +
                       " at " + Decimal(settings_.fps) + " fps to " + output_ + " (" + codec_.label;
    if (kind_ == OutputKind::kMp4) text += ", over " + ColourText(settings_.background);
    return text + ")";
  }

 private:
  std::string output_;
  OutputKind kind_;
  // A copy, so the sink does not depend on the caller's settings staying alive.
  OutputSettings settings_;
  VideoCodec codec_;
  Rgba8 background_;
  unsigned written_ = 0;
  // Declared before the encoder, so a sink that is not committed ends
  // ffmpeg first and then removes its file.
  StagedFiles staged_;
  ChildProcess encoder_;
};

}  // namespace

// Decides by the extension alone, in any letter case, without looking at the disk. A name that is
// neither .mp4 nor .mov counts as PNG frames; whether it is usable as such is left to CheckOutput.
bool OutputKindOf(const std::string& output, const std::string& codec, OutputKind& kind, std::string* error) {
  if (output.empty()) return Fail(error, "no output given (-o OUT)");
  const std::string extension = Lower(std::filesystem::path(output).extension().string());
  if (extension == ".mp4") {
    kind = OutputKind::kMp4;
  } else if (extension == ".mov") {
    kind = OutputKind::kMov;
  } else {
    kind = OutputKind::kPngFrames;
    if (!codec.empty()) return Fail(error, "--codec applies to .mp4 and .mov output, not to PNG frames");
    return true;
  }
  if (!CodecFor(kind, codec))
    return Fail(error, "--codec " + codec + " cannot write " + extension + ": " +
                           (kind == OutputKind::kMp4 ? "use h264" : "use png, qtrle or prores"));
  return true;
}

// Tests the name and settings without creating a file or starting ffmpeg, so a bad request can be
// refused before any rendering.
bool CheckOutput(const std::string& output, const OutputSettings& settings, std::string* error) {
  OutputKind kind = OutputKind::kPngFrames;
  if (!OutputKindOf(output, settings.codec, kind, error)) return false;
  if (kind == OutputKind::kPngFrames) {
    const std::string extension = Lower(std::filesystem::path(output).extension().string());
    std::error_code ignored;
    // Catches names such as "clip.avi" early, with a message that lists the video choices too.
    // Patterns and existing directories pass on to FramePaths, which has its own rules.
    if (output.find('%') == std::string::npos && !extension.empty() && extension != ".png" &&
        !std::filesystem::is_directory(output, ignored))
      return Fail(error, "output '" + output + "': write PNG frames (a directory, a .png name or a %04d pattern), "
                         "a .mp4 or a .mov");
    return FramePaths::FromOutput(output, settings.plannedFrames, error).has_value();
  }
  // yuv420p stores one colour sample for each 2 x 2 block of pixels, so 1921 x 1080 cannot be
  // encoded.
  if (kind == OutputKind::kMp4 && (settings.width % 2 != 0 || settings.height % 2 != 0))
    return Fail(error, "H.264 in yuv420p needs an even width and height, not " +
                           SizeText(settings.width, settings.height) + " (choose another --size, or write .mov)");
  // The frame rate is checked only for video; PNG frames do not use it.
  if (!std::isfinite(settings.fps) || settings.fps <= 0.0) return Fail(error, "the frame rate must be positive");
  return true;
}

std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, const OutputSettings& settings,
                                         std::string* error) {
  if (!CheckOutput(output, settings, error)) return nullptr;
  OutputKind kind = OutputKind::kPngFrames;
  // The result can be ignored: CheckOutput has already succeeded with the same name and codec. For
  // the same reason CodecFor below returns a value that can be dereferenced.
  OutputKindOf(output, settings.codec, kind, error);
  if (kind == OutputKind::kPngFrames) {
    std::optional<FramePaths> paths = FramePaths::FromOutput(output, settings.plannedFrames, error);
    return std::make_unique<PngFramesSink>(std::move(*paths), settings.width, settings.height);
  }
  auto sink = std::make_unique<VideoSink>(output, kind, settings, *CodecFor(kind, settings.codec));
  // On failure the sink is destroyed here, which also discards what it has staged.
  if (!sink->Start(error)) return nullptr;
  return sink;
}

}  // namespace fxhost

/*
 * Turns a video file into a sequence of pictures by running two programs. OpenVideoSource first
 * has ProbeVideo read size, pixel format, rate and length through ffprobe, then settles the output
 * rate and the expected frame count, and starts ffmpeg, which writes raw RGBA pictures to a pipe.
 * Next cuts that stream into pictures purely by byte count, so the probed size must match what
 * ffmpeg delivers. The decoder's exit status decides whether the end of the stream counts as the
 * end of the video or as a failure.
 */
#include "media/VideoSource.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "common/TextHelpers.h"
#include "media/Subprocess.h"

namespace fxhost {

namespace {

// ffmpeg takes names after "file:" as plain files: no protocol, no option.
std::string FileUrl(const std::string& path) { return "file:" + path; }

// Accepts the text only if all of it is one finite number, so an empty value or ffprobe's "N/A"
// comes back as nothing.
std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtod reports overflow through errno but does not reset it, so an older error would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "30000/1001" or "25"; nothing for "0/0" and other unknowns.
std::optional<double> Rate(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    const auto value = Number(text);
    return value && *value > 0.0 ? value : std::nullopt;
  }
  const auto numerator = Number(text.substr(0, slash)), denominator = Number(text.substr(slash + 1));
  if (!numerator || !denominator || *numerator <= 0.0 || *denominator <= 0.0) return std::nullopt;
  return *numerator / *denominator;
}

// Nine significant digits keep fractional rates close: 30000/1001 is written as 29.97003.
std::string RateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", rate);
  return text;
}

// One running decoder and the buffer for one picture; at 1920x1080 that is 1920 * 1080 * 4 =
// 8294400 bytes.
class VideoSource : public FrameSource {
 public:
  VideoSource(std::string path, VideoProbe probe, double frameRate, std::optional<unsigned> length, bool loop)
      : path_(std::move(path)), probe_(std::move(probe)), frameRate_(frameRate), length_(length), loop_(loop),
        frame_(static_cast<size_t>(probe_.width) * probe_.height * 4) {}

  // Must succeed before the first Next. The order of arguments matters to ffmpeg: -stream_loop and
  // -ss stand before -i and so apply to the input, while the filter and the raw format after it
  // apply to the output.
  bool Start(const std::string& ffmpeg, double start, bool resample, std::string* error) {
    std::vector<std::string> arguments{"-hide_banner", "-nostdin", "-v", "error"};
    if (loop_) arguments.insert(arguments.end(), {"-stream_loop", "-1"});
    if (start > 0.0) arguments.insert(arguments.end(), {"-ss", RateText(start)});
    arguments.insert(arguments.end(), {"-i", FileUrl(path_), "-map", "0:v:0"});
    // The fps filter drops or repeats pictures to reach the rate; without it they come through at
    // the file's own rate.
    if (resample) arguments.insert(arguments.end(), {"-vf", "fps=" + RateText(frameRate_)});
    arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    return decoder_.Start(ffmpeg, arguments, ChildProcess::Pipe::kReadStdout, error);
  }

  unsigned Width() const override { return probe_.width; }
  unsigned Height() const override { return probe_.height; }
  std::string Describe() const override {
    std::string text = "video '" + path_ + "' (" + std::to_string(probe_.width) + "x" +
                       std::to_string(probe_.height) + ", " + RateText(frameRate_) + " fps";
    if (length_) text += ", " + std::to_string(*length_) + " frames";
    return text + ")";
  }
  bool Finite() const override { return !loop_; }
  std::optional<unsigned> Length() const override { return length_; }
  std::optional<double> FrameRate() const override { return frameRate_; }
  std::vector<std::string> Notes() const override {
    if (probe_.HasAlpha()) return {};
    return {"'" + path_ + "' has no alpha (" + probe_.pixelFormat +
            "): its pictures arrive opaque, so Scope and Mask_Source decide where the effect draws. Flowers grow "
            "on the edges of the mask: --set Mask_Source=Person finds a person in the picture, or key the performer "
            "with --set Mask_Source=\"Luma Key\" (Luma_Key sets the threshold); --set Scope=\"Full Frame\" grades "
            "the whole picture, without flowers"};
  }

  // The time is ignored: each call delivers the next picture in the stream, so calls must follow
  // the output frames one by one. After *ended is set it must not be called again, since the
  // decoder is already reaped and Wait would return -1, which reads as a failure.
  bool Next(double, Image& picture, bool* ended, std::string* error) override {
    *ended = false;
    size_t got = 0;
    if (!decoder_.Read(frame_.data(), frame_.size(), &got, error)) return false;
    if (got == frame_.size()) {
      picture = ImageFromStraightRgbaTopDown(frame_.data(), probe_.width, probe_.height);
      return true;
    }
    // The status is checked before the leftover bytes, so a decoder that fails in the middle of a
    // picture is reported with its own message and not as a short picture.
    const int status = decoder_.Wait();
    if (status != 0) return Fail(error, "decoding '" + path_ + "' failed: " + decoder_.DescribeExit(status));
    if (got != 0)
      return Fail(error, "decoding '" + path_ + "' failed: the last picture is cut short (" + std::to_string(got) +
                             " of " + std::to_string(frame_.size()) + " bytes)");
    *ended = true;
    return true;
  }

 private:
  std::string path_;
  VideoProbe probe_;
  double frameRate_;
  std::optional<unsigned> length_;
  bool loop_;
  // Declared after probe_ because its initialiser takes the size from there, the constructor's
  // parameter having been moved from by then.
  std::vector<std::uint8_t> frame_;
  ChildProcess decoder_;
};

}  // namespace

bool VideoProbe::HasAlpha() const {
  // Compared as prefixes, so one entry covers a family: "yuva" matches yuva420p and yuva444p10le,
  // while yuv420p matches nothing.
  static const char* const kWithAlpha[] = {"rgba", "bgra", "argb", "abgr", "yuva", "gbrap", "ya8", "ya16", "ayuv",
                                           "pal8"};
  for (const char* prefix : kWithAlpha)
    if (pixelFormat.compare(0, std::string(prefix).size(), prefix) == 0) return true;
  return false;
}

// Asks ffprobe for key=value lines and picks the wanted keys out of them. The caller's probe is
// left untouched until a valid size is found; on an early return the child's destructor ends
// ffprobe.
bool ProbeVideo(const std::string& ffprobe, const std::string& path, VideoProbe& probe, std::string* error) {
  ChildProcess child;
  const std::vector<std::string> arguments{
      "-v", "error", "-select_streams", "v:0", "-show_entries",
      "stream=width,height,pix_fmt,r_frame_rate,avg_frame_rate,nb_frames:stream_tags=rotate:"
      "stream_side_data=rotation:format=duration",
      "-of", "default=noprint_wrappers=1", FileUrl(path)};
  if (!child.Start(ffprobe, arguments, ChildProcess::Pipe::kReadStdout, error)) return false;
  std::string text;
  if (!child.ReadAll(text, error)) return false;
  // ReadAll has drained the output by now, so ffprobe is not blocked on a full pipe while it is
  // waited for.
  const int status = child.Wait();
  if (status != 0) {
    const std::string words = child.ErrorOutput(2);
    return Fail(error, "cannot read input '" + path + "': " + (words.empty() ? child.DescribeExit(status) : words));
  }

  std::map<std::string, std::string> values;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    const size_t equals = line.find('=');
    // The first value of a key wins: the stream's, not a later side-data block's.
    if (equals != std::string::npos) values.emplace(line.substr(0, equals), line.substr(equals + 1));
    begin = end + 1;
  }
  // Looking up a missing key gives an empty string, which Number and Rate treat as unknown, so
  // absent fields need no check of their own here or below.
  const auto width = Number(values["width"]), height = Number(values["height"]);
  if (!width || !height || *width < 1.0 || *height < 1.0)
    return Fail(error, "cannot read input '" + path + "': ffprobe finds no video stream in it");

  probe = VideoProbe();
  probe.width = static_cast<unsigned>(*width);
  probe.height = static_cast<unsigned>(*height);
  // ffmpeg turns pictures of rotated video upright while decoding.
  const auto rotation = Number(values.count("rotation") ? values["rotation"] : values["TAG:rotate"]);
  // A quarter turn either way swaps the sides: -90 and 270 both leave 90, whereas 180 leaves 0 and
  // keeps them. Next relies on this to cut the pictures at the right width.
  if (rotation && static_cast<long>(std::lround(std::abs(*rotation))) % 180 == 90)
    std::swap(probe.width, probe.height);
  probe.pixelFormat = values["pix_fmt"];
  // The average rate serves only when r_frame_rate is unusable; 0 stands for unknown, which
  // OpenVideoSource replaces with kDefaultFrameRate.
  probe.frameRate = Rate(values["r_frame_rate"]).value_or(Rate(values["avg_frame_rate"]).value_or(0.0));
  if (const auto frames = Number(values["nb_frames"]); frames && *frames >= 1.0)
    probe.frames = static_cast<unsigned>(*frames);
  if (const auto duration = Number(values["duration"]); duration && *duration > 0.0) probe.duration = *duration;
  return true;
}

std::unique_ptr<FrameSource> OpenVideoSource(const std::string& path, const SourceSettings& settings,
                                             std::string* error) {
  VideoProbe probe;
  if (!ProbeVideo(settings.ffprobe, path, probe, error)) return nullptr;

  // Played at its own rate unless the render asks for another (or the file names none).
  const double rate = settings.fps.value_or(probe.frameRate > 0.0 ? probe.frameRate : kDefaultFrameRate);
  // The tolerance absorbs rounding only: 30 against 29.97003 differs by 0.03, far above 0.00003,
  // and is resampled. A file without a known rate is resampled too.
  const bool resample = probe.frameRate <= 0.0 || std::abs(rate - probe.frameRate) > 1e-6 * rate;
  std::optional<unsigned> length;
  // The file's own frame count holds only when playback begins at the first picture and none is
  // dropped or repeated; otherwise the length is worked out from the duration.
  if (!resample && settings.start <= 0.0 && probe.frames) {
    length = probe.frames;
  } else if (probe.duration && *probe.duration > settings.start) {
    // A 10 s file started at 2.5 s and played at 30 fps gives 7.5 * 30 = 225 frames. With no
    // duration, or a start at or past the end, the length stays unknown.
    length = static_cast<unsigned>(std::lround((*probe.duration - settings.start) * rate));
  }

  auto source = std::make_unique<VideoSource>(path, probe, rate, length, settings.loop);
  if (!source->Start(settings.ffmpeg, settings.start, resample, error)) return nullptr;
  return source;
}

}  // namespace fxhost

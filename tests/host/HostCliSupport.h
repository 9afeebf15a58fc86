#pragma once
// Running fxhost, ffmpeg and ffprobe from host tests the way a user runs
// them from a shell, and looking at what they wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

struct RunResult {
  int status = -1;   // the exit status; -1 when it did not exit normally
  std::string out;   // stdout (RunShell: stdout and stderr together)
  std::string err;   // stderr (RunShell: empty)
  std::string Both() const { return out + err; }
};

// `text` in single quotes for /bin/sh.
std::string Quote(const std::string& text);
// Runs a shell command line, stderr merged into `out`.
RunResult RunShell(const std::string& command);
// Runs the built fxhost as a user runs it, with `arguments` (shell text after
// the executable, quoted with Quote), its stdout and stderr kept apart (bench
// --json writes the document alone on stdout); `environment` holds
// assignments put before the command ("NAME=value ").
RunResult RunFxhost(const std::string& arguments, const std::string& environment = "");

// `text` as a regular expression matching it literally.
std::string Escaped(const std::string& text);
// Whether some whole line of `output` matches the regular expression `pattern`.
bool HasLine(const std::string& output, const std::string& pattern);

// A fresh, empty scratch path for one test (nothing is created).
std::string ScratchDirectory(const std::string& name);
// The names in `directory`, sorted; empty when it does not exist.
std::vector<std::string> FilesIn(const std::string& directory);

// Whether ffmpeg and ffprobe are on PATH (the video tests skip without them).
bool HaveFfmpeg();

// What ffprobe says about the first video stream of `file`, frames counted
// by decoding.
struct VideoFacts {
  std::string codec, pixelFormat, frameRate;
  unsigned width = 0, height = 0, frames = 0;
};
std::optional<VideoFacts> ProbeVideoFile(const std::string& file, std::string* error);

// The frames of `file` decoded by ffmpeg to straight RGBA, top row first.
std::vector<std::vector<std::uint8_t>> DecodeRgba(const std::string& file, unsigned width, unsigned height);

}  // namespace hosttest

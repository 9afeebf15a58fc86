/*
 * Runs command lines through the shell for the host tests and turns what comes back into values
 * they can check. Commands go through one pipe reader that captures stdout and the exit status;
 * callers decide where stderr goes, either merged into stdout or kept apart in a scratch file. The
 * video helpers build on the same quoting and running, except that raw frames are read straight
 * from their own pipe.
 */
#include "HostCliSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "HostRenderFixture.h"

namespace hosttest {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

namespace {

// Runs `command` through /bin/sh with its stdout read into result.out;
// stderr goes wherever the command line sends it.
RunResult ReadStdout(const std::string& command) {
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, got);
  const int status = pclose(pipe);
  // A shell that did not exit normally, such as one killed by a signal, has no exit code and is
  // reported as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

RunResult RunShell(const std::string& command) { return ReadStdout(command + " 2>&1"); }

RunResult RunFxhost(const std::string& arguments, const std::string& environment) {
  static std::atomic<unsigned> counter{0};
  const std::string errFile = ScratchPath("fxhost_stderr_" + std::to_string(counter++) + ".txt");
  // The environment text is joined directly to the program path, so a non-empty one must end with
  // a space, as in "NAME=1 ".
  RunResult run = ReadStdout(environment + Quote(FXHOST_PATH) + " " + arguments + " 2>" + Quote(errFile));
  std::ifstream errors(errFile);
  std::stringstream text;
  text << errors.rdbuf();
  run.err = text.str();
  std::remove(errFile.c_str());
  return run;
}

std::string Escaped(const std::string& text) {
  static const std::regex metacharacters(R"([.^$|()\[\]{}*+?\\])");
  // In the replacement, $& stands for the matched character and the backslash is literal, so a.b
  // becomes a\.b.
  return std::regex_replace(text, metacharacters, R"(\$&)");
}

bool HasLine(const std::string& output, const std::string& pattern) {
  // The pattern must match a whole line, bounded by newlines or the ends of the output; an
  // alternation in it needs its own group.
  return std::regex_search(output, std::regex("(^|\n)" + pattern + "(\n|$)"));
}

std::string ScratchDirectory(const std::string& name) {
  const std::string path = ScratchPath("cli_" + name);
  std::error_code ignored;
  fs::remove_all(path, ignored);
  return path;
}

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  if (!fs::is_directory(directory, ignored)) return names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HaveFfmpeg() {
  static const bool found = RunShell("command -v ffmpeg && command -v ffprobe").status == 0;
  return found;
}

std::optional<VideoFacts> ProbeVideoFile(const std::string& file, std::string* error) {
  const RunResult run = RunShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                 "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames "
                                 "-of default=noprint_wrappers=1 " + Quote(file));
  if (run.status != 0) {
    if (error) *error = run.Both();
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  VideoFacts facts;
  facts.codec = values["codec_name"];
  facts.pixelFormat = values["pix_fmt"];
  facts.frameRate = values["r_frame_rate"];
  // A key that ffprobe did not print reads as an empty string here, which atoi turns into 0.
  facts.width = static_cast<unsigned>(std::atoi(values["width"].c_str()));
  facts.height = static_cast<unsigned>(std::atoi(values["height"].c_str()));
  facts.frames = static_cast<unsigned>(std::atoi(values["nb_read_frames"].c_str()));
  return facts;
}

std::vector<std::vector<std::uint8_t>> DecodeRgba(const std::string& file, unsigned width, unsigned height) {
  std::vector<std::vector<std::uint8_t>> frames;
  const std::string command = "ffmpeg -v error -nostdin -i " + Quote(file) + " -f rawvideo -pix_fmt rgba pipe:1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return frames;
  // Frames arrive back to back without headers, so the size must be nonzero and match the video's:
  // 32x18 gives 2304 bytes per frame.
  const size_t size = static_cast<size_t>(width) * height * 4;
  for (;;) {
    std::vector<std::uint8_t> frame(size);
    // A short read ends the loop and drops any partial frame.
    if (std::fread(frame.data(), 1, size, pipe) != size) break;
    frames.push_back(std::move(frame));
  }
  pclose(pipe);
  return frames;
}

}  // namespace hosttest

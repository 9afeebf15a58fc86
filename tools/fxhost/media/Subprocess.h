#pragma once
// Subprocess: the external programs fxhost drives (ffmpeg and ffprobe),
// started with one pipe to or from them. Their error output goes to a
// temporary file, so a failure can be reported with the program's own words
// and a chatty program can never block on a full stderr pipe.
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fxhost {

// Whether this fxhost starts other programs at all (not on Windows: video,
// which goes through ffmpeg, is Linux-only there).
bool ChildProcessesSupported();

// The full path of `program` the way a shell finds it: a name with a '/' is
// taken as it is, anything else is searched on PATH. Nothing when it is not
// there or not executable.
std::optional<std::string> FindExecutable(const std::string& program);

class ChildProcess {
 public:
  enum class Pipe {
    kReadStdout,  // we read what the child writes to stdout; its stdin is /dev/null
    kWriteStdin,  // we write the child's stdin; its stdout goes to /dev/null
  };

  ChildProcess() = default;
  // Kills the child if it still runs and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `executable` (a path, not searched) with `arguments` (without
  // argv[0]). Returns false with the reason in *error.
  //
  // With kWriteStdin, SIGPIPE is ignored in this process from then on, so a
  // child that dies early makes Write fail instead of killing fxhost.
  bool Start(const std::string& executable, const std::vector<std::string>& arguments, Pipe pipe,
             std::string* error);

  // Reads up to `size` bytes, stopping early only at the end of the child's
  // output. *got says how many arrived. False with *error on a read error.
  bool Read(void* data, size_t size, size_t* got, std::string* error);
  // Everything the child writes until it closes stdout.
  bool ReadAll(std::string& text, std::string* error);
  // Writes all of `data`; false with *error when the child stopped reading.
  bool Write(const void* data, size_t size, std::string* error);
  // Closes our end of the pipe (the child sees end of input, or a broken pipe).
  void ClosePipe();

  // Closes the pipe and waits for the child. Returns its exit status, or
  // 128 + the signal that ended it.
  int Wait();
  // Ends the child with SIGTERM (if it still runs) and waits for it.
  void Kill();

  bool Running() const { return pid_ > 0; }
  // The last `lines` non-empty lines the child wrote to stderr, joined by "; ".
  std::string ErrorOutput(size_t lines = 4) const;
  // "ffmpeg exited with status 1: <its last words>" for messages.
  std::string DescribeExit(int status) const;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::FILE* errors_ = nullptr;
  std::string name_;
};

}  // namespace fxhost

/*
 * Starts a child with posix_spawn, moves bytes through one pipe and collects its exit status.
 * Start sets pid_, fd_ and the temporary file errors_; Read or Write then use fd_ until ClosePipe,
 * and Wait reaps the child and clears pid_, after which Start may be called again. errors_
 * outlives the child, so ErrorOutput and DescribeExit can quote its messages after Wait.
 */
#include "media/Subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/TextHelpers.h"

extern char** environ;

namespace fxhost {

namespace {

// The regular-file test matters because directories usually carry the execute bit too and would
// pass access alone.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ChildProcessesSupported() { return true; }

std::optional<std::string> FindExecutable(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (IsExecutableFile(program)) return program;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  const std::string search = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t begin = 0;
  // The <= lets a trailing colon count: for "/bin:" the last round starts at begin == 5 == size
  // and yields an empty entry.
  while (begin <= search.size()) {
    size_t end = search.find(':', begin);
    if (end == std::string::npos) end = search.size();
    // An empty entry is the working directory, as for the shell.
    std::string directory = search.substr(begin, end - begin);
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    begin = end + 1;
  }
  return std::nullopt;
}

ChildProcess::~ChildProcess() {
  Kill();
  if (errors_) std::fclose(errors_);
}

bool ChildProcess::Start(const std::string& executable, const std::vector<std::string>& arguments, Pipe pipe,
                         std::string* error) {
  // pid_ stays set until Wait or Kill, so a child that has already exited but was not waited for
  // also blocks a new Start.
  if (pid_ > 0) return Fail(error, "a child process is already running");
  name_ = BaseName(executable);
  if (errors_) std::fclose(errors_);
  errors_ = std::tmpfile();
  if (!errors_) return Fail(error, "cannot create a temporary file for " + name_ + "'s messages: " +
                                       std::strerror(errno));
  // The flag applies to this descriptor only; the duplicate made on the child's descriptor 2 does
  // not inherit it and survives exec.
  fcntl(fileno(errors_), F_SETFD, FD_CLOEXEC);

  // Every descriptor of ours is close-on-exec, so a second child never holds
  // the first one's pipe open; the spawn actions put the child's ends in place.
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return Fail(error, std::string("cannot create a pipe: ") + std::strerror(errno));
  const bool reading = pipe == Pipe::kReadStdout;
  const int childEnd = reading ? ends[1] : ends[0];
  const int ourEnd = reading ? ends[0] : ends[1];
  if (!reading) std::signal(SIGPIPE, SIG_IGN);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (reading) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, fileno(errors_), 2);

  // An ignored SIGPIPE would be inherited through exec: the child gets the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv0{executable};
  argv0.insert(argv0.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // posix_spawn wants mutable char pointers, which point into argv0's strings; argv0 must
  // therefore not change or go away before the spawn.
  for (std::string& argument : argv0) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Our copy of the child's end has to go: while it is open, Read would not see end of output
  // after the child exits, and Write would not get EPIPE.
  close(childEnd);
  // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
  if (spawned != 0) {
    close(ourEnd);
    return Fail(error, "cannot run " + executable + ": " + std::strerror(spawned));
  }
  pid_ = pid;
  fd_ = ourEnd;
  return true;
}

// A pipe hands over large reads in pieces, so this loops until `size` bytes are there. A count
// below `size` with a true result means end of output; a closed pipe gives true with 0 bytes.
bool ChildProcess::Read(void* data, size_t size, size_t* got, std::string* error) {
  size_t total = 0;
  auto* bytes = static_cast<unsigned char*>(data);
  while (total < size && fd_ >= 0) {
    const ssize_t n = read(fd_, bytes + total, size - total);
    if (n > 0) {
      total += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      if (got) *got = total;
      return Fail(error, "cannot read from " + name_ + ": " + std::strerror(errno));
    }
  }
  if (got) *got = total;
  return true;
}

bool ChildProcess::ReadAll(std::string& text, std::string* error) {
  char chunk[4096];
  for (;;) {
    size_t got = 0;
    if (!Read(chunk, sizeof chunk, &got, error)) return false;
    text.append(chunk, got);
    // Read comes up short only at the end, so this is the end test. Output of exactly 8192 bytes
    // takes two full rounds and a third that gets 0.
    if (got < sizeof chunk) return true;
  }
}

bool ChildProcess::Write(const void* data, size_t size, std::string* error) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t total = 0;
  // write may accept only part of the data, so the rest is offered again; a signal arriving
  // meanwhile (EINTR) just repeats the call.
  while (total < size) {
    if (fd_ < 0) return Fail(error, name_ + "'s input is closed");
    const ssize_t n = write(fd_, bytes + total, size - total);
    if (n >= 0) {
      total += static_cast<size_t>(n);
    } else if (errno == EPIPE) {
      return Fail(error, name_ + " stopped reading its input");
    } else if (errno != EINTR) {
      return Fail(error, "cannot write to " + name_ + ": " + std::strerror(errno));
    }
  }
  return true;
}

void ChildProcess::ClosePipe() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// The pipe is closed first because a child waiting for more input, or blocked on a full pipe,
// might otherwise not exit and waitpid would hang. A second call finds pid_ cleared and returns
// -1.
int ChildProcess::Wait() {
  ClosePipe();
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t done = -1;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  pid_ = -1;
  if (done < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGTERM (15) gives 143, the shell's convention, which DescribeExit turns back
  // into the signal number.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void ChildProcess::Kill() {
  ClosePipe();
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  Wait();
}

std::string ChildProcess::ErrorOutput(size_t lines) const {
  if (!errors_) return {};
  std::fflush(errors_);
  std::string text;
  std::rewind(errors_);
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, errors_)) > 0) text.append(chunk, got);
  // The child's stderr shares this file's offset, so it goes back to the end, where a child that
  // is still running continues its messages.
  std::fseek(errors_, 0, SEEK_END);

  std::vector<std::string> found;
  size_t end = text.size();
  // Walks from the end of the text to its start, skipping blank lines: "a\n\nb\n" first yields an
  // empty piece, then "b", another empty one and "a", and inserting at the front restores the
  // order, "a; b".
  while (end > 0 && found.size() < lines) {
    const size_t newline = text.rfind('\n', end - 1);
    const size_t begin = newline == std::string::npos ? 0 : newline + 1;
    std::string line = text.substr(begin, end - begin);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) found.insert(found.begin(), line);
    if (newline == std::string::npos) break;
    end = newline;
  }
  std::string joined;
  for (const std::string& line : found) joined += (joined.empty() ? "" : "; ") + line;
  return joined;
}

std::string ChildProcess::DescribeExit(int status) const {
  std::string text = name_;
  // Covers signals 1 to 64, that is 129 to 192; 255 is therefore reported as a plain exit status.
  if (status > 128 && status < 128 + 65) {
    text += " was ended by signal " + std::to_string(status - 128);
  } else {
    text += " exited with status " + std::to_string(status);
  }
  const std::string words = ErrorOutput();
  if (!words.empty()) text += ": " + words;
  return text;
}

}  // namespace fxhost

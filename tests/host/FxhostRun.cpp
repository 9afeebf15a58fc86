/*
 * Runs a shell command through popen, reading stdout from the pipe and stderr from a scratch file
 * afterwards, which keeps the two streams apart. If popen fails, the returned run keeps its status
 * of -1 and empty texts.
 */
#include "FxhostRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "HostRenderFixture.h"

namespace hosttest {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens:
  // it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

FxhostRun RunFxhostSeparately(const std::string& arguments) {
  // Gives each call in this process its own stderr file.
  static std::atomic<unsigned> counter{0};
  const std::string errFile = ScratchPath("fxhost_stderr_" + std::to_string(counter++) + ".txt");
  FxhostRun run;
  const std::string command = ShellQuote(FXHOST_PATH) + " " + arguments + " 2>" + ShellQuote(errFile);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream errors(errFile);
  std::stringstream text;
  text << errors.rdbuf();
  run.err = text.str();
  std::remove(errFile.c_str());
  return run;
}

}  // namespace hosttest

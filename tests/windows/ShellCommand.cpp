/*
 * Runs a command line through popen and gathers its output and exit code, with a quoting helper
 * for building such lines.
 */
#include "ShellCommand.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace windowstest {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single-quoted word cannot hold its own quote, so each one closes, escapes and reopens: it's
  // becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandResult RunShell(const std::string& command) {
  CommandResult run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace windowstest

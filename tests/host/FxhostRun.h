#pragma once
// Running the built fxhost as a user runs it, for the sheet and bench tests:
// its exit status, and its stdout and stderr kept apart (bench --json
// writes the document alone on stdout).
#include <string>

namespace hosttest {

struct FxhostRun {
  int status = -1;     // the exit status; -1 when it did not exit normally
  std::string out;     // stdout
  std::string err;     // stderr
  std::string Both() const { return out + err; }
};

// `arguments` is shell text after the executable (quote with ShellQuote).
FxhostRun RunFxhostSeparately(const std::string& arguments);

std::string ShellQuote(const std::string& text);

}  // namespace hosttest

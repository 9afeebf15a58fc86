#pragma once
// Running a shell command from the Windows tests (objdump, unzip, Wine) and
// reading what it printed.
#include <string>

namespace windowstest {

struct CommandResult {
  int status = -1;
  std::string out;  // stdout and stderr
};

// `text` as one single-quoted shell word.
std::string Quote(const std::string& text);
// Runs `command` with sh, stderr joined to stdout; status -1 when it did not exit normally.
CommandResult RunShell(const std::string& command);

}  // namespace windowstest

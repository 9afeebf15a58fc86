#pragma once
// What a command says on stderr. Every line starts "fxhost COMMAND: ", so a
// script's log shows which run of which command said it.
#include <string>

namespace fxhost {

// Prints "fxhost COMMAND: MESSAGE" on stderr and returns `status`, so that a
// command gives up with `return Error(kCommand, kExitUsage, "...")`.
int Error(const char* command, int status, const std::string& message);

// Prints "fxhost COMMAND: note: MESSAGE" on stderr: something the user may
// want to know that does not stop the command.
void Note(const char* command, const std::string& message);

}  // namespace fxhost

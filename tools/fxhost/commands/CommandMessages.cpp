/*
 * Writes each message to stderr as one line with a single fprintf, adding the newline, so callers
 * pass none.
 */
#include "commands/CommandMessages.h"

#include <cstdio>

namespace fxhost {

int Error(const char* command, int status, const std::string& message) {
  std::fprintf(stderr, "fxhost %s: %s\n", command, message.c_str());
  return status;
}

void Note(const char* command, const std::string& message) {
  std::fprintf(stderr, "fxhost %s: note: %s\n", command, message.c_str());
}

}  // namespace fxhost

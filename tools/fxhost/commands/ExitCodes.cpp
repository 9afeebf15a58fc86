/*
 * Renders the exit-status table as help text and maps a session's failure to one of those
 * statuses.
 */
#include "commands/ExitCodes.h"

#include "host/HostSession.h"

namespace fxhost {

std::string ExitCodeHelp() {
  std::string text = "Exit status:\n";
  for (const ExitCodeRow& row : kExitCodes)
    text += "  " + std::to_string(static_cast<int>(row.code)) + "  " + row.meaning + "\n";
  return text;
}

int ExitStatusFor(SessionFailure failure) {
  switch (failure) {
    case SessionFailure::kNone:
      return kExitSuccess;
    case SessionFailure::kPlugin:
      return kExitPlugin;
    case SessionFailure::kContext:
      return kExitFailed;
    case SessionFailure::kAssignment:
      return kExitUsage;
    case SessionFailure::kPresetFile:
      return kExitInput;
  }
  // The switch has no default, so compilers can warn about an unhandled enumerator; a value
  // outside the enum ends here.
  return kExitFailed;
}

}  // namespace fxhost

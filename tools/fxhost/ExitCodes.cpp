/*
 * Builds the exit status help text from the kExitCodes table, one line per row.
 */
#include "ExitCodes.h"

namespace fxhost {

std::string ExitCodeHelp() {
  std::string text = "Exit status:\n";
  for (const ExitCodeRow& row : kExitCodes)
    text += "  " + std::to_string(static_cast<int>(row.code)) + "  " + row.meaning + "\n";
  return text;
}

}  // namespace fxhost

#pragma once
// fxhost's exit statuses: one small table that every command answers with,
// so that scripts can tell a typo from a broken plugin from a full disk.
// The numbers are stable; docs/fxhost.md (Exit status) shows the same table, and
// `fxhost --help` prints it under the options.
#include <string>

namespace fxhost {

enum ExitCode : int {
  // Everything asked for was done (also --help and --version).
  kExitSuccess = 0,
  // The render or measurement failed: no OpenGL 4.1 context, a frame the
  // plugin failed or during which it broke the host's GL state, Ctrl-C, or
  // (with --gl-debug) a GL error or high-severity message.
  kExitFailed = 1,
  // The command line: an unknown command or option, a malformed, missing or
  // conflicting value, an output name or codec fxhost cannot write, or a
  // parameter or value the plugin does not have.
  kExitUsage = 2,
  // The plugin could not be loaded (no such file, no library, no plugMain),
  // or it refused before the first frame: its information record, initialise,
  // instantiate, its parameter table or a parameter value.
  kExitPlugin = 3,
  // The input (--input) cannot be read: a missing or unreadable file, a
  // sequence without pictures, a malformed colour, no ffmpeg to decode it.
  kExitInput = 4,
  // The output cannot be written: its directory cannot be made, a file
  // cannot be written or put in place, or ffmpeg is missing or failed to encode.
  kExitOutput = 5,
};

struct ExitCodeRow {
  ExitCode code;
  const char* meaning;  // one line, as --help and docs/fxhost.md show it
};

// Every status, in order.
inline constexpr ExitCodeRow kExitCodes[] = {
    {kExitSuccess, "success"},
    {kExitFailed, "rendering or measuring failed: no OpenGL 4.1 context, a frame failed or broke the GL state"},
    {kExitUsage, "usage: unknown command or option, bad, missing or conflicting value, unknown parameter"},
    {kExitPlugin, "the plugin cannot be loaded, or refused to initialise, instantiate or describe itself"},
    {kExitInput, "the input cannot be read: missing or unreadable file, no pictures, no ffmpeg to decode it"},
    {kExitOutput, "the output cannot be written: directory, permissions, disk, no ffmpeg to encode it"},
};

// The table as --help shows it: "Exit status:" and one line per row.
std::string ExitCodeHelp();

enum class SessionFailure : int;  // host/HostSession.h

// The status for a host session's failure: the plugin's (kExitPlugin), no GL
// context (kExitFailed), an assignment naming no parameter or value of the
// plugin (kExitUsage); kExitSuccess for none.
int ExitStatusFor(SessionFailure failure);

// The status for CLI11's own exit code after a parse error: 0 (help,
// version) stays 0, every other parse error is a usage error.
inline int ExitStatusForParseError(int cli11Code) { return cli11Code == 0 ? kExitSuccess : kExitUsage; }

}  // namespace fxhost

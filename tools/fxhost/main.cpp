// fxhost: a headless FFGL 2.x host. It loads an effect through plugMain
// alone, on its own GL 4.1 core context.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "commands/Commands.h"
#include "commands/ExitCodes.h"
#include "common/FxhostVersion.h"

int main(int argc, char** argv) {
  CLI::App app{"fxhost: headless FFGL 2.x host (plugin information, rendering and benchmarks)"};
  app.require_subcommand(1);
  app.set_version_flag("--version", fxhost::VersionLine(), "Print fxhost's version and exit");
  // Set before the subcommands are added, so their --help shows it too.
  app.footer(fxhost::ExitCodeHelp());

  int exitCode = fxhost::kExitSuccess;
  fxhost::RegisterInfoCommand(app, &exitCode);
  fxhost::RegisterRenderCommand(app, &exitCode);
  fxhost::RegisterSheetCommand(app, &exitCode);
  fxhost::RegisterBenchCommand(app, &exitCode);
  fxhost::RegisterServeCommand(app, &exitCode);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 prints the message (or the help, or the version); its own codes
    // (105, 106, ...) become the usage status.
    return fxhost::ExitStatusForParseError(app.exit(error));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fxhost: %s\n", error.what());
    return fxhost::kExitFailed;
  }
  return exitCode;
}

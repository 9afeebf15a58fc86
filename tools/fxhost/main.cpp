// fxhost: a headless FFGL 2.x host. It loads an effect through plugMain
// alone, on its own GL 4.1 core context.
#include <CLI/CLI.hpp>

#include "Commands.h"

int main(int argc, char** argv) {
  CLI::App app{"fxhost: headless FFGL 2.x host (plugin information, rendering and benchmarks)"};
  app.require_subcommand(1);

  int exitCode = 0;
  fxhost::RegisterInfoCommand(app, &exitCode);
  fxhost::RegisterRenderCommand(app, &exitCode);
  fxhost::RegisterSheetCommand(app, &exitCode);
  fxhost::RegisterBenchCommand(app, &exitCode);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  return exitCode;
}

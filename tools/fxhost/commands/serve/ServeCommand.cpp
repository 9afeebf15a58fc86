// fxhost serve [PLUGIN]: the plugin running live on its own thread, and a
// local web page with the picture and a control per parameter, to find a
// look by eye and take it along as a preset or a render command line.
#include <CLI/CLI.hpp>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "commands/CommandMessages.h"
#include "commands/CommandOptions.h"
#include "commands/Commands.h"
#include "commands/ExitCodes.h"
#include "commands/SizeOption.h"
#include "commands/serve/LiveSession.h"
#include "commands/serve/ServeRoutes.h"
#include "host/HostPlatform.h"

namespace fxhost {

namespace {

constexpr const char* kCommand = "serve";

// The defaults here are also the ones the help text shows, as capture_default_str reads them when
// the options are registered.
struct ServeOptions {
  std::string plugin;
  std::string input = "performer";
  std::string size = "640x360";
  double fps = 30.0;
  bool asFastAsItCan = false;
  int port = 8765;
  std::string listen = "127.0.0.1";
  std::string preset;
  std::vector<std::string> sets;
  bool passes = false;
  std::string executable;
};

#ifdef _WIN32
const char* FxhostExecutableName() { return "fxhost.exe"; }
#else
const char* FxhostExecutableName() { return "fxhost"; }
#endif

// The only thing the handler touches. A signal handler may do very little, so it just sets this
// flag, and RunServe polls it to do the real shutdown on its own thread.
volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

// Starts the session before the server, so the routes find a loaded plugin, and takes them down in
// the opposite order. It returns only after a signal or a failed start.
int RunServe(const ServeOptions& options) {
  Size size;
  ParseSize(options.size, size);  // checked by the option's validator
  LiveSettings settings;
  settings.plugin = PluginPath(options.plugin);
  settings.input = options.input;
  settings.width = size.width;
  settings.height = size.height;
  // Left unset for no limit, in which case the rendering loop doesn't wait between frames.
  if (!options.asFastAsItCan) settings.fps = options.fps;
  settings.preset = options.preset;
  settings.sets = options.sets;
  settings.passTimes = options.passes;

  // Cleared before the handlers are installed, so a signal that arrives while the plugin is
  // loading still ends the wait loop below.
  gStop = 0;
  auto previousInt = std::signal(SIGINT, OnStop);
  auto previousTerm = std::signal(SIGTERM, OnStop);
  // Puts the earlier handlers back on every return path. It's declared before the session and so
  // destroyed after it: a second Ctrl-C during the session's teardown still only sets the flag. If
  // installing a handler failed, the default is restored.
  struct RestoreSignals {
    decltype(previousInt) i, t;
    ~RestoreSignals() {
      std::signal(SIGINT, i == SIG_ERR ? SIG_DFL : i);
      std::signal(SIGTERM, t == SIG_ERR ? SIG_DFL : t);
    }
  } restore{previousInt, previousTerm};

  LiveSession session;
  int status = kExitFailed;
  std::string error;
  if (!session.Start(settings, &status, &error)) return Error(kCommand, status, error);

  httplib::Server server;
  ServeAccess access{options.listen, options.port};
  // Both ways of binding end in one number, with a negative one for failure. Binding is kept apart
  // from listening so that a port in use is reported before any address is printed.
  const int port = options.port == 0 ? server.bind_to_any_port(options.listen)
                                     : (server.bind_to_port(options.listen, options.port) ? options.port : -1);
  if (port < 0) {
    session.Stop(&error);
    return Error(kCommand, kExitFailed, "cannot listen on " + options.listen + ":" + std::to_string(options.port) +
                                  " (in use, or not an address of this machine)");
  }
  // With --port 0 the real number is known only after binding, so it has to be filled in before
  // the routes are given the access record.
  access.port = port;
  AddServeRoutes(server, session, access, options.executable);
  // listen_after_bind blocks until the server is stopped, so it gets a thread of its own while
  // this one watches for the signal.
  std::thread listener([&server] { server.listen_after_bind(); });

  // A colon means an IPv6 address, which needs brackets in a URL to keep it apart from the port:
  // ::1 becomes [::1].
  const std::string shown = access.host.find(':') != std::string::npos ? "[" + access.host + "]" : access.host;
  std::printf("fxhost serve: open http://%s:%d/ in a browser (%s; Ctrl-C stops)\n", shown.c_str(), port,
              settings.fps ? ("rendering at up to " + std::to_string(static_cast<int>(*settings.fps)) + " fps").c_str()
                           : "rendering as fast as it can");
  // When stdout is a pipe or a file the line would otherwise sit in the buffer for as long as the
  // server runs.
  std::fflush(stdout);

  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The server stops and its thread is joined before the session, because the routes use the
  // session.
  server.stop();
  listener.join();
  if (!session.Stop(&error)) return Error(kCommand, kExitFailed, error);
  std::printf("fxhost serve: stopped\n");
  return kExitSuccess;
}

}  // namespace

void RegisterServeCommand(CLI::App& app, int* exitCode) {
  // The parser keeps references to these fields and writes to them after this function has
  // returned. The callback's copy of the shared pointer keeps them alive until then.
  auto options = std::make_shared<ServeOptions>();
  CLI::App* command = app.add_subcommand(
      kCommand, "Run the plugin live and tune it in a browser: a local page with the picture and every parameter");
  AddPluginArgument(*command, options->plugin);
  command->add_option("-i,--input", options->input,
                      "Input, as render takes it: performer (default), performer:still, color:#RRGGBB, a picture, "
                      "PNGs in a directory or a numbered sequence, or a video file")
      ->capture_default_str();
  command->add_option("--size", options->size, "Output size")->check(SizeValidator())->capture_default_str();
  // The lower bound keeps the rendering loop's division by the rate away from zero; 0.1 means one
  // frame every 10 seconds.
  CLI::Option* fps = command->add_option("--fps", options->fps, "Frames per second at most")
                         ->check(CLI::Range(0.1, 1000.0))
                         ->capture_default_str();
  command->add_flag("--as-fast-as-it-can", options->asFastAsItCan, "Render frame after frame without a rate limit")
      ->excludes(fps);
  command->add_option("--port", options->port, "TCP port (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  command->add_option("--listen", options->listen,
                      "Address to listen on. The default, 127.0.0.1, lets only this machine in; another address "
                      "lets in whoever reaches it on the network (see docs/fxhost.md)")
      ->capture_default_str();
  AddPresetOption(*command, options->preset, "A preset file (JSON) for the first values");
  AddSetOption(*command, options->sets, "NAME=VALUE for the first values, after the preset's (repeatable)");
  command->add_flag("--passes",  options->passes,
                    "Show the plugin's GPU time per pipeline pass (loads it with FX_PASS_TIMES set; plugins that "
                    "print \"passes ms\" lines, as ours do)");
  // Called by the parser when this subcommand was chosen. exitCode is kept as a bare pointer, so
  // what it points to has to outlive the parsing.
  command->callback([options, exitCode]() {
    // The command line the page shows names this fxhost.
    options->executable = ExecutableDirectory() + FxhostExecutableName();
    *exitCode = RunServe(*options);
  });
}

}  // namespace fxhost

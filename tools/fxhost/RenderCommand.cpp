// fxhost render [PLUGIN] -o OUT: renders a sequence through the plugin, the
// way a host plays it: per frame beat info, time, the input picture (the
// built-in performer), process into fxhost's framebuffer, and a PNG.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "FrameDriver.h"
#include "FramePaths.h"
#include "GLContext.h"
#include "Image.h"
#include "LogCollector.h"
#include "ParamAssignment.h"
#include "ParamTable.h"
#include "Performer.h"
#include "PluginLoader.h"
#include "SizeOption.h"

namespace fxhost {

namespace {

// ZelFX effects run their animation clock on the wall clock unless this is
// set; an offline render wants it on the frame times.
constexpr const char* kHostTimeClock = "FX_DEMO_CLOCK";

// An empty hardwareSize means that the input texture is exactly as large as the picture. The other
// initial values are the defaults that the command's help displays.
struct RenderOptions {
  std::string plugin;
  std::string output;
  std::string size = "640x360";
  std::string hardwareSize;
  unsigned frames = 48;
  double fps = 24.0;
  double bpm = 120.0;
  double start = 0.0;
  std::vector<std::string> sets;
  bool list = false;
  bool wallClock = false;
};

// Returns the exit code as well, so a failing step can report and leave in one statement.
int Error(const std::string& message) {
  std::fprintf(stderr, "fxhost render: %s\n", message.c_str());
  return 1;
}

// Plugin, context and driver are created in that order, each needing the ones before it. As locals
// they are destroyed in reverse on every return: the driver goes while the context still exists,
// and the plugin loader goes last.
int RunRender(const RenderOptions& options) {
  Size size, hardware;
  ParseSize(options.size, size);  // checked by the option's validator
  if (!options.hardwareSize.empty()) {
    ParseSize(options.hardwareSize, hardware);
    // Both dimensions must hold the picture: 1024x256 is refused for a 640x360 picture because 256
    // is less than 360, although the width would do.
    if (hardware.width < size.width || hardware.height < size.height)
      return Error("--hardware-size " + options.hardwareSize + " is smaller than the picture " + options.size);
  } else {
    hardware = size;
  }
  if (!options.list && options.output.empty()) return Error("no output given (-o OUT)");

  // Settled before the plugin is loaded, so its code finds the final state whenever it looks.
  // Unsetting is needed because the variable may be inherited from the calling shell.
  if (options.wallClock) {
    unsetenv(kHostTimeClock);
  } else {
    setenv(kHostTimeClock, "1", 1);
  }

  const std::string path = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
  PluginLoader plugin;
  std::string error;
  if (!plugin.Load(path, &error)) return Error(error);
  LogCollector::SetEcho(true);
  plugin.SetLogCallback(&LogCollector::Callback);

  std::unique_ptr<GLContext> context = GLContext::Create(&error);
  if (!context) return Error(error);

  FrameDriver driver(plugin);
  if (!driver.Start(size.width, size.height, &error)) return Error(error);
  // The table comes from a started driver, so even a listing needs a GL context. It needs no
  // output name, which is why the check for one above lets --list pass.
  if (options.list) {
    std::printf("plugin %s\n", plugin.Path().c_str());
    PrintParameterTable(driver.Parameters());
    return 0;
  }

  // Everything is checked before anything is written.
  const std::optional<FramePaths> paths = FramePaths::FromOutput(options.output, options.frames, &error);
  if (!paths) return Error(error);
  // Resolving and setting are separate passes: a misspelt name in the last --set is reported
  // before the first parameter has changed. The values are then applied in command-line order.
  std::vector<ParamAssignment> assignments;
  for (const std::string& text : options.sets) {
    ParamAssignment assignment;
    if (!ResolveAssignment(driver.Parameters(), text, assignment, &error)) return Error(error);
    assignments.push_back(assignment);
  }
  for (const ParamAssignment& assignment : assignments) {
    if (!driver.SetParameter(assignment.index, assignment.value, &error)) return Error(error);
  }

  std::error_code fsError;
  std::filesystem::create_directories(paths->Directory(), fsError);
  // The error code is tested rather than the return value, since create_directories also returns
  // false when the directory already exists.
  if (fsError) return Error("cannot create '" + paths->Directory() + "': " + fsError.message());

  // Colours the part of the input texture outside the picture, so an effect that samples past the
  // picture's edge shows red in its output. With equal sizes there is no such part.
  const Rgba8 hiddenRed{255, 0, 0, 255};
  const PerformerOptions performer;
  Image output;
  for (unsigned i = 0; i < options.frames; ++i) {
    // Computed from the index instead of by adding 1 / fps each time, so rounding errors do not
    // build up. At 24 fps with start 0, i = 36 gives 1.5 s.
    const double t = options.start + static_cast<double>(i) / options.fps;
    const std::string where = "frame " + std::to_string(i + 1) + " of " + std::to_string(options.frames) +
                              " (t = " + std::to_string(t) + " s): ";
    const Image input = RenderPerformer(t, size.width, size.height, performer);
    if (!driver.SetInput(input, hardware.width, hardware.height, hiddenRed, &error)) return Error(where + error);
    if (!driver.RenderFrame(FrameClock::At(t, static_cast<float>(options.bpm)), output, &error))
      return Error(where + error);
    // Files and messages count from 1 while i counts from 0, so the file for frame 1 shows the
    // time given by --start.
    const std::string file = paths->PathFor(i + 1);
    if (!WritePng(file, output, &error)) return Error(where + error);
  }
  // A failure here still makes the command fail, although the PNG files are already on disk.
  if (!driver.Finish(&error)) return Error(error);
  // The joined string for the last path is a temporary that lives until the end of this statement,
  // so its c_str() stays valid during the printf.
  std::printf("wrote %u frame%s of %ux%u: %s%s\n", options.frames, options.frames == 1 ? "" : "s", size.width,
              size.height, paths->PathFor(1).c_str(),
              options.frames > 1 ? (" .. " + paths->PathFor(options.frames)).c_str() : "");
  return 0;
}

}  // namespace

void RegisterRenderCommand(CLI::App& app, int* exitCode) {
  // Held by shared_ptr because parsing fills the fields and the callback reads them after this
  // function's own pointer is gone.
  auto options = std::make_shared<RenderOptions>();
  CLI::App* command = app.add_subcommand(
      "render", "Render a sequence through the plugin (input: the built-in performer) into PNG files");
  command->add_option("PLUGIN", options->plugin,
                      "Plugin library (default: the plugin next to the fxhost executable)");
  command->add_option("-o,--output", options->output,
                      "Output: a directory or name without extension (DIR/frame_0001.png, ...), a pattern "
                      "with %04d, or a .png file");
  command->add_option("--size", options->size, "Output and input size")
      ->check(SizeValidator())
      ->capture_default_str();
  // The lower bound of 1 matters to the summary line, which names frame 1 as written.
  command->add_option("--frames", options->frames, "Number of frames")
      ->check(CLI::Range(1u, 100000u))
      ->capture_default_str();
  // The range excludes 0, by which the frame time calculation would otherwise divide.
  command->add_option("--fps", options->fps, "Frames per second (frame i is at time start + i / fps)")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
  command->add_option("--bpm", options->bpm, "Tempo sent as beat info (4 beats to the bar)")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
  command->add_option("--start", options->start, "Time of the first frame, in seconds")
      ->check(CLI::Range(0.0, 1.0e6))
      ->capture_default_str();
  // Kept as plain text here: names and elements can be resolved only against the parameter table
  // of a started plugin.
  command->add_option("--set", options->sets,
                      "NAME=VALUE: a parameter by name or display name; a number, or an option's element "
                      "name or index (repeatable)");
  command->add_option("--hardware-size", options->hardwareSize,
                      "Allocate the input texture this large, the picture in its corner and the rest opaque "
                      "red, as hosts with padded textures do")
      ->check(SizeValidator());
  command->add_flag("--list", options->list, "Print the parameters and exit");
  command->add_flag("--wall-clock", options->wallClock,
                    "Let the effect's animation run on the wall clock instead of the frame times");
  command->callback([options, exitCode]() { *exitCode = RunRender(*options); });
}

}  // namespace fxhost

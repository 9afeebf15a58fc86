// fxhost sheet [PLUGIN] -o sheet.png: one input frame under a set of looks,
// side by side in one PNG, each tile captioned with the look. Every tile is
// a fresh instance warmed up over the frames before the chosen moment, so
// the temporal filters have settled the way they would in a live show.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "ContactSheet.h"
#include "FrameDriver.h"
#include "FrameSource.h"
#include "GLContext.h"
#include "Image.h"
#include "ParamAssignment.h"
#include "PictureFit.h"
#include "PluginLoader.h"
#include "SheetLooks.h"
#include "SizeOption.h"
#include "Subprocess.h"
#include "HostPlatform.h"

namespace fxhost {

namespace {

// The effect's animation follows the host's frame times when this is set.
constexpr const char* kHostTimeClock = "FX_DEMO_CLOCK";

// A columns value of 0 leaves the choice to the layout. The option's range starts at 1, so 0
// stands for an option that was not given.
struct SheetOptions {
  std::string plugin;
  std::string output;
  std::string vary = "Palette";
  unsigned steps = 5;
  std::vector<std::string> values;
  std::string size = "320x180";
  double time = 2.0;
  unsigned warmup = 12;
  double fps = 24.0;
  double bpm = 120.0;
  unsigned columns = 0;
  std::string background = "#202020";
  std::vector<std::string> sets;
  std::string input = "performer";
};

int Error(const std::string& message) {
  std::fprintf(stderr, "fxhost sheet: %s\n", message.c_str());
  return 1;
}

bool EndsWithPng(const std::string& path) {
  // Needed before the substr below, whose start would wrap around for a shorter path.
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  // Lower-cased so that SHEET.PNG is accepted too. The cast is there because tolower is undefined
  // for negative values other than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".png";
}

// The warm-up frame times and the moment itself, oldest first; none before 0.
std::vector<double> FrameTimes(const SheetOptions& options) {
  std::vector<double> times;
  // Counting k down makes the times rise. The defaults give 1.5 s up to about 1.958 s in steps of
  // 1/24 s, then 2.0 s: 13 frames. For a moment of 0.1 s, k = 3 falls at -0.025 s and is dropped,
  // so two warm-up frames remain.
  for (unsigned k = options.warmup; k > 0; --k) {
    const double t = options.time - static_cast<double>(k) / options.fps;
    if (t >= 0.0) times.push_back(t);
  }
  // Added without a condition, so the list has at least one entry; ReadInputs relies on that when
  // it takes times.front().
  times.push_back(options.time);
  return times;
}

// The input pictures at `times`, read the way render reads --input and
// scaled to cover the tile. A finite input that ends early holds its last
// picture.
bool ReadInputs(const std::string& input, const Size& size, double fps, const std::vector<double>& times,
                std::vector<Image>& pictures, std::string* error) {
  InputSpec spec;
  if (!ParseInputSpec(input, spec, error)) return false;
  SourceSettings settings;
  settings.width = size.width;
  settings.height = size.height;
  settings.fps = fps;
  // The source starts at the first warm-up frame, not at the moment shown, so a moving input plays
  // through the warm-up.
  settings.start = times.front();
  // The tools are looked up for video input only, so the other kinds of input work on a machine
  // without ffmpeg.
  if (spec.kind == InputSpec::Kind::kVideo) {
    const std::optional<std::string> ffmpeg = FindExecutable("ffmpeg"), ffprobe = FindExecutable("ffprobe");
    if (!ffmpeg || !ffprobe) {
      if (error)
        *error = "cannot find ffmpeg and ffprobe to read the video input '" + spec.path +
                 "' (on Debian: apt install ffmpeg)";
      return false;
    }
    settings.ffmpeg = *ffmpeg;
    settings.ffprobe = *ffprobe;
  }
  std::unique_ptr<FrameSource> source = OpenFrameSource(spec, settings, error);
  if (!source) return false;
  for (const double t : times) {
    Image picture;
    bool ended = false;
    if (!source->Next(t, picture, &ended, error)) return false;
    if (ended) {
      // With no earlier picture there is nothing to hold, so a source that ends at once is an
      // error.
      if (pictures.empty()) {
        if (error) *error = source->Describe() + " gives no picture";
        return false;
      }
      // Repeating the picture keeps one entry per time, which RenderLook needs because it indexes
      // times and inputs with the same i.
      pictures.push_back(pictures.back());
      continue;
    }
    pictures.push_back(ScaleToCover(picture, size.width, size.height));
  }
  return true;
}

// One look rendered on a fresh instance: the fixed parameters, the look's
// value, then every frame up to the moment; *tile is the last frame.
bool RenderLook(PluginLoader& plugin, const Size& size, const std::vector<ParamAssignment>& fixed, const Look& look,
                const std::vector<double>& times, const std::vector<Image>& inputs, double bpm, Image* tile,
                std::string* error) {
  // Local to this call, so no filter state passes from one tile to the next, and the driver is
  // destroyed on every return path.
  FrameDriver driver(plugin);
  if (!driver.Start(size.width, size.height, error)) return false;
  for (const ParamAssignment& assignment : fixed)
    if (!driver.SetParameter(assignment.index, assignment.value, error)) return false;
  // Set after the fixed parameters, so the look's value wins when a --set names the varied
  // parameter as well.
  if (!driver.SetParameter(look.index, look.value, error)) return false;
  for (size_t i = 0; i < times.size(); ++i) {
    if (!driver.SetInput(inputs[i], error)) return false;
    // Each frame is rendered into the same image, so the warm-up pictures are overwritten. The
    // time is put in front of an error here, and RunSheet adds the look's caption before that.
    if (!driver.RenderFrame(FrameClock::At(times[i], static_cast<float>(bpm)), *tile, error)) {
      *error = "t = " + std::to_string(times[i]) + " s: " + *error;
      return false;
    }
  }
  return driver.Finish(error);
}

// Works from cheap checks to costly steps: options, input pictures, plugin and context, the plan
// of looks, then the tiles. Nothing is written until every tile has been rendered, so a failing
// look leaves neither a file nor a new directory.
int RunSheet(const SheetOptions& options) {
  Size size;
  ParseSize(options.size, size);  // checked by the option's validator
  Rgba8 background;
  if (!ParseSheetBackground(options.background, background))
    return Error("--background '" + options.background + "' is not a colour #RRGGBB");
  if (options.output.empty()) return Error("no output given (-o sheet.png)");
  if (!EndsWithPng(options.output)) return Error("the sheet is one PNG: -o must name a .png file");

  // The input before any GL: every tile gets the same pictures.
  const std::vector<double> times = FrameTimes(options);
  // Holds all pictures at once, one per frame time, already scaled to the tile size; a long
  // warm-up therefore costs memory as well as time.
  std::vector<Image> inputs;
  std::string error;
  if (!ReadInputs(options.input, size, options.fps, times, inputs, &error)) return Error("--input: " + error);

  // Set before the plugin is loaded, so the variable is in place whenever the effect reads it.
  SetEnvironment(kHostTimeClock, "1");
  PluginLoader plugin;
  if (!LoadPluginEchoingLog(options.plugin, plugin, &error)) return Error(error);
  std::unique_ptr<GLContext> context = GLContext::Create(&error);
  if (!context) return Error(error);

  // This instance reads the parameter table and lives until the end, which
  // keeps the compiled programs shared with the instances of the tiles.
  FrameDriver probe(plugin);
  if (!probe.Start(size.width, size.height, &error)) return Error(error);
  std::vector<ParamAssignment> fixed;
  // Resolved once against the probe's table. The resulting indices are reused for each tile, whose
  // instances come from the same loaded plugin.
  if (!ResolveAssignments(probe.Parameters(), options.sets, fixed, &error)) return Error(error);
  // Carries both the step count and the explicit values; the command line refuses --steps and
  // --values together.
  VaryRequest request;
  request.name = options.vary;
  request.steps = options.steps;
  request.values = options.values;
  std::vector<Look> looks;
  if (!PlanLooks(probe.Parameters(), request, looks, &error)) return Error(error);

  // The layout depends on the number of looks, so it can be made only once they are planned.
  const SheetLayout layout = SheetLayout::For(static_cast<unsigned>(looks.size()), size.width, size.height,
                                              options.columns);
  ContactSheet sheet(layout, background);
  for (size_t i = 0; i < looks.size(); ++i) {
    Image tile;
    // The same loaded plugin and the same inputs serve each look, so differences between tiles
    // come from the look's value. The first failure abandons the whole sheet.
    if (!RenderLook(plugin, size, fixed, looks[i], times, inputs, options.bpm, &tile, &error))
      return Error(looks[i].caption + ": " + error);
    sheet.Place(static_cast<unsigned>(i), tile, looks[i].caption);
  }
  if (!probe.Finish(&error)) return Error(error);

  const std::filesystem::path file(options.output);
  // A bare name such as sheet.png has no parent path, and then there is no directory to create.
  if (file.has_parent_path()) {
    std::error_code fsError;
    std::filesystem::create_directories(file.parent_path(), fsError);
    if (fsError) return Error("cannot create '" + file.parent_path().string() + "': " + fsError.message());
  }
  if (!WritePng(options.output, sheet.Picture(), &error)) return Error(error);
  std::printf("wrote %s: %zu tile%s of %ux%u at t = %g s with a %u px caption, %u column%s x %u row%s, %ux%u\n",
              options.output.c_str(), looks.size(), looks.size() == 1 ? "" : "s", size.width, size.height,
              options.time, layout.captionHeight, layout.columns, layout.columns == 1 ? "" : "s", layout.rows,
              layout.rows == 1 ? "" : "s", layout.Width(), layout.Height());
  return 0;
}

}  // namespace

void RegisterSheetCommand(CLI::App& app, int* exitCode) {
  // Shared with the callback, which runs after this function has returned and after the parser has
  // filled in the fields.
  auto options = std::make_shared<SheetOptions>();
  CLI::App* command = app.add_subcommand(
      "sheet", "Render one input frame under a set of looks into a captioned contact sheet (PNG)");
  command->add_option("PLUGIN", options->plugin,
                      "Plugin library (default: the plugin next to the fxhost executable)");
  command->add_option("-o,--output", options->output, "The sheet, a .png file");
  command->add_option("--vary", options->vary,
                      "The parameter the looks vary: every element of an option parameter, or --steps "
                      "evenly spaced values of a range parameter from its minimum to its maximum")
      ->capture_default_str();
  // The pointer is kept so that --values can exclude this option. The exclusion concerns only a
  // --steps that was actually typed, not its default of 5.
  CLI::Option* steps = command->add_option("--steps", options->steps, "Values of a range parameter")
                           ->check(CLI::Range(2u, 256u))
                           ->capture_default_str();
  // The delimiter splits 0,0.5,1 into three entries. They remain text because an entry may also be
  // an element name.
  command->add_option("--values", options->values,
                      "The looks' values instead, comma-separated: numbers, or element names or indices")
      ->delimiter(',')
      ->excludes(steps);
  command->add_option("--size", options->size, "Size of each tile (the output and input size)")
      ->check(SizeValidator())
      ->capture_default_str();
  command->add_option("--time", options->time, "The moment shown, in seconds")
      ->check(CLI::Range(0.0, 1.0e6))
      ->capture_default_str();
  // With 0 the sheet shows the first frame of a fresh instance, before any temporal filter has a
  // history.
  command->add_option("--warmup", options->warmup,
                      "Frames rendered before the moment (1/fps apart) so the temporal filters settle")
      ->check(CLI::Range(0u, 10000u))
      ->capture_default_str();
  // The lower bound keeps zero out of the division in FrameTimes.
  command->add_option("--fps", options->fps, "Frame rate of the warm-up frames")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
  command->add_option("--bpm", options->bpm, "Tempo sent as beat info (4 beats to the bar)")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
  command->add_option("--columns", options->columns,
                      "Tiles per row (default: the fewest columns that are at least the number of rows)")
      ->check(CLI::Range(1u, 1000u));
  // This has no validator here; RunSheet parses the colour and reports a bad one before it reads
  // any input.
  command->add_option("--background", options->background,
                      "Colour #RRGGBB the tiles are composited over and the captions sit on (quote the #)")
      ->capture_default_str();
  command->add_option("--set", options->sets,
                      "NAME=VALUE for every tile: a parameter by name or display name; a number, or an "
                      "option's element name or index (repeatable)");
  command->add_option("--input", options->input,
                      "The input, as render takes it: performer (walking across), performer:still, "
                      "color:#RRGGBB, a picture file, PNGs in a directory or a numbered sequence, or a video "
                      "(through ffmpeg); pictures are scaled to cover the tile and play through the warm-up")
      ->capture_default_str();
  command->callback([options, exitCode]() { *exitCode = RunSheet(*options); });
}

}  // namespace fxhost

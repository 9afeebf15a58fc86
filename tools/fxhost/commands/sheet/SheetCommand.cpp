// fxhost sheet [PLUGIN] -o sheet.png: one input frame under a set of looks,
// side by side in one PNG, each tile captioned with the look. Every tile is
// a fresh instance warmed up over the frames before the chosen moment, so
// the temporal filters have settled the way they would in a live show.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/CommandMessages.h"
#include "commands/CommandOptions.h"
#include "commands/Commands.h"
#include "commands/ExitCodes.h"
#include "commands/OpaqueInputNote.h"
#include "commands/SizeOption.h"
#include "commands/sheet/SheetLooks.h"
#include "common/Image.h"
#include "common/ProgressBar.h"
#include "host/FrameDriver.h"
#include "host/HostSession.h"
#include "host/PersonWarmUp.h"
#include "host/ParamAssignment.h"
#include "media/ContactSheet.h"
#include "media/FrameSource.h"
#include "media/PictureFit.h"
#include "media/Subprocess.h"

namespace fxhost {

namespace {

constexpr const char* kCommand = "sheet";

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
  std::string preset;
  std::string input = "performer";
  bool progress = false;
  bool glDebug = false;
};

// Ignores case, so sheet.PNG is accepted. The cast to unsigned char is needed because std::tolower
// is undefined for negative values, which a plain char can hold for non-ASCII bytes.
bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".png";
}

// The warm-up frame times and the moment itself, oldest first; none before 0.
std::vector<double> FrameTimes(const SheetOptions& options) {
  // With the defaults (time 2, 12 warm-up frames, 24 fps) this gives 13 times from 1.5 to 2.0.
  // Near the start the warm-up shrinks: time 0.1 keeps only k = 2 and 1, giving about 0.017, 0.058
  // and 0.1. The moment itself is always added, so the list is never empty and ReadInputs may call
  // front() on it.
  std::vector<double> times;
  for (unsigned k = options.warmup; k > 0; --k) {
    const double t = options.time - static_cast<double>(k) / options.fps;
    if (t >= 0.0) times.push_back(t);
  }
  times.push_back(options.time);
  return times;
}

// The input pictures at `times`, read the way render reads --input and
// scaled to cover the tile. A finite input that ends early holds its last
// picture. *description names the input for messages.
bool ReadInputs(const std::string& input, const Size& size, double fps, const std::vector<double>& times,
                std::vector<Image>& pictures, std::string* description, std::string* error) {
  // On success there is exactly one picture per entry of `times`, in the same order; RenderLook
  // relies on this when it indexes both with i.
  InputSpec spec;
  if (!ParseInputSpec(input, spec, error)) return false;
  SourceSettings settings;
  settings.width = size.width;
  settings.height = size.height;
  settings.fps = fps;
  settings.start = times.front();
  // The tools are looked up for video only, so the other kinds of input work on a machine without
  // ffmpeg.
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
  *description = source->Describe();
  for (const double t : times) {
    Image picture;
    bool ended = false;
    if (!source->Next(t, picture, &ended, error)) return false;
    // Past its end the input repeats the last picture, already scaled: with 13 times and an input
    // that ends after 5 pictures, the fifth fills the remaining 8 places. If it ends before the
    // first picture there is nothing to repeat, which is an error.
    if (ended) {
      if (pictures.empty()) {
        if (error) *error = source->Describe() + " gives no picture";
        return false;
      }
      pictures.push_back(pictures.back());
      continue;
    }
    pictures.push_back(ScaleToCover(picture, size.width, size.height));
  }
  return true;
}

// One look rendered on a fresh instance: the fixed parameters (the
// session's assignments), the look's value, then every frame up to the
// moment; *tile is the last frame. `frameDone` runs after each frame.
// Returns the exit status: the plugin's refusal before the first frame, or
// a failed frame.
int RenderLook(HostSession& session, const Size& size, const Look& look, const std::vector<double>& times,
               const std::vector<Image>& inputs, double bpm, const std::function<void()>& frameDone, Image* tile,
               std::string* error) {
  // A driver of its own for each look, so no temporal state carries over from the tile before.
  FrameDriver driver(session.Plugin());
  if (const int status = ExitStatusFor(session.StartInstance(driver, size.width, size.height, error))) return status;
  // Set after StartInstance, so the look's value wins if --set or the preset names the same
  // parameter.
  if (!driver.SetParameter(look.index, look.value, error)) return kExitPlugin;
  for (size_t i = 0; i < times.size(); ++i) {
    if (!driver.SetInput(inputs[i], error)) return kExitFailed;
    // Runs once per instance, after the first input is set and before the first frame, with that
    // frame's clock.
    if (i == 0 && !WarmUpPersonMask(driver, FrameClock::At(times[i], static_cast<float>(bpm)), nullptr, error))
      return kExitFailed;
    // Every frame is rendered into the same image, so the warm-up frames are overwritten and the
    // moment, which is last in `times`, remains.
    if (!driver.RenderFrame(FrameClock::At(times[i], static_cast<float>(bpm)), *tile, error)) {
      *error = "t = " + std::to_string(times[i]) + " s: " + *error;
      return kExitFailed;
    }
    frameDone();
  }
  // A tile counts only if the instance also finishes cleanly; otherwise the look fails although
  // its frames were rendered.
  return driver.Finish(error) ? kExitSuccess : kExitFailed;
}

// The note for an opaque input: for the looks whose settings make the whole
// frame the mask (all of them, or those named).
std::string OpaqueNote(const std::vector<ParamDescription>& params, const std::vector<ParamAssignment>& fixed,
                       const std::vector<Look>& looks, const std::vector<Image>& inputs,
                       const std::string& description) {
  // A single picture with transparency is enough to drop the note, since it concerns inputs that
  // are opaque throughout.
  for (const Image& picture : inputs)
    if (!IsOpaque(picture)) return {};
  std::string note, tiles;
  size_t affected = 0;
  for (const Look& look : looks) {
    // Rebuilds the settings the tile will have, in the order RenderLook applies them: the fixed
    // ones, then the look's own value.
    std::vector<ParamAssignment> settings = fixed;
    settings.push_back(ParamAssignment{look.index, look.value, {}});
    const std::string text = OpaqueInputNote(params, settings, description);
    if (text.empty()) continue;
    // The first affected look supplies the wording; the others only add their captions to the
    // list.
    if (note.empty()) note = text;
    tiles += (affected++ == 0 ? "" : ", ") + look.caption;
  }
  // The tiles are named only when some are affected and others are not. With looks A, B and C of
  // which A and C are affected, the result starts "in the tiles A, C: "; with all three it is the
  // bare note, and with none it is empty.
  if (affected == 0 || affected == looks.size()) return note;
  return "in the tiles " + tiles + ": " + note;
}

int RunSheet(const SheetOptions& options) {
  Size size;
  ParseSize(options.size, size);  // checked by the option's validator
  Rgba8 background;
  if (!ParseSheetBackground(options.background, background))
    return Error(kCommand, kExitUsage, "--background '" + options.background + "' is not a colour #RRGGBB");
  if (options.output.empty()) return Error(kCommand, kExitUsage, "no output given (-o sheet.png)");
  if (!EndsWithPng(options.output))
    return Error(kCommand, kExitUsage, "the sheet is one PNG: -o must name a .png file");

  // The input before any GL: every tile gets the same pictures.
  const std::vector<double> times = FrameTimes(options);
  std::vector<Image> inputs;
  std::string inputDescription, error;
  if (!ReadInputs(options.input, size, options.fps, times, inputs, &inputDescription, &error))
    return Error(kCommand, kExitInput, "--input: " + error);

  // The session's instance reads the parameter table and lives until the
  // end, which keeps the compiled programs shared with the instances of the
  // tiles; the --set values go to the tiles only.
  HostSession session;
  HostSessionOptions sessionOptions;
  sessionOptions.plugin = PluginPath(options.plugin);
  sessionOptions.clock = AnimationClock::kFrameTimes;
  sessionOptions.width = size.width;
  sessionOptions.height = size.height;
  sessionOptions.sets = options.sets;
  sessionOptions.preset = options.preset;
  sessionOptions.applySets = false;
  if (const int status = ExitStatusFor(session.Open(sessionOptions, &error))) return Error(kCommand, status, error);
  VaryRequest request;
  request.name = options.vary;
  request.steps = options.steps;
  request.values = options.values;
  std::vector<Look> looks;
  if (!PlanLooks(session.Parameters(), request, looks, &error)) return Error(kCommand, kExitUsage, error);
  const std::string note = OpaqueNote(session.Parameters(), session.Assignments(), looks, inputs, inputDescription);
  if (!note.empty()) Note(kCommand, note);

  // Progress counts every frame of every look: the warm-up and the moment.
  const unsigned totalFrames = static_cast<unsigned>(looks.size() * times.size());
  ProgressBar progress(stderr, options.progress || isatty(fileno(stderr)), isatty(fileno(stderr)));
  unsigned framesDone = 0;
  const std::function<void()> frameDone = [&] { progress.Update(++framesDone, totalFrames); };

  const SheetLayout layout = SheetLayout::For(static_cast<unsigned>(looks.size()), size.width, size.height,
                                              options.columns);
  ContactSheet sheet(layout, background);
  for (size_t i = 0; i < looks.size(); ++i) {
    Image tile;
    const int status = RenderLook(session, size, looks[i], times, inputs, options.bpm, frameDone, &tile, &error);
    if (status != kExitSuccess) return Error(kCommand, status, looks[i].caption + ": " + error);
    sheet.Place(static_cast<unsigned>(i), tile, looks[i].caption);
  }
  progress.Finish();
  if (!session.Driver().Finish(&error)) return Error(kCommand, kExitFailed, error);

  const std::filesystem::path file(options.output);
  if (file.has_parent_path()) {
    std::error_code fsError;
    std::filesystem::create_directories(file.parent_path(), fsError);
    if (fsError)
      return Error(kCommand, kExitOutput, "cannot create '" + file.parent_path().string() + "': " + fsError.message());
  }
  if (!WritePng(options.output, sheet.Picture(), &error)) return Error(kCommand, kExitOutput, error);
  std::printf("wrote %s: %zu tile%s of %ux%u at t = %g s with a %u px caption, %u column%s x %u row%s, %ux%u\n",
              options.output.c_str(), looks.size(), looks.size() == 1 ? "" : "s", size.width, size.height,
              options.time, layout.captionHeight, layout.columns, layout.columns == 1 ? "" : "s", layout.rows,
              layout.rows == 1 ? "" : "s", layout.Width(), layout.Height());
  return kExitSuccess;
}

}  // namespace

void RegisterSheetCommand(CLI::App& app, int* exitCode) {
  auto options = std::make_shared<SheetOptions>();
  CLI::App* command = app.add_subcommand(
      kCommand, "Render one input frame under a set of looks into a captioned contact sheet (PNG)");
  AddPluginArgument(*command, options->plugin);
  command->add_option("-o,--output", options->output, "The sheet, a .png file");
  command->add_option("--vary", options->vary,
                      "The parameter the looks vary: every element of an option parameter, or --steps "
                      "evenly spaced values of a range parameter from its minimum to its maximum")
      ->capture_default_str();
  CLI::Option* steps = command->add_option("--steps", options->steps, "Values of a range parameter")
                           ->check(CLI::Range(2u, 256u))
                           ->capture_default_str();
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
  command->add_option("--warmup", options->warmup,
                      "Frames rendered before the moment (1/fps apart) so the temporal filters settle")
      ->check(CLI::Range(0u, 10000u))
      ->capture_default_str();
  command->add_option("--fps", options->fps, "Frame rate of the warm-up frames")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
  AddBpmOption(*command, options->bpm);
  command->add_option("--columns", options->columns,
                      "Tiles per row (default: the fewest columns that are at least the number of rows)")
      ->check(CLI::Range(1u, 1000u));
  command->add_option("--background", options->background,
                      "Colour #RRGGBB the tiles are composited over and the captions sit on (quote the #)")
      ->capture_default_str();
  AddSetOption(*command, options->sets, SetHelp(" for every tile"));
  AddPresetOption(*command, options->preset);
  command->add_option("--input", options->input,
                      "The input, as render takes it: performer (walking across), performer:still, "
                      "color:#RRGGBB, a picture file, PNGs in a directory or a numbered sequence, or a video "
                      "(through ffmpeg); pictures are scaled to cover the tile and play through the warm-up")
      ->capture_default_str();
  AddProgressFlag(*command, options->progress, "looks x frames, warm-up included");
  AddGlDebugFlag(*command, options->glDebug);
  command->callback([options, exitCode]() {
    *exitCode = RunWithGLDebug(kCommand, options->glDebug, [&] { return RunSheet(*options); });
  });
}

}  // namespace fxhost

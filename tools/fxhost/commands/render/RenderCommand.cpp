// fxhost render [PLUGIN] -o OUT: renders a sequence through the plugin, the
// way a host plays it: per frame beat info, time, the input picture, process
// into fxhost's framebuffer, and the frame out to PNG files or video.
//
// Everything that can be checked is checked before the first frame: the
// output name and codec, the tools, the input, the plugin, the parameters.
// Outputs are staged (see StagedFiles), so a render that fails half-way
// leaves nothing under the names asked for.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/CommandMessages.h"
#include "commands/CommandOptions.h"
#include "commands/Commands.h"
#include "commands/ExitCodes.h"
#include "commands/OpaqueInputNote.h"
#include "commands/ParamTable.h"
#include "commands/SizeOption.h"
#include "common/Image.h"
#include "common/ProgressBar.h"
#include "common/TextHelpers.h"
#include "host/FrameDriver.h"
#include "host/HostSession.h"
#include "host/PersonWarmUp.h"
#include "host/ParamAssignment.h"
#include "media/ColourSpec.h"
#include "media/FrameSink.h"
#include "media/FrameSource.h"
#include "media/Subprocess.h"

namespace fxhost {

namespace {

constexpr const char* kCommand = "render";

// Generated inputs (performer, colour) without --size.
constexpr Size kGeneratedSize{640, 360};
// Endless inputs without --frames or --duration.
constexpr unsigned kDefaultFrames = 48;

// The values as parsed from the command line, shared by the list and render paths. The size, pad,
// colour, codec and input texts stay unparsed here, and RunRender turns them into typed values.
struct RenderOptions {
  std::string plugin;
  std::string output;
  std::string input = "performer";
  std::string size;  // empty: the input's own size (files) or kGeneratedSize
  std::string pad;
  // Holds 48 even when --frames was not given, so read it only when framesGiven is set; the same
  // care applies to fps and fpsGiven.
  unsigned frames = kDefaultFrames;
  double duration = 0.0;
  double fps = kDefaultFrameRate;
  double bpm = 120.0;
  double start = 0.0;
  std::vector<std::string> sets;
  std::string preset;
  std::string background = "#000000";
  std::string codec;
  bool list = false;
  bool wallClock = false;
  bool realTime = false;
  bool loop = false;
  bool progress = false;
  bool glDebug = false;
  // Which of the options with defaults were given.
  bool framesGiven = false, durationGiven = false, fpsGiven = false;
};

// Ctrl-C or SIGTERM during a render stops it after the current frame, so
// the staged output is removed like that of any failed render.
volatile std::sig_atomic_t gInterrupted = 0;

// A signal handler may do very little, so this one just sets the flag. RunRender tests it at the
// start of each frame and does the actual stopping there.
void OnInterrupt(int) { gInterrupted = 1; }

// Holds the SIGINT and SIGTERM handlers for as long as it lives and puts the earlier ones back
// when it goes, so each return from the frame loop restores them.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    // Cleared before the handlers go in; clearing it afterwards could wipe out a signal that had
    // just arrived.
    gInterrupted = 0;
    previousInt_ = std::signal(SIGINT, OnInterrupt);
    previousTerm_ = std::signal(SIGTERM, OnInterrupt);
  }
  ~InterruptCatcher() {
    // SIG_ERR is what std::signal returns on failure, not a handler that can be installed again,
    // so the default action takes its place.
    std::signal(SIGINT, previousInt_ == SIG_ERR ? SIG_DFL : previousInt_);
    std::signal(SIGTERM, previousTerm_ == SIG_ERR ? SIG_DFL : previousTerm_);
  }
  // A copy would restore the handlers a second time, possibly while the first object still relies
  // on its own.
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

 private:
  using Handler = void (*)(int);
  Handler previousInt_ = SIG_DFL, previousTerm_ = SIG_DFL;
};

// Opens a complete session, because the table is printed from the session's parameters. It runs
// before the output and input options are looked at, so --list works without -o, and --set and
// --preset are not applied.
int RunList(const RenderOptions& options) {
  Size size = kGeneratedSize;
  if (!options.size.empty()) ParseSize(options.size, size);
  HostSession session;
  HostSessionOptions sessionOptions;
  sessionOptions.plugin = PluginPath(options.plugin);
  sessionOptions.width = size.width;
  sessionOptions.height = size.height;
  std::string error;
  // A status of zero counts as success here; another value is both the failure test and the exit
  // code.
  if (const int status = ExitStatusFor(session.Open(sessionOptions, &error))) return Error(kCommand, status, error);
  std::printf("plugin %s\n", session.Plugin().Path().c_str());
  PrintParameterTable(session.Parameters());
  return session.Driver().Finish(&error) ? kExitSuccess : Error(kCommand, kExitFailed, error);
}

// The path of `program` on PATH, or the reason it is needed and missing.
bool FindTool(const char* program, const std::string& purpose, std::string& path, std::string* error) {
  // Where child processes are not supported the PATH is not searched at all, since a tool that was
  // found could not be run. `path` is written only on success.
  if (!ChildProcessesSupported()) {
    *error = std::string(program) + " is needed " + purpose + ", and this fxhost runs it on Linux only";
    return false;
  }
  const std::optional<std::string> found = FindExecutable(program);
  if (!found) {
    *error = std::string(program) + " is not on PATH, and it is needed " + purpose +
             " (on Debian: apt install ffmpeg)";
    return false;
  }
  path = *found;
  return true;
}

// Compares names exactly, including case. It reports that a parameter was assigned, whatever value
// it was given.
bool SetsAnyOf(const std::vector<ParamAssignment>& assignments, std::initializer_list<const char*> names) {
  for (const ParamAssignment& assignment : assignments)
    for (const char* name : names)
      if (assignment.name == name) return true;
  return false;
}

// Works in stages: check the request, open the input, settle size, rate and frame count, check the
// output, open the plugin session, open the sink, then loop over the frames. Each failure returns
// at once with the exit code of its stage. The sink is opened late and committed last, so an early
// return leaves no finished output.
int RunRender(const RenderOptions& options) {
  if (options.list) return RunList(options);
  if (options.output.empty()) return Error(kCommand, kExitUsage, "no output given (-o OUT)");

  // The request: output kind and codec, background, input, tools.
  std::string error;
  OutputKind kind = OutputKind::kPngFrames;
  if (!OutputKindOf(options.output, options.codec, kind, &error)) return Error(kCommand, kExitUsage, error);
  StraightColour background;
  if (!ParseColour(options.background, background, &error))
    return Error(kCommand, kExitUsage, "--background: " + error);
  // The background is made opaque whatever alpha the colour text carried.
  background.a = 1.0f;
  InputSpec spec;
  if (!ParseInputSpec(options.input, spec, &error)) return Error(kCommand, kExitInput, error);

  SourceSettings sourceSettings;
  // The same missing tool gives a different exit code by its use: an output failure when ffmpeg is
  // needed for writing, an input failure below when it is needed for reading. A render from video
  // to video passes both lookups, which fill the same field.
  if (kind != OutputKind::kPngFrames &&
      !FindTool("ffmpeg", "to write '" + options.output + "'", sourceSettings.ffmpeg, &error))
    return Error(kCommand, kExitOutput, error);
  if (spec.kind == InputSpec::Kind::kVideo) {
    const std::string purpose = "to read the video input '" + spec.path + "'";
    if (!FindTool("ffmpeg", purpose, sourceSettings.ffmpeg, &error)) return Error(kCommand, kExitInput, error);
    if (!FindTool("ffprobe", purpose, sourceSettings.ffprobe, &error)) return Error(kCommand, kExitInput, error);
  }

  // The input, and what follows from it: output size, frame rate, frame count.
  const bool countGiven = options.framesGiven || options.durationGiven;
  Size requested{};
  const bool sizeGiven = !options.size.empty();
  if (sizeGiven) ParseSize(options.size, requested);  // checked by the option's validator
  const Size generated = sizeGiven ? requested : kGeneratedSize;
  sourceSettings.width = generated.width;
  sourceSettings.height = generated.height;
  // Handed over only when --fps was given; otherwise the rate is taken from the opened source
  // further down.
  if (options.fpsGiven) sourceSettings.fps = options.fps;
  sourceSettings.start = options.start;
  // Repeating needs a frame count, because without one the frame loop relies on a finite source
  // reporting its end.
  sourceSettings.loop = options.loop && countGiven;
  std::unique_ptr<FrameSource> source = OpenFrameSource(spec, sourceSettings, &error);
  if (!source) return Error(kCommand, kExitInput, error);
  if (options.loop && !countGiven && source->Finite())
    Note(kCommand, "--loop repeats the input only with --frames or --duration; it plays once");

  // A file without --size sets the output size itself, which is known only now that the source is
  // open. Generated inputs were already opened at the size used here.
  const Size size = sizeGiven || !spec.FromFile() ? generated : Size{source->Width(), source->Height()};
  const double fps = options.fpsGiven ? options.fps : source->FrameRate().value_or(kDefaultFrameRate);
  std::optional<unsigned> frames;
  if (options.framesGiven) {
    frames = options.frames;
  } else if (options.durationGiven) {
    // Rounds to the nearest whole frame: 1.5 s at 24 fps gives 36. A duration of 0.001 s at 24 fps
    // would round to 0 and is raised to 1, so a short request still renders something.
    frames = static_cast<unsigned>(std::max(1L, std::lround(options.duration * fps)));
  } else if (!source->Finite()) {
    frames = kDefaultFrames;
  }
  // Without a count a finite input plays to its end, as long as it says it is.
  const std::optional<unsigned> expected = frames ? frames : source->Length();

  // Without --pad the texture is exactly as large as the picture. The check below compares with
  // the input's size, not the output's: a 640x360 input accepts --pad 1024x512 but refuses
  // 600x512, because 600 is less than 640.
  Size hardware{source->Width(), source->Height()};
  if (!options.pad.empty()) {
    ParseSize(options.pad, hardware);
    if (hardware.width < source->Width() || hardware.height < source->Height())
      return Error(kCommand, kExitUsage, "--pad " + options.pad + " is smaller than the picture " +
                                             SizeText(source->Width(), source->Height()) + " (the input's size)");
  }

  OutputSettings outputSettings;
  outputSettings.width = size.width;
  outputSettings.height = size.height;
  outputSettings.fps = fps;
  // An unknown length is passed on as two frames, so that it does not read as a single-frame
  // render.
  outputSettings.plannedFrames = expected.value_or(2);
  outputSettings.background = background;
  outputSettings.codec = options.codec;
  outputSettings.ffmpeg = sourceSettings.ffmpeg;
  // Done before the plugin is loaded, so an unusable output is reported without starting a GL
  // session.
  if (!CheckOutput(options.output, outputSettings, &error)) return Error(kCommand, kExitUsage, error);

  // The plugin, its instance and its parameters; the effect's animation
  // follows the frame times unless --wall-clock.
  HostSession session;
  HostSessionOptions sessionOptions;
  sessionOptions.plugin = PluginPath(options.plugin);
  sessionOptions.clock = options.wallClock ? AnimationClock::kWallClock : AnimationClock::kFrameTimes;
  sessionOptions.width = size.width;
  sessionOptions.height = size.height;
  sessionOptions.sets = options.sets;
  sessionOptions.preset = options.preset;
  if (const int status = ExitStatusFor(session.Open(sessionOptions, &error))) return Error(kCommand, status, error);
  // The driver is reached through the session, so the session has to stay alive until the last
  // driver call.
  FrameDriver& driver = session.Driver();
  const std::vector<ParamAssignment>& assignments = session.Assignments();
  // The note on opaque video is moot once the user chose where the effect draws.
  if (!SetsAnyOf(assignments, {"Scope", "Mask_Source"}))
    for (const std::string& note : source->Notes()) Note(kCommand, note);
  // Pictures, sequences and colours: when every pixel of every frame turns
  // out opaque, a note after the render says why no flowers grew.
  const bool watchOpacity = spec.kind == InputSpec::Kind::kStill || spec.kind == InputSpec::Kind::kSequence ||
                            spec.kind == InputSpec::Kind::kColour;
  // An empty note also switches the check off: the loop then skips the opacity test on every
  // picture.
  const std::string opaqueNote =
      watchOpacity ? OpaqueInputNote(session.Parameters(), assignments, source->Describe()) : std::string();
  // Can only change from true to false, so the pictures are no longer examined once one of them is
  // not opaque.
  bool allOpaque = true;

  // The frames.
  std::unique_ptr<FrameSink> sink = OpenFrameSink(options.output, outputSettings, &error);
  if (!sink) return Error(kCommand, kExitOutput, error);
  // From here on a signal is noticed between frames. During the checks and the plugin's start the
  // previous handling still applies, which is why a long start can be cut short at once.
  const InterruptCatcher interrupts;
  // Terminal or not is passed separately from whether to show the bar, because --progress can ask
  // for it while stderr goes to a file.
  ProgressBar progress(stderr, options.progress || isatty(fileno(stderr)), isatty(fileno(stderr)));
  // Fills the part of a padded texture outside the picture, so an effect that samples beyond the
  // picture's edge shows it in red.
  const Rgba8 hiddenRed{255, 0, 0, 255};
  // Declared outside the loop so that the same two images are handed to every frame.
  Image picture, output;
  unsigned rendered = 0;
  const auto firstFrame = std::chrono::steady_clock::now();
  // With no count the loop has no limit of its own and ends when the source reports its end or
  // something fails. `rendered` goes up only after a frame was written, so after a break it is the
  // exact number of frames in the output.
  for (; !frames || rendered < *frames; ++rendered) {
    // Computed from the frame number instead of adding 1 / fps each time, so rounding errors do
    // not build up. With start 2 and 24 fps, frame index 12 is at 2.5 s.
    const double t = options.start + static_cast<double>(rendered) / fps;
    // Each wake-up time is measured from the first frame, so one slow frame does not push back all
    // the later ones. The start time is subtracted: with --start 10 at 25 fps, index 5 has t =
    // 10.2 and is due 0.2 s after the loop began.
    if (options.realTime)
      std::this_thread::sleep_until(firstFrame + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>((t - options.start))));
    // Prefix for the errors of this frame, counted from 1 for the reader while `rendered` counts
    // from 0.
    const std::string where = "frame " + std::to_string(rendered + 1) +
                              (expected ? " of " + std::to_string(*expected) : std::string()) +
                              " (t = " + std::to_string(t) + " s): ";
    // Returning here skips Commit, so the staged frames do not appear under the requested name.
    if (gInterrupted) return Error(kCommand, kExitFailed, "interrupted before " + where + "nothing was written");
    bool ended = false;
    // Failure and the end of the input are reported separately: false is an error, while true with
    // `ended` set means there is no picture to use. That is why `ended` is tested before the
    // picture is touched.
    if (!source->Next(t, picture, &ended, &error)) return Error(kCommand, kExitInput, where + error);
    if (ended) break;
    if (!opaqueNote.empty() && allOpaque) allOpaque = IsOpaque(picture);
    // The picture must be set before the warm-up and the render call that follow, since both work
    // on this frame's input.
    if (!driver.SetInput(picture, hardware.width, hardware.height, hiddenRed, &error))
      return Error(kCommand, kExitFailed, where + error);
    // A plugin that finds the performer with its network gets ready first.
    if (rendered == 0 && !WarmUpPersonMask(driver, FrameClock::At(t, static_cast<float>(options.bpm)), nullptr, &error))
      return Error(kCommand, kExitFailed, where + error);
    // Uses the same time and tempo as the warm-up did, so on the first frame the plugin is not
    // shown a jump in time.
    if (!driver.RenderFrame(FrameClock::At(t, static_cast<float>(options.bpm)), output, &error))
      return Error(kCommand, kExitFailed, where + error);
    if (!sink->Write(output, &error)) return Error(kCommand, kExitOutput, where + error);
    progress.Update(rendered + 1, expected);
  }
  progress.Finish();
  // An input that ends before its first picture is an error, and returning before Commit avoids an
  // empty output.
  if (rendered == 0) return Error(kCommand, kExitInput, "the input " + source->Describe() + " gave no frames");
  // Finish comes before Commit so that a failure the driver reports only at the end still keeps
  // the output from being put in place.
  if (!driver.Finish(&error)) return Error(kCommand, kExitFailed, error);
  if (!sink->Commit(&error)) return Error(kCommand, kExitOutput, error);
  // Reached with fewer frames than requested only when the source ended early, for example after
  // 60 of 100. The shorter output is kept and the exit code stays a success.
  if (frames && rendered < *frames)
    Note(kCommand, "the input " + source->Describe() + " ended after " + std::to_string(rendered) + " frames, so " +
                       std::to_string(rendered) + " of the " + std::to_string(*frames) +
                       " frames asked for were written (--loop repeats the input)");
  if (!opaqueNote.empty() && allOpaque) Note(kCommand, opaqueNote);
  std::printf("%s\n", sink->Summary().c_str());
  return kExitSuccess;
}

}  // namespace

// The options live in a shared_ptr because parsing happens after this function has returned: CLI11
// writes through the references bound here, and the callback's copy keeps the object alive.
// `exitCode` is a plain pointer, so the caller must keep its target valid until parsing is over.
void RegisterRenderCommand(CLI::App& app, int* exitCode) {
  auto options = std::make_shared<RenderOptions>();
  const std::string videoNote = ChildProcessesSupported() ? "" : " (video, through ffmpeg, on Linux only)";
  CLI::App* command = app.add_subcommand(
      kCommand,
      "Render through the plugin from the built-in performer, pictures or video into PNG frames or video" + videoNote);
  AddPluginArgument(*command, options->plugin);
  command->add_option("-o,--output", options->output,
                      "Output: OUT.mp4 (H.264), OUT.mov (with alpha), or PNG frames: a directory or name without "
                      "extension (DIR/frame_0001.png, ...), a pattern with %04d, or a .png file");
  command->add_option("-i,--input", options->input,
                      "Input: performer (walks across; default), performer:still (walks in place, centred), "
                      "color:#RRGGBB[AA] or color:r,g,b[,a], a picture file (PNG, JPEG), a directory of PNG files, "
                      "a numbered pattern (in/f_%04d.png), or a video file (through ffmpeg)")
      ->capture_default_str();
  command->add_option("--size", options->size,
                      "Output size (default: the input's size for files and video, else 640x360); the built-in "
                      "performer and colours are drawn at this size")
      ->check(SizeValidator());
  command->add_option("--pad,--hardware-size", options->pad,
                      "Allocate the input texture this large, the picture in its corner and the rest opaque red, "
                      "as hosts with padded textures do")
      ->check(SizeValidator());
  CLI::Option* frames = command->add_option("--frames", options->frames,
                                            "Number of frames (default: all of a sequence or video, else 48)")
                            ->check(CLI::Range(1u, 1000000u));
  CLI::Option* duration =
      command->add_option("--duration", options->duration, "Length in seconds instead of --frames")
          ->check(CLI::Range(0.001, 1.0e6));
  // Giving both is rejected while parsing, so the order in which RunRender tests the two does not
  // matter.
  frames->excludes(duration);
  CLI::Option* fps = command->add_option("--fps", options->fps,
                                         "Frames per second (default: the video's rate, else 24); frame i is at "
                                         "time start + i / fps")
                         ->check(CLI::Range(0.001, 100000.0));
  AddBpmOption(*command, options->bpm);
  command->add_option("--start", options->start, "Time of the first frame, in seconds (seeks into video input)")
      ->check(CLI::Range(0.0, 1.0e6))
      ->capture_default_str();
  command->add_flag("--loop", options->loop, "Start a sequence or video input over at its end");
  // Limits each --set to one value; otherwise a list option would go on to take the arguments
  // after it, such as the plugin path.
  AddSetOption(*command, options->sets)->allow_extra_args(false);
  AddPresetOption(*command, options->preset);
  command->add_option("--background", options->background,
                      "Colour under the frames of .mp4 output (#RRGGBB or r,g,b)")
      ->capture_default_str();
  command->add_option("--codec", options->codec, "Video codec: h264 for .mp4; png (default), qtrle or prores for .mov");
  AddProgressFlag(*command, options->progress);
  AddGlDebugFlag(*command, options->glDebug);
  command->add_flag("--list", options->list, "Print the parameters and exit");
  command->add_flag("--real-time", options->realTime,
                    "Hand the frames to the plugin at --fps in real time, as a live host does");
  command->add_flag("--wall-clock", options->wallClock,
                    "Let the effect's animation run on the wall clock instead of the frame times");
  // Runs once the values have been parsed. Whether an option was given has to come from its count,
  // because --frames 48 leaves the same value as no --frames at all, yet it must limit a longer
  // video to 48 frames.
  command->callback([options, exitCode, frames, duration, fps]() {
    options->framesGiven = frames->count() > 0;
    options->durationGiven = duration->count() > 0;
    options->fpsGiven = fps->count() > 0;
    *exitCode = RunWithGLDebug(kCommand, options->glDebug, [&] { return RunRender(*options); });
  });
}

}  // namespace fxhost

// fxhost render with real media, as a user runs it: picture sequences and
// video in, PNG frames and video out, parameters by any name, the walking
// performer, and requests it must refuse without leaving files behind.
// Test media are made in the test with the PNG writer or with ffmpeg.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HostCliSupport.h"
#include "HostRenderFixture.h"
#include "common/Image.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// ffmpeg is part of the test setup (scripts/setup.sh installs it): its absence is a failure,
// not a reason to pass without running.
#define SKIP_WITHOUT_FFMPEG()                                                               \
  if (!HaveFfmpeg()) FAIL() << "ffmpeg and ffprobe are not on PATH (scripts/setup.sh installs them)"

// Keeps the effect from drawing outside the body: no travelling petals, no edge bloom.
const std::string kInsideOnly = "--set Petal_Speed=0 --set Edge_Width=0";

constexpr unsigned kW = 64, kH = 36;

// The test sequence: a transparent picture with an opaque box that moves 4
// pixels right per frame, nearer the top than the bottom (so a flip shows).
struct Box {
  unsigned x0, y0, x1, y1;  // rows counted from the top, [x0, x1) x [y0, y1)
};
Box BoxOfFrame(unsigned frame) { return {8 + 4 * frame, 4, 28 + 4 * frame, 20}; }

Image SequenceFrame(unsigned frame) {
  Image image(kW, kH);
  const Box box = BoxOfFrame(frame);
  for (unsigned y = box.y0; y < box.y1; ++y)
    for (unsigned x = box.x0; x < box.x1; ++x) image.Set(x, kH - 1 - y, {48, 128, 224, 255});
  return image;
}

// Writes frames 0..count-1 as DIR/in_0001.png, ...
void WriteSequence(const std::string& directory, unsigned count) {
  fs::create_directories(directory);
  for (unsigned i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/in_%04u.png", i + 1);
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(directory + name, SequenceFrame(i), &error)) << error;
  }
}

// A 6-frame 10 fps test video without alpha.
std::string MakeTestVideo(const std::string& directory) {
  fs::create_directories(directory);
  const std::string clip = directory + "/clip.mp4";
  const RunResult made = RunShell("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x36:rate=10 -frames:v 6 "
                                  "-pix_fmt yuv420p " + Quote(clip));
  EXPECT_EQ(made.status, 0) << made.Both();
  return clip;
}

Image ReadFrame(const std::string& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(fxhost::ReadPng(path, image, &error)) << error;
  return image;
}

// A PNG file as it is stored: straight RGBA, top row first. Read with stb
// directly, so fxhost's own image code is not its own judge.
struct StoredPng {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint8_t Alpha(unsigned x, unsigned yFromTop) const { return rgba[(size_t(yFromTop) * width + x) * 4 + 3]; }
};

StoredPng ReadStored(const std::string& path) {
  StoredPng png;
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  EXPECT_NE(data, nullptr) << path;
  if (!data) return png;
  png.width = static_cast<unsigned>(w);
  png.height = static_cast<unsigned>(h);
  png.rgba.assign(data, data + size_t(w) * h * 4);
  stbi_image_free(data);
  return png;
}

// Every file below `directory`, recursively, as paths relative to it.
std::vector<std::string> AllFilesUnder(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code ignored;
  if (!fs::exists(directory, ignored)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    files.push_back(fs::relative(entry.path(), directory).string());
  std::sort(files.begin(), files.end());
  return files;
}

struct AlphaInputCase {
  std::string name;
  std::string input;  // relative to the test's directory
  bool needsFfmpeg;
};

void PrintTo(const AlphaInputCase& c, std::ostream* out) { *out << c.input; }

class HostCliAlphaInput : public ::testing::TestWithParam<AlphaInputCase> {};

// Straight alpha in, the background stays transparent and the box opaque,
// frame by frame, the right way up.
TEST_P(HostCliAlphaInput, KeepsATransparentBackgroundTransparent) {
  const AlphaInputCase& c = GetParam();
  if (c.needsFfmpeg) SKIP_WITHOUT_FFMPEG();
  const std::string dir = ScratchDirectory("alpha_" + c.name);
  WriteSequence(dir + "/in", 4);
  if (c.needsFfmpeg) {
    const RunResult made = RunShell("ffmpeg -v error -nostdin -y -framerate 24 -i " + Quote(dir + "/in/in_%04d.png") +
                                    " -c:v png -pix_fmt rgba " + Quote(dir + "/in.mov"));
    ASSERT_EQ(made.status, 0) << made.Both();
  }
  const RunResult run = RunFxhost("render -i " + Quote(dir + "/" + c.input) + " " + kInsideOnly + " -o " +
                                  Quote(dir + "/out"));
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_EQ(run.Both().find("has no alpha"), std::string::npos) << run.Both();
  ASSERT_EQ(FilesIn(dir + "/out"),
            (std::vector<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png", "frame_0004.png"}));
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const StoredPng frame = ReadStored(dir + "/out/frame_000" + std::to_string(i + 1) + ".png");
    ASSERT_EQ(frame.width, kW);
    ASSERT_EQ(frame.height, kH);
    const Box box = BoxOfFrame(i);
    size_t outside = 0, lost = 0;
    for (unsigned y = 0; y < kH; ++y) {
      for (unsigned x = 0; x < kW; ++x) {
        const bool inBox = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
        const bool wellInside = x > box.x0 && x + 1 < box.x1 && y > box.y0 && y + 1 < box.y1;
        outside += !inBox && frame.Alpha(x, y) != 0 ? 1 : 0;
        lost += wellInside && frame.Alpha(x, y) < 250 ? 1 : 0;
      }
    }
    EXPECT_EQ(outside, 0u) << "drawn outside the box";
    EXPECT_EQ(lost, 0u) << "the box lost its alpha";
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostCliAlphaInput,
                         ::testing::Values(AlphaInputCase{"Pattern", "in/in_%04d.png", false},
                                           AlphaInputCase{"Directory", "in", false},
                                           AlphaInputCase{"MovWithAlpha", "in.mov", true}),
                         CaseName<AlphaInputCase>);

TEST(HostCliVideo, VideoInMp4OutKeepsFrameCountSizeAndRate) {
  SKIP_WITHOUT_FFMPEG();
  const std::string dir = ScratchDirectory("video_mp4");
  const std::string clip = MakeTestVideo(dir);
  const RunResult run = RunFxhost("render -i " + Quote(clip) + " -o " + Quote(dir + "/out.mp4"));
  ASSERT_EQ(run.status, 0) << run.Both();
  // Opaque video: the user hears how to choose the mask.
  EXPECT_NE(run.Both().find("has no alpha"), std::string::npos) << run.Both();
  EXPECT_NE(run.Both().find("--set Scope=\"Full Frame\""), std::string::npos) << run.Both();
  EXPECT_NE(run.Both().find("--set Mask_Source=\"Luma Key\""), std::string::npos) << run.Both();
  std::string error;
  const auto facts = ProbeVideoFile(dir + "/out.mp4", &error);
  ASSERT_TRUE(facts.has_value()) << error;
  EXPECT_EQ(facts->codec, "h264");
  EXPECT_EQ(facts->pixelFormat, "yuv420p");
  EXPECT_EQ(facts->width, kW);
  EXPECT_EQ(facts->height, kH);
  EXPECT_EQ(facts->frames, 6u);
  EXPECT_EQ(facts->frameRate, "10/1");
  EXPECT_EQ(AllFilesUnder(dir), (std::vector<std::string>{"clip.mp4", "out.mp4"})) << "a staged file stayed";
  fs::remove_all(dir);
}

// A video shorter than asked stops at its end unless looped; --fps
// resamples it and --start seeks into it (6 frames at 10 fps).
TEST(HostCliVideo, PlaysAtTheRenderRateAndStopsAtItsEnd) {
  SKIP_WITHOUT_FFMPEG();
  const std::string dir = ScratchDirectory("video_length");
  const std::string clip = MakeTestVideo(dir);
  const struct {
    const char* arguments;
    size_t frames;
    bool endedEarly;
  } cases[] = {
      {"--frames 9", 6, true},      {"--frames 9 --loop", 9, false}, {"--duration 0.3", 3, false},
      {"--fps 20", 12, false},      {"--start 0.3", 3, false},       {"", 6, false},
  };
  for (const auto& c : cases) {
    const std::string out = dir + "/out";
    fs::remove_all(out);
    const RunResult run = RunFxhost("render -i " + Quote(clip) + " " + c.arguments + " -o " + Quote(out));
    ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.Both();
    EXPECT_EQ(FilesIn(out).size(), c.frames) << c.arguments;
    EXPECT_EQ(run.Both().find("ended after 6 frames") != std::string::npos, c.endedEarly)
        << c.arguments << "\n" << run.Both();
  }
  fs::remove_all(dir);
}

// .mov keeps the alpha: the performer's surroundings stay transparent.
TEST(HostCliVideo, MovKeepsTheAlpha) {
  SKIP_WITHOUT_FFMPEG();
  const std::string dir = ScratchDirectory("video_mov");
  const struct {
    const char* codec;
    const char* codecName;
    const char* pixelFormat;  // how it starts
  } cases[] = {{"", "png", "rgba"}, {"--codec qtrle", "qtrle", "argb"}, {"--codec prores", "prores", "yuva444p"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codecName);
    const std::string out = dir + "/out.mov";
    const RunResult run = RunFxhost("render --size 64x36 --frames 2 " + kInsideOnly + " " + c.codec + " -o " +
                                    Quote(out));
    ASSERT_EQ(run.status, 0) << run.Both();
    std::string error;
    const auto facts = ProbeVideoFile(out, &error);
    ASSERT_TRUE(facts.has_value()) << error;
    EXPECT_EQ(facts->codec, c.codecName);
    EXPECT_EQ(facts->pixelFormat.rfind(c.pixelFormat, 0), 0u) << facts->pixelFormat;
    EXPECT_EQ(facts->frames, 2u);
    const auto frames = DecodeRgba(out, kW, kH);
    ASSERT_EQ(frames.size(), 2u);
    size_t clear = 0, solid = 0;
    for (size_t i = 3; i < frames[0].size(); i += 4) {
      clear += frames[0][i] == 0 ? 1 : 0;
      solid += frames[0][i] == 255 ? 1 : 0;
    }
    EXPECT_GT(clear, kW * kH / 2) << "the background is not transparent";
    EXPECT_GT(solid, kW * kH / 50) << "the performer is not opaque";
    fs::remove(out);
  }
  fs::remove_all(dir);
}

// MP4 has no alpha: frames are laid over the background colour.
TEST(HostCliVideo, Mp4FramesLieOverTheBackground) {
  SKIP_WITHOUT_FFMPEG();
  const std::string dir = ScratchDirectory("video_background");
  const struct {
    const char* arguments;
    int r, g, b;
  } cases[] = {{"", 0, 0, 0}, {"--background '#FF8000'", 255, 128, 0}, {"--background 0,0.5,1", 0, 128, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string out = dir + "/out.mp4";
    const RunResult run =
        RunFxhost("render --size 64x36 --frames 2 " + kInsideOnly + " " + c.arguments + " -o " + Quote(out));
    ASSERT_EQ(run.status, 0) << run.Both();
    const auto frames = DecodeRgba(out, kW, kH);
    ASSERT_EQ(frames.size(), 2u);
    // The top-left corner, where the walking performer never is; 4:2:0 video is not exact.
    const std::uint8_t* corner = frames[0].data() + (2 * kW + 2) * 4;
    EXPECT_NEAR(corner[0], c.r, 10);
    EXPECT_NEAR(corner[1], c.g, 10);
    EXPECT_NEAR(corner[2], c.b, 10);
    fs::remove(out);
  }
  fs::remove_all(dir);
}

// The same settings written with display names and element names, or with
// names and indices, give the same frame; another value gives another.
TEST(HostCliRender, SetsParametersByDisplayNameAndElementName) {
  const std::string dir = ScratchDirectory("set_names");
  const std::string common = "render -i performer:still --size 64x36 --frames 1 --start 1 -o ";
  const struct {
    const char* name;
    const char* sets;
  } runs[] = {
      {"named", "--set Palette=Ice --set \"Render Scale\"=50%"},
      {"indexed", "--set palette=2 --set Render_Scale=3"},
      {"fire", "--set Palette=Fire --set Render_Scale=3"},
      {"full", "--set Palette=Ice --set 'Render Scale=Full'"},
  };
  std::vector<Image> frames;
  for (const auto& r : runs) {
    const RunResult run = RunFxhost(common + Quote(dir + "/" + r.name + ".png") + " " + r.sets);
    ASSERT_EQ(run.status, 0) << r.sets << "\n" << run.Both();
    frames.push_back(ReadFrame(dir + "/" + r.name + ".png"));
  }
  EXPECT_TRUE(PixelsMatch(frames[0], frames[1], 0)) << "names and indices disagree";
  EXPECT_FALSE(PixelsMatch(frames[0], frames[2], 2)) << "the palette made no difference";
  EXPECT_FALSE(PixelsMatch(frames[0], frames[3], 2)) << "the render scale made no difference";
  fs::remove_all(dir);
}

// Alpha-weighted mean x of a frame, in pixels.
double CentreX(const StoredPng& png) {
  double sum = 0.0, sumX = 0.0;
  for (unsigned y = 0; y < png.height; ++y)
    for (unsigned x = 0; x < png.width; ++x) {
      sum += png.Alpha(x, y);
      sumX += png.Alpha(x, y) * (x + 0.5);
    }
  return sum > 0.0 ? sumX / sum : -1.0;
}

// The default performer starts left of centre and is right of it at 3 s;
// performer:still stays in the middle.
TEST(HostCliRender, ThePerformerWalksUnlessToldToStayStill) {
  const std::string dir = ScratchDirectory("walk");
  const struct {
    const char* input;
    double first, last;  // expected centres at t = 0 and t = 3 s, in pixels
  } cases[] = {{"performer", kW / 2.0 - 0.8 * (kW / 2.0 - 0.43 * kH), kW / 2.0 + (kW / 2.0 - 0.43 * kH)},
               {"performer:still", kW / 2.0, kW / 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string out = dir + "/" + c.input;
    const RunResult run = RunFxhost("render -i " + std::string(c.input) + " --size 64x36 --fps 1 --frames 4 " +
                                    kInsideOnly + " -o " + Quote(out + "/f_%d.png"));
    ASSERT_EQ(run.status, 0) << run.Both();
    EXPECT_NEAR(CentreX(ReadStored(out + "/f_1.png")), c.first, 3.0);
    EXPECT_NEAR(CentreX(ReadStored(out + "/f_4.png")), c.last, 3.0);
  }
  fs::remove_all(dir);
}

// A picture file sets the output size unless --size does; --pad only has
// to hold the input picture.
TEST(HostCliInput, PicturesAndColoursGiveTheOutputItsSize) {
  const std::string dir = ScratchDirectory("sizes");
  fs::create_directories(dir);
  ASSERT_TRUE(fxhost::WritePng(dir + "/still.png", LeftHalf(48, 20, {0, 128, 255, 255}), nullptr));
  const struct {
    std::string arguments;
    unsigned width, height;
  } cases[] = {
      {"-i " + Quote(dir + "/still.png"), 48, 20},
      {"-i " + Quote(dir + "/still.png") + " --size 96x40 --pad 64x24", 96, 40},
      {"-i color:#336699 --size 40x30", 40, 30},
      {"-i 'color:0.2,0.4,0.6,0.5' --size 30x40 --pad 32x48", 30, 40},
  };
  for (const auto& c : cases) {
    const std::string out = dir + "/out.png";
    const RunResult run = RunFxhost("render --frames 1 " + c.arguments + " -o " + Quote(out));
    ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.Both();
    const StoredPng frame = ReadStored(out);
    EXPECT_EQ(frame.width, c.width) << c.arguments;
    EXPECT_EQ(frame.height, c.height) << c.arguments;
    fs::remove(out);
  }
  fs::remove_all(dir);
}

TEST(HostCliRender, WritesPngFramesWithoutFfmpeg) {
  const std::string dir = ScratchDirectory("no_ffmpeg_needed");
  fs::create_directories(dir + "/emptybin");
  const RunResult run = RunFxhost("render --size 32x18 --frames 2 -o " + Quote(dir + "/out"),
                                  "PATH=" + Quote(dir + "/emptybin") + " ");
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_EQ(FilesIn(dir + "/out"), (std::vector<std::string>{"frame_0001.png", "frame_0002.png"}));
  fs::remove_all(dir);
}

// Progress goes to stderr on a terminal or when asked for, never otherwise.
TEST(HostCliRender, ShowsProgressOnlyWhenAsked) {
  const std::string dir = ScratchDirectory("progress");
  for (bool asked : {false, true}) {
    const RunResult run = RunFxhost("render --size 32x18 --frames 3 " + std::string(asked ? "--progress " : "") +
                                    "-o " + Quote(dir + "/out"));
    ASSERT_EQ(run.status, 0) << run.Both();
    EXPECT_EQ(HasLine(run.Both(), "\\[#+\\]  3/3  [0-9.]+ fps  [0-9:]+ taken"), asked) << run.Both();
    EXPECT_EQ(run.Both().find(" fps") != std::string::npos, asked) << run.Both();
    fs::remove_all(dir);
  }
}

// Refused or failed renders: a message naming the problem, a failure
// status, and no file under the name asked for, nor a staged one left.
TEST(HostCliRender, FailuresLeaveNoOutputBehind) {
  SKIP_WITHOUT_FFMPEG();
  const std::string media = ScratchDirectory("failures_media");
  const std::string clip = MakeTestVideo(media);
  ASSERT_TRUE(fxhost::WritePng(media + "/still.png", Uniform(48, 20, {0, 0, 0, 255}), nullptr));
  std::ofstream(media + "/text.mp4") << "not a video\n";
  std::ofstream(media + "/text.png") << "not a picture\n";
  // Tool directories: none at all; a failing ffmpeg; ffmpeg without ffprobe;
  // a failing ffmpeg beside the real ffprobe.
  const std::string ffmpeg = RunShell("command -v ffmpeg").out, ffprobe = RunShell("command -v ffprobe").out;
  fs::create_directories(media + "/none");
  for (const char* bin : {"/failing", "/noprobe", "/failing_decoder"}) fs::create_directories(media + bin);
  const std::string failing = "#!/bin/sh\necho 'simulated ffmpeg failure' >&2\nexit 3\n";
  std::ofstream(media + "/failing/ffmpeg") << failing;
  std::ofstream(media + "/failing_decoder/ffmpeg") << failing;
  for (const char* script : {"/failing/ffmpeg", "/failing_decoder/ffmpeg"})
    fs::permissions(media + script, fs::perms::owner_all);
  fs::create_symlink(ffmpeg.substr(0, ffmpeg.find('\n')), media + "/noprobe/ffmpeg");
  fs::create_symlink(ffprobe.substr(0, ffprobe.find('\n')), media + "/failing_decoder/ffprobe");
  const auto path = [&](const char* bin) { return "PATH=" + Quote(media + bin) + " "; };

  const std::string dir = ScratchDirectory("failures");
  fs::create_directories(dir);
  std::ofstream(dir + "/keep.txt") << "from before\n";
  const struct {
    std::string name, arguments, environment, output;
    std::vector<std::string> messages;
    int status;  // as the exit status table in docs/fxhost.md says
  } cases[] = {
      {"missing plugin", "/nonexistent/libnothing.so", "", "out.mp4", {"cannot load plugin", "/nonexistent"}, 3},
      {"unknown parameter", "--set Nope=1", "", "out.mov", {"unknown parameter 'Nope'"}, 2},
      {"bad option value", "--set Palette=Teal", "", "out.mp4", {"option parameter 'Palette'"}, 2},
      {"value out of range", "--set 'Flower Size=9'", "", "frames", {"outside its range"}, 2},
      {"no such input", "-i " + Quote(media + "/nothing.mp4"), "", "out.mp4", {"cannot read input", "nothing.mp4"}, 4},
      {"input is no video", "-i " + Quote(media + "/text.mp4"), "", "out.mp4", {"cannot read input", "text.mp4"}, 4},
      {"input is no picture", "-i " + Quote(media + "/text.png"), "", "frames", {"cannot read input", "text.png"}, 4},
      {"no sequence frames", "-i " + Quote(media + "/none_%04d.png"), "", "frames", {"cannot read input"}, 4},
      {"no ffmpeg to write", "", path("/none"), "out.mp4", {"ffmpeg is not on PATH", "apt install ffmpeg"}, 5},
      {"no ffmpeg to read", "-i " + Quote(clip), path("/none"), "frames", {"ffmpeg is not on PATH"}, 4},
      {"no ffprobe to read", "-i " + Quote(clip), path("/noprobe"), "frames", {"ffprobe is not on PATH"}, 4},
      {"encoder fails", "", path("/failing"), "out.mp4", {"encoding", "simulated ffmpeg failure"}, 5},
      {"decoder fails", "-i " + Quote(clip), path("/failing_decoder"), "out.mov",
       {"decoding", "simulated ffmpeg failure"}, 4},
      {"plugin fails mid-way", Quote(MISBEHAVING_PLUGIN_PATH) + " --set 'Fault=Fail Frame 3'", "", "frames",
       {"frame 3 of 4", "returned FF_FAIL"}, 1},
      {"plugin fails mid-way into a pattern", Quote(MISBEHAVING_PLUGIN_PATH) + " --set 'Fault=Fail Frame 3'", "",
       "shot_%02d.png", {"frame 3 of 4"}, 1},
      {"odd size for H.264", "--size 33x18", "", "out.mp4", {"even width and height"}, 2},
      {"unknown container", "", "", "out.avi", {"out.avi", ".mp4 or a .mov"}, 2},
      {"codec of another container", "--codec qtrle", "", "out.mp4", {"--codec qtrle cannot write .mp4"}, 2},
      {"bad background", "--background blue", "", "out.mp4", {"--background", "is not a colour"}, 2},
      {"pad smaller than the input", "-i " + Quote(media + "/still.png") + " --size 96x40 --pad 40x20", "",
       "frames", {"--pad 40x20 is smaller than the picture 48x20"}, 2},
      {"frames and duration", "--frames 2 --duration 1", "", "frames", {"--frames excludes --duration"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/" + c.output;
    const std::string sized = c.arguments.find("--size") == std::string::npos ? " --size 32x16" : "";
    const bool counted = c.arguments.find("--frames") != std::string::npos ||
                         c.arguments.find("--duration") != std::string::npos;
    const std::string framed = counted ? "" : " --frames 4";
    const RunResult run =
        RunFxhost("render " + c.arguments + sized + framed + " -o " + Quote(out), c.environment);
    EXPECT_EQ(run.status, c.status) << run.Both();
    for (const std::string& message : c.messages)
      EXPECT_NE(run.Both().find(message), std::string::npos) << message << "\n" << run.Both();
    EXPECT_EQ(AllFilesUnder(dir), (std::vector<std::string>{"keep.txt"})) << run.Both();
  }
  fs::remove_all(dir);
  fs::remove_all(media);
}

}  // namespace
}  // namespace hosttest

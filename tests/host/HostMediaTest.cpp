// The pieces of fxhost render's input and output that need no GL: colours
// on the command line, naming inputs, reading sequences, staging output
// files, raw video frames, the progress line and child processes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HostCliSupport.h"
#include "HostRenderFixture.h"
#include "common/ProgressBar.h"
#include "media/ColourSpec.h"
#include "media/FramePaths.h"
#include "media/FrameSource.h"
#include "media/StagedFiles.h"
#include "media/Subprocess.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;
using fxhost::InputSpec;
using fxhost::StraightColour;

// A fresh scratch directory, created.
std::string FreshDirectory(const std::string& name) {
  // Leftovers of an earlier run that broke off would show up in the tests that list a directory,
  // so the path is emptied first. Removing a path that does not exist is no error.
  const std::string path = ScratchPath("media_" + name);
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller goes on. An existing file is truncated, and the directory must already be there.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

TEST(HostColourSpec, ReadsHexAndComponents) {
  // Six hex digits give an opaque colour and eight carry alpha last; the hash is optional and
  // letter case does not matter. Three components also mean alpha 1, and spaces after the commas
  // are allowed.
  const struct {
    const char* text;
    StraightColour expected;
  } cases[] = {
      {"#336699", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}},
      {"336699", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}},
      {"#ff000080", {1.0f, 0.0f, 0.0f, 0x80 / 255.0f}},
      {"#FFFFFF", {1.0f, 1.0f, 1.0f, 1.0f}},
      {"0.2,0.4,1", {0.2f, 0.4f, 1.0f, 1.0f}},
      {"0, 0.5, 0.25, 0.5", {0.0f, 0.5f, 0.25f, 0.5f}},
      {"1,1,1,0", {1.0f, 1.0f, 1.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    // 9 lies outside the range of a component, so one that the parser leaves unset fails the
    // comparison, alpha of a six-digit colour included.
    StraightColour colour{9, 9, 9, 9};
    std::string error;
    ASSERT_TRUE(fxhost::ParseColour(c.text, colour, &error)) << c.text << ": " << error;
    EXPECT_NEAR(colour.r, c.expected.r, 1e-6) << c.text;
    EXPECT_NEAR(colour.g, c.expected.g, 1e-6) << c.text;
    EXPECT_NEAR(colour.b, c.expected.b, 1e-6) << c.text;
    EXPECT_NEAR(colour.a, c.expected.a, 1e-6) << c.text;
  }
  // Alpha is written only when the colour is not opaque. In the second case 0.5 * 255 = 127.5
  // rounds up to 128, which is 80 in hex.
  EXPECT_EQ(fxhost::ColourText({0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}), "#336699");
  EXPECT_EQ(fxhost::ColourText({1.0f, 0.0f, 0.0f, 0.5f}), "#FF000080");
}

TEST(HostColourSpec, RefusesWhatIsNoColour) {
  // Covers wrong digit counts, a letter beyond F, two or five components, an empty component,
  // values outside 0 to 1 and a hash mixed with commas. The word nan needs its own case because
  // the standard float parsers accept it.
  for (const char* text : {"", "#12345", "#1234567", "#GG0000", "red", "0.5,0.5", "1,2,0", "-0.1,0,0",
                           "0,0,0,0,0", "0,,1", "#0.1,0.2,0.3", "nan,0,0"}) {
    StraightColour colour;
    std::string error;
    EXPECT_FALSE(fxhost::ParseColour(text, colour, &error)) << "'" << text << "' was taken";
    EXPECT_NE(error.find("is not a colour"), std::string::npos) << text << ": " << error;
  }
}

TEST(HostInputSpec, TellsTheKindsOfInputApart) {
  // A directory and a file are told apart by what is on disk, so the test needs real ones. One
  // byte of text will do for content, as the kind of a file follows from its extension, in either
  // case.
  const std::string dir = FreshDirectory("spec");
  Touch(dir + "/still.png");
  Touch(dir + "/photo.JPG");
  Touch(dir + "/clip.mkv");
  const struct {
    // A std::string rather than a char pointer, because several entries are put together from dir
    // at run time and the table has to own them.
    std::string text;
    InputSpec::Kind kind;
    // Walking stays true for inputs that are no performer; only performer:still clears it.
    bool walking;
  } cases[] = {
      {"performer", InputSpec::Kind::kPerformer, true},
      {"Performer:Walk", InputSpec::Kind::kPerformer, true},
      {"performer:still", InputSpec::Kind::kPerformer, false},
      {"color:#102030", InputSpec::Kind::kColour, true},
      {"colour:0.1,0.2,0.3,0.4", InputSpec::Kind::kColour, true},
      {dir, InputSpec::Kind::kSequence, true},
      {dir + "/still.png", InputSpec::Kind::kStill, true},
      {dir + "/photo.JPG", InputSpec::Kind::kStill, true},
      {dir + "/clip.mkv", InputSpec::Kind::kVideo, true},
      {dir + "/f_%04d.png", InputSpec::Kind::kSequence, true},
  };
  // The pattern f_%04d.png is accepted although no such frame exists in the directory: parsing
  // only settles the kind, and finding the frames is left to ListSequence.
  for (const auto& c : cases) {
    InputSpec spec;
    std::string error;
    ASSERT_TRUE(fxhost::ParseInputSpec(c.text, spec, &error)) << c.text << ": " << error;
    EXPECT_EQ(spec.kind, c.kind) << c.text;
    EXPECT_EQ(spec.walking, c.walking) << c.text;
    EXPECT_EQ(spec.FromFile(), c.kind != InputSpec::Kind::kPerformer && c.kind != InputSpec::Kind::kColour)
        << c.text;
  }
  // A null error pointer is allowed here. The alpha digits 80 are 128 in decimal, hence 128 / 255
  // below.
  InputSpec colour;
  ASSERT_TRUE(fxhost::ParseInputSpec("color:#FF000080", colour, nullptr));
  EXPECT_NEAR(colour.colour.a, 128 / 255.0f, 1e-6);
  fs::remove_all(dir);
}

TEST(HostInputSpec, RefusesInputsItCannotRead) {
  // Each message is a fragment that must occur in the error, so the rest of the wording can change
  // freely. For performer:jump the error has to name a spelling that would have worked.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "no input"},
      {"performer:jump", "performer:still"},
      {"color:blue", "is not a colour"},
      {ScratchPath("no_such_clip.mp4"), "no such file or directory"},
      {ScratchPath("shots/f_%04d_%04d.png"), "more than one frame number"},
      {ScratchPath("shots_%02d/f.png"), "the frame number must be in the file name"},
  };
  for (const auto& c : cases) {
    InputSpec spec;
    std::string error;
    EXPECT_FALSE(fxhost::ParseInputSpec(c.text, spec, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(HostFramePaths, KnowsTheNamesOfItsOwnSequence) {
  // A name belongs to a pattern only if printing its number with that pattern gives the same name
  // back. With %04d, 7 prints as 0007, so f_07 and f_00007 are refused, while 12345 outgrows the
  // width and is taken. With %d, 10 never prints as 010. A doubled percent sign stands for one
  // literal percent.
  const struct {
    const char* pattern;
    const char* name;
    int number;  // -1: not a frame of the pattern
  } cases[] = {
      {"in/f_%04d.png", "f_0007.png", 7},
      {"in/f_%04d.png", "f_12345.png", 12345},
      {"in/f_%04d.png", "f_07.png", -1},
      {"in/f_%04d.png", "f_00007.png", -1},
      {"in/f_%04d.png", "f_0007.jpg", -1},
      {"in/f_%04d.png", "g_0007.png", -1},
      {"in/f_%04d.png", "f_.png", -1},
      {"in/f_%04d.png", "f_00a7.png", -1},
      {"f%d.png", "f0.png", 0},
      {"f%d.png", "f10.png", 10},
      {"f%d.png", "f010.png", -1},
      {"a%%b_%03d.jpg", "a%b_100.jpg", 100},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto paths = fxhost::FramePaths::FromPattern(c.pattern, &error);
    ASSERT_TRUE(paths.has_value()) << c.pattern << ": " << error;
    // NumberOf is given the bare file name, without the directory part of the pattern.
    const std::optional<unsigned> number = paths->NumberOf(c.name);
    // The -1 has to be sorted out before the cast below, which would turn it into a huge unsigned
    // number.
    if (c.number < 0) {
      EXPECT_FALSE(number.has_value()) << c.pattern << " took " << c.name;
    } else {
      ASSERT_TRUE(number.has_value()) << c.pattern << " missed " << c.name;
      EXPECT_EQ(*number, static_cast<unsigned>(c.number)) << c.name;
    }
  }
  // The directory comes back without its trailing slash.
  EXPECT_EQ(fxhost::FramePaths::FromPattern("in/f_%04d.png", nullptr)->Directory(), "in");
}

// Frames in number order (9 before 10), only the pattern's own names, and a
// directory's PNG files in name order.
TEST(HostSequenceInput, ListsFramesInOrder) {
  // The files are made out of order and with near misses. shot_09.png does not fit %d, which
  // prints 9 without a zero, shot_12.jpg has the wrong extension and take_1.png the wrong stem.
  const std::string dir = FreshDirectory("sequence");
  for (const char* name : {"shot_10.png", "shot_9.png", "shot_11.png", "shot_09.png", "shot_12.jpg", "take_1.png",
                           "notes.txt"})
    Touch(dir + "/" + name);
  std::vector<std::string> files;
  std::string error;
  ASSERT_TRUE(fxhost::ListSequence(dir + "/shot_%d.png", files, &error)) << error;
  EXPECT_EQ(files, (std::vector<std::string>{dir + "/shot_9.png", dir + "/shot_10.png", dir + "/shot_11.png"}));

  // The vector still holds the three files from above, so this also shows that ListSequence
  // replaces the contents instead of adding to them. Name order compares characters: 0 before 1
  // before 9 puts shot_09 first and shot_9 after shot_11.
  ASSERT_TRUE(fxhost::ListSequence(dir, files, &error)) << error;
  EXPECT_EQ(files, (std::vector<std::string>{dir + "/shot_09.png", dir + "/shot_10.png", dir + "/shot_11.png",
                                             dir + "/shot_9.png", dir + "/take_1.png"}));

  // Three ways to find nothing, each with its own message: a directory without a match, a
  // directory without PNG files, and a directory that is not there.
  EXPECT_FALSE(fxhost::ListSequence(dir + "/none_%04d.png", files, &error));
  EXPECT_NE(error.find("no file matches"), std::string::npos) << error;
  const std::string empty = FreshDirectory("sequence_empty");
  EXPECT_FALSE(fxhost::ListSequence(empty, files, &error));
  EXPECT_NE(error.find("holds no PNG files"), std::string::npos) << error;
  EXPECT_FALSE(fxhost::ListSequence(dir + "/missing/f_%d.png", files, &error));
  EXPECT_NE(error.find("no directory"), std::string::npos) << error;
  fs::remove_all(dir);
  fs::remove_all(empty);
}

// A sequence plays its frames in order, keeps their alpha (premultiplied
// here), stops at its end, or starts over with loop.
TEST(HostSequenceInput, PlaysItsFramesThenEndsOrLoops) {
  const std::string dir = FreshDirectory("sequence_play");
  for (unsigned i = 1; i <= 3; ++i) {
    // Frame i has its one visible pixel in column i, so the position of the pixel tells which
    // frame was played. It sits in row 1 of 2, so a picture read upside down would show as well.
    Image frame(4, 2);
    // Premultiplying gives (0.5, 0.25, 0, 0.5), in bytes 127.5, 63.75, 0 and 127.5, which round to
    // the (128, 64, 0, 128) expected below.
    frame.Set(i, 1, fxhost::PremultipliedFromStraight(1.0f, 0.5f, 0.0f, 0.5f));
    ASSERT_TRUE(fxhost::WritePng(dir + "/f_" + std::to_string(i) + ".png", frame, nullptr));
  }
  InputSpec spec;
  ASSERT_TRUE(fxhost::ParseInputSpec(dir + "/f_%d.png", spec, nullptr));
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    fxhost::SourceSettings settings;
    settings.loop = loop;
    std::string error;
    auto source = fxhost::OpenFrameSource(spec, settings, &error);
    ASSERT_NE(source, nullptr) << error;
    // The size has to be known before the first call of Next.
    EXPECT_EQ(source->Width(), 4u);
    EXPECT_EQ(source->Height(), 2u);
    EXPECT_EQ(source->Finite(), !loop);
    // Five calls on three frames go two past the end, so a looping source has to wrap and a finite
    // one has to keep reporting its end.
    for (unsigned i = 0; i < 5; ++i) {
      Image picture;
      bool ended = false;
      // Next returns true at the end of the sequence too; false is kept for errors, and only ended
      // tells that there is no picture.
      ASSERT_TRUE(source->Next(i / 24.0, picture, &ended, &error)) << error;
      if (!loop && i >= 3) {
        EXPECT_TRUE(ended) << "frame " << i;
        continue;
      }
      ASSERT_FALSE(ended) << "frame " << i;
      // Numbering starts at 1: calls 0, 1 and 2 show frames 1, 2 and 3, and call 3 is back at
      // frame 1.
      const unsigned marked = i % 3 + 1;
      EXPECT_EQ(picture.At(marked, 1), (Rgba8{128, 64, 0, 128})) << "frame " << i;
      // Exactly one visible pixel means that nothing of another frame is mixed into this one.
      EXPECT_EQ(CountPixels(picture, [](unsigned, unsigned, Rgba8 c) { return c.a != 0; }), 1u) << "frame " << i;
    }
  }
  fs::remove_all(dir);
}

TEST(HostStagedFiles, NothingUnderTheFinalNameBeforeCommit) {
  const std::string dir = FreshDirectory("staged_commit");
  // Neither new nor deeper exists yet, so Stage has to make both before a file can be written
  // there.
  const std::string target = dir + "/new/deeper/out.mp4";
  fxhost::StagedFiles staged;
  std::string temporary, error;
  ASSERT_TRUE(staged.Stage(target, &temporary, &error)) << error;
  // In the target's own directory the temporary file is on the same filesystem, where a rename
  // needs no copying.
  EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(target).parent_path());
  // The process id in the name keeps two processes that render to the same target from writing to
  // one temporary file.
  EXPECT_EQ(fs::path(temporary).filename().string(), ".out.mp4.partial-" + std::to_string(getpid()));
  // The test plays the part of the writer, which is handed the temporary name and never the final
  // one.
  Touch(temporary, "frames");
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(staged.Commit(&error)) << error;
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(temporary));
  fs::remove_all(dir);
}

TEST(HostStagedFiles, AbortRemovesFilesAndTheDirectoriesMadeForThem) {
  const std::string dir = FreshDirectory("staged_abort");
  Touch(dir + "/frame_0001.png", "old");  // from an earlier render: stays as it was
  {
    // The inner scope is what triggers the abort: the destructor runs at its closing brace with
    // nothing committed.
    fxhost::StagedFiles staged;
    std::vector<std::string> temporaries;
    // One target that already exists, one new file beside it, and one whose directories have yet
    // to be made.
    for (const std::string& target : {dir + "/frame_0001.png", dir + "/frame_0002.png", dir + "/a/b/frame.png"}) {
      std::string temporary, error;
      ASSERT_TRUE(staged.Stage(target, &temporary, &error)) << error;
      Touch(temporary);
      temporaries.push_back(temporary);
    }
    EXPECT_TRUE(fs::is_directory(dir + "/a/b"));
    EXPECT_EQ(staged.Count(), 3u);
  }  // destroyed without Commit
  // The temporaries are gone and frame_0002.png never appeared under its final name.
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"frame_0001.png"}));
  // The content is compared too, since a file that was truncated or replaced would still be
  // listed.
  std::ifstream old(dir + "/frame_0001.png");
  std::string text;
  old >> text;
  EXPECT_EQ(text, "old");
  fs::remove_all(dir);
}

TEST(HostStagedFiles, RefusesAFileWhereADirectoryMustGo) {
  const std::string dir = FreshDirectory("staged_blocked");
  // A regular file takes the name that Stage would need for a directory, so the directory cannot
  // be made. The error has to name the path in the way.
  Touch(dir + "/blocker");
  fxhost::StagedFiles staged;
  std::string temporary, error;
  EXPECT_FALSE(staged.Stage(dir + "/blocker/out.mov", &temporary, &error));
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
  fs::remove_all(dir);
}

// Raw frames for ffmpeg: rows top-down; MP4 frames composited over the
// background, MOV frames straight RGBA; video input premultiplied again.
TEST(HostRawFrames, CompositeFlipAndPremultiply) {
  // Row 0 is the bottom row and the pixels are premultiplied. In the second pixel 128 * 200 / 255
  // = 100.4 and 64 * 200 / 255 = 50.2 are stored as 100 and 50.
  Image image(2, 2);
  image.Set(0, 0, {0, 0, 0, 0});          // bottom left: transparent
  image.Set(1, 0, {100, 50, 0, 200});     // bottom right: straight (128, 64, 0) at 200
  image.Set(0, 1, {255, 255, 255, 255});  // top left: opaque white
  image.Set(1, 1, {10, 20, 30, 255});     // top right: opaque
  const Rgba8 background{0, 0, 255, 255};

  // Three bytes a pixel, with no alpha left. The background fills what alpha leaves open: the
  // transparent pixel becomes pure blue, and the one with alpha 200 gains 55 of blue.
  const std::vector<std::uint8_t> rgb = fxhost::RgbOverBackgroundTopDown(image, background);
  const std::vector<std::uint8_t> expectedRgb = {255, 255, 255, 10, 20, 30,   // top row first
                                                 0, 0, 255, 100, 50, 55};     // 255 * 55 / 255 under the alpha
  EXPECT_EQ(rgb, expectedRgb);

  const std::vector<std::uint8_t> rgba = fxhost::StraightRgbaTopDown(image);
  // Dividing by alpha undoes the premultiplying: 100 * 255 / 200 = 127.5 gives 128, and 50 * 255 /
  // 200 = 63.75 gives 64. A pixel with alpha 0 has nothing to divide by and comes out as zeros.
  const std::vector<std::uint8_t> expectedRgba = {255, 255, 255, 255, 10, 20, 30, 255,
                                                  0, 0, 0, 0, 128, 64, 0, 200};
  EXPECT_EQ(rgba, expectedRgba);

  // The buffer must hold width * height * 4 bytes, 16 here. The match allows a difference of 1
  // because each conversion rounds to whole bytes.
  const Image back = fxhost::ImageFromStraightRgbaTopDown(rgba.data(), 2, 2);
  EXPECT_TRUE(PixelsMatch(back, image, 1));
}

TEST(HostProgress, ShowsDoneTotalRateAndTimeLeft) {
  // Time left is the remaining frames over the rate so far: 5 frames at 2.5 fps take 2 seconds,
  // and 9 frames at 2 fps take 4.5, shown as 0:05. The bar rounds down instead: 3 of 12 is 2.5
  // cells and shows 2. With no time elapsed the rate is 0.0 and no estimate is printed.
  const struct {
    unsigned done;
    // Empty when the length is not known; the line then has no bar and no estimate, just the
    // count, the rate and the time elapsed.
    std::optional<unsigned> total;
    double elapsed;
    const char* expected;
  } cases[] = {
      {0, 10u, 0.0, "[..........]  0/10  0.0 fps"},
      {5, 10u, 2.0, "[#####.....]  5/10  2.5 fps  0:02 left"},
      {3, 12u, 1.5, "[##........]  3/12  2.0 fps  0:05 left"},
      {10, 10u, 4.0, "[##########]  10/10  2.5 fps  0:04 taken"},
      {100, 7300u, 100.0, "[..........]  100/7300  1.0 fps  2:00:00 left"},
      {42, std::nullopt, 21.0, "42 frames  2.0 fps  0:21"},
  };
  // The last argument is the width of the bar in cells, without the brackets.
  for (const auto& c : cases)
    EXPECT_EQ(fxhost::FormatProgress(c.done, c.total, c.elapsed, 10), c.expected) << c.done;
}

// PATH set for the scope of a test, restored afterwards.
class ScopedPath {
 public:
  // The environment belongs to the whole process, so child processes started within the scope
  // inherit this PATH too.
  explicit ScopedPath(const std::string& path) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    // The text is copied because the pointer from getenv may no longer be valid after the setenv
    // below.
    if (old) old_ = old;
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() {
    // A PATH that was not set is removed again, which is not the same as setting it to an empty
    // string.
    if (had_) {
      setenv("PATH", old_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(HostSubprocess, FindsProgramsOnThePathOnly) {
  const std::string dir = FreshDirectory("path");
  const std::string tool = dir + "/fxtool";
  Touch(tool, "#!/bin/sh\n");
  Touch(dir + "/notrunnable", "#!/bin/sh\n");
  // The two files differ only in the execute permission, so that alone decides which of them is
  // found.
  fs::permissions(tool, fs::perms::owner_all);
  fs::permissions(dir + "/notrunnable", fs::perms::owner_read | fs::perms::owner_write);
  {
    // The first entry does not exist and has to be passed over without ending the search.
    const ScopedPath path("/nonexistent:" + dir);
    EXPECT_EQ(fxhost::FindExecutable("fxtool"), tool);
    EXPECT_FALSE(fxhost::FindExecutable("notrunnable").has_value());
    EXPECT_FALSE(fxhost::FindExecutable("sh").has_value()) << "found outside PATH";
  }
  {
    const ScopedPath path(FreshDirectory("path_empty"));
    EXPECT_FALSE(fxhost::FindExecutable("fxtool").has_value());
    // PATH holds just an empty directory at this point, so the result cannot come from a search.
    EXPECT_EQ(fxhost::FindExecutable(tool), tool) << "a path with a slash is taken as it is";
  }
  fs::remove_all(dir);
}

TEST(HostSubprocess, ReadsOutputAndReportsHowTheChildEnded) {
  fxhost::ChildProcess child;
  std::string error, text;
  // The child writes to both streams and ends with a status other than 0, so one run shows that
  // stdout, stderr and the exit status are kept apart.
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "printf 'frame data'; echo 'first' >&2; echo 'last words' >&2; exit 3"},
                          fxhost::ChildProcess::Pipe::kReadStdout, &error))
      << error;
  // Reading to the end comes before Wait: a child with more output than the pipe holds would block
  // on writing and never exit.
  ASSERT_TRUE(child.ReadAll(text, &error)) << error;
  EXPECT_EQ(text, "frame data");
  const int status = child.Wait();
  EXPECT_EQ(status, 3);
  // The lines of stderr are joined with a semicolon; a count as argument keeps only that many of
  // the last ones.
  EXPECT_EQ(child.ErrorOutput(), "first; last words");
  EXPECT_EQ(child.ErrorOutput(1), "last words");
  // The program is named without its directory, and the stderr text follows the status.
  EXPECT_EQ(child.DescribeExit(status), "sh exited with status 3: first; last words");
  EXPECT_FALSE(child.Running());
}

// A child that stops reading makes Write fail; it must not end fxhost with SIGPIPE.
TEST(HostSubprocess, WritingToAChildThatQuitFailsCleanly) {
  fxhost::ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "echo 'no thanks' >&2; exit 1"}, fxhost::ChildProcess::Pipe::kWriteStdin,
                          &error))
      << error;
  const std::vector<char> frame(1 << 20, 'x');  // larger than any pipe buffer
  // The pipe cannot take the whole block and the child reads none of it, so Write is bound to meet
  // the closed end instead of succeeding from the buffer alone.
  EXPECT_FALSE(child.Write(frame.data(), frame.size(), &error));
  EXPECT_NE(error.find("stopped reading"), std::string::npos) << error;
  // After the failed write the child's own exit status and stderr can still be collected, which is
  // where the cause is to be found.
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_EQ(child.ErrorOutput(), "no thanks");
}

TEST(HostSubprocess, WritesAChildsInput) {
  fxhost::ChildProcess child;
  const std::string copy = ScratchPath("subprocess_copy.txt");
  std::string error;
  // cat runs until its input ends, and nothing in this test closes the pipe, so Wait has to do
  // that before it waits or neither side would finish.
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "cat > " + copy}, fxhost::ChildProcess::Pipe::kWriteStdin, &error))
      << error;
  const std::string text = "raw frame bytes\n";
  ASSERT_TRUE(child.Write(text.data(), text.size(), &error)) << error;
  EXPECT_EQ(child.Wait(), 0);
  // Opened only after Wait, when the child has exited and the copy is complete.
  std::ifstream in(copy);
  std::string line;
  std::getline(in, line);
  // getline drops the newline, so it is put back for the comparison.
  EXPECT_EQ(line + "\n", text);
  fs::remove(copy);
}

TEST(HostSubprocess, RefusesWhatCannotRun) {
  fxhost::ChildProcess child;
  std::string error;
  // The failure comes from Start itself, not later as the exit status of a child, and no child may
  // count as running afterwards.
  EXPECT_FALSE(child.Start("/nonexistent/ffmpeg", {}, fxhost::ChildProcess::Pipe::kReadStdout, &error));
  EXPECT_NE(error.find("/nonexistent/ffmpeg"), std::string::npos) << error;
  EXPECT_FALSE(child.Running());
}

}  // namespace
}  // namespace hosttest

#pragma once
// FrameSource: the input pictures of a render (--input), one per output
// frame, premultiplied and bottom-up like every Image.
//
//   performer           the built-in performer, walking across (the default)
//   performer:walk      the same
//   performer:still     the performer walking in place at the centre
//   color:#RRGGBB[AA]   a plain colour (also colour:..., or color:r,g,b[,a])
//   PATH.png / .jpg     a still picture, the same for every frame
//   DIR                 the PNG files in DIR, in name order, one per frame
//   in/f_%04d.png       a numbered sequence (the numbers found in in/, in order)
//   anything else       a video file, decoded by ffmpeg (see VideoSource.h)
//
// Generated pictures (performer, colour) are as large as asked; files keep
// their own size. Picture files keep their alpha (straight in the file,
// premultiplied here).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Image.h"
#include "media/ColourSpec.h"

namespace fxhost {

struct InputSpec {
  enum class Kind { kPerformer, kColour, kStill, kSequence, kVideo };
  Kind kind = Kind::kPerformer;
  std::string path;         // kStill, kSequence (a directory or a pattern), kVideo
  bool walking = true;      // kPerformer
  StraightColour colour;    // kColour

  // Inputs that come from a file, whose size is the default output size.
  bool FromFile() const { return kind == Kind::kStill || kind == Kind::kSequence || kind == Kind::kVideo; }
};

// Reads an --input value (see above). Only the form is checked here, and
// that a named file or directory exists. Returns false with the reason.
bool ParseInputSpec(const std::string& text, InputSpec& spec, std::string* error);

// The frame rate of a render whose input has none and when none is given.
constexpr double kDefaultFrameRate = 24.0;

struct SourceSettings {
  unsigned width = 640, height = 360;  // the size of generated pictures
  std::optional<double> fps;           // the render's frame rate, when the user gave one
  double start = 0.0;                  // the time of the first frame, seconds
  bool loop = false;                   // sequences and videos start over at their end
  std::string ffmpeg, ffprobe;         // the executables, for video
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The picture size.
  virtual unsigned Width() const = 0;
  virtual unsigned Height() const = 0;
  // "video 'clip.mp4' (64x36, 10 fps, 6 frames)", for messages.
  virtual std::string Describe() const = 0;
  // Whether the input runs out (sequences and videos without --loop).
  virtual bool Finite() const { return false; }
  // How many frames a finite input gives, exactly or as estimated.
  virtual std::optional<unsigned> Length() const { return std::nullopt; }
  // The input's own frame rate, when it has one; the render's default.
  virtual std::optional<double> FrameRate() const { return std::nullopt; }
  // Things the user should know about this input, one line each.
  virtual std::vector<std::string> Notes() const { return {}; }

  // The picture for the next output frame, which is at time t. At the end
  // of a finite input sets *ended and returns true. Returns false with the
  // reason in *error when the input cannot be read.
  virtual bool Next(double t, Image& picture, bool* ended, std::string* error) = 0;
};

std::unique_ptr<FrameSource> OpenFrameSource(const InputSpec& spec, const SourceSettings& settings,
                                             std::string* error);

// The files of a sequence input, in frame order: the PNG files of a
// directory by name, or the files a numbered pattern names by number.
// Returns false with the reason when there are none.
bool ListSequence(const std::string& directoryOrPattern, std::vector<std::string>& files, std::string* error);

}  // namespace fxhost

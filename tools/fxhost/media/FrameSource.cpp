/*
 * Turns the text of an input option into a stream of pictures, pulled one at a time by the render
 * loop. ParseInputSpec classifies the text, OpenFrameSource builds the matching source from that
 * result, and each call of Next then hands over one picture. Generated inputs take their size from
 * the settings, while files bring their own. Only the sequence source keeps a position between
 * calls, so its frames come in call order whatever time is passed; the performer depends on the
 * time alone. Video is handed on to OpenVideoSource.
 */
#include "media/FrameSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/TextHelpers.h"
#include "media/FramePaths.h"
#include "media/Performer.h"
#include "media/VideoSource.h"

namespace fxhost {

namespace fs = std::filesystem;

namespace {

// A text shorter than the head compares unequal, so no length check is needed first.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// Picture files stb reads; anything else that exists is left to ffmpeg.
bool IsPictureFile(const std::string& path) {
  // Only the name decides, in any letter case: "A.PNG" counts as a picture without its contents
  // being looked at.
  const std::string extension = Lower(fs::path(path).extension().string());
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp" ||
         extension == ".tga";
}

// Reads a picture of the input, the message naming it as such.
bool ReadInputPicture(const std::string& path, Image& picture, std::string* error) {
  // The reason is collected apart from *error so that it can be reworded before the caller sees
  // it.
  std::string reason;
  if (ReadImage(path, picture, &reason)) return true;
  const std::string head = "cannot read '" + path + "': ";
  // When the reason already opens with the path, that part is cut off, or the final message would
  // name the file twice.
  if (reason.compare(0, head.size(), head) == 0) reason.erase(0, head.size());
  return Fail(error, "cannot read input '" + path + "': " + reason);
}

// Draws each picture afresh from the time t, keeping no state between calls, so times may come in
// any order or repeat.
class PerformerSource : public FrameSource {
 public:
  PerformerSource(unsigned width, unsigned height, bool walking) : width_(width), height_(height), walking_(walking) {
    // The walk depends on the picture's aspect ratio: at 640x360 the aspect is about 1.78, which
    // leaves the path 0.89 - 0.43 = 0.46 picture heights of room to the right of the centre. A
    // still performer keeps the default options.
    if (walking) options_ = PerformerOptions::Walking(static_cast<double>(width) / height);
  }
  unsigned Width() const override { return width_; }
  unsigned Height() const override { return height_; }
  std::string Describe() const override {
    return std::string("the built-in performer (") + (walking_ ? "walking" : "still") + ", " +
           SizeText(width_, height_) + ")";
  }
  bool Next(double t, Image& picture, bool* ended, std::string*) override {
    *ended = false;
    picture = RenderPerformer(t, width_, height_, options_);
    return true;
  }

 private:
  unsigned width_, height_;
  bool walking_;
  PerformerOptions options_;
};

// One picture for every frame: a plain colour or a still file.
class StillSource : public FrameSource {
 public:
  StillSource(Image picture, std::string description)
      : picture_(std::move(picture)), description_(std::move(description)) {}
  unsigned Width() const override { return picture_.width; }
  unsigned Height() const override { return picture_.height; }
  std::string Describe() const override { return description_; }
  bool Next(double, Image& picture, bool* ended, std::string*) override {
    *ended = false;
    // Assigned rather than moved, because the same picture has to serve every later call.
    picture = picture_;
    return true;
  }

 private:
  Image picture_;
  std::string description_;
};

// Plays the listed files from a starting index, reading each one only when its turn comes. The
// list must not be empty and the index must lie inside it; OpenFrameSource ensures both.
class SequenceSource : public FrameSource {
 public:
  SequenceSource(std::string name, std::vector<std::string> files, Image first, size_t firstIndex, bool loop)
      : name_(std::move(name)), files_(std::move(files)), first_(std::move(first)), start_(firstIndex),
        next_(firstIndex), loop_(loop) {}
  unsigned Width() const override { return first_.width; }
  unsigned Height() const override { return first_.height; }
  std::string Describe() const override {
    return "sequence '" + name_ + "' (" + std::to_string(files_.size()) + " frames of " +
           SizeText(first_.width, first_.height) + ")";
  }
  bool Finite() const override { return !loop_; }
  // Frames before the start do not count: 10 files started at index 4 give 6.
  std::optional<unsigned> Length() const override { return static_cast<unsigned>(files_.size() - start_); }

  bool Next(double, Image& picture, bool* ended, std::string* error) override {
    *ended = false;
    // The end is reported on the call after the last picture, with the picture argument left
    // untouched.
    if (next_ >= files_.size()) {
      if (!loop_) {
        *ended = true;
        return true;
      }
      // Looping goes back to the first file, not to start_: 10 files started at index 4 play 4 to
      // 9, then 0 to 9 over and over.
      next_ = 0;
    }
    // The index moves on before the file is read, so a call after a failed read goes on to the
    // following file.
    const std::string& file = files_[next_++];
    if (!ReadInputPicture(file, picture, error)) return false;
    // Width and Height have already promised the size of the first listed file, so a picture of
    // another size is an error rather than being scaled.
    if (picture.width != first_.width || picture.height != first_.height)
      return Fail(error, "'" + file + "' is " + SizeText(picture.width, picture.height) + ", but the sequence '" +
                             name_ + "' started at " + SizeText(first_.width, first_.height));
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string> files_;
  Image first_;
  size_t start_;  // the first frame played
  size_t next_;
  bool loop_;
};

}  // namespace

// Keywords are tried before the file system, so a file that is itself named "performer" has to be
// given as "./performer".
bool ParseInputSpec(const std::string& text, InputSpec& spec, std::string* error) {
  spec = InputSpec();
  const std::string lower = Lower(text);
  if (text.empty()) return Fail(error, "no input given");
  // The freshly reset spec already means the walking performer, so nothing needs setting.
  if (lower == "performer" || lower == "performer:walk") return true;
  if (lower == "performer:still") {
    spec.walking = false;
    return true;
  }
  if (StartsWith(lower, "performer:"))
    return Fail(error, "unknown input '" + text + "': the performer is performer, performer:walk or performer:still");
  for (const char* head : {"color:", "colour:"}) {
    if (!StartsWith(lower, head)) continue;
    spec.kind = InputSpec::Kind::kColour;
    std::string reason;
    // The colour is cut from the text as typed; the lower-case copy serves only to recognise
    // keywords.
    if (!ParseColour(text.substr(std::string(head).size()), spec.colour, &reason))
      return Fail(error, "input '" + text + "': " + reason);
    return true;
  }

  spec.path = text;
  // A failed lookup needs no handling of its own: the status then counts as neither a directory
  // nor existing, and the text goes on to the pattern test.
  std::error_code ignored;
  const fs::file_status status = fs::status(text, ignored);
  // Directories must be tested first, since they would also pass the existence test below and be
  // taken for video.
  if (fs::is_directory(status)) {
    spec.kind = InputSpec::Kind::kSequence;
    return true;
  }
  if (fs::exists(status)) {
    spec.kind = IsPictureFile(text) ? InputSpec::Kind::kStill : InputSpec::Kind::kVideo;
    return true;
  }
  // Reached only when nothing has this exact name, so an existing file with a '%' in its name is
  // opened as a file, not read as a pattern.
  if (text.find('%') != std::string::npos) {
    std::string reason;
    if (!FramePaths::FromPattern(text, &reason)) return Fail(error, "input " + reason);
    spec.kind = InputSpec::Kind::kSequence;
    return true;
  }
  return Fail(error, "cannot read input '" + text + "': no such file or directory");
}

bool ListSequence(const std::string& directoryOrPattern, std::vector<std::string>& files, std::string* error) {
  files.clear();
  std::error_code failure;
  if (fs::is_directory(directoryOrPattern, failure)) {
    for (fs::directory_iterator it(directoryOrPattern, failure), end; !failure && it != end; it.increment(failure)) {
      const fs::path& path = it->path();
      if (Lower(path.extension().string()) == ".png" && it->is_regular_file(failure)) files.push_back(path.string());
    }
    // Checked before the list is used, so that a listing cut short by an error is not played as if
    // it were whole.
    if (failure) return Fail(error, "cannot list input directory '" + directoryOrPattern + "': " + failure.message());
    // Plain text order: without leading zeros, "f_10.png" comes before "f_2.png". The numbered
    // pattern below avoids this.
    std::sort(files.begin(), files.end());
    if (files.empty()) return Fail(error, "input directory '" + directoryOrPattern + "' holds no PNG files");
    return true;
  }

  std::string reason;
  const std::optional<FramePaths> pattern = FramePaths::FromPattern(directoryOrPattern, &reason);
  if (!pattern) return Fail(error, "input " + reason);
  if (!fs::is_directory(pattern->Directory(), failure))
    return Fail(error, "cannot read input '" + directoryOrPattern + "': there is no directory '" +
                           pattern->Directory() + "'");
  std::vector<std::pair<unsigned, std::string>> numbered;
  for (fs::directory_iterator it(pattern->Directory(), failure), end; !failure && it != end; it.increment(failure)) {
    // Names that do not fit the pattern yield no number and are passed over.
    const std::optional<unsigned> number = pattern->NumberOf(it->path().filename().string());
    if (number) numbered.emplace_back(*number, pattern->PathFor(*number));
  }
  if (failure) return Fail(error, "cannot list '" + pattern->Directory() + "' for input '" + directoryOrPattern +
                                      "': " + failure.message());
  // Pairs sort by number first, so 2 comes before 10. Gaps close up: files 1, 2 and 5 become three
  // successive frames.
  std::sort(numbered.begin(), numbered.end());
  for (auto& entry : numbered) files.push_back(std::move(entry.second));
  if (files.empty()) return Fail(error, "cannot read input '" + directoryOrPattern + "': no file matches it");
  return true;
}

std::unique_ptr<FrameSource> OpenFrameSource(const InputSpec& spec, const SourceSettings& settings,
                                             std::string* error) {
  switch (spec.kind) {
    case InputSpec::Kind::kPerformer:
      return std::make_unique<PerformerSource>(settings.width, settings.height, spec.walking);
    case InputSpec::Kind::kColour: {
      // Converted once here, because every Image holds premultiplied pixels while the spec's
      // colour is straight.
      const Rgba8 colour = PremultipliedFromStraight(spec.colour.r, spec.colour.g, spec.colour.b, spec.colour.a);
      return std::make_unique<StillSource>(Image(settings.width, settings.height, colour),
                                           "the colour " + ColourText(spec.colour) + " (" +
                                               SizeText(settings.width, settings.height) + ")");
    }
    case InputSpec::Kind::kStill: {
      Image picture;
      if (!ReadInputPicture(spec.path, picture, error)) return nullptr;
      // Built before the call below, as the picture is moved from there and its size could no
      // longer be relied on.
      const std::string description =
          "the picture '" + spec.path + "' (" + SizeText(picture.width, picture.height) + ")";
      return std::make_unique<StillSource>(std::move(picture), description);
    }
    case InputSpec::Kind::kSequence: {
      std::vector<std::string> files;
      if (!ListSequence(spec.path, files, error)) return nullptr;
      Image first;
      // The first listed file is read even when playing starts later, because it sets the size all
      // the others must match.
      if (!ReadInputPicture(files.front(), first, error)) return nullptr;
      // --start skips the frames before it, the sequence played at the render's rate.
      const double skipped = std::round(settings.start * settings.fps.value_or(kDefaultFrameRate));
      // At 24 frames a second, a start of 2 s skips 48 frames, so a list of 48 files has nothing
      // left to play and is refused unless it loops.
      if (skipped >= static_cast<double>(files.size()) && !settings.loop) {
        Fail(error, "--start " + std::to_string(settings.start) + " s lies past the end of the " +
                        std::to_string(files.size()) + " frames of input '" + spec.path + "'");
        return nullptr;
      }
      // With looping, the skip wraps round: 48 skipped frames over 10 files start at index 8.
      // Without it, the check above has made the remainder a no-op.
      const size_t start = static_cast<size_t>(skipped) % files.size();
      return std::make_unique<SequenceSource>(spec.path, std::move(files), std::move(first), start, settings.loop);
    }
    case InputSpec::Kind::kVideo:
      return OpenVideoSource(spec.path, settings, error);
  }
  // Every listed kind returns inside the switch, so only a value outside the enumeration gets
  // here.
  Fail(error, "unknown input kind");
  return nullptr;
}

}  // namespace fxhost

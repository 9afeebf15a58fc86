/*
 * Turns an output name or a pattern into a prefix, a digit width and a suffix, from which frame
 * file names are built and recognised. FromOutput and FromPattern are the ways to get a usable
 * object, and both leave ParsePattern to split names with a '%'. PathFor joins the pieces for a
 * frame number, and NumberOf reverses that for a bare file name. Both pad through Padded, so a
 * name is recognised only in the spelling that would be written.
 */
#include "media/FramePaths.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/TextHelpers.h"

namespace fxhost {

namespace {

bool EndsWithPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

// Splits a printf-style pattern with exactly one %d / %0Nd conversion ("%%"
// stands for a literal '%').
bool ParsePattern(const std::string& pattern, std::string& prefix, std::string& suffix, int& digits,
                  std::string* error) {
  // Literal text goes to the prefix until the conversion is found, then to the suffix.
  // "out/f_%04d.png" gives "out/f_", 4 and ".png".
  std::string* out = &prefix;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      *out += pattern[i];
      continue;
    }
    // Checked before the conversion, so "%%" is not counted as a frame number.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      *out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    int width = 0;
    const bool zeroPadded = j < pattern.size() && pattern[j] == '0';
    if (zeroPadded) ++j;
    // The bound on width stops a long run of digits from overflowing the int; such a width is
    // refused below anyway.
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) && width < 100)
      width = width * 10 + (pattern[j++] - '0');
    // "%4d" is refused because it would pad with spaces, and "%010d" because the width is over 9.
    // "%0d" passes with width 0, the same as "%d".
    if (j >= pattern.size() || pattern[j] != 'd' || (width > 0 && !zeroPadded) || width > 9)
      return Fail(error, "output pattern '" + pattern +
                             "': only %d or %0Nd (N up to 9) may stand for the frame number");
    if (++conversions > 1)
      return Fail(error, "output pattern '" + pattern + "' has more than one frame number");
    digits = width;
    out = &suffix;
    // Leaves i on the 'd', which the loop then steps over.
    i = j;
  }
  if (conversions == 0) return Fail(error, "output pattern '" + pattern + "' has no frame number");
  return true;
}

// `number` in decimal, zero-padded to `width` digits.
std::string Padded(unsigned number, int width) {
  // A number longer than the width is never cut: 12345 at width 4 stays "12345".
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

std::string ParentOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

}  // namespace

std::optional<FramePaths> FramePaths::FromOutput(const std::string& output, unsigned frameCount,
                                                 std::string* error) {
  if (output.empty()) {
    Fail(error, "no output given");
    return std::nullopt;
  }
  FramePaths paths;
  std::error_code ignored;
  const std::filesystem::path path(output);

  // Tested before the directory check, so a name with a '%' is read as a pattern even when a
  // directory of that name exists.
  if (output.find('%') != std::string::npos) {
    if (!ParsePattern(output, paths.prefix_, paths.suffix_, paths.digits_, error)) return std::nullopt;
    if (!EndsWithPng(paths.suffix_)) {
      Fail(error, "output pattern '" + output + "' must end in .png (only PNG frames are written)");
      return std::nullopt;
    }
    // The "0" takes the place of a frame number, so that the parent is taken from a complete file
    // name.
    paths.directory_ = ParentOf(paths.prefix_ + "0" + paths.suffix_);
    return paths;
  }

  // The error_code overload makes a missing path simply "not a directory" instead of an exception.
  // An existing directory counts even when its name has an extension, such as "shots.v2".
  const bool isDirectory = std::filesystem::is_directory(path, ignored) || output.back() == '/' ||
                           !path.filename().has_extension();
  if (isDirectory) {
    paths.directory_ = output;
    paths.prefix_ = output + (output.back() == '/' ? "" : "/") + "frame_";
    paths.suffix_ = ".png";
    paths.digits_ = 4;
    return paths;
  }
  if (!EndsWithPng(output)) {
    Fail(error, "output '" + output + "' must be a directory or a .png file (only PNG frames are written)");
    return std::nullopt;
  }
  paths.directory_ = ParentOf(output);
  // The whole name goes into the prefix, and PathFor then returns it whatever the number.
  if (frameCount == 1) {
    paths.numbered_ = false;
    paths.prefix_ = output;
    return paths;
  }
  // The ending is cut from the name itself, so its case survives: "still.PNG" becomes
  // "still_0001.PNG".
  paths.prefix_ = output.substr(0, output.size() - 4) + "_";
  paths.suffix_ = output.substr(output.size() - 4);
  paths.digits_ = 4;
  return paths;
}

std::optional<FramePaths> FramePaths::FromPattern(const std::string& pattern, std::string* error) {
  FramePaths paths;
  if (!ParsePattern(pattern, paths.prefix_, paths.suffix_, paths.digits_, error)) return std::nullopt;
  // A '/' after the number would spread the sequence over several directories, while NumberOf
  // compares file names within a single one.
  if (paths.suffix_.find('/') != std::string::npos) {
    Fail(error, "pattern '" + pattern + "': the frame number must be in the file name");
    return std::nullopt;
  }
  paths.directory_ = ParentOf(paths.prefix_ + "0" + paths.suffix_);
  return paths;
}

std::optional<unsigned> FramePaths::NumberOf(const std::string& fileName) const {
  if (!numbered_) return std::nullopt;
  const size_t slash = prefix_.rfind('/');
  const std::string head = slash == std::string::npos ? prefix_ : prefix_.substr(slash + 1);
  // Ensures at least one character between head and suffix, and that the two cannot overlap in a
  // short name.
  if (fileName.size() <= head.size() + suffix_.size()) return std::nullopt;
  if (fileName.compare(0, head.size(), head) != 0) return std::nullopt;
  if (fileName.compare(fileName.size() - suffix_.size(), suffix_.size(), suffix_) != 0) return std::nullopt;
  const std::string digits = fileName.substr(head.size(), fileName.size() - head.size() - suffix_.size());
  // Nine digits reach at most 999999999, which fits a 32-bit unsigned, so the conversion below
  // neither throws nor truncates.
  if (digits.size() > 9) return std::nullopt;
  // Needed because stoul alone would accept signs and leading spaces.
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const unsigned number = static_cast<unsigned>(std::stoul(digits));
  // Only the spelling PathFor gives: "frame_01.png" is no frame of "frame_%04d.png".
  if (Padded(number, digits_) != digits) return std::nullopt;
  return number;
}

std::string FramePaths::PathFor(unsigned number) const {
  if (!numbered_) return prefix_;
  return prefix_ + Padded(number, digits_) + suffix_;
}

}  // namespace fxhost

/*
 * Keeps GLSL text and a table of line origins in step, so that a driver's message about the
 * assembled text can point at the chunk a line came from. The rule behind all of it is that a
 * mapped text has one origin more than it has line breaks. Append, Replace and Slice each uphold
 * that count, and Insert is built from Slice and Append. The log functions at the end split a log
 * into lines, parse a location out of each and look it up through PlaceOf.
 */
#include "kit/ffglex/ShaderText.h"

#include <algorithm>

#include "shaders/Shaders.h"

namespace ffglex {
namespace {

int BreaksIn(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

ShaderText::ShaderText(std::string plain) : text(std::move(plain)) {}

// A null pointer gives an empty text. Text for which shaders::FileName returns no name stays
// plain, so its lines get no places until it is appended to something.
ShaderText::ShaderText(const char* embedded) {
  if (!embedded) return;
  const char* file = shaders::FileName(embedded);
  if (file)
    *this = Chunk(file, embedded);
  else
    text = embedded;
}

ShaderText ShaderText::Chunk(std::string name, std::string_view chunkText) {
  ShaderText chunk;
  if (chunkText.empty()) return chunk;
  chunk.text = chunkText;
  chunk.chunks.push_back(std::move(name));
  // The line after the last break counts too: "a\nb\n" has two breaks and gets three origins, the
  // third for the empty line at the end.
  const int lines = BreaksIn(chunkText) + 1;
  chunk.origins.reserve(static_cast<size_t>(lines));
  for (int line = 1; line <= lines; ++line) chunk.origins.push_back({0, line});
  return chunk;
}

// Searches by name so that a chunk appended in several pieces keeps a single index; Spans compares
// these indexes, not the names.
int ShaderText::ChunkIndex(const std::string& name) {
  const auto found = std::find(chunks.begin(), chunks.end(), name);
  if (found != chunks.end()) return static_cast<int>(found - chunks.begin());
  chunks.push_back(name);
  return static_cast<int>(chunks.size()) - 1;
}

void ShaderText::MakeMapped() {
  if (text.empty() || HasMap()) return;
  *this = Chunk(kPlainChunk, text);
}

ShaderText& ShaderText::Append(const ShaderText& more) {
  // Appending a text to itself goes through a copy, because the loop below would otherwise read
  // `origins` while growing it.
  if (&more == this) return Append(ShaderText(more));
  if (more.text.empty()) return *this;
  if (text.empty()) {
    *this = more;
    return *this;
  }
  // Must come before ChunkIndex is called: it replaces the whole object, the chunk list included.
  MakeMapped();
  const ShaderText named = more.HasMap() ? ShaderText() : Chunk(kPlainChunk, more.text);
  const ShaderText& mapped = more.HasMap() ? more : named;
  std::vector<int> index;
  // The origins of `mapped` count in its own chunk list, so each of its indexes is translated to
  // one in this text's list.
  for (const std::string& name : mapped.chunks) index.push_back(ChunkIndex(name));
  // The first line of `more` either continues this text's open last line
  // (which keeps its place) or is the empty line after its last break.
  const bool continues = text.back() != '\n';
  // Keeps the count right at the seam. "a\n" has two origins; appending "b\nc" drops the second
  // and adds two, three for "a\nb\nc". "a" has one; appending "b\nc" skips the first new origin
  // and adds one, two for "ab\nc".
  if (!continues) origins.pop_back();
  for (size_t i = continues ? 1 : 0; i < mapped.origins.size(); ++i)
    origins.push_back({index[static_cast<size_t>(mapped.origins[i].chunk)], mapped.origins[i].line});
  text += mapped.text;
  return *this;
}

void ShaderText::Replace(size_t at, size_t length, std::string_view with) {
  at = std::min(at, text.size());
  // Clamped against what is left after `at`, so a huge length means "to the end" and at + length
  // is never formed.
  length = std::min(length, text.size() - at);
  if (HasMap()) {
    // Both the breaks and the line indexes below are counted in the old text, so the text itself
    // may only change after the map has been adjusted.
    const int removed = BreaksIn(std::string_view(text).substr(at, length));
    const int added = BreaksIn(with);
    if (removed != added) {
      const auto first = static_cast<size_t>(BreaksIn(std::string_view(text).substr(0, at)));
      const size_t last = first + static_cast<size_t>(removed);  // the last line the edit touches
      if (added < removed) {
        // The first touched line and the `added` lines after it keep their origins, and the
        // surplus goes. With first 3, removed 2 and added 0, last is 5 and entries 4 and 5 are
        // erased.
        origins.erase(origins.begin() + static_cast<std::ptrdiff_t>(first + static_cast<size_t>(added) + 1),
                      origins.begin() + static_cast<std::ptrdiff_t>(last + 1));
      } else {
        const Origin kept = origins[last];
        // Repeats the origin of the last touched line. Adding two breaks within the line at index
        // 3 puts two copies after it, so three lines report the same place.
        origins.insert(origins.begin() + static_cast<std::ptrdiff_t>(last + 1),
                       static_cast<size_t>(added - removed), kept);
      }
    }
  }
  text.replace(at, length, with);
}

ShaderText ShaderText::Slice(size_t from, size_t to) const {
  // `to` is clamped first because `from` is then clamped against it; together they give from <= to
  // <= size.
  to = std::min(to, text.size());
  from = std::min(from, to);
  ShaderText slice;
  slice.text = text.substr(from, to - from);
  if (!HasMap() || slice.text.empty()) return slice;
  // The chunk list is copied whole, even if the slice uses few of its names, so that the copied
  // origins' indexes stay valid.
  slice.chunks = chunks;
  // A cut inside a line gives that line's origin to the slices on both sides. Insert relies on
  // this: the head and the tail of a split line both still report the original line.
  const auto firstLine = static_cast<size_t>(BreaksIn(std::string_view(text).substr(0, from)));
  const size_t lines = static_cast<size_t>(BreaksIn(slice.text)) + 1;
  slice.origins.assign(origins.begin() + static_cast<std::ptrdiff_t>(firstLine),
                       origins.begin() + static_cast<std::ptrdiff_t>(firstLine + lines));
  return slice;
}

// Works on a separate text and assigns it last, so `piece` may be this very object. An `at` past
// the end appends, since Slice clamps it.
void ShaderText::Insert(size_t at, const ShaderText& piece) {
  if (piece.text.empty()) return;
  ShaderText joined = Slice(0, at);
  joined.Append(piece);
  joined.Append(Slice(at, text.size()));
  *this = std::move(joined);
}

std::optional<ShaderText::Place> ShaderText::PlaceOf(int line) const {
  if (line < 1 || static_cast<size_t>(line) > origins.size()) return std::nullopt;
  const Origin& origin = origins[static_cast<size_t>(line) - 1];
  return Place{chunks[static_cast<size_t>(origin.chunk)], origin.line};
}

std::vector<ShaderText::Span> ShaderText::Spans() const {
  std::vector<Span> spans;
  int runChunk = -1;
  for (size_t i = 0; i < origins.size(); ++i) {
    const Origin& origin = origins[i];
    // A run needs the same chunk and the next line number. Origins (0,1) (0,2) (1,1) (0,3) give
    // three spans, and a line repeated by Replace starts a span of its own.
    const bool continuesRun = !spans.empty() && origin.chunk == runChunk &&
                              origin.line == spans.back().chunkLine + spans.back().count;
    if (continuesRun) {
      ++spans.back().count;
      continue;
    }
    spans.push_back({static_cast<int>(i) + 1, 1, chunks[static_cast<size_t>(origin.chunk)], origin.line});
    runChunk = origin.chunk;
  }
  return spans;
}

ShaderText operator+(ShaderText a, const ShaderText& b) {
  a.Append(b);
  return a;
}

namespace {

// The parts of a log line that names a place: "<kind>0:12<...>message".
class LineReader {
 public:
  explicit LineReader(std::string_view line) : text(line) {}
  // Reads at most nine digits, so the value fits even a 32-bit long. The rest of a longer number
  // stays unread and makes the caller's next Take fail, which leaves the log line as it was.
  bool Number(long& value) {
    const size_t start = at;
    value = 0;
    while (at < text.size() && at - start < 9 && text[at] >= '0' && text[at] <= '9')
      value = value * 10 + (text[at++] - '0');
    return at > start;
  }
  bool Take(char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  }
  void SkipSpaces() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  std::string_view Rest() const { return text.substr(at); }

 private:
  std::string_view text;
  size_t at = 0;
};

// `kind` + "chunk:line: " + `message`, when source string 0's line `number` has a place.
std::optional<std::string> Placed(std::string_view kind, long sourceString, long number, std::string_view message,
                                  const ShaderText& source) {
  // Only source string 0 is mapped; the limit on `number` keeps the cast to int in range.
  if (sourceString != 0 || number > 1000000000L) return std::nullopt;
  const std::optional<ShaderText::Place> place = source.PlaceOf(static_cast<int>(number));
  if (!place) return std::nullopt;
  std::string placed(kind);
  placed += place->chunk + ":" + std::to_string(place->line) + ":";
  if (!message.empty()) (placed += ' ') += message;
  return placed;
}

// The line with its location rewritten, or none when it names no place of `source`.
std::optional<std::string> MapLine(std::string_view line, const ShaderText& source) {
  // AMD, Intel: "ERROR: 0:12: message".
  size_t letters = 0;
  while (letters < line.size() && line[letters] >= 'A' && line[letters] <= 'Z') ++letters;
  // For "ERROR: 0:12: bad", `letters` is 5 and the reader starts at "0:12: bad". The prefix with
  // its colon and space is handed to Placed as the kind and so is kept.
  if (letters > 0 && line.substr(letters, 2) == ": ") {
    LineReader reader(line.substr(letters + 2));
    long sourceString = 0, number = 0;
    if (!reader.Number(sourceString) || !reader.Take(':') || !reader.Number(number) || !reader.Take(':'))
      return std::nullopt;
    reader.SkipSpaces();
    return Placed(line.substr(0, letters + 2), sourceString, number, reader.Rest(), source);
  }
  LineReader reader(line);
  long sourceString = 0, number = 0, column = 0;
  if (!reader.Number(sourceString)) return std::nullopt;
  // The character after the source string number tells the two remaining forms apart. Mesa's
  // column has to parse but is then dropped, as the map knows lines only.
  if (reader.Take(':')) {
    // Mesa: "0:12(5): message".
    if (!reader.Number(number) || !reader.Take('(') || !reader.Number(column) || !reader.Take(')') ||
        !reader.Take(':'))
      return std::nullopt;
  } else if (reader.Take('(')) {
    // NVIDIA: "0(12) : message".
    if (!reader.Number(number) || !reader.Take(')')) return std::nullopt;
    reader.SkipSpaces();
    if (!reader.Take(':')) return std::nullopt;
  } else {
    return std::nullopt;
  }
  reader.SkipSpaces();
  return Placed({}, sourceString, number, reader.Rest(), source);
}

// Every line of `log` mapped against the source `sourceFor` picks for it
// (it sees every line, headings too, in order).
template <typename Pick>
std::string MapLines(const std::string& log, Pick sourceFor) {
  std::string mapped;
  mapped.reserve(log.size() + log.size() / 4);
  size_t start = 0;
  // The comparison includes the end so that an empty last line is visited too. The break further
  // down comes before a line feed is added, so the result has exactly as many line breaks as the
  // log.
  while (start <= log.size()) {
    const size_t end = std::min(log.find('\n', start), log.size());
    const std::string_view line = std::string_view(log).substr(start, end - start);
    const ShaderText& source = sourceFor(line);
    const std::optional<std::string> placed = source.HasMap() ? MapLine(line, source) : std::nullopt;
    if (placed)
      mapped += *placed;
    else
      mapped += line;
    if (end == log.size()) break;
    mapped += '\n';
    start = end + 1;
  }
  return mapped;
}

}  // namespace

std::string MapInfoLog(const std::string& log, const ShaderText& source) {
  if (!source.HasMap()) return log;
  return MapLines(log, [&source](std::string_view) -> const ShaderText& { return source; });
}

std::string MapLinkLog(const std::string& log, const ShaderText& vertex, const ShaderText& geometry,
                       const ShaderText& fragment) {
  if (!vertex.HasMap() && !geometry.HasMap() && !fragment.HasMap()) return log;
  const ShaderText* current = fragment.Empty() ? &vertex : &fragment;
  // `current` is captured by reference and so carries over from one line to the next: a heading
  // switches the source for the lines that follow it. The heading itself has no location to parse
  // and is copied unchanged.
  return MapLines(log, [&](std::string_view line) -> const ShaderText& {
    if (line.rfind("Vertex info", 0) == 0) current = &vertex;
    if (line.rfind("Geometry info", 0) == 0) current = &geometry;
    if (line.rfind("Fragment info", 0) == 0) current = &fragment;
    return *current;
  });
}

}  // namespace ffglex

#pragma once
// GLSL text with a line map: for every line of the text, the chunk it came
// from and the line there. A chunk is an embedded .glsl file, named by its
// file ("library_common.glsl"), or a generated part named in angle brackets
// ("<parameter uniforms>", "<defines>"). Programs are assembled by appending
// chunks, so text and map are made together; edits (Replace, Insert) keep the
// map exact when they add or remove lines. A text made from a plain string
// has no map. MapInfoLog rewrites the line numbers of a driver's info log to
// the chunks' places.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ffglex {

class ShaderText {
 public:
  // Where a line came from: a chunk and its line there (from 1).
  struct Place {
    std::string chunk;
    int line = 0;
  };
  // Lines first .. first + count - 1 of the text are lines chunkLine .. of `chunk`.
  struct Span {
    int first = 0;
    int count = 0;
    std::string chunk;
    int chunkLine = 0;
  };
  // The name a plain text gets when it joins a mapped one.
  static constexpr const char* kPlainChunk = "<text>";

  ShaderText() = default;
  // Both implicit: wherever a program text is taken, a string or an
  // embedded text will do.
  // A plain text: no map.
  ShaderText(std::string plain);
  // An embedded text (shaders::k...): one chunk named by its file. Any other
  // text is plain.
  ShaderText(const char* embedded);
  // `chunkText` as one chunk called `name` (an empty text when it is empty).
  static ShaderText Chunk(std::string name, std::string_view chunkText);

  // Appends `more` with its places; a plain `more` (or a plain text this was
  // so far) becomes a chunk called kPlainChunk. Appending to an empty text
  // copies `more`, plain or not. A line this text leaves open (no line break
  // at its end) keeps its place when `more` continues it.
  ShaderText& Append(const ShaderText& more);
  ShaderText& Append(std::string name, std::string_view chunkText) { return Append(Chunk(std::move(name), chunkText)); }

  // Replaces `length` characters from `at` by `with`: an edit of the text in
  // place. When it changes the number of lines, the lines it adds take the
  // place of the last line it touched, and the lines after it keep theirs.
  void Replace(size_t at, size_t length, std::string_view with);
  // Inserts `piece` at `at`, with the piece's places.
  void Insert(size_t at, const ShaderText& piece);

  const std::string& Text() const { return text; }
  bool Empty() const { return text.empty(); }
  bool HasMap() const { return !origins.empty(); }
  // The place of line `line` (from 1, as drivers count); none without a map
  // or past the last line.
  std::optional<Place> PlaceOf(int line) const;
  // The map as runs of consecutive lines of one chunk, in order.
  std::vector<Span> Spans() const;

 private:
  struct Origin {
    int chunk;  // index into `chunks`
    int line;
  };
  int ChunkIndex(const std::string& name);
  void MakeMapped();
  ShaderText Slice(size_t from, size_t to) const;

  std::string text;
  // With a map: one origin per line, the line after the last line break
  // included (the place a text appended next would continue; empty when the
  // text ends with a break). Without: empty.
  std::vector<Origin> origins;
  std::vector<std::string> chunks;
};

// a then b (a.Append(b)).
ShaderText operator+(ShaderText a, const ShaderText& b);

// A driver's info log of a shader compiled from `source`, each location of a
// line rewritten to its place: Mesa's "0:12(5): error: ..." and NVIDIA's
// "0(12) : error C0000: ..." become "bloomvale.glsl:7: error...", AMD's and
// Intel's "ERROR: 0:12: ..." becomes "ERROR: bloomvale.glsl:7: ...". Lines of
// another form, locations past the text's end and any log of a text without a
// map stay as they are.
std::string MapInfoLog(const std::string& log, const ShaderText& source);
// The same for a program's link log: lines after NVIDIA's "Vertex info",
// "Geometry info" and "Fragment info" headings map to that stage's source,
// other lines to the fragment source (the vertex source when there is none).
std::string MapLinkLog(const std::string& log, const ShaderText& vertex, const ShaderText& geometry,
                       const ShaderText& fragment);

}  // namespace ffglex

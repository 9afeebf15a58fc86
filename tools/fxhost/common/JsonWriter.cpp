/*
 * Builds a JSON document as one growing string, with a stack holding a level for each open object
 * or array. Values and keys pass through BeforeValue, which writes the comma and line break that
 * are due; Open and Close push and pop the levels. Nesting is not checked, so callers must pair
 * each Begin with its End and follow each key with one value.
 */
#include "common/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace fxhost {

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (shortest form,
// no surrogates, at most U+10FFFF), or 0 when the bytes there are not one.
size_t Utf8SequenceAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  // Starting E0 at A0 and F0 at 90 bars overlong forms, ending ED at 9F bars surrogates, and
  // ending F4 at 8F stops at U+10FFFF. The bytes E2 82 AC give 3.
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, and the reads below stay inside
  // it.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string JsonWriter::Quote(const std::string& text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      default:
        // Where char is signed, bytes from 0x80 up are negative and would pass as control
        // characters without the cast.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += escaped;
        } else if (static_cast<unsigned char>(c) < 0x80) {
          quoted += c;
        } else if (const size_t length = Utf8SequenceAt(text, i)) {
          quoted.append(text, i, length);  // UTF-8 passes through
          // The loop adds the last one: a three-byte sequence moves i by 2 here.
          i += length - 1;
        } else {
          // A byte that is no UTF-8 (a plugin's name in a legacy code page,
          // say) becomes U+FFFD, so the document stays valid JSON.
          quoted += "\\ufffd";
        }
    }
  }
  return quoted + "\"";
}

void JsonWriter::NewLine() {
  text_ += '\n';
  text_.append(stack_.size() * 2, ' ');
}

// In an object, the key gets the comma and new line, then its value finds afterKey_ set, clears it
// and adds nothing, so both share a line. The first entry of a level gets no comma.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& level = stack_.back();
  if (!level.empty) text_ += ',';
  level.empty = false;
  NewLine();
}

void JsonWriter::Open(char bracket, bool object) {
  BeforeValue();
  text_ += bracket;
  stack_.push_back(Level{object, true});
}

void JsonWriter::Close(char bracket) {
  if (stack_.empty()) return;
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  // The level is popped first, so the bracket is indented like the line that opened it. An empty
  // level closes on the same line, as {} or [].
  if (!empty) NewLine();
  text_ += bracket;
  if (stack_.empty()) text_ += '\n';
}

JsonWriter& JsonWriter::BeginObject() {
  Open('{', true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Open('[', false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Key(const std::string& key) {
  BeforeValue();
  text_ += Quote(key) + ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(const std::string& value) {
  BeforeValue();
  text_ += Quote(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  // Null calls BeforeValue itself, so this check comes first; otherwise the separator would be
  // written twice. Six digits turn 1234567 into 1.23457e+06, where Integer keeps every digit.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  text_ += text;
  return *this;
}

JsonWriter& JsonWriter::Integer(long long value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

}  // namespace fxhost

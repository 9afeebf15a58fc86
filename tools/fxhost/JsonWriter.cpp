/*
 * Appends indented JSON to text_ as the calls arrive. Keys and values first pass through
 * BeforeValue, which uses the innermost Level of stack_ to place the comma and line break; Open
 * and Close push and pop those levels. The caller supplies the order, with a Key before each value
 * inside an object.
 */
#include "JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace fxhost {

std::string JsonWriter::Quote(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += escaped;
        } else {
          quoted += c;  // UTF-8 passes through
        }
    }
  }
  return quoted + "\"";
}

void JsonWriter::NewLine() {
  text_ += '\n';
  text_.append(stack_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
  // Key has already placed the comma and indentation, so its value continues on the same line.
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
  // Popped before NewLine so that the bracket gets the parent's indentation. An empty container
  // skips the line break and closes as {} or [].
  stack_.pop_back();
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
  // JSON has no NaN or infinity. This returns ahead of BeforeValue because Null calls it too, and
  // a second call would add a stray comma.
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

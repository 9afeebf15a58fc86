#pragma once
// A strict JSON reader for checking the documents fxhost prints: the whole
// text must be one JSON value (RFC 8259 grammar; whitespace around it).
// Objects keep their members in order; numbers are doubles.
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;                             // arrays
  std::vector<std::pair<std::string, JsonValue>> members;   // objects

  bool IsNumber() const { return kind == Kind::kNumber; }
  // The member `key` of an object, or null (also when this is no object).
  const JsonValue* Get(const std::string& key) const;
  // Members along a path of keys and array indices: "sizes/0/effect/call_ms".
  const JsonValue* Path(const std::string& path) const;
};

// Parses `text`; false with the offset and reason in *error.
bool ParseJson(const std::string& text, JsonValue& value, std::string* error);

}  // namespace hosttest

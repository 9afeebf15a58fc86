#pragma once
// JsonWriter: a small streaming writer for the JSON documents fxhost prints
// (bench --json, info --json). Values go in document order; commas, quoting and
// indentation (two spaces) are the writer's business. Numbers that are not
// finite are written as null.
#include <string>
#include <vector>

namespace fxhost {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value; only inside an object.
  JsonWriter& Key(const std::string& key);

  JsonWriter& String(const std::string& value);
  JsonWriter& Number(double value);
  JsonWriter& Integer(long long value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The document so far; complete once every object and array is closed.
  const std::string& Text() const { return text_; }
  bool Complete() const { return stack_.empty() && !text_.empty(); }

  // `text` as a JSON string literal, quotes included; UTF-8 passes through,
  // and each byte that is not part of well-formed UTF-8 becomes U+FFFD.
  static std::string Quote(const std::string& text);

 private:
  struct Level {
    bool object = false;
    bool empty = true;
  };
  void BeforeValue();
  void Open(char bracket, bool object);
  void Close(char bracket);
  void NewLine();

  std::string text_;
  std::vector<Level> stack_;
  bool afterKey_ = false;
};

}  // namespace fxhost

/*
 * Reads a JSON text by recursive descent over one shared cursor, at_, which only moves forward.
 * ParseJson clears the result and hands it to Document, which calls Value; Value picks a reader by
 * the next character, and Object and Array call Value again for their contents. A failing reader
 * returns false, and its callers pass that up without trying another reading. Get and Path then
 * search the finished tree, returning pointers into it that last only as long as the tree stays
 * unchanged.
 */
#include "JsonCheck.h"

#include <cctype>
#include <cstdlib>

namespace hosttest {

namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  // The text must be used up after the value, so "1 2" parses the 1 and then fails at offset 2.
  // The offset reported is where the cursor stopped, which may be just past the offending
  // character.
  bool Document(JsonValue& value, std::string* error) {
    SkipSpace();
    bool ok = Value(value, 0);
    SkipSpace();
    if (ok && at_ != text_.size()) ok = Fail("text after the document");
    if (!ok && error) *error = "at offset " + std::to_string(at_) + ": " + reason_;
    return ok;
  }

 private:
  // Keeps the first reason, which comes from the innermost reader; an outer Fail on the way out
  // cannot replace it.
  bool Fail(const std::string& reason) {
    if (reason_.empty()) reason_ = reason;
    return false;
  }
  // The end of the text reads as '\0', which starts no token, so callers need no bounds check
  // before looking.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    // compare clamps to what is left of the text, so a cut-off "tru" is a mismatch and not a read
    // past the end.
    if (text_.compare(at_, w.size(), w) != 0) return Fail("unexpected character");
    at_ += w.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so 65 nested empty arrays pass and an
    // item inside the last one fails.
    if (depth > 64) return Fail("nested too deeply");
    switch (Peek()) {
      case '{': return Object(value, depth);
      case '[': return Array(value, depth);
      case '"': value.kind = JsonValue::Kind::kString; return String(value.text);
      case 't': value.kind = JsonValue::Kind::kBool; value.boolean = true; return Literal("true");
      case 'f': value.kind = JsonValue::Kind::kBool; value.boolean = false; return Literal("false");
      case 'n': value.kind = JsonValue::Kind::kNull; return Literal("null");
      default: return Number(value);
    }
  }

  bool Object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kObject;
    ++at_;
    SkipSpace();
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      std::string key;
      // String skips the opening quote unchecked, so the quote must be seen first. If String
      // itself fails, its own reason stands.
      if (Peek() != '"' || !String(key)) return Fail("expected a member name");
      SkipSpace();
      if (Peek() != ':') return Fail("expected ':'");
      ++at_;
      SkipSpace();
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      // Duplicate names are all kept in order; Get returns the first.
      value.members.emplace_back(key, std::move(member));
      SkipSpace();
      if (Peek() == ',') {
        ++at_;
        // A comma commits to another member, so {"a":1,} fails on the closing brace.
        continue;
      }
      if (Peek() == '}') {
        ++at_;
        return true;
      }
      return Fail("expected ',' or '}'");
    }
  }

  bool Array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kArray;
    ++at_;
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipSpace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      return Fail("expected ',' or ']'");
    }
  }

  // Four hex digits give at most 0xFFFF, so three bytes are enough. For example 0xE9 becomes C3 A9
  // and 0x20AC becomes E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, so
      // UTF-8 text passes through.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) break;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (at_ + 4 > text_.size()) return Fail("short \\u escape");
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            if (!std::isxdigit(static_cast<unsigned char>(h))) return Fail("bad \\u escape");
            code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                         ? h - '0'
                                                         : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }

  bool Digits() {
    const size_t start = at_;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    return at_ > start;
  }

  bool Number(JsonValue& value) {
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    // A leading zero ends the integer part. "01" therefore stops after the 0, and the caller
    // rejects the 1 that is left.
    if (Peek() == '0') {
      ++at_;
    } else if (!Digits()) {
      return Fail("expected a value");
    }
    if (Peek() == '.') {
      ++at_;
      if (!Digits()) return Fail("expected digits after '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digits()) return Fail("expected exponent digits");
    }
    value.kind = JsonValue::Kind::kNumber;
    // strtod sees only the slice checked above, so the other forms it accepts, such as hex or
    // "inf", cannot get in.
    value.number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }

  // A reference, so the text must outlive the parser.
  const std::string& text_;
  size_t at_ = 0;
  std::string reason_;
};

}  // namespace

const JsonValue* JsonValue::Get(const std::string& key) const {
  if (kind != Kind::kObject) return nullptr;
  for (const auto& member : members)
    if (member.first == key) return &member.second;
  return nullptr;
}

const JsonValue* JsonValue::Path(const std::string& path) const {
  const JsonValue* value = this;
  size_t start = 0;
  // The <= lets an empty last step be looked up: "a/" asks for the member named "" inside a.
  while (value && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (value->kind == Kind::kArray) {
      char* end = nullptr;
      const unsigned long index = std::strtoul(step.c_str(), &end, 10);
      // The whole step must convert and lie in range; "1x" leaves end on the x and gives null.
      value = !step.empty() && *end == '\0' && index < value->items.size() ? &value->items[index] : nullptr;
    } else {
      value = value->Get(step);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return value;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string* error) {
  // Drops what an earlier parse left. After a failure the value may hold the part read so far.
  value = JsonValue{};
  return Parser(text).Document(value, error);
}

}  // namespace hosttest

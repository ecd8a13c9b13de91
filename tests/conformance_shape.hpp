// Checks of the decoder's two outputs that the robustness tests and the fuzz targets share: the
// shape of a conformance JSON line (objects, arrays, strings; leaves {"type": ..., "value": ...})
// and the form of an error message (one line ending in the position). Header only, no
// dependencies beyond the standard library, no recursion (documents may nest very deeply).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::testing {

namespace detail {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is a decimal number without sign and without leading zeros (1, 42; not 0 or 07).
inline bool isPositiveDecimal(std::string_view text) {
  if (text.empty() || text.size() > 18 || text[0] == '0') return false;
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Whether `text` is valid UTF-8 in shortest form, without surrogates or code points above
// U+10FFFF.
inline bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len   = 0;
    std::uint32_t cp  = 0;
    std::uint32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

inline void appendUTF8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads exactly `n` digits at `at` as a number; -1 when they are not all digits.
inline int fixedNumber(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return -1;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!isDigit(text[at + i])) return -1;
    value = value * 10 + (text[at + i] - '0');
  }
  return value;
}

// YYYY-MM-DD with the month 1-12 and the day 1 to the month's length; advances `at`.
inline bool readDate(std::string_view text, std::size_t& at) {
  const int year  = fixedNumber(text, at, 4);
  const int month = fixedNumber(text, at + 5, 2);
  const int day   = fixedNumber(text, at + 8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1) return false;
  if (text[at + 4] != '-' || text[at + 7] != '-') return false;
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap                = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last                 = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) return false;
  at += 10;
  return true;
}

// hh:mm:ss, then a fraction of 1-9 digits without trailing zeros if there is a dot; advances `at`.
inline bool readTime(std::string_view text, std::size_t& at) {
  const int hour   = fixedNumber(text, at, 2);
  const int minute = fixedNumber(text, at + 3, 2);
  const int second = fixedNumber(text, at + 6, 2);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  if (text[at + 2] != ':' || text[at + 5] != ':') return false;
  at += 8;
  if (at < text.size() && text[at] == '.') {
    std::size_t digits = 0;
    ++at;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
    if (digits < 1 || digits > 9 || text[at - 1] == '0') return false;
  }
  return true;
}

// Whether `text` is the leaf text the encoder writes for the JSON type name `type`.
inline bool isLeafText(std::string_view type, std::string_view text) {
  std::size_t at = 0;
  if (type == "string") return true;
  if (type == "bool") return text == "true" || text == "false";
  if (type == "integer") {
    if (!text.empty() && text[0] == '-') at = 1;
    const std::string_view digits = text.substr(at);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    if (digits[0] == '0') return digits.size() == 1 && at == 0;  // no -0, no leading zeros
    if (digits.size() != 19) return digits.size() < 19;
    return digits <= (at == 1 ? "9223372036854775808" : "9223372036854775807");
  }
  if (type == "float") {
    if (text == "+Inf" || text == "-Inf" || text == "NaN") return true;
    if (!text.empty() && text[0] == '-') at = 1;
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    if (at == start || (text[start] == '0' && at - start > 1)) return false;
    if (at < text.size() && text[at] == '.') {
      const std::size_t fraction = ++at;
      while (at < text.size() && isDigit(text[at])) ++at;
      if (at == fraction || text[at - 1] == '0') return false;
    }
    if (at < text.size() && text[at] == 'e') {
      ++at;
      if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
      const std::size_t exponent = ++at;
      while (at < text.size() && isDigit(text[at])) ++at;
      if (at - exponent < 2) return false;
    }
    return at == text.size();
  }
  if (type == "local_date") return text.size() == 10 && readDate(text, at);
  if (type == "local_time") return text.size() >= 8 && readTime(text, at) && at == text.size();
  if (type == "local_datetime" || type == "datetime") {
    if (text.size() < 19 || !readDate(text, at)) return false;
    if (text[at] != (type == "datetime" ? 'T' : ' ')) return false;
    ++at;
    if (!readTime(text, at)) return false;
    if (type == "local_datetime") return at == text.size();
    if (at + 1 == text.size() && text[at] == 'Z') return true;
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
    const std::size_t hours = ++at;
    while (at < text.size() && isDigit(text[at])) ++at;
    if (at - hours < 2 || at >= text.size() || text[at] != ':') return false;
    const int minutes = fixedNumber(text, at + 1, 2);
    if (minutes < 0 || minutes > 59 || at + 3 != text.size()) return false;
    // An offset of zero is written as Z.
    return text.substr(hours, at - hours).find_first_not_of('0') != std::string_view::npos ||
           minutes != 0;
  }
  return false;
}

// A reader of the exact conformance JSON layout: ", " between items, ": " after keys.
class ShapeReader {
 public:
  // With `mixedArrays` a typed array may hold items of different kinds, tables among them, as
  // TOML 1.0 and 1.1 arrays do (but not tables only: those are bare arrays).
  explicit ShapeReader(std::string_view json, bool mixedArrays = false)
      : json_(json), mixedArrays_(mixedArrays) {}

  std::string Check() {
    if (!isValidUTF8(json_)) return "output is not valid UTF-8";
    if (json_.find_first_of("\n\r") != std::string_view::npos) return "output holds a line break";
    if (peek() != '{' || startsLeaf()) return fail("the document is not a table");
    ++at_;
    frames_.emplace_back(Frame::Table);
    while (!frames_.empty()) {
      if (!error_.empty()) return error_;
      step();
    }
    if (!error_.empty()) return error_;
    if (at_ != json_.size()) return fail("text after the document");
    return "";
  }

 private:
  struct Frame {
    enum Kind { Table, TypedArray, BareArray };
    explicit Frame(Kind k) : kind(k) {}
    Kind kind;
    std::size_t items = 0;
    std::string lastKey;   // tables: the previous key, for the order check
    std::string itemKind;  // typed arrays: the leaf type name of the items, or "array"
    bool mixed = false;    // typed arrays: items of more than one kind seen
  };

  char peek() const { return at_ < json_.size() ? json_[at_] : '\0'; }
  bool take(std::string_view text) {
    if (json_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }
  bool failed(std::string_view what) {
    fail(what);
    return false;
  }
  std::string fail(std::string_view what) {
    if (error_.empty()) {
      error_ = std::string(what) + " at byte " + std::to_string(at_) + ": ..." +
               std::string(json_.substr(at_, 60));
    }
    return error_;
  }
  bool startsLeaf() const { return json_.substr(at_, 10) == "{\"type\": \""; }

  // Reads a JSON string literal, decoding its escapes into `out`.
  bool readString(std::string& out) {
    out.clear();
    if (!take("\"")) return failed("expected a string");
    while (true) {
      if (at_ >= json_.size()) return failed("unterminated string");
      const char c = json_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return failed("raw control byte in a string");
      if (c == '<' || c == '>' || c == '&') return failed("unescaped HTML character");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      const char e = peek();
      ++at_;
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t cp = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = peek();
            ++at_;
            if (h >= '0' && h <= '9') {
              cp = cp * 16 + static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
              cp = cp * 16 + static_cast<std::uint32_t>(h - 'a' + 10);
            } else {
              return failed("bad \\u escape");
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) return failed("surrogate escape");
          appendUTF8(out, cp);
          break;
        }
        default:
          return failed("bad escape");
      }
    }
  }

  // Reads one value standing inside `frame` (whose kind says which values may stand there).
  void readNode(Frame& frame) {
    const Frame::Kind in = frame.kind;
    if (peek() == '[') {
      if (in == Frame::BareArray) return void(fail("an array inside an array of tables"));
      if (in == Frame::TypedArray) noteItemKind(frame, "array");
      ++at_;
      if (peek() == ']') return void(fail("an empty bare array"));
      frames_.emplace_back(Frame::BareArray);
      return;
    }
    if (peek() != '{') return void(fail("expected an object or an array"));
    if (!startsLeaf()) {
      if (in == Frame::TypedArray) {
        if (!mixedArrays_) return void(fail("a table inside a typed array"));
        noteItemKind(frame, "table");
      }
      ++at_;
      frames_.emplace_back(Frame::Table);
      return;
    }
    if (in == Frame::BareArray) return void(fail("a leaf inside an array of tables"));
    take("{\"type\": ");
    std::string type;
    if (!readString(type)) return;
    if (type == "array") {
      if (!take(", \"value\": [")) return void(fail("a typed array without its value list"));
      if (in == Frame::TypedArray) noteItemKind(frame, "array");
      frames_.emplace_back(Frame::TypedArray);
      return;
    }
    static constexpr std::string_view names[] = {"string",     "integer",   "float",
                                                 "bool",       "datetime",  "local_datetime",
                                                 "local_date", "local_time"};
    bool known                                = false;
    for (const std::string_view name : names) known = known || name == type;
    if (!known) return void(fail("unknown leaf type \"" + type + "\""));
    if (!take(", \"value\": ")) return void(fail("a leaf without its value"));
    std::string text;
    if (!readString(text)) return;
    if (!take("}")) return void(fail("a leaf with more than type and value"));
    if (!isLeafText(type, text)) return void(fail("bad " + type + " text \"" + text + "\""));
    if (in == Frame::TypedArray) noteItemKind(frame, type);
  }

  void noteItemKind(Frame& frame, const std::string& kind) {
    if (frame.items == 1) {
      frame.itemKind = kind;
    } else if (frame.itemKind != kind) {
      if (!mixedArrays_) return void(fail("an array mixing " + frame.itemKind + " and " + kind));
      frame.mixed = true;
    }
  }

  // One item (or the end) of the innermost open table or array.
  void step() {
    Frame& frame     = frames_.back();
    const char close = frame.kind == Frame::Table ? '}' : ']';
    if (peek() == close) {
      ++at_;
      const bool typed = frame.kind == Frame::TypedArray;
      if (typed && frame.itemKind == "table" && !frame.mixed) {
        return void(fail("a typed array of tables only"));
      }
      frames_.pop_back();
      if (typed && !take("}")) fail("a typed array with more than type and value");
      return;
    }
    if (frame.items > 0 && !take(", ")) return void(fail("expected \", \" or the end"));
    ++frame.items;
    if (frame.kind == Frame::Table) {
      std::string key;
      if (!readString(key)) return;
      if (frame.items > 1 && !(frame.lastKey < key)) {
        return void(fail("keys out of order or repeated: \"" + key + "\""));
      }
      frame.lastKey = std::move(key);
      if (!take(": ")) return void(fail("expected \": \" after a key"));
    }
    // readNode may push a frame, so `frame` is not used after it.
    readNode(frame);
  }

  std::string_view json_;
  std::size_t at_ = 0;
  std::vector<Frame> frames_;
  std::string error_;
  bool mixedArrays_ = false;
};

}  // namespace detail

// Checks that `json` is the conformance JSON of a document: a table (object) whose members are
// tables, arrays of tables (non-empty bare arrays of objects), leaves {"type": T, "value": S}
// with T one of the eight leaf names and S a JSON string holding a text of that type, or typed
// arrays {"type": "array", "value": [...]} of items of one kind; keys in strictly ascending byte
// order; exactly the layout the encoder writes; valid UTF-8 on one line. Returns "" when it is,
// else what is wrong and where. With `mixedArrays` (documents read by TOML 1.0 or 1.1) typed
// arrays may mix kinds of items, tables included, as long as not all of them are tables.
inline std::string CheckConformanceJSON(std::string_view json, bool mixedArrays = false) {
  return detail::ShapeReader(json, mixedArrays).Check();
}

// Checks that `message` is a well-formed decoding error message: one line, some text, then
// " at start of file" or " at line N, column M" (N and M counted from 1). Returns "" when it is,
// else what is wrong.
inline std::string CheckErrorMessage(std::string_view message) {
  if (message.find_first_of("\n\r") != std::string_view::npos) return "message holds a line break";
  if (!detail::isValidUTF8(message)) return "message is not valid UTF-8";
  constexpr std::string_view atStart = " at start of file";
  if (message.size() > atStart.size() && message.ends_with(atStart)) return "";
  const std::size_t comma = message.rfind(", column ");
  const std::size_t line  = message.rfind(" at line ", comma);
  if (comma == std::string_view::npos || line == std::string_view::npos || line == 0) {
    return "message does not end in a position";
  }
  const std::string_view lineNumber = message.substr(line + 9, comma - line - 9);
  const std::string_view column     = message.substr(comma + 9);
  if (!detail::isPositiveDecimal(lineNumber) || !detail::isPositiveDecimal(column)) {
    return "bad line or column number";
  }
  return "";
}

// Checks that the position an error message ends in lies inside `input`: line N exists and
// column M is at most one past the runes of that line (a line ends after its line feed; the
// cursor counts runes, a byte that is not UTF-8 as one, a leading byte order mark as none). An
// "unexpected end of file" stands at the very end of the input, an "unexpected input" at a rune.
// Returns "" when it does (or the message names no line and column), else what is wrong.
inline std::string CheckErrorPosition(std::string_view input, std::string_view message) {
  const std::size_t comma = message.rfind(", column ");
  const std::size_t at    = message.rfind(" at line ", comma);
  if (comma == std::string_view::npos || at == std::string_view::npos) {
    if (message.starts_with("unexpected end of file") && !input.empty() &&
        input != "\xEF\xBB\xBF") {
      return "end of file reported at the start of a non-empty input";
    }
    return "";
  }
  const std::int64_t line   = std::stoll(std::string(message.substr(at + 9, comma - at - 9)));
  const std::int64_t column = std::stoll(std::string(message.substr(comma + 9)));
  // The rune count of every line, its line feed included.
  if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
  std::vector<std::int64_t> lines(1, 0);
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t len        = 1;
    const auto b0          = static_cast<unsigned char>(input[i]);
    const std::size_t want = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (want > 1 && detail::isValidUTF8(input.substr(i, want))) len = want;
    ++lines.back();
    if (input[i] == '\n') lines.push_back(0);
    i += len;
  }
  const auto count = static_cast<std::int64_t>(lines.size());
  if (line < 1 || line > count) {
    return "line " + std::to_string(line) + " of " + std::to_string(count);
  }
  const std::int64_t runes = lines[static_cast<std::size_t>(line - 1)];
  const bool last          = line == count;
  if (column < 1 || column > runes + (last ? 1 : 0)) {
    return "column " + std::to_string(column) + " of a line of " + std::to_string(runes) + " runes";
  }
  if (message.starts_with("unexpected end of file") && !(last && column == runes + 1)) {
    return "end of file reported before the end";
  }
  if (message.starts_with("unexpected input") && last && column == runes + 1) {
    return "unexpected input reported at the end";
  }
  return "";
}

}  // namespace velkor::testing

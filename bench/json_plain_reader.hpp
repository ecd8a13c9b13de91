// A plain hand-written JSON reader (RFC 8259), the benchmark's floor: recursive descent over a
// string_view, byte by byte, counting values by kind and summing numbers as the example reader
// (examples/json_reader.hpp) does, with the same limits (nesting depth, double range, unpaired
// surrogates refused). It reports only where the text broke, as a byte offset.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "quarnel/unicode/unicode.hpp"

#include "examples/json_reader.hpp"

namespace json_bench {

// The counts of a valid text, or ok false and the offset of the byte where the text broke.
struct PlainResult {
  json::Counts Values;
  bool Ok                 = false;
  std::size_t ErrorOffset = 0;
};

class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : text_(text) {}

  PlainResult Read() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    skipWhitespace();
    if (!value(0)) return {counts_, false, pos_};
    skipWhitespace();
    if (pos_ != text_.size()) return {counts_, false, pos_};
    return {counts_, true, 0};
  }

 private:
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

  void skipWhitespace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool value(int depth) {
    switch (peek()) {
      case '"':
        ++counts_.Strings;
        return string();
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case 't':
        ++counts_.Trues;
        return literal("true");
      case 'f':
        ++counts_.Falses;
        return literal("false");
      case 'n':
        ++counts_.Nulls;
        return literal("null");
      default:
        return number();
    }
  }

  bool array(int depth) {
    if (depth > json::MaxNestingDepth) return false;
    ++counts_.Arrays;
    ++pos_;
    skipWhitespace();
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (!value(depth)) return false;
      skipWhitespace();
      if (peek() == ',') {
        ++pos_;
        skipWhitespace();
        continue;
      }
      if (peek() != ']') return false;
      ++pos_;
      return true;
    }
  }

  bool object(int depth) {
    if (depth > json::MaxNestingDepth) return false;
    ++counts_.Objects;
    ++pos_;
    skipWhitespace();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (peek() != '"' || !string()) return false;
      skipWhitespace();
      if (peek() != ':') return false;
      ++pos_;
      skipWhitespace();
      if (!value(depth)) return false;
      skipWhitespace();
      if (peek() == ',') {
        ++pos_;
        skipWhitespace();
        continue;
      }
      if (peek() != '}') return false;
      ++pos_;
      return true;
    }
  }

  static int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // \u and four hex digits, at pos_ (the backslash); -1 when they are not there.
  int uEscape() {
    if (text_.substr(pos_, 2) != "\\u" || text_.size() - pos_ < 6) return -1;
    int code = 0;
    for (std::size_t i = 2; i < 6; ++i) {
      const int digit = hexValue(static_cast<unsigned char>(text_[pos_ + i]));
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    pos_ += 6;
    return code;
  }

  // One UTF-8 encoded rune of two to four bytes at pos_ (shortest form, no surrogates).
  bool utf8() {
    const quarnel::unicode::DecodeResult d = quarnel::unicode::DecodeWholeRune(text_.substr(pos_));
    if (d.size < 2) return false;  // invalid, or cut off by the end of the text
    pos_ += static_cast<std::size_t>(d.size);
    return true;
  }

  bool string() {
    ++pos_;
    for (;;) {
      const int c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;  // a control character, or the end of the text
      if (c < 0x80 && c != '\\') {
        ++pos_;
      } else if (c >= 0x80) {
        if (!utf8()) return false;
      } else {
        const int next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : -1;
        switch (next) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
            pos_ += 2;
            break;
          default: {
            const std::size_t start = pos_;
            const int code          = uEscape();
            if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
              pos_ = start;
              return false;
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
              const int low = uEscape();
              if (low < 0xDC00 || low > 0xDFFF) {
                pos_ = start;
                return false;
              }
            }
          }
        }
      }
    }
  }

  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  // number = [ minus ] int [ frac ] [ exp ]
  bool number() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (peek() < '1' || peek() > '9' || !digits()) {
      pos_ = start;
      return false;
    }
    if (peek() == '.') {
      const std::size_t dot = pos_++;
      if (!digits()) pos_ = dot;
    }
    if (peek() == 'e' || peek() == 'E') {
      const std::size_t e = pos_++;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digits()) pos_ = e;
    }
    double value            = 0;
    const char* first       = text_.data() + start;
    const auto [end, error] = std::from_chars(first, text_.data() + pos_, value);
    // from_chars reads a magnitude below the smallest double as out of range too; it is 0.
    if (error == std::errc::result_out_of_range) {
      if (!tinyMagnitude(std::string_view(first, static_cast<std::size_t>(pos_ - start)))) {
        pos_ = start;
        return false;
      }
      value = 0;
    } else if (error != std::errc() || end != text_.data() + pos_) {
      pos_ = start;
      return false;
    }
    ++counts_.Numbers;
    counts_.Sum += value;
    return true;
  }

  // Whether an out-of-range number has a negative exponent (so it is too small, not too large).
  static bool tinyMagnitude(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  json::Counts counts_;
};

// Reads `text` with the plain reader.
inline PlainResult PlainRead(std::string_view text) { return PlainReader(text).Read(); }

}  // namespace json_bench

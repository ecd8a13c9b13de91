/*
 * Turns key path text into a list of parts and follows such a list through nested tables and
 * arrays. PathReader goes over the text once from left to right, its helpers sharing pos_ and
 * err_: each appends one part and moves pos_ past it, or records an error and returns false, which
 * Read turns into the result. The lookup in detail::find then takes the parts in order, carrying
 * the value reached so far, and uses Path::String to name the failing place in its errors. The
 * Find overloads wrap that lookup, the text one parsing first.
 */
#include "velkor/toml/path.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "quarnel/unicode/unicode.hpp"
#include "velkor/toml/access.hpp"

namespace velkor::toml {

namespace {

// Explicit ranges keep the test to ASCII whatever the locale, and bytes of multi-byte runes never
// match.
bool isBare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Reads one path text; pos_ is a byte offset, columns count runes from 1.
class PathReader {
 public:
  explicit PathReader(std::string_view text) : text_(text) {}

  Expected<Path, ParseError> Read() {
    std::vector<PathPart> parts;
    skipBlanks();
    if (atEnd()) return fail("empty key path");
    // A leading "[" is left for the loop, which reads it as an index; otherwise the path must open
    // with a key.
    if (peek() != '[') {
      if (!key(parts)) return err_;
    }
    for (;;) {
      skipBlanks();
      if (atEnd()) break;
      if (peek() == '[') {
        if (!index(parts)) return err_;
      } else if (peek() == '.') {
        // The dot is used up before the key is read, so "a." fails in key() at the end of the
        // text, and "a..b" fails at the second dot, column 3.
        ++pos_;
        skipBlanks();
        if (!key(parts)) return err_;
      } else {
        return fail("expected '.' or '['");
      }
    }
    return Path(std::move(parts));
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void skipBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  // The column of byte `pos`: one more than the runes before it, each byte that is not valid
  // UTF-8 counting as one, as in a document.
  int columnAt(std::size_t pos) const {
    // The count starts at 1 and grows once per decoded rune, not per byte: with a two-byte rune
    // before it, byte offset 2 is column 2.
    int column = 1;
    for (std::size_t i = 0; i < pos && i < text_.size(); ++column) {
      i += static_cast<std::size_t>(quarnel::unicode::DecodeRune(text_.substr(i)).size);
    }
    return column;
  }
  // Stores the error in err_ as well as returning it, because the bool helpers can only signal
  // failure and Read returns err_ afterwards. The line is always 1, as a path is treated as one
  // line.
  ParseError failAt(std::size_t pos, std::string message) {
    err_ = ParseError(std::move(message), 1, columnAt(pos));
    return err_;
  }
  ParseError fail(std::string message) { return failAt(pos_, std::move(message)); }

  bool key(std::vector<PathPart>& parts) {
    if (atEnd()) return (fail("expected a key"), false);
    const char c = peek();
    if (c == '"') return basic(parts);
    if (c == '\'') return literal(parts);
    const std::size_t start = pos_;
    while (!atEnd() && isBare(peek())) ++pos_;
    // No progress means no bare character was found. An empty key is possible only in quotes.
    if (pos_ == start) return (fail("expected a key"), false);
    parts.push_back(PathPart::Key(std::string(text_.substr(start, pos_ - start))));
    return true;
  }

  bool literal(std::vector<PathPart>& parts) {
    // Keeps the opening quote's offset, so that an unterminated string is reported where it began
    // and not at the end of the text.
    const std::size_t open  = pos_++;
    const std::size_t close = text_.find('\'', pos_);
    if (close == std::string_view::npos) return (failAt(open, "unterminated string"), false);
    parts.push_back(PathPart::Key(std::string(text_.substr(pos_, close - pos_))));
    pos_ = close + 1;
    return true;
  }

  // Reads exactly `digits` hex digits, so further ones stay in the string as plain text. Eight
  // digits at most are asked for, which just fills 32 bits and cannot overflow. For "41", cp goes
  // 4, then 4 * 16 + 1 = 65.
  bool hex(int digits, std::uint32_t& cp) {
    cp = 0;
    for (int i = 0; i < digits; ++i) {
      if (atEnd()) return false;
      const char c = peek();
      std::uint32_t d;
      if (c >= '0' && c <= '9')
        d = static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
      cp = cp * 16 + d;
      ++pos_;
    }
    return true;
  }

  bool basic(std::vector<PathPart>& parts) {
    const std::size_t open = pos_++;
    std::string out;
    for (;;) {
      if (atEnd()) return (failAt(open, "unterminated string"), false);
      const char c = peek();
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      // The backslash's offset, used to place errors about the escape itself: in "\q" with its
      // quotes, that is offset 1, column 2.
      const std::size_t escape = pos_++;
      if (atEnd()) return (failAt(open, "unterminated string"), false);
      const char e = peek();
      ++pos_;
      std::uint32_t cp = 0;
      // Single-character escapes append their byte and continue the outer loop; the numeric ones
      // break out of the switch to reach the range check and the encoding below.
      switch (e) {
        case 'b':
          out += '\b';
          continue;
        case 't':
          out += '\t';
          continue;
        case 'n':
          out += '\n';
          continue;
        case 'f':
          out += '\f';
          continue;
        case 'r':
          out += '\r';
          continue;
        case 'e':
          out += '\x1B';
          continue;
        case '"':
          out += '"';
          continue;
        case '\\':
          out += '\\';
          continue;
        case 'x':
          // The two digits name a code point, not a raw byte: \xE9 is appended as the two UTF-8
          // bytes C3 A9.
          if (!hex(2, cp))
            return (failAt(escape, "invalid escape \\x: expected 2 hex digits"), false);
          break;
        case 'u':
          if (!hex(4, cp))
            return (failAt(escape, "invalid escape \\u: expected 4 hex digits"), false);
          break;
        case 'U':
          if (!hex(8, cp))
            return (failAt(escape, "invalid escape \\U: expected 8 hex digits"), false);
          break;
        default:
          return (failAt(escape, std::string("invalid escape \\") + e), false);
      }
      // Surrogates and values above 0x10FFFF have no UTF-8 form. Testing before the cast also
      // keeps large \U values from reaching the Rune type.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return (failAt(escape, "invalid escape: not a Unicode scalar value"), false);
      }
      quarnel::unicode::AppendRune(out, static_cast<quarnel::unicode::Rune>(cp));
    }
    parts.push_back(PathPart::Key(std::move(out)));
    return true;
  }

  bool index(std::vector<PathPart>& parts) {
    ++pos_;  // "["
    skipBlanks();
    const std::size_t start = pos_;
    while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
    // Signs and other characters stop the digit loop at once, so "[-1]" ends here.
    if (pos_ == start) return (fail("expected an index"), false);
    std::size_t value    = 0;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    (void)end;
    // Only digits are in the range passed, and at least one, so the sole possible failure is a
    // number too large for size_t. Leading zeros are accepted: "[007]" is index 7.
    if (ec != std::errc()) return (failAt(start, "index out of range"), false);
    skipBlanks();
    if (atEnd() || peek() != ']') return (fail("expected ']'"), false);
    ++pos_;
    parts.push_back(PathPart::Index(value));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // The latest failure, set by failAt before a helper returns false; it means nothing while
  // parsing succeeds.
  ParseError err_;
};

}  // namespace

std::string Path::String(std::size_t count) const {
  std::string out;
  for (std::size_t i = 0; i < count && i < parts_.size(); ++i) {
    const PathPart& part = parts_[i];
    // Indices attach directly to what precedes them; a dot goes only before a key that is not
    // first, which gives servers[0].name.
    if (part.IsIndex()) {
      out += '[';
      out += std::to_string(part.IndexValue());
      out += ']';
      continue;
    }
    if (i > 0) out += '.';
    const std::string_view key = part.KeyText();
    ast::AppendKeyText(out, std::span<const std::string_view>(&key, 1));
  }
  return out;
}

// The reader only views `text`, but the keys are copied into strings, so the Path may outlive it.
Expected<Path, ParseError> ParsePath(std::string_view text) { return PathReader(text).Read(); }

// The flag in the result is true when something is absent, that is a missing key or an index past
// the end, and false for an empty path or a value of the wrong kind.
detail::Found detail::find(const ast::Table& table, const Path& path) {
  if (path.empty()) return {nullptr, quarnel::Error("empty key path"), false};
  // Null until the first part has been resolved, which is how the loop knows it is still at the
  // root table.
  const ast::Value* value = nullptr;
  const ast::Table* in    = &table;
  ast::Position where;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathPart& part = path.Parts()[i];
    if (part.IsIndex()) {
      if (value == nullptr || KindOf(*value) != Kind::Array) {
        const std::string found =
            value == nullptr ? "table" : std::string(KindName(KindOf(*value)));
        // String(i) names the value already reached, while the not-found and out-of-range errors
        // use String(i + 1) to include the failing part.
        const std::string prefix = i == 0 ? std::string() : "key " + path.String(i) + ": ";
        return {nullptr, quarnel::Error(prefix + "expected array, found " + found), false};
      }
      const ast::Array& array = AsArray(*value).value();
      if (part.IndexValue() >= array.size()) {
        return {nullptr,
                quarnel::Error("key " + path.String(i + 1) + ": index " +
                               std::to_string(part.IndexValue()) + " out of range (array of " +
                               std::to_string(array.size()) + ")"),
                true};
      }
      // Items form a linked list, so reaching index n takes n steps. The bounds check above
      // guarantees that no step runs off the end.
      const ast::ArrayItem* item = array.First();
      for (std::size_t n = 0; n < part.IndexValue(); ++n) item = item->Next();
      value = item->Value().get();
      where = item->Where();
    } else {
      if (value != nullptr) {
        if (KindOf(*value) != Kind::Table) {
          return {nullptr,
                  quarnel::Error("key " + path.String(i) + ": expected table, found " +
                                 std::string(KindName(KindOf(*value)))),
                  false};
        }
        in = &AsTable(*value).value();
      }
      const ast::Table::Entry* entry = in->FindEntry(part.KeyText());
      if (entry == nullptr) {
        return {nullptr, quarnel::Error("key " + path.String(i + 1) + " not found"), true};
      }
      value = entry->Value.get();
      where = entry->Where;
    }
  }
  return {value, quarnel::Error(), false, where};
}

// A null value pointer is what marks failure; the absent flag and the position are dropped here.
Expected<const ast::Value&> Find(const ast::Table& table, const Path& path) {
  const detail::Found found = detail::find(table, path);
  if (found.value == nullptr) return found.err;
  return *found.value;
}

Expected<const ast::Value&> Find(const ast::Table& table, std::string_view path) {
  Expected<Path, ParseError> parsed = ParsePath(path);
  if (!parsed) {
    return quarnel::Error("key path " + std::string(path) + ": " + parsed.Err().String());
  }
  // The parsed path may die on return, since the value found belongs to `table` and not to the
  // path.
  return Find(table, *parsed);
}

}  // namespace velkor::toml

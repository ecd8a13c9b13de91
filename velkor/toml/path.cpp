#include "velkor/toml/path.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "velkor/toml/access.hpp"

namespace velkor::toml {

std::string PositionedError::String() const {
  return message_ + " at line " + std::to_string(line_) + ", column " + std::to_string(column_);
}

std::string PositionedError::Format(std::string_view text) const {
  std::string out = String();
  // Find the line: lines end at "\n" (a "\r" before it is dropped).
  std::size_t start = 0;
  for (int line = 1; line < line_ && start <= text.size(); ++line) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
  if (line_ < 1 || start > text.size()) return out;
  std::size_t stop = text.find('\n', start);
  if (stop == std::string_view::npos) stop = text.size();
  if (stop > start && text[stop - 1] == '\r') --stop;
  const std::string_view line = text.substr(start, stop - start);
  out += "\n";
  out += line;
  out += "\n";
  // The caret goes under the column's rune: count runes, copying tabs so it lines up.
  int column = 1;
  for (std::size_t i = 0; i < line.size() && column < column_; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte is part of the previous rune
    out += byte == '\t' ? '\t' : ' ';
    ++column;
  }
  out += "^";
  return out;
}

namespace {

bool isBare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads one path text; pos_ is a byte offset, columns count runes from 1.
class PathReader {
 public:
  explicit PathReader(std::string_view text) : text_(text) {}

  Expected<Path, PositionedError> Read() {
    std::vector<PathPart> parts;
    skipBlanks();
    if (atEnd()) return fail("empty key path");
    if (peek() != '[') {
      if (!key(parts)) return err_;
    }
    for (;;) {
      skipBlanks();
      if (atEnd()) break;
      if (peek() == '[') {
        if (!index(parts)) return err_;
      } else if (peek() == '.') {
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
  int columnAt(std::size_t pos) const {
    int column = 1;
    for (std::size_t i = 0; i < pos && i < text_.size(); ++i) {
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
  }
  PositionedError failAt(std::size_t pos, std::string message) {
    err_ = PositionedError(std::move(message), 1, columnAt(pos));
    return err_;
  }
  PositionedError fail(std::string message) { return failAt(pos_, std::move(message)); }

  bool key(std::vector<PathPart>& parts) {
    if (atEnd()) return (fail("expected a key"), false);
    const char c = peek();
    if (c == '"') return basic(parts);
    if (c == '\'') return literal(parts);
    const std::size_t start = pos_;
    while (!atEnd() && isBare(peek())) ++pos_;
    if (pos_ == start) return (fail("expected a key"), false);
    parts.push_back(PathPart::Key(std::string(text_.substr(start, pos_ - start))));
    return true;
  }

  bool literal(std::vector<PathPart>& parts) {
    const std::size_t open  = pos_++;
    const std::size_t close = text_.find('\'', pos_);
    if (close == std::string_view::npos) return (failAt(open, "unterminated string"), false);
    parts.push_back(PathPart::Key(std::string(text_.substr(pos_, close - pos_))));
    pos_ = close + 1;
    return true;
  }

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
      const std::size_t escape = pos_++;
      if (atEnd()) return (failAt(open, "unterminated string"), false);
      const char e = peek();
      ++pos_;
      std::uint32_t cp = 0;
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
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return (failAt(escape, "invalid escape: not a Unicode scalar value"), false);
      }
      appendUtf8(out, cp);
    }
    parts.push_back(PathPart::Key(std::move(out)));
    return true;
  }

  bool index(std::vector<PathPart>& parts) {
    ++pos_;  // "["
    skipBlanks();
    const std::size_t start = pos_;
    while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
    if (pos_ == start) return (fail("expected an index"), false);
    std::size_t value    = 0;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    (void)end;
    if (ec != std::errc()) return (failAt(start, "index out of range"), false);
    skipBlanks();
    if (atEnd() || peek() != ']') return (fail("expected ']'"), false);
    ++pos_;
    parts.push_back(PathPart::Index(value));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  PositionedError err_;
};

}  // namespace

std::string Path::String(std::size_t count) const {
  std::string out;
  for (std::size_t i = 0; i < count && i < parts_.size(); ++i) {
    const PathPart& part = parts_[i];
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

Expected<Path, PositionedError> ParsePath(std::string_view text) { return PathReader(text).Read(); }

Expected<const ast::Value&> Find(const ast::Table& table, const Path& path) {
  if (path.empty()) return quarnel::Error("empty key path");
  const ast::Value* value = nullptr;
  const ast::Table* in    = &table;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathPart& part = path.Parts()[i];
    if (part.IsIndex()) {
      if (value == nullptr || KindOf(*value) != Kind::Array) {
        const std::string found =
            value == nullptr ? "table" : std::string(KindName(KindOf(*value)));
        const std::string where = i == 0 ? std::string() : "key " + path.String(i) + ": ";
        return quarnel::Error(where + "expected array, found " + found);
      }
      const ast::Array& array = AsArray(*value).value();
      const auto length       = static_cast<std::size_t>(array.Length());
      if (part.IndexValue() >= length) {
        return quarnel::Error("key " + path.String(i + 1) + ": index " +
                              std::to_string(part.IndexValue()) + " out of range (array of " +
                              std::to_string(length) + ")");
      }
      const ast::ArrayItem* item = array.First();
      for (std::size_t n = 0; n < part.IndexValue(); ++n) item = item->Next();
      value = item->Value().get();
    } else {
      if (value != nullptr) {
        if (KindOf(*value) != Kind::Table) {
          return quarnel::Error("key " + path.String(i) + ": expected table, found " +
                                std::string(KindName(KindOf(*value))));
        }
        in = &AsTable(*value).value();
      }
      value = in->Get(part.KeyText());
      if (value == nullptr) return quarnel::Error("key " + path.String(i + 1) + " not found");
    }
  }
  return *value;
}

Expected<const ast::Value&> Find(const ast::Table& table, std::string_view path) {
  Expected<Path, PositionedError> parsed = ParsePath(path);
  if (!parsed) {
    return quarnel::Error("key path " + std::string(path) + ": " + parsed.Err().String());
  }
  return Find(table, *parsed);
}

}  // namespace velkor::toml

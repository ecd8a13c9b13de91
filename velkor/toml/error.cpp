#include "velkor/toml/error.hpp"

namespace velkor::toml {

std::string ParseError::String() const {
  if (line_ <= 0) return message_;
  return message_ + " at line " + std::to_string(line_) + ", column " + std::to_string(column_);
}

std::string ParseError::Format(std::string_view text) const {
  if (line_ <= 0) return String();
  std::string out;
  if (!source_.empty()) out += source_ + ":";
  out += std::to_string(line_) + ":" + std::to_string(column_) + ": " + message_;
  // Find the line: lines end at "\n" (a "\r" before it is dropped).
  std::size_t start = 0;
  for (int line = 1; line < line_; ++line) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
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
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte belongs to the rune before
    out += byte == '\t' ? '\t' : ' ';
    ++column;
  }
  out += "^";
  return out;
}

}  // namespace velkor::toml

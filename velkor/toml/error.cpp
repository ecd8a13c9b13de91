#include "velkor/toml/error.hpp"

#include "quarnel/unicode/unicode.hpp"

namespace velkor::toml {

ParseError ParseError::AtStartOfFile(std::string message, std::string source) {
  ParseError err(std::move(message), 1, 1, std::move(source));
  err.atStart_ = true;
  return err;
}

std::string ParseError::String() const {
  if (atStart_) return message_ + " at start of file";
  if (line_ <= 0) return message_;
  return message_ + " at line " + std::to_string(line_) + ", column " + std::to_string(column_);
}

std::string ParseError::Format(std::string_view text) const {
  std::string out;
  if (line_ <= 0) {
    if (!source_.empty()) out += source_ + ": ";
    return out + "error: " + message_;
  }
  if (!source_.empty()) out += source_ + ":";
  out += std::to_string(line_) + ":" + std::to_string(column_) + ": error: " + message_ + "\n";

  // The line: after the (Line - 1)th line feed up to the next one, a carriage return before it
  // left out; past the last line feed, the empty line.
  std::string_view line = text;
  for (int n = 1; n < line_; ++n) {
    const std::size_t feed = line.find('\n');
    if (feed == std::string_view::npos) {
      line = {};
      break;
    }
    line.remove_prefix(feed + 1);
  }
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  out.append(line);
  out.push_back('\n');

  // The caret line: one place per rune before the column, tabs kept so the caret lines up however
  // tabs are shown; past the line's end (an error at the end of the input), spaces.
  for (int column = 1; column < column_; ++column) {
    if (line.empty()) {
      out.push_back(' ');
      continue;
    }
    out.push_back(line.front() == '\t' ? '\t' : ' ');
    const auto size = quarnel::unicode::DecodeRune(line).size;
    line.remove_prefix(size > 0 ? static_cast<std::size_t>(size) : 1);
  }
  out.push_back('^');
  return out;
}

}  // namespace velkor::toml

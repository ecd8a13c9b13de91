#include "velkor/toml/diagnostic.hpp"

#include <charconv>

#include "quarnel/unicode/unicode.hpp"

namespace velkor::toml {

namespace {

// Reads the decimal number at the start of `text` into `out`; answers the rest, or nothing when
// `text` starts with no digit or the number is out of range.
bool takeNumber(std::string_view& text, std::int64_t& out) {
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (err != std::errc{} || end == text.data() || out < 1) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

ErrorPosition SplitErrorPosition(std::string_view message) {
  ErrorPosition place;
  constexpr std::string_view startOfFile = " at start of file";
  if (message.ends_with(startOfFile)) {
    place.Message = message.substr(0, message.size() - startOfFile.size());
    place.Known   = true;
    return place;
  }
  constexpr std::string_view atLine = " at line ";
  const std::size_t at              = message.rfind(atLine);
  if (at != std::string_view::npos) {
    std::string_view rest = message.substr(at + atLine.size());
    std::int64_t line = 0, column = 0;
    if (takeNumber(rest, line) && rest.starts_with(", column ")) {
      rest.remove_prefix(9);
      if (takeNumber(rest, column) && rest.empty()) {
        place.Message = message.substr(0, at);
        place.Line    = line;
        place.Column  = column;
        place.Known   = true;
        return place;
      }
    }
  }
  place.Message = message;
  return place;
}

std::string FormatDiagnostic(std::string_view file, std::string_view source,
                             std::string_view message) {
  const ErrorPosition place = SplitErrorPosition(message);
  std::string out;
  out.append(file);
  out.push_back(':');
  out.append(std::to_string(place.Line));
  out.push_back(':');
  out.append(std::to_string(place.Column));
  out.append(": error: ");
  out.append(place.Message);
  out.push_back('\n');

  // The source line: after the (Line - 1)th line feed, up to the next one.
  std::string_view line = source;
  for (std::int64_t n = 1; n < place.Line; ++n) {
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

  // The caret line: one place per rune before the column, tabs kept; past the line's end (a
  // carriage return not shown), spaces.
  for (std::int64_t column = 1; column < place.Column; ++column) {
    if (line.empty()) {
      out.push_back(' ');
      continue;
    }
    out.push_back(line.front() == '\t' ? '\t' : ' ');
    const auto size = quarnel::unicode::DecodeRune(line).size;
    line.remove_prefix(size > 0 ? static_cast<std::size_t>(size) : 1);
  }
  out.append("^\n");
  return out;
}

}  // namespace velkor::toml

// ParseError: why a text could not be read and where, as data: the message, the line and the
// column, and the name of the file when the text came from one. Documents (velkor/toml/parse.hpp)
// and key paths (velkor/toml/path.hpp) report their errors as one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "quarnel/error.hpp"

namespace velkor::toml {

// Why and where reading stopped. Line and column count from 1 (columns in runes); both are 0
// when the error has no place in the text (a file that can't be opened).
//
//   ParseString("a = \n").error():  Message() "unexpected input (expected a value)", Line() 1,
//   Column() 5, String() "unexpected input (expected a value) at line 1, column 5"
class ParseError {
 public:
  ParseError() = default;
  // An error saying `message` at `line` and `column`, from the document `source`.
  ParseError(std::string message, int line, int column, std::string source = {})
      : message_(std::move(message)), line_(line), column_(column), source_(std::move(source)) {}

  // Whether this is an error (a default-made one is none).
  explicit operator bool() const noexcept { return !message_.empty(); }
  // The message without the place: "unexpected input (expected a value)".
  const std::string& Message() const noexcept { return message_; }
  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }
  // The file the text came from, or the empty text.
  const std::string& Source() const noexcept { return source_; }

  // The message with its place as the decoder command writes it:
  // "unexpected input (expected a value) at line 1, column 5"; the message alone without one.
  std::string String() const;

  // The error as a compiler writes one, then the line of `text` it is on and a caret under its
  // column (tabs kept so the caret lines up); without a place, the String() alone:
  //   config.toml:2:5: unexpected input (expected a value)
  //   a =
  //       ^
  // "config.toml:" is left out when the error has no Source().
  std::string Format(std::string_view text) const;

  // The error as a plain quarnel::Error carrying String(), for code that keeps errors of one
  // type (and for Expected<ast::TablePtr> made from a Parse call's result).
  operator quarnel::Error() const { return *this ? quarnel::Error(String()) : quarnel::Error(); }

 private:
  std::string message_;
  int line_   = 0;
  int column_ = 0;
  std::string source_;
};

}  // namespace velkor::toml

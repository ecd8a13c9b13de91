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
  // An error before the first rune of the text: Line() and Column() 1, and String() ends in
  // " at start of file" as the decoder writes it.
  static ParseError AtStartOfFile(std::string message, std::string source = {});

  // Whether this is an error (a default-made one is none).
  explicit operator bool() const noexcept { return !message_.empty(); }
  // The message without the place: "unexpected input (expected a value)".
  const std::string& Message() const noexcept { return message_; }
  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }
  // The file the text came from, or the empty text.
  const std::string& Source() const noexcept { return source_; }

  // The message with its place as the decoder command writes it:
  // "unexpected input (expected a value) at line 1, column 5" (or "... at start of file"); the
  // message alone without one.
  std::string String() const;

  // The error as a compiler writes one, "FILE:LINE:COLUMN: error: MESSAGE", then the line of
  // `text` it is on (without its line ending) and a caret under its column; the lines are joined
  // by line feeds, with none after the caret:
  //   config.toml:2:5: error: unexpected input (expected a value)
  //   a =
  //       ^
  // The caret line keeps the tabs of the source line before the column, so the caret stands
  // under it however tabs are shown; every other rune before the column is one space. A place
  // at the end of the input stands after the last rune of its line (or on the empty line after
  // the last line feed). A carriage return before the line feed is not shown. "config.toml:" is
  // left out when the error has no Source(); without a place it is "config.toml: error: MESSAGE"
  // alone. `velkor check` prints this.
  std::string Format(std::string_view text) const;

  // The error as a plain quarnel::Error carrying String(), for code that keeps errors of one
  // type (and for Expected<ast::TablePtr> made from a Parse call's result).
  operator quarnel::Error() const { return *this ? quarnel::Error(String()) : quarnel::Error(); }

 private:
  std::string message_;
  int line_   = 0;
  int column_ = 0;
  std::string source_;
  bool atStart_ = false;
};

}  // namespace velkor::toml

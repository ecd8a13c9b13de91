// Error messages as compilers print them: "FILE:LINE:COLUMN: error: MESSAGE", then the line of
// the source the error stands in and a caret under its column. Built from the decoder's message,
// whose position is its ending " at line L, column C" or " at start of file"; `velkor check`
// prints these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor::toml {

// A decoder's error message taken apart: the message without its position, and the position,
// counted from 1 (a column counts runes from the start of the line; only a line feed ends one).
struct ErrorPosition {
  std::string Message;  // "unexpected input (expected a value)"
  // The line and the column of the error, counted from 1.
  std::int64_t Line   = 1;
  std::int64_t Column = 1;
  bool Known          = false;  // whether the message ended in a position
};

// Splits `message` at its ending " at line L, column C" (or " at start of file": line 1,
// column 1). A message with no such ending is kept whole, at line 1, column 1, not Known.
//   "invalid table: table value already exists at key [a] at line 3, column 1"
//     -> {"invalid table: table value already exists at key [a]", 3, 1, true}
ErrorPosition SplitErrorPosition(std::string_view message);

// The diagnostic of the decoder's error `message` for the document `source` read from `file`:
//   FILE:LINE:COLUMN: error: MESSAGE
//   <the source line, without its line ending>
//   <spaces, and the tabs of the source line before the column, then "^">
// each line ending in a line feed. The caret line keeps the source line's tabs, so the caret
// stands under the column however tabs are shown; every other rune before the column is one
// space. A position at the end of the input stands after the last rune of its line (or at the
// start of the empty line after the last line feed). A carriage return before the line feed is
// not shown.
//   FormatDiagnostic("a.toml", "a = 1\nb = \n", "unexpected input (expected a value) at line 2,
//   column 5")
//     == "a.toml:2:5: error: unexpected input (expected a value)\nb = \n    ^\n"
std::string FormatDiagnostic(std::string_view file, std::string_view source,
                             std::string_view message);

}  // namespace velkor::toml

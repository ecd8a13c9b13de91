// json_reader: a JSON reader (RFC 8259) written with the quarnel toolkit alone, as an example of
// a complete grammar on the matcher tables (C, A, T) and the parser API. It checks the whole
// grammar and counts the values of a document by kind, summing its numbers; it builds no tree.
//
//   json::Read(R"({"a": [1, 2.5, true, null]})") -> 1 object, 1 array, 2 numbers (sum 3.5),
//                                                   1 true, 1 null, no error
//   json::Read("[1, 2,]") -> "unexpected input (expected a value) at line 1, column 7"
#pragma once

#include <cstdint>
#include <istream>
#include <string_view>

#include "quarnel/error.hpp"

namespace json {

// Arrays and objects nest at most this deep; one level more is the error
// "nesting too deep: more than 1000 levels of arrays and objects".
inline constexpr int MaxNestingDepth = 1000;

// The values of a document by kind (object members' names are not values), and the sum of its
// numbers in document order.
struct Counts {
  std::int64_t Objects = 0;
  std::int64_t Arrays  = 0;
  std::int64_t Strings = 0;
  std::int64_t Numbers = 0;
  std::int64_t Trues   = 0;
  std::int64_t Falses  = 0;
  std::int64_t Nulls   = 0;
  double Sum           = 0;

  friend bool operator==(const Counts&, const Counts&) = default;
};

// What Read gives: the counts of the values read, and the first input error with its line and
// column (none for a valid document). On error the counts cover the values read before it.
struct ReadResult {
  Counts Values;
  quarnel::Error Err;
};

// Reads one JSON text: whitespace, one value of any kind, whitespace, the end of the input.
// Strings are checked rune by rune (escapes, \u surrogate pairs, control characters, invalid
// UTF-8), numbers by the RFC's grammar and converted to double (a magnitude beyond the double
// range is an error). A byte order mark at the very start is skipped.
//
// The grammar is known to behave, so it runs without the parser's sanity checks by default;
// Checks::On runs them (misuse of the parser API and parse functions that loop without reading
// input then throw quarnel::format::Fatal), at about 7% more instructions.
enum class Checks { Off, On };
ReadResult Read(std::string_view text, Checks checks = Checks::Off);
ReadResult Read(std::istream& in, Checks checks = Checks::Off);

}  // namespace json

// The harness JSON of a document: the one-line tagged form the public TOML conformance harness
// reads from a decoder. Tables become JSON objects with sorted keys, every array a plain JSON
// array (arrays of tables and arrays of values alike), and every other value an object
// {"type": T, "value": "..."} whose value is always a JSON string. It differs from the
// conformance JSON of harnwick.hpp in the arrays and in the names of the local date and time
// kinds; `velkor decode` prints either.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "velkor/ast/ast.hpp"

namespace velkor::ast {

// The harness JSON of `value`, on one line (line feeds and carriage returns in texts are
// escaped, by toJSON's rules). The types written:
//   "string"          the text
//   "integer"         decimal                                   -42
//   "float"           the shortest text that reads back as the number, as MakeHarnwick writes
//                     it, but "inf", "-inf" and "nan" for the infinities and NaN   1e+06  -0  inf
//   "bool"            true or false
//   "datetime"        date "T" time zone                        1979-05-27T07:32:00-07:00
//   "datetime-local"  date "T" time                             1979-05-27T07:32:00
//   "date-local"      date                                      1979-05-27
//   "time-local"      time                                      07:32:00.5
// Arrays of every kind, mixed ones included, are plain JSON arrays; keys come in ascending byte
// order. Deep or long documents are rendered without recursion.
//   a = [1], [[t]] x = "<"  ->
//   {"a": [{"type": "integer", "value": "1"}], "t": [{"x": {"type": "string", "value": "\u003c"}}]}
// Misuse: as MakeHarnwick (a type name other than the twelve, a datum that does not fit its type
// name or a null value throws quarnel::format::Fatal).
std::string MakeHarnessJSON(const Value& value);

// Appends the harness JSON of `value` to `out` (see MakeHarnessJSON).
void AppendHarnessJSON(std::string& out, const Value& value);
// Appends the harness JSON of `table` as a value typed "table" to `out`.
void AppendHarnessJSON(std::string& out, const Table& table);

// Writes the harness JSON of `table` as a value typed "table" in pieces, as WriteHarnwick does:
// `write` is handed the text made so far each time it has grown to `pieceSize` bytes or more,
// and the rest at the end. The pieces joined are MakeHarnessJSON's text.
void WriteHarnessJSON(const Table& table, const std::function<void(std::string_view)>& write,
                      std::size_t pieceSize = 64 * 1024);

}  // namespace velkor::ast

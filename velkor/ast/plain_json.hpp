// The plain JSON of a document, for tools such as jq: tables become JSON objects, arrays JSON
// arrays, integers and finite floats JSON numbers, booleans true and false, and strings and
// date-times JSON strings. Unlike the tagged forms (harnwick.hpp, harness.hpp) it does not keep
// every value's TOML type: a float that is a whole number reads back as an integer, a date-time
// as a string. `velkor json` and `velkor get` print it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "velkor/ast/ast.hpp"

namespace velkor::ast {

// How the plain JSON is laid out.
struct PlainJSONStyle {
  // 0: all on one line, no blanks ({"a":1,"b":[true,"x"]}). Otherwise one member or item per
  // line, indented this many spaces per level, ": " after keys; empty tables and arrays stay {}
  // and [].
  int Indent = 0;
};

// The plain JSON of `value`. Keys come in the order the table got them (the document's order).
//   integers   decimal, the whole 64-bit range                            -42
//   floats     the shortest text that reads back as the number            1e+06  0.5  -0
//              (a JSON number); the infinities and NaN are the strings "inf", "-inf", "nan"
//   bool       true, false
//   date-times RFC 3339 strings: "1979-05-27T07:32:00-07:00", "1979-05-27T07:32:00.5" (local),
//              "1979-05-27" (date), "07:32:00" (time)
//   strings    JSON strings: \" \\ \b \f \n \r \t, other bytes below 0x20 and U+007F as \u00xx,
//              each byte that is not part of valid UTF-8 as \ufffd, all else unchanged
// Deep or long documents are rendered without recursion.
// Misuse: as MakeHarnwick (a type name other than the twelve, a datum that does not fit its type
// name or a null value throws quarnel::format::Fatal).
std::string MakePlainJSON(const Value& value, const PlainJSONStyle& style = {});

// Appends the plain JSON of `value` to `out` (see MakePlainJSON).
void AppendPlainJSON(std::string& out, const Value& value, const PlainJSONStyle& style = {});

// Writes the plain JSON of `table` in pieces, as WriteHarnwick does: `write` is handed the text
// made so far each time it has grown to `pieceSize` bytes or more, and the rest at the end.
void WritePlainJSON(const Table& table, const std::function<void(std::string_view)>& write,
                    const PlainJSONStyle& style = {}, std::size_t pieceSize = 64 * 1024);

// Appends the JSON string literal of `text`, quotes included, escaped as MakePlainJSON escapes
// strings.  a<"b> -> "a<\"b>"
void AppendPlainJSONString(std::string& out, std::string_view text);

}  // namespace velkor::ast

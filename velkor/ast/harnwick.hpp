// The conformance JSON of a document: the one-line text the TOML test harness compares. Tables
// become JSON objects with sorted keys, leaf values {"type": ..., "value": "..."} objects whose
// value is always a JSON string, arrays of tables bare JSON arrays and other arrays typed
// objects. Reads the document model (ast.hpp); the decoder command prints the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "velkor/ast/ast.hpp"

namespace velkor::ast {

// The conformance JSON of `value`, on one line (line feeds and carriage returns in texts are
// escaped). Leaf type names are written as "string", "integer", "float", "bool", "datetime",
// "local_datetime" (for "datetime-local"), "local_date" ("date") and "local_time" ("time").
// An "array" whose ItemType is "table", and every "array-of-tables", is a bare JSON array; any
// other array, one of mixed items (ItemType MixedItems) included, a typed object whose items each
// stand in their own form (leaf, object or array).
// Keys are written in ascending byte order. Deep or long documents are rendered without
// recursion.
//   a = [1], [[t]] x = "<"  ->
//   {"a": {"type": "array", "value": [{"type": "integer", "value": "1"}]},
//    "t": [{"x": {"type": "string", "value": "\u003c"}}]}          (one line)
// Misuse: a type name other than the twelve throws quarnel::format::Fatal
// "Unhandled data type: %s"; a datum that does not fit its type name, or a null value in a table
// or array, throws Fatal too (see ast.hpp, detail).
std::string MakeHarnwick(const Value& value);

// Appends the conformance JSON of `value` to `out` (see MakeHarnwick); the whole document is
// written into this one buffer.
void AppendHarnwick(std::string& out, const Value& value);
// Appends the conformance JSON of `table` as a value typed "table" to `out`.
void AppendHarnwick(std::string& out, const Table& table);

// Writes the conformance JSON of `table` as a value typed "table" in pieces, so that a large
// document never sits in memory as one text: `write` is handed the text made so far each time
// it has grown to `pieceSize` bytes or more, and the rest at the end (if any). The pieces joined
// are MakeHarnwick's text. A Fatal (see MakeHarnwick) ends the writing; the pieces handed over
// before it stay written.
//   WriteHarnwick(*doc.Root(), [](std::string_view piece) { std::fwrite(...); });
void WriteHarnwick(const Table& table, const std::function<void(std::string_view)>& write,
                   std::size_t pieceSize = 64 * 1024);

// The JSON string literal of `text`, quotes included, in the HTML-safe form: \" \\ \n \r \t;
// every other byte below 0x20 and "<", ">", "&" as \u00xx (lower-case hex); U+2028 and U+2029
// as \u2028 and \u2029; each byte that is not part of valid UTF-8 as \ufffd; everything else,
// U+007F included, unchanged. NUL bytes are text like any other.  a<"b> -> "a\u003c\"b\u003e"
std::string toJSON(std::string_view text);
// Appends toJSON(text) to `out`.
void appendJSON(std::string& out, std::string_view text);

// Appends the date of `dateTime`: four-digit year, "-", two-digit month, "-", two-digit day
// (1979-05-27).
void AppendDate(std::string& out, const DateTime& dateTime);
// Appends the time of day: two-digit hour, minute and second separated by ":", then, when the
// nanoseconds are not zero, "." and their nine digits without trailing zeros (07:32:00.5).
void AppendTime(std::string& out, const DateTime& dateTime);
// Appends a UTC offset: "Z" for zero, else the sign, the whole hours with at least two digits,
// ":" and the remaining minutes with two (-00:30, +05:45, +100:39).
void AppendZone(std::string& out, std::int64_t offsetSeconds);

}  // namespace velkor::ast

// The one-line text form of values and tables: the document's structure without type
// annotations, keys and strings quoted (%q), numbers, dates and times as in the conformance JSON
// (harnwick.hpp). It is what "%s" and "%v" print for a Value or a Table, and what operator<<
// writes; the decoder command does not use it.
#pragma once

#include <iosfwd>
#include <string>

#include "velkor/ast/ast.hpp"

namespace velkor::ast {

// Appends the text form of `value` to `out`:
//   "string"                       the text quoted (%q): "a\n\"b\"<"
//   "integer", "float", "bool"     -42, 1e+06, -0, +Inf, NaN, true
//   "date", "time"                 1979-05-27, 07:32:00.5
//   "datetime", "datetime-local"   1979-05-27T07:32:00-07:00, 1979-05-27 07:32:00
//   arrays (both kinds)            [1, 2], [{"a": 1}, {"a": 2}], []
//   tables (both kinds)            {"a": 1, "b": "x"}: keys quoted, in ascending byte order
// A value of any other type name is written by its datum's kind. Deep or long documents are
// rendered without recursion.
// Misuse: a value without a datum, a date, array or table kind without the fitting datum, or a
// null value in a table or array throws quarnel::format::Fatal (see ast.hpp, detail).
void AppendString(std::string& out, const Value& value);
// Appends the text form of `table` as a value typed "table" to `out`.
void AppendString(std::string& out, const Table& table);

// The text form of the referenced value or table (Value::String, Table::String).
// Misuse: a null reference throws Fatal "ast.String(): called through a null reference at
// {caller}".
std::string String(const ValuePtr& value, filepos caller = filepos::here());
std::string String(const TablePtr& table, filepos caller = filepos::here());

// Writes the text form to a stream:  std::cout << *doc.Root()  prints  {"a": 1}
std::ostream& operator<<(std::ostream& os, const Value& value);
std::ostream& operator<<(std::ostream& os, const Table& table);

}  // namespace velkor::ast

// Reading tagged JSON: the JSON form of a TOML document that TOML conformance harnesses hand to
// an encoder and that harnwick-tester prints, back into the document model. It is the input of
// `velkor encode`, which writes the document as TOML.
#pragma once

#include <string_view>

#include "velkor/ast/ast.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

// Reads one document of tagged JSON: a JSON object for the root table, in either of two forms.
//   - The harness form: tables are objects, arrays plain JSON arrays, and every other value an
//     object {"type": T, "value": "text"}, T one of "string", "integer", "float", "bool",
//     "datetime", "datetime-local", "date-local", "time-local".
//   - harnwick-tester's form (velkor/ast/harnwick.hpp): the same, but arrays other than arrays
//     of tables are {"type": "array", "value": [...]} and the local kinds are named
//     "local_datetime", "local_date" and "local_time".
// An object whose only members are "type" (a JSON string) and "value" is a tagged value; any
// other object is a table. Value texts: integers in decimal with an optional sign; floats in
// decimal or exponent form, "inf", "+inf", "-inf", "nan" (any sign), "+Inf", "-Inf", "NaN";
// booleans "true" or "false"; date-times as TOML writes them (RFC 3339, "T", "t" or a space
// between date and time, seconds optional, "Z" or "z" or a numeric offset).
//
// Errors, each "tagged JSON: <what> at line L, column C" (counted from 1, columns in bytes):
// malformed JSON (including invalid UTF-8, a lone surrogate escape, a duplicate key, text after
// the document, nesting deeper than 2048 levels), an unknown type tag ("unknown type tag
// \"int\""), and a value text that is not a valid value of its type ("invalid integer value
// \"12x\""). Arrays may mix item types (Array::AppendMixed); writing them in classic TOML is
// refused by the writer.
//
//   ReadTaggedJSON(R"({"a": {"type": "integer", "value": "1"}})").value()->Get("a")->String()
//     == "1"
Expected<ast::TablePtr> ReadTaggedJSON(std::string_view json);

}  // namespace velkor::toml

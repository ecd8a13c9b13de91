// Writing TOML: a document (its root table) as TOML text in a chosen rule set, laid out as a
// person would write it, that the same rule set reads back to the same document. Tables become
// [table] sections and arrays of tables [[array]] sections; small tables deeper down and tables
// made by dotted keys stay on one line; strings take the simplest form that reads back. A value
// the rule set cannot hold is an error, never dropped or changed. Comments and the layout of the
// text a document was read from are not kept: the model does not hold them.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

// How Write lays out a document.
struct WriteOptions {
  // The rules the text is written for (and must read back by).
  parse::Rules Rules = parse::Rules::Toml110;
  // A table or an array of tables that is not directly under the root is written on one line,
  // `key = { a = 1, b = 2 }` or `key = [{ a = 1 }, { a = 2 }]`, when that line is at most this
  // many bytes long; otherwise it gets its own [section] or [[section]]s. 0: never.
  std::size_t InlineTableWidth = 60;
  // An array whose `key = [...]` line would be longer than this many bytes is written one item
  // per line, indented by two spaces, with a trailing comma; arrays in it are wrapped the same
  // way. 0: every non-empty array is wrapped. Arrays inside one-line tables never wrap.
  std::size_t ArrayWidth = 80;
  // Texts holding a line feed and at least this many bytes long are written as multi-line
  // strings when they are the value of a key line (never inside arrays or one-line tables).
  // 0: never.
  std::size_t MultiLineStringLength = 40;
  // Keys in ascending byte order instead of the order they were added in.
  bool SortKeys = false;
};

// Writes the document whose root table is `root` as TOML text by `options`. The text ends with a
// line feed unless it is empty (an empty root table gives the empty text).
//
// Layout: the root's key lines first, then its sections, each section's key lines before its
// own sub-sections. Within that, keys keep their order (or are sorted, SortKeys). A section
// that holds nothing but sub-sections gets no header of its own. Tables made by dotted keys
// ("implicit-table") are written as dotted keys again where all they hold fits on key lines;
// empty tables are written `key = {}`.
//
// Values: integers in decimal; floats in the fewest digits that read back as the same number,
// always with a "." or an exponent (1.0, 1e22, 1.5e-7, -0.0, inf, -inf, nan); booleans; date-
// times in their kind's form (1979-05-27T07:32:00Z, 1979-05-27T07:32:00.5, 1979-05-27,
// 07:32:00); strings basic ("a b"), literal ('C:\dir', for texts that would need escapes
// otherwise) or multi-line (see MultiLineStringLength); keys bare where they may be, else quoted
// the same way.
//
// Errors, naming the key path (in TOML form, array items as [index]) and the rule set:
//   - an array of mixed item types in classic TOML:
//       "cannot write key ports in TOML classic: an array of integers also holds a string"
//   - a date-time no rule set can read (a year above 9999, an impossible date or time, a UTC
//     offset of 24 hours or more, or one that is not whole minutes) or that this one can't (a
//     leap second in classic);
//   - a text (string or key) that is not valid UTF-8;
//   - arrays and one-line tables nested more than parse::MaxNestingDepth levels deep, or a
//     document nested more than 4096 levels deep in all.
// Misuse: a type name other than the model's twelve throws quarnel::format::Fatal "Unhandled
// data type: %s"; a datum that does not fit its type name, or a null value, throws Fatal too.
//
//   toml::Write(*doc, {.Rules = velkor::parse::Rules::Classic}).value()
Expected<std::string> Write(const ast::Table& root, const WriteOptions& options = {});

// Writes the document to `out` in pieces of about 64 KiB (see the Write above) and gives the
// number of bytes written. On an error the pieces written before it stay written; a stream that
// fails gives the error "write failed".
Expected<std::size_t> Write(std::ostream& out, const ast::Table& root,
                            const WriteOptions& options = {});

// A key part as TOML writes it: bare when it is one or more ASCII letters, digits, "_" or "-",
// else quoted (basic, or literal when that needs no escapes and the basic form would), the same
// in every rule set.
//   port -> port, "a b" -> "\"a b\"", "" -> "\"\"", C:\x -> "'C:\\x'"
// Errors: a key that is not valid UTF-8.
Expected<std::string> FormatKey(std::string_view key);

}  // namespace velkor::toml

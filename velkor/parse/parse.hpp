// The TOML decoder: reads one TOML document from any input the toolkit's rune buffer takes and
// builds it as a velkor/ast document, reporting the first broken rule with its line and column.
// It runs the grammar on quarnel/parse and feeds the decoder command and other users of velkor.
#pragma once

#include <functional>
#include <utility>

#include "quarnel/error.hpp"
#include "quarnel/parse/parse.hpp"
#include "velkor/ast/ast.hpp"
#include "velkor/parse/rules.hpp"

namespace velkor::parse {

// What a decode gives: the document's root table, and the error that ended it (none when the
// document was read to its end). After an error the table holds what was filed before it.
struct ParseResult {
  // The root table, and the error that ended the decode.
  ast::TablePtr Root;
  quarnel::Error Err;
};

// Arrays and inline tables nest up to this many levels. A value that would open one level more
// ends the decode with "nesting too deep: more than 1000 levels of arrays and inline tables",
// positioned at its opening bracket or brace.
inline constexpr int MaxNestingDepth = 1000;

// How a document is read: by which rule set (see rules.hpp). The decoder command reads Classic.
struct Options {
  // The rule set the document is read by.
  Rules rules = Rules::Classic;
};

namespace detail {
// Runs the grammar by `options`: `run` runs the given runner over the caller's input.
ParseResult runGrammar(const Options& options,
                       const std::function<quarnel::Error(const quarnel::parse::Func&)>& run);
}  // namespace detail

// RunWithoutSanityChecks(input) decodes one TOML document by the classic rules,
// RunWithoutSanityChecks(input, options) by the rule set the options name. `input` is any input
// kind of the rune buffer: text (std::string, std::string_view, a literal), an std::istream&, a
// quarnel::read::FileDescriptor, a quarnel::read::Reader.
//
// Input errors come back in Err, never as exceptions; the message names what was found, what
// was expected and where, as in
//   "unexpected input (expected a value) at line 2, column 5"
//   "invalid table: table value already exists at key [a] at line 3, column 1"
//   "invalid character in string value: '\t' (must be escaped) at line 1, column 7"
// A toolkit misuse (a programming error, not bad input) throws quarnel::format::Fatal.
//
//   RunWithoutSanityChecks("a = 1\n[t]\nb = true\n").Root->MakeHarnwick()
//     == R"({"a": {"type": "integer", "value": "1"}, "t": {"b": {"type": "bool", "value":
//     "true"}}})"
//   RunWithoutSanityChecks("a = [1, \"x\"]\n", {.rules = Rules::Toml100}).Err  // no error
template <class Input>
ParseResult RunWithoutSanityChecks(Input&& input, const Options& options = Options{}) {
  return detail::runGrammar(options, [&input](const quarnel::parse::Func& run) {
    return run(std::forward<Input>(input));
  });
}

}  // namespace velkor::parse

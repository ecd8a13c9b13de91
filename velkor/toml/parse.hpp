// One-call reading of TOML documents for library users: from a file path, from text or from a
// stream, each giving the document's root table or the positioned error. Built on the decoder
// of velkor/parse; read the result with the typed access of velkor/toml/access.hpp.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

using velkor::parse::Rules;

// How the Parse calls read a document: by TOML 1.1.0 unless told otherwise (Rules::Toml100 for
// TOML 1.0.0, Rules::Classic for the decoder command's older rules).
struct ParseOptions {
  Rules rules = Rules::Toml110;
};

// Reads the TOML document in the file at `path` by `options` (TOML 1.1.0 by default). Gives the
// root table, or the error:
//   - a broken rule, with the same text that harnwick-tester prints after
//     "Error decoding TOML: ", e.g. "unexpected input (expected a value) at line 2, column 5";
//   - a file that can't be opened: "open <path>: <reason>", e.g.
//     "open missing.toml: no such file or directory"; a folder: "read <path>: is a directory";
//   - a read failure on the way: "unexpected error 'read <path>: <reason>' (expected ...) at ...".
// The file is read once, in blocks, and closed before the call returns.
// Misuse (a programming error in the toolkit, never bad input) throws quarnel::format::Fatal.
//
//   Expected<ast::TablePtr> doc = ParseFile("examples/config.toml");
//   if (!doc) { std::cerr << "Error decoding TOML: " << doc.Err().Message() << "\n"; return 1; }
//   const ast::Table& root = *doc.Value();
Expected<ast::TablePtr> ParseFile(const std::filesystem::path& path,
                                  const ParseOptions& options = ParseOptions{});

// Reads the TOML document held in `text`; errors as for ParseFile.
//
//   ParseString("answer = 42\n").Value()->Get("answer")->String() == "42"
//   ParseString("a = \n").Err().Message()
//     == "unexpected input (expected a value) at line 1, column 5"
Expected<ast::TablePtr> ParseString(std::string_view text,
                                    const ParseOptions& options = ParseOptions{});

// Reads one TOML document from `input` to its end; errors as for ParseFile (a stream that fails
// while being read gives the parser's "unexpected error" message).
//
//   std::ifstream in("config.toml");   Expected<ast::TablePtr> doc = ParseStream(in);
Expected<ast::TablePtr> ParseStream(std::istream& input,
                                    const ParseOptions& options = ParseOptions{});

}  // namespace velkor::toml

// One-call reading of TOML documents for library users: from a file path, from text or from a
// stream, each giving the document's root table or the positioned error. Built on the decoder
// of velkor/parse; read the result with the typed access of velkor/toml/access.hpp.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/toml/access.hpp"
#include "velkor/toml/error.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

using velkor::parse::Rules;

// How the Parse calls read a document: by TOML 1.1.0 unless told otherwise (Rules::Toml100 for
// TOML 1.0.0, Rules::Classic for the decoder command's older rules).
struct ParseOptions {
  // The rule set the document is read by.
  Rules rules = Rules::Toml110;
};

// A document read by ParseFile, ParseString or ParseStream: it owns the root table (shared with
// whatever copies of the Document, or of Ptr(), there are) and remembers the file it came from.
// Read the root through it only while it is held in a variable: on a temporary Document,
// operator*, operator->, Root() and the range calls do not compile, so
//   const ast::Table& root = *ParseString(text).value();   // would dangle: does not compile
// and the safe spelling is
//   const Document doc = ParseString(text).value();   const ast::Table& root = *doc;
class Document {
 public:
  // A document holding `root` (an empty table when null), read from `source` (a file name, or
  // the empty text).
  explicit Document(ast::TablePtr root = nullptr, std::string source = {});

  // The root table.
  const ast::Table& Root() const& noexcept { return *root_; }
  const ast::Table& Root() const&& = delete;
  const ast::Table& operator*() const& noexcept { return *root_; }
  const ast::Table& operator*() const&& = delete;
  const ast::Table* operator->() const& noexcept { return root_.get(); }
  const ast::Table* operator->() const&& = delete;
  // The root as a table, so a Document goes wherever a const ast::Table& is asked for.
  operator const ast::Table&() const& noexcept { return *root_; }
  operator const ast::Table&() const&& = delete;

  // Shared ownership of the root: keeps it alive independently of the Document (and lets
  // Expected<ast::TablePtr> take what the Parse calls give).
  operator ast::TablePtr() const noexcept { return root_; }
  const ast::TablePtr& Ptr() const& noexcept { return root_; }
  ast::TablePtr Ptr() const&& noexcept { return root_; }

  // The file the document was read from ("" for text and streams).
  const std::string& Source() const noexcept { return source_; }

  // The root's entries, in the order they were added, and their number.
  auto begin() const& { return root_->begin(); }
  auto end() const& { return root_->end(); }
  void begin() const&& = delete;
  void end() const&&   = delete;
  std::size_t size() const noexcept { return root_->size(); }
  bool empty() const noexcept { return root_->empty(); }

 private:
  ast::TablePtr root_;
  std::string source_;
};

// Reads the TOML document in the file at `path` by `options` (TOML 1.1.0 by default). Gives the
// document, or the error:
//   - a broken rule: its message, line and column, whose String() is the text that
//     harnwick-tester prints after "Error decoding TOML: ", e.g.
//     "unexpected input (expected a value) at line 2, column 5", and whose Format(text)
//     shows the line with a caret under the column;
//   - a file that can't be opened: "open <path>: <reason>", e.g.
//     "open missing.toml: no such file or directory"; a folder: "read <path>: is a directory";
//   - a read failure on the way: "unexpected error 'read <path>: <reason>' (expected ...) at ...".
// The file is read once, in blocks, and closed before the call returns.
// Misuse (a programming error in the toolkit, never bad input) throws quarnel::format::Fatal.
//
//   const Expected<Document, ParseError> doc = ParseFile("examples/config.toml");
//   if (!doc) { std::cerr << "Error decoding TOML: " << doc.error().String() << "\n"; return 1; }
//   const ast::Table& root = **doc;
Expected<Document, ParseError> ParseFile(const std::filesystem::path& path,
                                         const ParseOptions& options = ParseOptions{});

// Reads the TOML document held in `text`; errors as for ParseFile.
//
//   ParseString("answer = 42\n").value().Ptr()->Get("answer")->String() == "42"
//   ParseString("a = \n").error().String()
//     == "unexpected input (expected a value) at line 1, column 5"
Expected<Document, ParseError> ParseString(std::string_view text,
                                           const ParseOptions& options = ParseOptions{});

// Reads one TOML document from `input` to its end; errors as for ParseFile (a stream that fails
// while being read gives the parser's "unexpected error" message).
//
//   std::ifstream in("config.toml");   Expected<Document, ParseError> doc = ParseStream(in);
Expected<Document, ParseError> ParseStream(std::istream& input,
                                           const ParseOptions& options = ParseOptions{});

namespace detail {
// The error of a Get on a document: its source name before it, "config.toml:7:8: ..." or
// "config.toml: key x not found"; unchanged for a document with no source.
quarnel::Error inSource(const Document& doc, const quarnel::Error& err);
}  // namespace detail

// Get<T> on a document (see access.hpp): the same, with the document's file name before the
// error's place when it was read from a file:
//   Get<std::int64_t>(doc, "server.port").error().Message()
//     -> "config.toml:7:8: key server.port: expected integer, found string"
// A temporary document is refused (what it gives could point into it).
template <class T, class P>
Expected<Result<T>> Get(const Document& doc, const P& path) {
  Expected<Result<T>> got = Get<T>(*doc, path);
  if (!got) return detail::inSource(doc, got.error());
  return got;
}
template <class T>
Expected<Result<T>> Get(const Document& doc, const KeyPath& path) {
  Expected<Result<T>> got = Get<T>(*doc, path);
  if (!got) return detail::inSource(doc, got.error());
  return got;
}
template <class T, class P>
Expected<Result<T>> Get(const Document&& doc, const P& path) = delete;
template <class T>
Expected<Result<T>> Get(const Document&& doc, const KeyPath& path) = delete;

}  // namespace velkor::toml

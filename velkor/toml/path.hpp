// Key paths as text, the way a person writes one on a command line or in a config lookup:
// dotted bare keys (server.port), quoted parts ("a.b".c with the escapes of a TOML basic string,
// 'lit'.x taken literally) and array indices (servers[0].name, matrix[1][2]). ParsePath turns
// the text into its parts; Find walks a table by them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/toml/error.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

// The name path errors had first; ParseError is the one type for documents and paths.
using PositionedError = ParseError;

// One part of a key path: a key of a table, or an index into an array (from 0).
class PathPart {
 public:
  // A key part, any text including the empty one.
  static PathPart Key(std::string key) { return PathPart(std::move(key), 0, false); }
  // An index part.
  static PathPart Index(std::size_t index) { return PathPart({}, index, true); }

  // Whether the part is an index.
  bool IsIndex() const noexcept { return isIndex_; }
  // The key (empty for an index part).
  const std::string& KeyText() const noexcept { return key_; }
  // The index (0 for a key part).
  std::size_t IndexValue() const noexcept { return index_; }

  friend bool operator==(const PathPart&, const PathPart&) = default;

 private:
  PathPart(std::string key, std::size_t index, bool isIndex)
      : key_(std::move(key)), index_(index), isIndex_(isIndex) {}
  std::string key_;
  std::size_t index_ = 0;
  bool isIndex_      = false;
};

// A parsed key path: its parts, outermost first.
class Path {
 public:
  // An empty path, or one of these parts.
  Path() = default;
  explicit Path(std::vector<PathPart> parts) : parts_(std::move(parts)) {}

  // The parts, their count, and iteration over them.
  const std::vector<PathPart>& Parts() const noexcept { return parts_; }
  std::size_t size() const noexcept { return parts_.size(); }
  bool empty() const noexcept { return parts_.empty(); }
  auto begin() const noexcept { return parts_.begin(); }
  auto end() const noexcept { return parts_.end(); }

  // The first `count` parts as text, in the form ParsePath reads: keys as every message spells
  // them (ast::KeyText: bare when made of ASCII letters, digits, "_" and "-" only, else quoted as
  // a basic string), indices in brackets. A key holding bytes that are not UTF-8 cannot be
  // written so that it reads back: each such byte is written \xHH.
  //   servers[0].name    "a.b".c    matrix[1][2]
  std::string String(std::size_t count) const;
  std::string String() const { return String(parts_.size()); }

  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::vector<PathPart> parts_;
};

// Reads the key path in `text`. Grammar: a part is a bare key ([A-Za-z0-9_-]+), a basic string
// ("..." with TOML's escapes \b \t \n \f \r \" \\ \e \xHH \uHHHH \UHHHHHHHH) or a literal string
// ('...'); parts are joined by "." and any part may be followed by indices "[N]" (decimal, no
// sign). Blanks (space, tab) around "." and brackets are allowed. An index may also start the
// path ("[0].name" indexes a root that is an array). Errors carry the column, e.g.
//   ""          "empty key path"                 a.        "expected a key"
//   a[x]        "expected an index"              a[1       "expected ']'"
//   "a          "unterminated string"            "\q"      "invalid escape \q"
//   a b         "expected '.' or '['"
Expected<Path, ParseError> ParsePath(std::string_view text);

// The value at `path` from `table`: keys enter tables (of either kind), indices enter arrays
// (of either kind). Errors name the path up to the failing part:
//   "empty key path"
//   "key <path> not found"                             a key absent from its table
//   "key <path>: index 3 out of range (array of 2)"   an index past the end
//   "key <path>: expected table, found <kind>"         a key part applied to a non-table
//   "key <path>: expected array, found <kind>"         an index part applied to a non-array
// An index first in the path is an error (the root is a table): "expected table, found ...".
Expected<const ast::Value&> Find(const ast::Table& table, const Path& path);

// ParsePath, then Find; a path that does not parse gives the ParseError's String() as a
// message prefixed "key path <text>: ": e.g. "key path a..b: expected a key at line 1, column 3".
Expected<const ast::Value&> Find(const ast::Table& table, std::string_view path);

}  // namespace velkor::toml

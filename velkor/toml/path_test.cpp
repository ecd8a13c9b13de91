/*
 * Checks the key path syntax from text to lookup: reading a path into parts, writing the parts
 * back as text, and following them through a parsed document. Most tests run a table of cases and
 * name the current input with SCOPED_TRACE, so that a failure shows which text caused it. Success
 * is asserted before a result is dereferenced in the loops, because ASSERT leaves the test at once
 * where EXPECT would go on to use a missing value.
 */
#include "velkor/toml/path.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "velkor/toml/parse.hpp"

namespace velkor::toml {
namespace {

PathPart K(std::string key) { return PathPart::Key(std::move(key)); }
PathPart I(std::size_t index) { return PathPart::Index(index); }

TEST(ParsePath, ReadsKeysQuotedPartsAndIndices) {
  struct Case {
    std::string text;
    std::vector<PathPart> parts;
  };
  // Brackets make an index, not digits: the 9 in a-b_c.9 is a key. Double quotes decode escapes,
  // while single quotes keep a backslash as it stands, and an empty quoted key is a key like
  // others. Blanks around parts, dots and brackets are skipped.
  const std::vector<Case> cases = {
      {"title", {K("title")}},
      {"server.port", {K("server"), K("port")}},
      {"a-b_c.9", {K("a-b_c"), K("9")}},
      {"\"a.b\".c", {K("a.b"), K("c")}},
      {"'lit'.x", {K("lit"), K("x")}},
      {"'C:\\dir'.x", {K("C:\\dir"), K("x")}},
      {"\"\"", {K("")}},
      {"site.\"\"", {K("site"), K("")}},
      {"\"tab\\there\"", {K("tab\there")}},
      {"\"q\\\"\\\\\"", {K("q\"\\")}},
      {"\"\\u00e9\\U0001F600\\x41\\e\"",
       {K("\xC3\xA9\xF0\x9F\x98\x80"
          "A\x1B")}},
      {"servers[0].name", {K("servers"), I(0), K("name")}},
      {"matrix[1][2]", {K("matrix"), I(1), I(2)}},
      {"[3]", {I(3)}},
      {" a . b [ 10 ] ", {K("a"), K("b"), I(10)}},
      {"\"ключ\".x", {K("ключ"), K("x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Expected<Path, ParseError> path = ParsePath(c.text);
    ASSERT_TRUE(path) << path.error().String();
    EXPECT_EQ(path->Parts(), c.parts);
  }
}

TEST(ParsePath, ReportsMalformedPathsWithTheirColumn) {
  struct Case {
    std::string text;
    std::string message;
    int column;
  };
  // A column names the place where the trouble starts. An unterminated string points at its
  // opening quote, a bad escape at its backslash, and a missing part at the place where it was
  // due, which may be one past the end, as in "a[1" with column 4.
  const std::vector<Case> cases = {
      {"", "empty key path", 1},
      {"   ", "empty key path", 4},
      {"a.", "expected a key", 3},
      {"a..b", "expected a key", 3},
      {".a", "expected a key", 1},
      {"a b", "expected '.' or '['", 3},
      {"a[x]", "expected an index", 3},
      {"a[-1]", "expected an index", 3},
      {"a[1", "expected ']'", 4},
      {"a[1}", "expected ']'", 4},
      {"a[99999999999999999999999]", "index out of range", 3},
      {"x.\"abc", "unterminated string", 3},
      {"x.'abc", "unterminated string", 3},
      {"\"a\\q\"", "invalid escape \\q", 3},
      {"\"\\u12\"", "invalid escape \\u: expected 4 hex digits", 2},
      {"\"\\uD800\"", "invalid escape: not a Unicode scalar value", 2},
      {"\"\\U00110000\"", "invalid escape: not a Unicode scalar value", 2},
      {"\"é\".a b", "expected '.' or '['", 7},  // columns count runes, not bytes
      // A byte that is not valid UTF-8 takes a column of its own, as in a document.
      {"\"\x80\x80\".a b", "expected '.' or '['", 8},
      {"\"\xe2\x82\".a b", "expected '.' or '['", 8},
      {"\"\xc3\".a b", "expected '.' or '['", 7},
      {"a$", "expected '.' or '['", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Expected<Path, ParseError> path = ParsePath(c.text);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().Message(), c.message);
    EXPECT_EQ(path.error().Line(), 1);
    EXPECT_EQ(path.error().Column(), c.column);
  }
}

TEST(ParsePath, FormatsErrorsWithACaret) {
  const auto path = ParsePath("a..b");
  ASSERT_FALSE(path);
  // String puts the position after the message. Format puts it in front and adds the source line,
  // with two spaces before the caret to set it under column 3.
  EXPECT_EQ(path.error().String(), "expected a key at line 1, column 3");
  EXPECT_EQ(path.error().Format("a..b"), "1:3: error: expected a key\na..b\n  ^");
}

TEST(Path, WritesItselfBackInTheFormItReads) {
  // These texts are already in the form String writes, so they must come back unchanged, with
  // quotes just where a bare key won't do.
  for (const std::string text :
       {"server.port", "\"a.b\".c", "servers[0].name", "matrix[1][2]", "site.\"\"", "\"a b\"[0]",
        "\"q\\\"\\n\"", "\"\\b\\f\\u0001\\u007F\".a-b"}) {
    SCOPED_TRACE(text);
    const auto path = ParsePath(text);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->String(), text);
    // Reading the output again compares the parts themselves, not merely their spelling.
    EXPECT_EQ(ParsePath(path->String()).value(), *path);
  }
  // The quoting style isn't kept: single quotes vanish where a bare key suffices and become double
  // quotes where it doesn't.
  EXPECT_EQ(ParsePath("'lit'.x")->String(), "lit.x");
  EXPECT_EQ(ParsePath("'a b'.x")->String(), "\"a b\".x");
}

TEST(Find, WalksTablesAndArraysByAPathText) {
  const auto doc = ParseString(
      "title = 'T'\n"
      "\"a.b\" = { c = 1 }\n"
      "matrix = [[1, 2], [3, 4, 5]]\n"
      "[[servers]]\nname = 'alpha'\n"
      "[[servers]]\nname = 'beta'\nports = [80, 443]\n");
  ASSERT_TRUE(doc) << doc.error().Message();
  const ast::Table& root = **doc;
  struct Case {
    std::string path;
    std::string found;  // the value's text form, or the error
  };
  // An unquoted a.b means key b inside a, so it misses the key "a.b". A wrong type is blamed on
  // the value that was to be entered, title for title.x, while a missing key is named with the
  // whole path up to it.
  const std::vector<Case> cases = {
      {"title", "\"T\""},
      {"\"a.b\".c", "1"},
      {"'a.b'.c", "1"},
      {"servers[0].name", "\"alpha\""},
      {"servers[1].ports[1]", "443"},
      {"matrix[1][2]", "5"},
      {"a.b", "error: key a not found"},
      {"servers[2].name", "error: key servers[2]: index 2 out of range (array of 2)"},
      {"servers[0].port", "error: key servers[0].port not found"},
      {"title.x", "error: key title: expected table, found string"},
      {"title[0]", "error: key title: expected array, found string"},
      {"servers.name", "error: key servers: expected table, found array"},
      {"[0]", "error: expected array, found table"},
      {"a..b", "error: key path a..b: expected a key at line 1, column 3"},
      {"", "error: key path : empty key path at line 1, column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Expected<const ast::Value&> found = Find(root, c.path);
    EXPECT_EQ(found ? found->String() : "error: " + found.error().Message(), c.found);
  }
  // A Path built without text has no position to report, so its message lacks the prefix and
  // column that the empty text gets above.
  EXPECT_EQ(Find(root, Path()).error().Message(), "empty key path");
}

}  // namespace
}  // namespace velkor::toml

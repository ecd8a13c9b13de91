/*
 * Compares the text that ParseError gives, place, message, source line and caret, with strings
 * written out in full, so a shift of one column or a changed line ending fails a case. The first
 * test builds its errors by hand and exercises Format without the parser. The second takes its
 * errors from ParseString, so it also pins the positions and messages of the decoder. An error
 * does not keep the text it came from, so each case passes its own source to Format again.
 */
#include "velkor/toml/error.hpp"

#include <gtest/gtest.h>
#include <string>

#include "velkor/toml/parse.hpp"

namespace velkor::toml {
namespace {

TEST(ParseErrorFormat, CaretUnderTheColumn) {
  struct Case {
    const char* name;
    std::string source;
    ParseError err;
    std::string want;
  };
  // Columns here count runes from 1, a tab being one rune. In "\ta =\t\t@" the tab is 1, "a" 2,
  // the space 3, "=" 4, the two tabs 5 and 6, and "@" 7, so the caret line is a tab, three spaces,
  // two tabs and the caret. In the case with three multi-byte runes the control character is
  // column 9 although it lies further along in bytes, so eight spaces come before the caret.
  const Case cases[] = {
      {"second line", "a = 1\nb = \n",
       ParseError("unexpected input (expected a value)", 2, 5, "f.toml"),
       "f.toml:2:5: error: unexpected input (expected a value)\nb = \n    ^"},
      {"start of file", "=1\n",
       ParseError::AtStartOfFile("unexpected input (expected key/value pair)", "f.toml"),
       "f.toml:1:1: error: unexpected input (expected key/value pair)\n=1\n^"},
      {"tabs are kept", "\ta =\t\t@\n", ParseError("unexpected input", 1, 7, "f.toml"),
       "f.toml:1:7: error: unexpected input\n\ta =\t\t@\n\t   \t\t^"},
      {"a rune of several bytes is one place", "k = \"\u00e9\u20ac\U0001F600\x01\"\n",
       ParseError("invalid character", 1, 9, "f.toml"),
       "f.toml:1:9: error: invalid character\nk = \"\u00e9\u20ac\U0001F600\x01\"\n        ^"},
      {"a multi-byte rune before the column, CR LF left out", "\xc3\xa9\xc3\xa9x!\r\n",
       ParseError("bad", 1, 4), "1:4: error: bad\n\xc3\xa9\xc3\xa9x!\n   ^"},
      {"end of input without a line feed", "s = \"abc",
       ParseError("unexpected end of file (expected closing quotation marks)", 1, 9, "f.toml"),
       "f.toml:1:9: error: unexpected end of file (expected closing quotation marks)\n"
       "s = \"abc\n        ^"},
      {"end of input after the last line feed", "[a]\n[",
       ParseError("unexpected end of file", 2, 2, "f.toml"),
       "f.toml:2:2: error: unexpected end of file\n[\n ^"},
      {"on the empty last line", "a = [\n", ParseError("unexpected end of file", 2, 1, "f.toml"),
       "f.toml:2:1: error: unexpected end of file\n\n^"},
      {"carriage return not shown", "a = 1\r\nb = \r\n", ParseError("bad", 2, 5, "f.toml"),
       "f.toml:2:5: error: bad\nb = \n    ^"},
      {"empty source", "", ParseError::AtStartOfFile("bad", "f.toml"),
       "f.toml:1:1: error: bad\n\n^"},
      {"no source", "a = \n", ParseError("bad", 1, 5), "1:5: error: bad\na = \n    ^"},
      {"no place", "a = 1\n", ParseError("read f.toml: is a directory", 0, 0, "f.toml"),
       "f.toml: error: read f.toml: is a directory"},
      {"no place and no source", "a = 1\n", ParseError("bad", 0, 0), "error: bad"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(tc.err.Format(tc.source), tc.want);
  }
}

// The decoder's own positions land the caret on the offending rune, and String() keeps the
// decoder's text.
TEST(ParseErrorFormat, DecoderErrors) {
  struct Case {
    std::string source, want, string;
  };
  const Case cases[] = {
      {"a = 1\nb = \n", "2:5: error: unexpected input (expected a value)\nb = \n    ^",
       "unexpected input (expected a value) at line 2, column 5"},
      {"a = 1\n\tb = \t@\n",
       "2:7: error: unexpected input (expected a value)\n\tb = \t@\n\t    \t^",
       "unexpected input (expected a value) at line 2, column 7"},
      // A header is filed once its line has been read: the position is the next line's start.
      {"[a]\n[a]\n",
       "3:1: error: invalid table: table value already exists at key [a]\n"
       "\n^",
       "invalid table: table value already exists at key [a] at line 3, column 1"},
      {"= 1\n",
       "1:1: error: unexpected input (expected key/value pair, table or array of tables)\n"
       "= 1\n^",
       "unexpected input (expected key/value pair, table or array of tables) at start of file"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.source);
    const Expected<Document, ParseError> doc = ParseString(tc.source);
    // Stops the test if the text parses after all: error() would then give the default error, and
    // the comparisons below would only report confusing differences. The result is kept in a named
    // variable because error() returns a reference into it.
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().Format(tc.source), tc.want) << doc.error().String();
    EXPECT_EQ(doc.error().String(), tc.string);
  }
  // Before the first rune: line 1, column 1.
  const Expected<Document, ParseError> start = ParseString("= 1");
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error().Line(), 1);
  EXPECT_EQ(start.error().Column(), 1);
}

}  // namespace
}  // namespace velkor::toml

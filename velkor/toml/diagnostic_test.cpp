/*
 * Checks how an error message is split into text and position, and how that position becomes a
 * source line with a caret. The first two tests run through tables of hand-written messages. The
 * last one feeds real parser errors to FormatDiagnostic, so a change in how the parser words or
 * counts positions shows up there.
 */
#include "velkor/toml/diagnostic.hpp"

#include <gtest/gtest.h>
#include <string>

#include "velkor/toml/parse.hpp"

namespace velkor::toml {
namespace {

TEST(SplitErrorPosition, Forms) {
  struct Case {
    const char* name;
    // `message` is the input, and `text` is what should remain of it once the position is cut off.
    std::string message, text;
    std::int64_t line, column;
    bool known;
  };
  const Case cases[] = {
      {"line and column", "unexpected input (expected a value) at line 2, column 5",
       "unexpected input (expected a value)", 2, 5, true},
      {"start of file", "unexpected input (expected key/value pair) at start of file",
       "unexpected input (expected key/value pair)", 1, 1, true},
      {"an earlier \" at \" stays in the message",
       "invalid table: table value already exists at key [a] at line 3, column 1",
       "invalid table: table value already exists at key [a]", 3, 1, true},
      {"no position", "open x.toml: no such file or directory",
       "open x.toml: no such file or directory", 1, 1, false},
      {"text after the position", "bad at line 2, column 5 or so", "bad at line 2, column 5 or so",
       1, 1, false},
      {"no column", "bad at line 2", "bad at line 2", 1, 1, false},
      {"line 0", "bad at line 0, column 1", "bad at line 0, column 1", 1, 1, false},
      {"huge line number", "bad at line 99999999999999999999, column 1",
       "bad at line 99999999999999999999, column 1", 1, 1, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ErrorPosition place = SplitErrorPosition(tc.message);
    EXPECT_EQ(place.Message, tc.text);
    EXPECT_EQ(place.Line, tc.line);
    EXPECT_EQ(place.Column, tc.column);
    // Known alone separates a real start of file from a message with no position, as both give
    // 1:1.
    EXPECT_EQ(place.Known, tc.known);
  }
}

TEST(FormatDiagnostic, CaretUnderTheColumn) {
  struct Case {
    const char* name;
    std::string source, message, want;
  };
  // The caret line is counted in runes. In the tab case six runes precede column 7, giving a tab,
  // three spaces, two tabs and then the caret. In the case of several bytes, eight runes taking 14
  // bytes precede column 9, giving eight spaces.
  const Case cases[] = {
      {"second line", "a = 1\nb = \n", "unexpected input (expected a value) at line 2, column 5",
       "f.toml:2:5: error: unexpected input (expected a value)\nb = \n    ^\n"},
      {"start of file", "=1\n", "unexpected input (expected key/value pair) at start of file",
       "f.toml:1:1: error: unexpected input (expected key/value pair)\n=1\n^\n"},
      {"tabs are kept", "\ta =\t\t@\n", "unexpected input at line 1, column 7",
       "f.toml:1:7: error: unexpected input\n\ta =\t\t@\n\t   \t\t^\n"},
      {"a rune of several bytes is one place", "k = \"\u00e9\u20ac\U0001F600\x01\"\n",
       "invalid character at line 1, column 9",
       "f.toml:1:9: error: invalid character\nk = \"\u00e9\u20ac\U0001F600\x01\"\n        ^\n"},
      {"end of input without a line feed", "s = \"abc",
       "unexpected end of file (expected closing quotation marks) at line 1, column 9",
       "f.toml:1:9: error: unexpected end of file (expected closing quotation marks)\n"
       "s = \"abc\n        ^\n"},
      {"end of input after the last line feed", "[a]\n[",
       "unexpected end of file at line 2, column 2",
       "f.toml:2:2: error: unexpected end of file\n[\n ^\n"},
      {"on the empty last line", "a = [\n", "unexpected end of file at line 2, column 1",
       "f.toml:2:1: error: unexpected end of file\n\n^\n"},
      {"carriage return not shown", "a = 1\r\nb = \r\n", "bad at line 2, column 5",
       "f.toml:2:5: error: bad\nb = \n    ^\n"},
      {"empty source", "", "bad at start of file", "f.toml:1:1: error: bad\n\n^\n"},
      {"no position", "a = 1\n", "read f.toml: is a directory",
       "f.toml:1:1: error: read f.toml: is a directory\na = 1\n^\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(FormatDiagnostic("f.toml", tc.source, tc.message), tc.want);
  }
}

// The decoder's own positions land the caret on the offending rune.
TEST(FormatDiagnostic, DecoderErrors) {
  struct Case {
    std::string source, want;
  };
  // In the second source a tab, the four runes of "b = " and another tab put the @ in column 7.
  const Case cases[] = {
      {"a = 1\nb = \n", "t:2:5: error: unexpected input (expected a value)\nb = \n    ^\n"},
      {"a = 1\n\tb = \t@\n",
       "t:2:7: error: unexpected input (expected a value)\n\tb = \t@\n\t    \t^\n"},
      // A header is filed once its line has been read: the position is the next line's start.
      {"[a]\n[a]\n",
       "t:3:1: error: invalid table: table value already exists at key [a]\n"
       "\n^\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.source);
    const Expected<ast::TablePtr> doc = ParseString(tc.source);
    // Ends the test if parsing succeeds, since the check below needs an error to read.
    ASSERT_FALSE(doc);
    // Prints the raw message on failure, to tell a parser change from a formatting one.
    EXPECT_EQ(FormatDiagnostic("t", tc.source, doc.Err().Message()), tc.want)
        << doc.Err().Message();
  }
}

}  // namespace
}  // namespace velkor::toml

// Counts heap allocations (tests/counting_new.hpp), to show that the common
// matcher shapes (rune sets and their repetitions, texts, sequences, choices, newlines, comments,
// white space, drops) allocate nothing per match once a run's storage has grown.
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "quarnel/tokenize/handlers_builtin.hpp"

#include "tests/counting_new.hpp"

namespace quarnel::tokenize {
namespace {

// Runs `handler` at every position of `input`, the way the parser does (reset, fork, match,
// merge, flush; a rune where nothing is consumed is stepped over), and counts the allocations made
// after the first quarter of the input.
std::size_t allocationsWhileMatching(const Handler& handler, const std::string& input) {
  auto root           = NewAPI(std::string_view(input));
  std::size_t before  = 0;
  std::int64_t stepAt = static_cast<std::int64_t>(input.size() / 4);
  bool counting       = false;
  for (;;) {
    if (!counting && root->Result().Cursor().Rune >= stepAt) {
      counting = true;
      before   = qv::testing::Allocations();
    }
    root->Reset();
    API& fork             = root->Fork();
    const std::int64_t at = root->Result().Cursor().Rune;
    if (handler(fork) && fork.Result().Cursor().Rune > at) {
      fork.Merge();
    } else {
      if (root->NextRune().second) break;
      root->Accept();
    }
    root->FlushInput();
  }
  return qv::testing::Allocations() - before;
}

std::string repeat(std::string_view piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

TEST(Allocations, NoneInSteadyStateMatching) {
  const std::string text =
      repeat("key_1 = 12345 # note caf\xC3\xA9\r\n\t[table-x]  \"s\\n\"\nvalue= -0.5e3\n", 1 << 18);
  struct Case {
    const char* name;
    Handler handler;
  };
  const Case cases[] = {
      {"Digits", A.Digits},
      {"bare key", C.OneOrMore(C.Any(A.ASCIILower, A.ASCIIUpper, A.Digit, A.Underscore, A.Minus))},
      {"Newline", A.Newline},
      {"comment", C.Seq(A.Hash, A.UntilEndOfLine)},
      {"Whitespace", A.Whitespace},
      {"Blanks", A.Blanks},
      {"EndOfLine", C.Seq(A.Blanks.Optional(), A.EndOfLine)},
      {"Str", A.Str("key")},
      {"StrNoCase", A.StrNoCase("VALUE")},
      {"choice", C.Any(A.Str("true"), A.Str("[table"), A.Digits, A.Dot)},
      {"Drop", C.Seq(M.Drop(A.Blanks), A.Equal)},
      {"Except", C.OneOrMore(C.Except(A.ValidRune, C.Any(A.DoubleQuote, A.Backslash, A.Newline)))},
      {"FollowedBy", C.FollowedBy(A.Blank, A.Digits)},
      {"Not", C.OneOrMore(C.Not(A.Str("\r\n")))},
      {"number",
       C.Seq(A.Signed(A.Float), C.Optional(C.Seq(A.Runes('e', 'E'), A.Signed(A.Digits))))},
      {"IntegerBetween", A.IntegerBetween(0, 99999)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(allocationsWhileMatching(tc.handler, text), 0u);
  }
}

}  // namespace
}  // namespace quarnel::tokenize

/*
 * Checks the result modifiers by running small handlers over short inputs and comparing three
 * things separately: the input consumed, the runes contributed and the tokens made. Keeping these
 * apart matters because a modifier changes what a match contributes but not how much input it
 * takes. Most checks are rows in tables that go through one shared loop. Cursor movement and the
 * number of callback calls are checked on their own, since the rows have no field for them.
 */
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/tokenize/testing.hpp"

namespace quarnel::tokenize {
namespace {

using testing::RunMatcher;

struct Case {
  std::string_view name;
  Handler handler;
  std::string input;
  // When false, the three expectations below are not compared and are left empty in the tables.
  bool matched;
  std::string consumed;  // the input the match consumed
  std::string runes;     // what it contributed
  std::string tokens;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& tc : cases) {
    // Adds the row's name and input to any failure message, since every row fails at the same
    // lines.
    SCOPED_TRACE(std::string(tc.name) + " on \"" + tc.input + "\"");
    const testing::MatchOutcome got = RunMatcher(tc.handler, tc.input);
    EXPECT_EQ(got.matched, tc.matched);
    if (!tc.matched) continue;
    EXPECT_EQ(got.consumed, tc.consumed);
    EXPECT_EQ(got.runes, tc.runes);
    EXPECT_EQ(got.tokens, tc.tokens);
  }
}

// Takes everything up to the first space, so on the inputs below without spaces it matches the
// whole string.
const Handler word = C.OneOrMore(C.Not(A.Space));

TEST(Modifiers, DropConsumesAndContributesNothing) {
  // The row with T.Str inside Drop shows that only the token made outside it survives: "12x"
  // consumes all three runes but yields just "x" and its token.
  runCases({
      {"Drop(Str)", M.Drop(A.Str("ab")), "abc", true, "ab", "", ""},
      {"Drop(Str) then c", C.Seq(M.Drop(A.Str("ab")), A.Rune('c')), "abc", true, "abc", "c", ""},
      {"Drop no match", M.Drop(A.Str("ab")), "ax", false, "", "", ""},
      {"Drop around a token maker", C.Seq(M.Drop(T.Str("t", A.Digits)), T.Str("u", A.Rune('x'))),
       "12x", true, "12x", "x", "u(\"x\")"},
      {"Drop of nothing", M.Drop(C.Seq()), "x", true, "", "", ""},
      {"Drop keeps the cursor", C.Seq(M.Drop(A.Newline), A.Rune('x')), "\nx", true, "\nx", "x", ""},
  });
  EXPECT_EQ(RunMatcher(C.Seq(M.Drop(A.Newline), A.Rune('x')), "\nx").cursor, "line 2, column 2");
}

TEST(Modifiers, TextModifiersKeepTokens) {
  // Some literals are split after a hex escape because a following letter such as "e" or "B" would
  // otherwise be read as another hex digit. In the token rows the token keeps the original text,
  // so trimming "aba" gives runes "b" but token text "aba". The sharp s stays as it is in upper
  // case because the mapping is rune by rune.
  runCases({
      {"TrimLeft", M.TrimLeft(word, "ab"), "abcab", true, "abcab", "cab", ""},
      {"TrimRight", M.TrimRight(word, "ab"), "abcab", true, "abcab", "abc", ""},
      {"Trim", M.Trim(word, "ab"), "abcab", true, "abcab", "c", ""},
      {"Trim empty cutset", M.Trim(word, ""), "abcab", true, "abcab", "abcab", ""},
      {"TrimLeft empty cutset", M.TrimLeft(word, ""), "abcab", true, "abcab", "abcab", ""},
      {"TrimRight empty cutset", M.TrimRight(word, ""), "abcab", true, "abcab", "abcab", ""},
      {"Trim all", M.Trim(word, "ba"), "abab", true, "abab", "", ""},
      {"Trim multi-byte cutset", M.Trim(word, "\xc3\xa9"), "\xc3\xa9x\xc3\xa9", true,
       "\xc3\xa9x\xc3\xa9", "x", ""},
      {"TrimSpace", M.TrimSpace(A.UntilEndOfLine), " \t\xc2\xa0x y\xe3\x80\x80 \n", true,
       " \t\xc2\xa0x y\xe3\x80\x80 ", "x y", ""},
      {"TrimSpace only space", M.TrimSpace(A.UnicodeSpace), " \t ", true, " \t ", "", ""},
      {"ToUpper", M.ToUpper(word),
       "stra\xc3\x9f"
       "e",
       true,
       "stra\xc3\x9f"
       "e",
       "STRA\xc3\x9f"
       "E",
       ""},
      {"ToLower", M.ToLower(word),
       "\xc3\x80"
       "B",
       true,
       "\xc3\x80"
       "B",
       "\xc3\xa0"
       "b",
       ""},
      {"ToLower title case", M.ToLower(word), "\xc7\x85", true, "\xc7\x85", "\xc7\x86", ""},
      {"Replace", M.Replace(A.Runes('Z', 'z'), "Z"), "z", true, "z", "Z", ""},
      {"Replace with nothing keeps tokens", M.Replace(T.Str("t", A.Digits), ""), "12", true, "12",
       "", "t(\"12\")"},
      {"Replace keeps the token's runes", M.Replace(T.Str("t", A.Digits), "n"), "12", true, "12",
       "n", "t(\"12\")"},
      {"Trim keeps the token", M.Trim(T.Str("t", word), "a"), "aba", true, "aba", "b",
       "t(\"aba\")"},
      {"ByCallback", M.ByCallback(word, [](const std::string& s) { return s + s; }), "ab", true,
       "ab", "abab", ""},
      {"ByCallback string_view",
       M.ByCallback(word, [](std::string_view s) { return std::string(s.substr(1)); }), "abc", true,
       "abc", "bc", ""},
      {"modifier no match", M.ToUpper(A.Digits), "x", false, "", "", ""},
      {"invalid runes read as U+FFFD", M.ToUpper(word), "a\xff", true, "a\xef\xbf\xbd",
       "A\xef\xbf\xbd", ""},
  });
}

TEST(Modifiers, CallbackCalledOncePerMatch) {
  int calls       = 0;
  // The counter is captured by reference, so it has to outlive the handler.
  const Handler h = M.ByCallback(A.Digit, [&calls](const std::string& s) {
    ++calls;
    return s;
  });
  // Each of the three digits is its own match of the inner handler, giving three calls; the
  // attempt at "x" fails before the callback is reached.
  const auto got  = RunMatcher(C.OneOrMore(h), "123x");
  EXPECT_EQ(got.runes, "123");
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace quarnel::tokenize

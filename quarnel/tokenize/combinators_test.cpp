/*
 * Checks matcher builders by running what they build on short inputs and comparing the outcome:
 * matched or not, runes, tokens, cursor and token error. Some tests hold tables with the expected
 * results written out. Others build a matcher twice, once from parts the builders can look into
 * and once from parts hidden by opaque, and require equal outcomes. Such a comparison shows only
 * that two forms agree, so the written tables are what pins the meaning of each combinator. Most
 * cases run through RunMatcher; a few drive an API directly to control what has been read
 * beforehand.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/read/read.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/tokenize/testing.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace quarnel::tokenize {
namespace {

using testing::RunMatcher;

// A handler the builders cannot look into (so nothing is fused or run without a fork).
Handler opaque(Handler h) {
  // The lambda holds its own copy of h and runs it on the caller's API without a fork. Only the
  // outermost layer is hidden: in opaque(C.Seq(a, b)) the Seq builder still sees a and b. A
  // reference built to be unfused throughout therefore needs opaque around the leaves as well as
  // around the combinators that hold them.
  return [h](API& t) { return h(t); };
}

// The cases of a table; what a match consumes is also what it produces.
void runCases(const std::vector<testing::MatchCase>& cases) {
  // Runes are compared only for rows that should match, so the last field of a failing row is not
  // looked at by this callback.
  testing::RunMatchCases(cases, [](const testing::MatchCase& tc, const testing::MatchOutcome& got) {
    if (tc.matched) {
      EXPECT_EQ(got.runes, tc.consumed);
    }
  });
}

// Choice is ordered, not longest first: Any(Str("a"), Str("ab")) on "ab" takes "a" and stops. Not
// takes one rune where its handler fails, so Not(Str("ab")) on "ac" takes "a", not "ac", and at
// the end of the input it fails because there is no rune to take. Seq() succeeds with nothing,
// even on empty input, while Any() has no alternative that could succeed. An invalid byte comes
// out as U+FFFD, the three bytes ef bf bd.
TEST(Combinators, SequenceChoiceAndNegation) {
  runCases({
      {"Seq()", C.Seq(), "abc", true, ""},
      {"Seq()", C.Seq(), "", true, ""},
      {"Any()", C.Any(), "abc", false, ""},
      {"Seq(a,b)", C.Seq(A.Rune('a'), A.Rune('b')), "abc", true, "ab"},
      {"Seq(a,b)", C.Seq(A.Rune('a'), A.Rune('b')), "ac", false, ""},
      {"Seq(Str,Digits)", C.Seq(A.Str("ab"), A.Digits), "ab12x", true, "ab12"},
      {"Seq(Str,Digits)", C.Seq(A.Str("ab"), A.Digits), "ab", false, ""},
      {"first alternative wins", C.Any(A.Str("a"), A.Str("ab")), "ab", true, "a"},
      {"later alternative", C.Any(A.Str("ab"), A.Str("a")), "ab", true, "ab"},
      {"alternative after a partial one", C.Any(A.Str("abc"), A.Str("abd")), "abd", true, "abd"},
      {"no alternative", C.Any(A.Str("ab"), A.Digit), "ax", false, ""},
      {"Not(a) on b", C.Not(A.Rune('a')), "b", true, "b"},
      {"Not(a) on a", C.Not(A.Rune('a')), "a", false, ""},
      {"Not(a) at the end", C.Not(A.Rune('a')), "", false, ""},
      {"Not(Str) on ac", C.Not(A.Str("ab")), "ac", true, "a"},
      {"Not(Str) on ab", C.Not(A.Str("ab")), "ab", false, ""},
      {"Not(Str) at the end", C.Not(A.Str("ab")), "", false, ""},
      {"Not(a) on an invalid byte", C.Not(A.Rune('a')), "\xff", true, "\xef\xbf\xbd"},
      {"Not(opaque) on an invalid byte", C.Not(opaque(A.Rune('a'))), "\xff", true, "\xef\xbf\xbd"},
      {"Not(opaque) at the end", C.Not(opaque(A.Rune('a'))), "", false, ""},
  });
}

// Repetition gives nothing back to let a later part succeed: in Seq(ZeroOrMore(Digit), Digit) on
// "123" the repetition takes all three digits, the last Digit finds none and the sequence fails.
// An upper bound stops the run without failing it, so MinMax(2, 3) on "12345" takes "123" and
// leaves "45". A negative count given to Repeated means as many as there are, including none.
TEST(Combinators, RepetitionIsGreedy) {
  runCases({
      {"Seq(ZeroOrMore(Digit), Digit)", C.Seq(C.ZeroOrMore(A.Digit), A.Digit), "123", false, ""},
      {"Seq(ZeroOrMore(opaque), Digit)", C.Seq(C.ZeroOrMore(opaque(A.Digit)), A.Digit), "123",
       false, ""},
      {"ZeroOrMore no match", C.ZeroOrMore(A.Digit), "x", true, ""},
      {"Optional no match", C.Optional(A.Digit), "x", true, ""},
      {"Optional", C.Optional(A.Digit), "12", true, "1"},
      {"OneOrMore", C.OneOrMore(A.Digit), "12x", true, "12"},
      {"OneOrMore no match", C.OneOrMore(A.Digit), "x", false, ""},
      {"OneOrMore(Str)", C.OneOrMore(A.Str("ab")), "ababa", true, "abab"},
      {"MinMax(2,3)", C.MinMax(2, 3, A.Digit), "12345", true, "123"},
      {"MinMax(2,3) too few", C.MinMax(2, 3, A.Digit), "1x", false, ""},
      {"MinMax(2,3,opaque)", C.MinMax(2, 3, opaque(A.Digit)), "12345", true, "123"},
      {"MinMax(2,3,opaque) too few", C.MinMax(2, 3, opaque(A.Digit)), "1x", false, ""},
      {"MinMax(0,0)", C.MinMax(0, 0, A.Digit), "12", true, ""},
      {"Max(0)", C.Max(0, A.Digit), "12", true, ""},
      {"Max(2)", C.Max(2, A.Digit), "123", true, "12"},
      {"Min(2)", C.Min(2, A.Digit), "1234x", true, "1234"},
      {"Min(2) too few", C.Min(2, A.Digit), "1x", false, ""},
      {"Min(0)", C.Min(0, A.Digit), "x", true, ""},
      {"Repeated(0)", C.Repeated(0, A.Digit), "12", true, ""},
      {"Repeated(-1)", C.Repeated(-1, A.Digit), "123x", true, "123"},
      {"Repeated(-1,opaque)", C.Repeated(-1, opaque(A.Digit)), "123x", true, "123"},
      {"Repeated(-1) none", C.Repeated(-1, A.Digit), "x", true, ""},
  });
}

// Separated takes a separator only together with the element after it, so "1,2," gives "1,2" and
// leaves the last comma. Except takes the wanted handler first and tests the exclusion only where
// the match would start: "123" is refused because "12" stands there. FollowedBy and NotFollowedBy
// take the look-ahead as first argument although it runs second, and what it sees is not consumed:
// "12:" gives "12". NotFollowedBy also holds at the end of the input.
TEST(Combinators, SeparatedExceptAndLookAhead) {
  runCases({
      {"Separated", C.Separated(A.Comma, A.Digits), "1,2,3", true, "1,2,3"},
      {"Separated leaves the last comma", C.Separated(A.Comma, A.Digits), "1,2,", true, "1,2"},
      {"Separated one", C.Separated(A.Comma, A.Digits), "12", true, "12"},
      {"Separated leading comma", C.Separated(A.Comma, A.Digits), ",1", false, ""},
      {"Except(Digit, 0) on 0", C.Except(A.Digit, A.Rune('0')), "0", false, ""},
      {"Except(Digit, 0) on 5", C.Except(A.Digit, A.Rune('0')), "5", true, "5"},
      {"Except at the end", C.Except(A.Digit, A.Rune('0')), "", false, ""},
      {"Except(Digits, Str) tested at the start only", C.Except(A.Digits, A.Str("12")), "123",
       false, ""},
      {"Except(Digits, Str) on other digits", C.Except(A.Digits, A.Str("12")), "132", true, "132"},
      {"Except(opaque, opaque)", C.Except(opaque(A.Digit), opaque(A.Rune('0'))), "0", false, ""},
      {"Except(opaque, opaque) on 5", C.Except(opaque(A.Digit), opaque(A.Rune('0'))), "5", true,
       "5"},
      {"Except(AnyRune, Letter)", C.Except(A.AnyRune, A.Letter), "\xc3\xa9", false, ""},
      {"Except(AnyRune, Letter) on a digit", C.Except(A.AnyRune, A.Letter), "1", true, "1"},
      {"FollowedBy", C.FollowedBy(A.Colon, A.Digits), "12:", true, "12"},
      {"FollowedBy not followed", C.FollowedBy(A.Colon, A.Digits), "12", false, ""},
      {"FollowedBy opaque", C.FollowedBy(opaque(A.Colon), opaque(A.Digits)), "12:", true, "12"},
      {"NotFollowedBy followed", C.NotFollowedBy(A.Colon, A.Digits), "12:", false, ""},
      {"NotFollowedBy", C.NotFollowedBy(A.Colon, A.Digits), "12a", true, "12"},
      {"NotFollowedBy at the end", C.NotFollowedBy(A.Colon, A.Digits), "12", true, "12"},
      {"NotFollowedBy opaque", C.NotFollowedBy(opaque(A.Colon), opaque(A.Digits)), "12a", true,
       "12"},
      {"FollowedBy(EndOfFile)", C.FollowedBy(A.EndOfFile, A.Digits), "12", true, "12"},
  });
}

// The methods nest like the builder calls: Or is applied inside the argument of Then, so the
// digits are needed in both branches and "12" alone fails. An optional minus lets the following
// digit match whether or not the sign is there.
TEST(Combinators, HandlerMethods) {
  runCases({
      {"Digits.Then(Minus.Or(Colon))", A.Digits.Then(A.Minus.Or(A.Colon)), "12:x", true, "12:"},
      {"Digits.Then(Minus.Or(Colon))", A.Digits.Then(A.Minus.Or(A.Colon)), "12-", true, "12-"},
      {"Digits.Then(Minus.Or(Colon))", A.Digits.Then(A.Minus.Or(A.Colon)), "12", false, ""},
      {"Minus.Optional()", A.Minus.Optional().Then(A.Digit), "5", true, "5"},
      {"Minus.Optional()", A.Minus.Optional().Then(A.Digit), "-5", true, "-5"},
  });
}

// Times(n) and Repeated(n) are one repetition: they must agree for every count and input.
TEST(Combinators, TimesAgreesWithRepeated) {
  // The inputs have from zero to four leading digits, and the last one ends in a letter, so a run
  // can stop at another rune as well as at the end of the input.
  const std::string_view inputs[] = {"", "1", "12", "123", "1234x"};
  // The counts go from negative, which sets no limit, through zero to four, the longest run of
  // digits in the inputs. Each positive count thus meets inputs that are too short and at least
  // one that is long enough.
  for (std::int64_t n = -2; n <= 4; ++n) {
    for (std::string_view input : inputs) {
      SCOPED_TRACE(std::to_string(n) + " on \"" + std::string(input) + "\"");
      const testing::MatchOutcome times    = RunMatcher(A.Digit.Times(n), input);
      const testing::MatchOutcome repeated = RunMatcher(C.Repeated(n, A.Digit), input);
      // The third form hides the digit from the repetition, so the comparison also covers
      // repeating a part the builder cannot look into.
      const testing::MatchOutcome plain    = RunMatcher(C.Repeated(n, opaque(A.Digit)), input);
      EXPECT_EQ(times.matched, repeated.matched);
      EXPECT_EQ(times.consumed, repeated.consumed);
      EXPECT_EQ(plain.matched, repeated.matched);
      EXPECT_EQ(plain.consumed, repeated.consumed);
      // Counts the leading digits independently of the matchers. find_first_not_of gives npos when
      // the input is empty or all digits, and then the whole size counts; for "1234x" it gives 4.
      // The cast to a signed type matters because n can be negative, and a comparison with an
      // unsigned size would turn -1 into a huge number.
      const auto digits =
          static_cast<std::int64_t>(input.find_first_not_of("0123456789") == std::string_view::npos
                                        ? input.size()
                                        : input.find_first_not_of("0123456789"));
      // Agreement alone would not notice all three forms being wrong together, so the expected
      // answer is worked out here: on "1" a count of 2 fails because 1 >= 2 is false, while -1
      // matches on any input.
      EXPECT_EQ(repeated.matched, n < 0 || digits >= n);
    }
  }
}

// A repetition without upper bound around a handler that matches without consuming input stops
// after that match instead of looping forever.
TEST(Combinators, UnboundedRepetitionOfEmptyMatchStops) {
  // For ZeroOrMore(Optional(Digit)) on "12a" the rounds take "1", then "2", then nothing, and the
  // empty round ends the loop. Min(3, Optional(Digit)) on "1a" still matches, since an empty match
  // could be repeated to reach any minimum. In the Separated row a round that takes only a comma
  // is progress: "1,2,,x" yields "1", ",2", "," and ",", and the next round, with neither comma
  // nor digit, stops it.
  runCases({
      {"ZeroOrMore(Optional)", C.ZeroOrMore(C.Optional(A.Digit)), "12a", true, "12"},
      {"ZeroOrMore(Optional) none", C.ZeroOrMore(C.Optional(A.Digit)), "a", true, ""},
      {"OneOrMore(ZeroOrMore)", C.OneOrMore(C.ZeroOrMore(A.Digit)), "abc", true, ""},
      {"Min(3, Optional)", C.Min(3, C.Optional(A.Digit)), "1a", true, "1"},
      {"Repeated(-1, Seq())", C.Repeated(-1, C.Seq()), "abc", true, ""},
      {"Separated(Optional, Optional)", C.Separated(C.Optional(A.Comma), C.Optional(A.Digit)),
       "1,2,,x", true, "1,2,,"},
      {"Separated(Optional, Optional) empty", C.Separated(C.Optional(A.Comma), C.Optional(A.Digit)),
       "", true, ""},
  });
  // An empty match is counted once: one token, not endlessly many.
  const testing::MatchOutcome got = RunMatcher(C.ZeroOrMore(T.Str("e", C.Seq())), "x");
  // T.Str makes a token even from an empty match, so the tokens show how many rounds were run
  // where the consumed text, empty in each case, could not.
  EXPECT_TRUE(got.matched);
  EXPECT_EQ(got.tokens, "e(\"\")");
  // A bounded repetition still counts every empty match.
  EXPECT_EQ(RunMatcher(C.MinMax(0, 3, T.Str("e", C.Seq())), "x").tokens, "e(\"\") e(\"\") e(\"\")");
}

// Tokens must come out in the order of the elements that made them, and tokens from an attempt
// that is given up must vanish with it.
TEST(Combinators, TokensFollowElementOrder) {
  // The expected tokens are written as name("value") joined by single spaces, the text form of
  // MatchOutcome::tokens.
  struct TokenCase {
    std::string_view name;
    Handler handler;
    std::string_view input;
    bool matched;
    std::string_view tokens;
  };
  // In the repetition row the third round on "1,2,3" makes d("3") before it misses the comma. That
  // round is undone with its token, and the digits are read again as r("3"). The failed
  // alternative works alike: x("a") is made first and dropped when 'x' meets "b". Look-ahead and
  // Not run their handler only to learn whether it matches, so its tokens are dropped even when it
  // succeeds, while Except keeps those of the handler it wraps.
  const TokenCase cases[] = {
      {"sequence", C.Seq(T.Str("a", A.Rune('a')), T.Str("b", A.Rune('b')), T.Str("c", A.Rune('c'))),
       "abc", true, "a(\"a\") b(\"b\") c(\"c\")"},
      {"failed alternative leaves no token",
       C.Any(C.Seq(T.Str("x", A.Rune('a')), A.Rune('x')), T.Str("y", A.Str("ab"))), "ab", true,
       "y(\"ab\")"},
      {"failed repetition leaves no token",
       C.Seq(C.ZeroOrMore(C.Seq(T.Str("d", A.Digit), A.Comma)), T.Str("r", A.Digits)), "1,2,3",
       true, "d(\"1\") d(\"2\") r(\"3\")"},
      {"look-ahead tokens are dropped", C.FollowedBy(T.Str("la", A.Colon), T.Str("n", A.Digits)),
       "1:", true, "n(\"1\")"},
      {"Not drops its handler's tokens", C.Seq(C.Not(T.Str("x", A.Rune('x'))), T.Str("d", A.Digit)),
       "a1", true, "d(\"1\")"},
      {"Except keeps the handler's tokens", C.Except(T.Str("d", A.Digits), A.Rune('0')), "12", true,
       "d(\"12\")"},
  };
  for (const TokenCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    const testing::MatchOutcome got = RunMatcher(tc.handler, tc.input);
    EXPECT_EQ(got.matched, tc.matched);
    EXPECT_EQ(got.tokens, tc.tokens);
  }
}

// Bad bounds are reported when the matcher is built, before any input is seen. MinMax(-1, -1)
// breaks both limits and the message speaks of max, so a negative max is found before a negative
// min. The messages name the Match function even when the call goes through C, and C.Min speaks of
// MatchMin, not of MatchMinMax.
TEST(Combinators, DefinitionErrorsNameTheCaller) {
  const Handler h = A.Digit;
  EXPECT_MISUSE(C.MinMax(3, 2, h),
                "Handler: MatchMinMax definition error at {caller}: max 2 must not be < min 3");
  EXPECT_MISUSE(C.MinMax(-1, -1, h),
                "Handler: MatchMinMax definition error at {caller}: max must be >= 0");
  EXPECT_MISUSE(C.MinMax(-1, 2, h),
                "Handler: MatchMinMax definition error at {caller}: min must be >= 0");
  EXPECT_MISUSE(C.Min(-1, h), "Handler: MatchMin definition error at {caller}: min must be >= 0");
  EXPECT_MISUSE(C.Max(-1, h), "Handler: MatchMax definition error at {caller}: max must be >= 0");
  EXPECT_MISUSE(MatchMinMax(5, 4, h),
                "Handler: MatchMinMax definition error at {caller}: max 4 must not be < min 5");
  EXPECT_MISUSE(MatchMin(-3, h),
                "Handler: MatchMin definition error at {caller}: min must be >= 0");
  // Neither Repeated nor Times checks its count.
  EXPECT_NO_THROW(C.Repeated(-5, h));
  // Building is all that is tried here; a negative count is a legal request for a repetition
  // without limit.
  EXPECT_NO_THROW(h.Times(-5));
}

// Runs `handler` at every rune of `text` (one attempt per position) and returns, per attempt,
// the number of runes it produced, or -1 where it did not match.
std::vector<std::int64_t> matchEveryRune(const Handler& handler, const std::string& text) {
  std::vector<std::int64_t> got;
  auto root = NewAPI(text);
  for (;;) {
    // The fork is not merged, so whatever the handler takes leaves root where it was, and the next
    // attempt starts one rune further on, not after the match.
    API& f = root->Fork();
    // An empty match gives 0 and a failed one -1, so the two stay distinct in a comparison.
    got.push_back(handler(f) ? f.Result().RuneCount() : -1);
    // The read comes after the attempt, so the handler is also tried at the end of the input
    // before the loop breaks: "ab" gives three entries.
    const auto [rune, err] = root->NextRune();
    if (err) break;
    // Takes the rune just read; without this root would not move on and the loop would not reach
    // the end.
    root->Accept();
  }
  return got;
}

// The runes from..to that UTF-8 can carry.
std::string runesBetween(Rune from, Rune to) {
  std::string text;
  // Both ends are included, so 'a' to 'c' gives "abc". Code points that fail IsValidRune are
  // passed over, so the number of runes can be smaller than the width of the range.
  for (Rune r = from; r <= to; ++r) {
    if (unicode::IsValidRune(r)) unicode::AppendRune(text, r);
  }
  return text;
}

// Fused rune sets give what the same matchers give unfused, for every code point of the ranges
// where the sets have their edges (ASCII, Latin, the combining marks, the spaces, the end of the
// BMP and the last plane) and for invalid input bytes.
TEST(Combinators, FusedRuneSetsAgreeWithPlainChoice) {
  // The two handlers describe the same language; fused leaves its parts open to the builders,
  // plain hides them.
  struct FusionCase {
    std::string_view name;
    Handler fused;
    Handler plain;
  };
  // Nested combinators are wrapped at each level in plain. With Not(Not(Digit)), hiding only the
  // digit would still let the outer Not look into the inner one. Most rows take at most one rune
  // per attempt; the repeated set gives run lengths instead, which shrink by one from position to
  // position within a run.
  const FusionCase cases[] = {
      {"identifier runes", C.Any(A.ASCIILower, A.ASCIIUpper, A.Digit, A.Underscore, A.Minus),
       C.Any(opaque(A.ASCIILower), opaque(A.ASCIIUpper), opaque(A.Digit), opaque(A.Underscore),
             opaque(A.Minus))},
      {"HexDigit", A.HexDigit,
       C.Any(opaque(A.RuneRange('0', '9')), opaque(A.RuneRange('a', 'f')),
             opaque(A.RuneRange('A', 'F')))},
      {"letters and runes",
       C.Any(A.Letter, A.Runes('_', 0x3000, 0x10FFFF), A.RuneRange(0x300, 0x36F)),
       C.Any(opaque(A.Letter), opaque(A.Runes('_', 0x3000, 0x10FFFF)),
             opaque(A.RuneRange(0x300, 0x36F)))},
      {"Not(Letter)", C.Not(A.Letter), C.Not(opaque(A.Letter))},
      {"Not(Not(Digit))", C.Not(C.Not(A.Digit)), C.Not(opaque(C.Not(opaque(A.Digit))))},
      {"Not(fused)", C.Not(C.Any(A.Digit, A.Runes(0xE9, 0x2028))),
       C.Not(opaque(C.Any(opaque(A.Digit), opaque(A.Runes(0xE9, 0x2028)))))},
      {"Except(ValidRune, set)", C.Except(A.ValidRune, C.Any(A.DoubleQuote, A.RuneRange(0, 0x1F))),
       C.Except(opaque(A.ValidRune),
                opaque(C.Any(opaque(A.DoubleQuote), opaque(A.RuneRange(0, 0x1F)))))},
      {"Any(Not(Letter), Digit)", C.Any(C.Not(A.Letter), A.Digit),
       C.Any(opaque(C.Not(opaque(A.Letter))), opaque(A.Digit))},
      {"Any(Upper, Not(Digit))", C.Any(A.Upper, C.Not(A.Digit)),
       C.Any(opaque(A.Upper), opaque(C.Not(opaque(A.Digit))))},
      {"InvalidRune or Lower", C.Any(A.InvalidRune, A.Lower),
       C.Any(opaque(A.InvalidRune), opaque(A.Lower))},
      {"repeated set", C.OneOrMore(C.Any(A.Lower, A.Digit)),
       C.OneOrMore(opaque(C.Any(opaque(A.Lower), opaque(A.Digit))))},
  };
  // The first range covers the sets' members up to 0x3000 and their neighbours, the second crosses
  // from 0xFFFF to 0x10000, where UTF-8 goes from three bytes to four, and the third ends at the
  // highest rune. Of the two bytes at the end, ff can start no UTF-8 sequence, and c3 starts a
  // two-byte one that the end of the input cuts short. Nothing may be appended after c3 without
  // changing that case.
  const std::string text = runesBetween(0, 0x3100) + runesBetween(0xFFE0, 0x10100) +
                           runesBetween(0x10FF00, unicode::MaxRune) + "\xff\xc3";
  for (const FusionCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::vector<std::int64_t> fused = matchEveryRune(tc.fused, text);
    const std::vector<std::int64_t> plain = matchEveryRune(tc.plain, text);
    // Must be an ASSERT, since the loop below indexes plain by the size of fused.
    ASSERT_EQ(fused.size(), plain.size());
    std::size_t differences = 0;
    // The text has more than twelve thousand positions, so a wrong set could flood the output;
    // each case reports at most five differences.
    for (std::size_t i = 0; i < fused.size() && differences < 5; ++i) {
      if (fused[i] != plain[i]) {
        ++differences;
        ADD_FAILURE() << "at rune index " << i << ": fused " << fused[i] << ", plain " << plain[i];
      }
    }
  }
}

// What `handler` does on `input` when the first rune was read before (so that it is at hand, as
// it is for the parser after its first look): whether it matched, its runes, tokens and cursor,
// and the token error.
std::string runWithRuneAtHand(const Handler& handler, const std::string& input) {
  auto root = NewAPI(input);
  // Read only for its effect of fetching the first rune; the result is thrown away on purpose.
  // Reset then puts root back at the start, so the handler begins at position zero with that rune
  // already decoded. On empty input it is the end that has been seen.
  static_cast<void>(root->NextRune());
  root->Reset();
  API& fork = root->Fork();
  // The token error is part of the answer even without a match, because a refused token conversion
  // and a plain mismatch would otherwise look the same.
  if (!handler(fork)) return "no match; token error: " + root->TokenError();
  // The fork is not merged: runes, tokens and cursor are read from it directly, while the token
  // error is asked of root.
  const tokenize::Result& result = fork.Result();
  return result.String() + " | " + testing::TokensText(result.TokenView()) + " | " +
         result.Cursor().String() + " | " + root->TokenError();
}

// A choice of `count` texts of one or two runes, several starting with each of a few runes, a
// one-rune text before the longer ones that start with it at times (so that the order decides).
// Built by MatchAny, or, when `plain`, as a callable that tries each text in turn on a fork.
Handler choiceOfTexts(int count, bool plain) {
  std::vector<Handler> texts;
  for (int i = 0; i < count; ++i) {
    // The first rune cycles through five letters, so with more than five texts several share one.
    // Text 3 is "d3" and text 8 is "d": on "d3" the longer one comes first and wins. Text 0 is "a"
    // and text 5 is "a5": on "a5" the short one wins.
    std::string text(1, static_cast<char>('a' + i % 5));
    // Each fourth text stays at one rune, starting with text 0; the others get a digit, for
    // example "b1" for text 1.
    if (i % 4 != 0) text += static_cast<char>('0' + i % 7);
    texts.push_back(A.Str(text));
  }
  if (!plain) return MatchAny(std::span<const Handler>(texts));
  // The vector is captured by copy because the local one is gone when the handler runs.
  return [texts](API& t) {
    for (const Handler& text : texts) {
      // Each text gets a fork of its own from the same position. A match is merged into t and ends
      // the search; a failed fork is disposed of, so the next text starts from an unchanged t.
      API& f = t.Fork();
      if (text(f)) {
        f.Merge();
        return true;
      }
      f.Dispose();
    }
    // Reached when no text matched, with nothing merged into t.
    return false;
  };
}

// Matchers that skip alternatives and repetitions by the rune they would start with, and
// repetitions of runs fused into one run, give what the same matchers give built from opaque
// parts (which are always run), at every position of a text with every ASCII rune in many
// contexts: matched or not, runes, tokens and position.
TEST(Combinators, SkippingByFirstRuneAgreesWithRunningEveryPart) {
  // As in the fused sets, both handlers must mean the same; skipping is the form in which a part
  // may be passed over without being run.
  struct SkipCase {
    std::string_view name;
    Handler skipping;
    Handler plain;
  };
  // Named once because both columns of the table use them, bare in one and behind opaque in the
  // other.
  const Handler blanks = A.Blanks, digits = A.Digits, digit = A.Digit;
  // Has a fixed first rune, '#', but a body of varying length, which makes it a useful partner for
  // blank space in a repeated choice.
  const Handler comment  = C.Seq(A.Hash, A.UntilEndOfLine);
  // Rows pair up where a shortcut holds and where it does not. An optional run of 1 to 3 digits
  // equals a run of 0 to 3, but an optional run of 2 to 3 does not: on "1" it must take nothing,
  // where a run of 0 to 3 would take the digit. The choices of 8, 9, 64 and 65 texts lie on both
  // sides of the bits in a byte and in a 64-bit word. The M.Replace rows produce runes without
  // consuming input, so a matcher that takes nothing there still has a result to keep or drop.
  const SkipCase cases[] = {
      {"sequence with optional blanks", C.Seq(blanks.Optional(), A.Equal, blanks.Optional()),
       C.Seq(opaque(blanks).Optional(), opaque(A.Equal), opaque(blanks).Optional())},
      {"choice of texts", C.Any(A.Str("true"), A.Str("false"), digits, A.Str("t")),
       C.Any(opaque(A.Str("true")), opaque(A.Str("false")), opaque(digits), opaque(A.Str("t")))},
      {"blank space and comments", C.ZeroOrMore(A.Whitespace.Or(comment)),
       C.ZeroOrMore(opaque(C.Any(opaque(A.Whitespace), opaque(comment))))},
      {"separator",
       C.Seq(blanks.Optional(), A.Comma.Optional(), C.ZeroOrMore(A.Whitespace.Or(comment)),
             A.SquareClose),
       C.Seq(opaque(blanks).Optional(), opaque(A.Comma).Optional(),
             C.ZeroOrMore(opaque(C.Any(opaque(A.Whitespace), opaque(comment)))),
             opaque(A.SquareClose))},
      {"optional bounded run", C.Optional(C.MinMax(1, 3, digit)),
       C.Optional(opaque(C.MinMax(1, 3, digit)))},
      {"optional run from two (not one run)", C.Optional(C.MinMax(2, 3, digit)),
       C.Optional(opaque(C.MinMax(2, 3, digit)))},
      {"bounded repetition of runs", C.MinMax(0, 2, C.MinMax(1, 3, digit)),
       C.MinMax(0, 2, opaque(C.MinMax(1, 3, digit)))},
      {"repetition of runs from zero", C.ZeroOrMore(C.MinMax(0, 2, digit)),
       C.ZeroOrMore(opaque(C.MinMax(0, 2, digit)))},
      {"runs of runs", C.ZeroOrMore(digits), C.ZeroOrMore(opaque(digits))},
      {"at least two pairs", C.MinMax(2, 4, C.Seq(digit, A.Comma)),
       C.MinMax(2, 4, opaque(C.Seq(opaque(digit), opaque(A.Comma))))},
      {"drop and except", C.Seq(M.Drop(A.Str("ab")), C.Except(A.ASCIILower, A.Rune('x'))),
       C.Seq(opaque(M.Drop(opaque(A.Str("ab")))),
             opaque(C.Except(opaque(A.ASCIILower), opaque(A.Rune('x')))))},
      {"tokens", C.Any(T.Int64("i", C.Seq(A.Minus.Optional(), digits)), T.Str("w", A.Str("nan"))),
       C.Any(opaque(T.Int64("i", C.Seq(opaque(A.Minus).Optional(), opaque(digits)))),
             opaque(T.Str("w", opaque(A.Str("nan")))))},
      {"newline or text", C.Any(A.Newline, A.StrNoCase("ab"), A.Str("ab")),
       C.Any(opaque(A.Newline), opaque(A.StrNoCase("ab")), opaque(A.Str("ab")))},
      {"empty choice", C.Any(), opaque(C.Any())},
      // Choices whose jump tables hold a byte per rune, a word per rune, and none.
      {"choice of 8 texts", choiceOfTexts(8, false), choiceOfTexts(8, true)},
      {"choice of 9 texts", choiceOfTexts(9, false), choiceOfTexts(9, true)},
      {"choice of 64 texts", choiceOfTexts(64, false), choiceOfTexts(64, true)},
      {"choice of 65 texts", choiceOfTexts(65, false), choiceOfTexts(65, true)},
      {"choice that may take nothing, then =",
       C.Seq(C.Any(A.Str("ab"), A.Digit.Optional()), A.Equal),
       C.Seq(C.Any(opaque(A.Str("ab")), opaque(A.Digit.Optional())), opaque(A.Equal))},
      {"sequence of sets, runs and texts",
       C.Seq(A.Minus.Optional(), A.Str("1,"), A.HexDigit, C.MinMax(1, 3, digit), A.Rune('.')),
       C.Seq(opaque(A.Minus.Optional()), opaque(A.Str("1,")), opaque(A.HexDigit),
             opaque(C.MinMax(1, 3, digit)), opaque(A.Rune('.')))},
      {"sequence with an empty text and a token",
       C.Seq(A.Str(""), digit, T.Str("w", A.Str("ab")), A.Comma),
       C.Seq(opaque(A.Str("")), opaque(digit), opaque(T.Str("w", opaque(A.Str("ab")))),
             opaque(A.Comma))},
      {"one alternative per first rune",
       C.Any(C.Seq(A.Rune('1'), digits.Optional()), A.Rune('0'), A.Str("ab"),
             T.Str("s", A.Str("=="))),
       C.Any(opaque(C.Seq(opaque(A.Rune('1')), opaque(digits.Optional()))), opaque(A.Rune('0')),
             opaque(A.Str("ab")), opaque(T.Str("s", opaque(A.Str("==")))))},
      {"alternatives sharing first runes",
       C.Any(A.Str("ab"), A.Str("ac"), C.Seq(A.ASCIILower, A.Digit), digits, A.ASCIILower),
       C.Any(opaque(A.Str("ab")), opaque(A.Str("ac")), opaque(C.Seq(opaque(A.ASCIILower), digit)),
             opaque(digits), opaque(A.ASCIILower))},
      {"repeated choice, a run first",
       C.ZeroOrMore(C.Any(C.OneOrMore(A.ASCIILower), C.Seq(A.Backslash, A.Runes('n', 't')))),
       C.ZeroOrMore(opaque(C.Any(opaque(C.OneOrMore(A.ASCIILower)),
                                 opaque(C.Seq(A.Backslash, A.Runes('n', 't'))))))},
      {"repeated choice, a set after a text",
       C.OneOrMore(C.Any(A.Str("a="), A.ASCIILower, C.Seq(A.Comma, digit))),
       C.OneOrMore(opaque(
           C.Any(opaque(A.Str("a=")), opaque(A.ASCIILower), opaque(C.Seq(A.Comma, digit)))))},
      {"repeated choice, a run after a text",
       C.OneOrMore(C.Any(A.Str("1,"), C.MinMax(1, 2, digit), A.Comma)),
       C.OneOrMore(
           opaque(C.Any(opaque(A.Str("1,")), opaque(C.MinMax(1, 2, digit)), opaque(A.Comma))))},
      {"optional repeated choice",
       C.Optional(C.OneOrMore(C.Any(A.Blanks, A.Str("ab"), A.Rune('=')))),
       C.Optional(opaque(C.OneOrMore(
           opaque(C.Any(opaque(A.Blanks), opaque(A.Str("ab")), opaque(A.Rune('=')))))))},
      {"repeated choice with tokens", C.ZeroOrMore(C.Any(digit, T.Str("w", A.Str("ab")))),
       C.ZeroOrMore(opaque(C.Any(opaque(digit), opaque(T.Str("w", opaque(A.Str("ab")))))))},
      {"repeated choice that may take nothing", C.OneOrMore(C.Any(digit, A.Comma.Optional())),
       C.OneOrMore(opaque(C.Any(opaque(digit), opaque(A.Comma.Optional()))))},
      {"repeated choice with a token for nothing", C.OneOrMore(C.Any(digit, T.Str("e", A.Str("")))),
       C.OneOrMore(opaque(C.Any(opaque(digit), opaque(T.Str("e", opaque(A.Str("")))))))},
      {"repeated choice up to the end", C.OneOrMore(C.Any(A.ASCIILower, A.EndOfFile)),
       C.OneOrMore(opaque(C.Any(opaque(A.ASCIILower), opaque(A.EndOfFile))))},
      {"token of dropped and rewritten parts",
       T.Str("s", C.Seq(M.Drop(A.Comma), digits, M.ToUpper(C.ZeroOrMore(A.ASCIILower)))),
       T.Str("s", C.Seq(opaque(M.Drop(A.Comma)), opaque(digits),
                        opaque(M.ToUpper(C.ZeroOrMore(A.ASCIILower)))))},
      {"number token",
       T.Float64("f", C.Seq(A.Minus.Optional(), A.Integer, C.Seq(A.Dot, digits).Optional())),
       T.Float64("f", C.Seq(opaque(A.Minus.Optional()), opaque(A.Integer),
                            opaque(C.Seq(A.Dot, digits).Optional())))},
      {"optional repetition of a choice that makes runes from nothing",
       C.Optional(C.OneOrMore(C.Any(digit, M.Replace(A.Str(""), "x")))),
       C.Optional(
           opaque(C.OneOrMore(opaque(C.Any(opaque(digit), opaque(M.Replace(A.Str(""), "x")))))))},
      {"optional repetition of a match that makes runes from nothing",
       C.Optional(C.OneOrMore(M.Replace(A.Str(""), "x"))),
       C.Optional(opaque(C.OneOrMore(opaque(M.Replace(A.Str(""), "x")))))},
      {"quoted text with escapes",
       C.Seq(A.DoubleQuote,
             C.OneOrMore(C.Any(C.OneOrMore(C.Except(A.ValidRune, A.Runes('"', '\\'))),
                               C.Seq(A.Backslash, A.Runes('"', '\\', 'n'))))
                 .Optional(),
             A.DoubleQuote),
       C.Seq(opaque(A.DoubleQuote),
             opaque(C.OneOrMore(
                        opaque(C.Any(opaque(C.OneOrMore(C.Except(A.ValidRune, A.Runes('"', '\\')))),
                                     opaque(C.Seq(A.Backslash, A.Runes('"', '\\', 'n')))))))
                 .Optional(),
             opaque(A.DoubleQuote))},
  };
  // The inputs are aimed at the rows above: near misses such as "tru", a separator with a comment
  // in it, quoted text with a permitted and a refused escape, and first runes outside ASCII, both
  // valid and invalid. An input meant for one row is still run on the others.
  std::vector<std::string> inputs = {"",
                                     "tru",
                                     "true",
                                     "false",
                                     "t",
                                     "123abc",
                                     "  = 1",
                                     "=",
                                     " ,\n # c\n ]",
                                     ",]",
                                     "12,34,56,",
                                     "-99",
                                     "nan",
                                     "\r\n",
                                     "aBx",
                                     "abx",
                                     "\xC3\xA9",
                                     "\xFF",
                                     "1234567",
                                     "1,2,3,4,5,",
                                     "\"ab\\n\"",
                                     "\"a\\x\"",
                                     "\"\xC3\xA9\\\"\"",
                                     "\"\xFF\"",
                                     "-1,f12.",
                                     "1,a1.",
                                     "ab,1abab",
                                     "\\n\\tab\\",
                                     "ba=,1x"};
  // Puts each ASCII code first, with endings that complete some matchers and break others: 't'
  // with "rue" makes "true", and a digit with ",]" ends a run at a comma.
  for (int c = 0; c < 128; ++c) {
    for (const char* after : {"", "1", " =", "ab", ",]", "rue", "\n#"}) {
      // The string is built by length, so code 0 gives a one-byte text holding NUL and not an
      // empty one.
      inputs.push_back(std::string(1, static_cast<char>(c)) + after);
    }
  }
  // Each matcher alone, as the first of two alternatives and repeated: the combinators look at
  // what their parts start with.
  using Context            = Handler (*)(const Handler&);
  // The second context adds an alternative that cannot match, so it leaves the outcome alone and
  // only places h in a choice. The third repeats h up to three times, which brings in the handling
  // of empty matches and of what follows an earlier round.
  const Context contexts[] = {
      [](const Handler& h) { return h; },
      [](const Handler& h) { return C.Any(h, Handler([](API&) { return false; })); },
      [](const Handler& h) { return C.MinMax(0, 3, h); },
  };
  for (const SkipCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    for (std::size_t k = 0; k < std::size(contexts); ++k) {
      SCOPED_TRACE("context " + std::to_string(k));
      // Both forms go into the same context, so a difference can come only from the handlers of
      // the row.
      const Handler skipping = contexts[k](tc.skipping);
      const Handler plain    = contexts[k](tc.plain);
      for (const std::string& input : inputs) {
        SCOPED_TRACE("on \"" + input + "\"");
        const testing::MatchOutcome got  = RunMatcher(skipping, input);
        const testing::MatchOutcome want = RunMatcher(plain, input);
        // A difference in matching ends the whole test, as the remaining fields would then have
        // nothing sensible to compare. The checks after it go on, so one input can report several
        // fields.
        ASSERT_EQ(got.matched, want.matched);
        EXPECT_EQ(got.runes, want.runes);
        EXPECT_EQ(got.consumed, want.consumed);
        EXPECT_EQ(got.tokens, want.tokens);
        EXPECT_EQ(got.cursor, want.cursor);
        EXPECT_EQ(got.tokenError, want.tokenError);
        // Runs both forms again with the first rune read beforehand, since a decision to skip
        // depends on the rune at hand and may go another way than on untouched input.
        EXPECT_EQ(runWithRuneAtHand(skipping, input), runWithRuneAtHand(plain, input));
      }
    }
  }
}

// CannotStartAt knows what the builders' matchers start with, and knows nothing of callables.
TEST(Combinators, CannotStartAtByTheFirstRune) {
  // A true in cannot is a firm promise that a match is impossible here; false says only that it
  // was not ruled out.
  struct StartCase {
    std::string_view name;
    Handler handler;
    std::string_view input;
    bool cannot;
  };
  // Str("true") at the end of the input gives false although it could not match there, because no
  // rune is at hand to judge by. For Seq(Blanks.Optional(), Equal) the possible first runes are
  // the blanks and '=', as the optional part may take nothing, so only "x" is ruled out.
  // Digit.Optional() can succeed without taking the rune and is never ruled out by it. Any() is
  // ruled out because it has no alternative at all.
  const StartCase cases[] = {
      {"text, other rune", A.Str("true"), "false", true},
      {"text, its first rune", A.Str("true"), "tx", false},
      {"end of the input", A.Str("true"), "", false},
      {"optional blanks, then =", C.Seq(A.Blanks.Optional(), A.Equal), "x", true},
      {"optional blanks, then =, at a blank", C.Seq(A.Blanks.Optional(), A.Equal), " x", false},
      {"optional blanks, then =, at =", C.Seq(A.Blanks.Optional(), A.Equal), "=", false},
      {"may match nothing", A.Digit.Optional(), "x", false},
      {"choice", C.Any(A.Str("inf"), A.Str("nan"), A.Plus), "1", true},
      {"token", T.Int64("i", A.Digits), "x", true},
      {"drop", M.Drop(A.Comma), ";", true},
      {"newline", A.Newline, "x", true},
      {"newline at CR", A.Newline, "\r", false},
      {"callable", opaque(A.Digit), "x", false},
      {"empty choice", C.Any(), "x", true},
  };
  for (const StartCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto root = NewAPI(tc.input);
    static_cast<void>(root->NextRune());  // the rune is at hand once read
    root->Reset();
    EXPECT_EQ(CannotStartAt(tc.handler, *root), tc.cannot);
    // Asking must not consume: the cursor has to be at rune 0 still, or a caller that goes on to
    // run the handler would start too late.
    EXPECT_EQ(root->Result().Cursor().Rune, 0);
  }
}

// AppendsOnly, the flag the parser reads at every Accept, says what the node describes of
// itself; a callable never appends only.
TEST(Combinators, AppendsOnlyAsDescribed) {
  // Takes in single runes, runs, sequences, choices, exclusions, look-ahead, tokens, rewriting
  // modifiers and callables, alone and inside one another, so that a flag derived from parts is
  // compared as well as one of a simple matcher.
  const Handler cases[] = {
      A.Comma,
      A.Str("true"),
      A.Digits,
      A.Digit.Optional(),
      C.Seq(A.Comma, A.Blanks.Optional()),
      C.Any(A.Str("inf"), A.Str("nan")),
      C.Any(A.Str("inf"), opaque(A.Digit)),
      C.OneOrMore(C.Any(A.Digits, A.Str("ab"))),
      C.Except(A.AnyRune, A.Str("x")),
      C.Except(opaque(A.Digit), A.Str("x")),
      C.Not(A.Str("ab")),
      C.FollowedBy(A.Comma, A.Digits),
      T.Int64("i", A.Digits),
      T.Str("s", A.Digits),
      T.Group("g", T.Int64("i", A.Digits)),
      M.Drop(A.Comma),
      M.ToUpper(A.Digits),
      A.Newline,
      A.EndOfFile,
      A.IPv4,
      opaque(A.Digit),
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The cases have no names, so the index is what a failure reports.
    SCOPED_TRACE(i);
    const HandlerNode* node = cases[i].Node();
    // The expected value is computed, not written out, so this shows only that the node's flag and
    // the description agree. The two checks after the loop pin one value each way.
    EXPECT_EQ(node->AppendsOnly(), detail::appendsOnly(cases[i]));
  }
  // The temporary handler lives until the end of the expression, so its node can be read within it
  // but must not be kept.
  EXPECT_FALSE(opaque(A.Digit).Node()->AppendsOnly());
  EXPECT_TRUE(C.Seq(A.Comma, A.Digits).Node()->AppendsOnly());
}

// A source handing out its text one byte per read, so that a reader meets runes not yet decoded
// at every position.
class OneByteSource : public read::ByteSource {
 public:
  // Takes the text by value and keeps it, so the source does not depend on the lifetime of the
  // caller's string.
  explicit OneByteSource(std::string text) : text_(std::move(text)) {}
  // The size of the buffer is ignored because one byte is written per call; the caller must offer
  // room for at least that one. A rune of two bytes, such as U+0150, thus needs two calls.
  std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t) override {
    // Gives zero bytes and the end of file error. As at_ stays put, each further call answers the
    // same, and an empty text does so from the first call.
    if (at_ == text_.size()) return {0, read::EndOfFile()};
    *into = text_[at_++];
    return {1, quarnel::Error()};
  }

 private:
  std::string text_;
  // Index of the next byte to hand out; equal to the size of text_ once everything has been read.
  std::size_t at_ = 0;
};

// RunMatcher over a source read one byte at a time.
testing::MatchOutcome runOneByteAtATime(const Handler& handler, std::string_view input) {
  // Fills matched, runes, tokens, cursor and tokenError. The fields rest and consumed are not set
  // here, so callers must not compare them.
  testing::MatchOutcome outcome;
  auto root       = NewAPI(read::Reader(std::make_shared<OneByteSource>(std::string(input)), 1));
  API& fork       = root->Fork();
  outcome.matched = handler(fork);
  // The fork has to be merged first, since the result is then read from root. After a failure the
  // three text fields keep their initial state.
  if (outcome.matched) {
    fork.Merge();
    outcome.runes  = root->Result().String();
    outcome.tokens = testing::TokensText(root->Result().TokenView());
    outcome.cursor = root->Result().Cursor().String();
  }
  // Set outside the branch, so that an error from a refused token conversion is reported for a
  // failed match too.
  outcome.tokenError = root->TokenError();
  return outcome;
}

// A sequence reads its single runes, runs, optional parts and choices of simple alternatives
// inline, nested in one another, and makes a token of such parts itself: each gives what its own
// matcher gives when the sequence cannot look into it, on a text and on a source read one byte at
// a time.
TEST(Combinators, SequenceStepsMatchAsTheirMatchers) {
  // On "E-" or "E-x" the letter and the sign fit but no digit follows, so the whole exponent has
  // to be given up, not just its last part.
  const Handler exponent = C.Seq(A.Runes('e', 'E'), A.Runes('-', '+').Optional(), A.Digits);
  // On "1.5e3" each optional part takes its share. On "1e" the exponent fails after the 'e', so
  // the number is "1" and the 'e' is left; "1." likewise leaves the dot.
  const Handler number =
      C.Seq(A.Minus.Optional(), A.Integer, C.Seq(A.Dot, A.Digits).Optional(), exponent.Optional());
  // Optional parts nested deeper than a sequence reads in line: "a", then up to 11 more.
  Handler deep = A.Rune('a');
  // Each round puts one more 'a' in front of an optional rest, so after eleven rounds the matcher
  // takes from one to tweve of them; of a longer row it leaves what follows the twelfth.
  for (int i = 0; i < 11; ++i) deep = C.Seq(A.Rune('a'), deep.Optional());
  // Several elements must go back after a partial match. In the first choice, "ax" matches 'a',
  // fails on the digits and has to restart at 'a' for the second alternative. In the nested
  // options, "abc" reads 'c', finds no digit and gives the 'c' back, leaving "ab" as the match.
  // Digits.Times(2) fails on "12345": the first run takes all five digits and the second finds
  // none.
  const Handler elements[] = {
      A.Integer,
      C.Any(C.Seq(A.Rune('a'), A.Digits), C.Seq(A.Rune('a'), A.Rune('x')), A.Str("bc"),
            A.RuneRange(0x100, 0x200), A.Digit.Optional()),
      C.Any(A.Str("ab"), A.Rune('c')),
      exponent.Optional(),
      A.Minus.Optional(),
      A.Blanks.Optional(),
      A.Str("ab"),
      // A choice in an alternative of a choice, one of whose alternatives takes the same first
      // rune as another.
      C.Seq(A.Rune('\\'),
            C.Any(A.Runes('n', 't'), C.Seq(A.Rune('u'), C.Any(C.Seq(A.Rune('0'), A.Digit),
                                                              C.Seq(A.Rune('1'), A.Rune('x')),
                                                              C.Seq(A.Rune('1'), A.Digit))))),
      // Optional parts in optional parts, and a choice in one.
      C.Seq(A.Rune('a'), C.Seq(A.Rune('b'), C.Seq(A.Rune('c'), A.Digit).Optional()).Optional(),
            C.Any(A.Rune('x'), A.Str("yz")).Optional(), A.Rune('a').Optional()),
      A.Digits.Times(2),
      // Tokens made in line: converted, refused by the conversion, and of text.
      T.Float64("f", number),
      T.Int8("i", C.Seq(A.Minus.Optional(), A.Digits)),
      T.Str("s", C.Seq(A.Rune('a'), C.Any(A.Digit, A.Rune('x')).Optional())),
      deep,
  };
  const std::string_view inputs[] = {"",
                                     "0",
                                     "07",
                                     "12;",
                                     "a1",
                                     "ax",
                                     "ab",
                                     "bc",
                                     "b",
                                     "c;",
                                     "e5",
                                     "E-",
                                     "E-x",
                                     "e+7",
                                     "-3",
                                     "-",
                                     "x",
                                     "\u0150x",
                                     " \tx",
                                     "\\n",
                                     "\\u05",
                                     "\\u1x",
                                     "\\u17",
                                     "\\u1",
                                     "\\uq",
                                     "\\q",
                                     "abc1",
                                     "abc",
                                     "abcx",
                                     "abyz",
                                     "aby",
                                     "aa",
                                     "axa",
                                     "1.5e3",
                                     "-0.25",
                                     "1.",
                                     "1e",
                                     "300",
                                     "-128",
                                     "a7",
                                     "12345",
                                     "aaaaaaaaaaaaaaaa",
                                     "aaaaaaaaaaa",
                                     "aaaaaaaaa;"};
  for (std::size_t i = 0; i < std::size(elements); ++i) {
    // The element stands between two optional parts, so it neither opens nor closes the sequence.
    // The first of them takes a leading minus before the element sees it: on "-128" the Int8 token
    // gets "128", which is above the 127 an int8 can hold.
    const Handler compiled = C.Seq(A.Minus.Optional(), elements[i], A.Semicolon.Optional());
    // Differs from compiled only in hiding the element; the optional parts around it stay visible
    // in both, so a difference points to the element.
    const Handler reference =
        C.Seq(A.Minus.Optional(), opaque(elements[i]), A.Semicolon.Optional());
    for (std::string_view input : inputs) {
      SCOPED_TRACE(std::to_string(i) + " on \"" + std::string(input) + "\"");
      // The reference runs once per input, on the whole text, and serves as the measure for both
      // ways of reading.
      const testing::MatchOutcome want = RunMatcher(reference, input);
      // Compares the element read from a text in memory and from the one-byte source, so that
      // runes decoded ahead and runes still to be fetched are both covered.
      for (const testing::MatchOutcome& got :
           {RunMatcher(compiled, input), runOneByteAtATime(compiled, input)}) {
        EXPECT_EQ(got.matched, want.matched);
        EXPECT_EQ(got.tokenError, want.tokenError);
        // Comes after the token error check, so a refused conversion is still compared when the
        // match fails; the remaining fields mean something only for a match.
        if (!want.matched) continue;
        EXPECT_EQ(got.runes, want.runes);
        EXPECT_EQ(got.tokens, want.tokens);
        EXPECT_EQ(got.cursor, want.cursor);
      }
      // What is left over is checked apart from the loop because runOneByteAtATime does not report
      // it. It shows that text read in a failed optional part was given back, such as the 'e' of
      // "1e".
      if (want.matched) {
        EXPECT_EQ(RunMatcher(compiled, input).rest, want.rest);
      }
    }
  }
}

}  // namespace
}  // namespace quarnel::tokenize

/*
 * Checks the rune and text matchers, mostly through tables of rows that give a name, a handler, an
 * input, whether it must match and the text it must take. Other tests drive the API themselves:
 * they fork a root for each attempt, either to step through every valid code point or to read from
 * a source that fails after its text. Rune sets are compared with a plain scan of the ranges they
 * were made from. The last tests compare nodes by address, to tell handlers made on first use,
 * shared ones and separate ones apart. Two matches already run while globals are initialised,
 * before any test starts.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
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

// Built while this file's globals are initialised, from members of A and the other tables:
// table A must be complete by then, whatever the order the objects were linked in.
const Handler startupHandler = C.Seq(A.Digits, A.Colon, C.OneOrMore(A.Letter), A.EndOfFile);
// The outcome is only stored here and checked later in a test, since no test is running yet during
// initialisation.
const bool startupMatched    = RunMatcher(startupHandler, "12:ab").matched;
// The letters stop before the final '1', so EndOfFile must refuse the rest. The result is negated
// so that both flags are true when all is well.
const bool startupRefused    = !RunMatcher(startupHandler, "12:ab1").matched;

TEST(Atoms, TableReadyAtStartUpOfOtherFiles) {
  EXPECT_TRUE(startupMatched);
  EXPECT_TRUE(startupRefused);
}

// The callback does nothing: these rows need no check beyond the ones RunMatchCases makes from the
// row itself.
void runCases(const std::vector<testing::MatchCase>& cases) {
  testing::RunMatchCases(cases, [](const testing::MatchCase&, const testing::MatchOutcome&) {});
}

// What an invalid input byte looks like in the expected text: the rune read is U+FFFD, written out
// in its own three bytes and not as the byte that was read.
const std::string replacement = "\xef\xbf\xbd";  // U+FFFD

TEST(Atoms, RunesAndTexts) {
  // Invalid values given to Runes stand for U+FFFD, while an empty Runes() matches nothing and an
  // empty Str matches everywhere, even at the end. The U+01C5 rows pin down that StrNoCase
  // compares with the upper form U+01C4 and the lower form U+01C6 only, so the title case rune
  // does not match itself.
  runCases({
      {"Rune", A.Rune('x'), "xy", true, "x"},
      {"Rune", A.Rune('x'), "y", false, ""},
      {"Rune at the end", A.Rune('x'), "", false, ""},
      {"Rune(U+FFFD) on an invalid byte", A.Rune(0xFFFD), "\xff", true, replacement},
      {"Runes", A.Runes('e', 'E'), "E5", true, "E"},
      {"Runes()", A.Runes(), "a", false, ""},
      {"Runes(invalid) stands for U+FFFD", A.Runes(-1), "\xfe", true, replacement},
      {"Runes(surrogate) stands for U+FFFD", A.Runes(0xD800), replacement, true, replacement},
      {"RuneRange", A.RuneRange('a', 'f'), "c", true, "c"},
      {"RuneRange(a,a)", A.RuneRange('a', 'a'), "a", true, "a"},
      {"RuneRange(a,a)", A.RuneRange('a', 'a'), "b", false, ""},
      {"RuneRange upper bound", A.RuneRange(0x100, 0x10FFFF), "\xf4\x8f\xbf\xbf", true,
       "\xf4\x8f\xbf\xbf"},
      {"Str", A.Str("true"), "truex", true, "true"},
      {"Str cut short", A.Str("true"), "tru", false, ""},
      {"Str()", A.Str(""), "abc", true, ""},
      {"Str() at the end", A.Str(""), "", true, ""},
      {"Str multi-byte", A.Str("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9!", true,
       "\xc3\xa9t\xc3\xa9"},
      {"Str with an invalid byte", A.Str("a\xff"), "a\xfe", true, "a" + replacement},
      {"StrNoCase", A.StrNoCase("abc"), "ABC", true, "ABC"},
      {"StrNoCase", A.StrNoCase("abc"), "aBc", true, "aBc"},
      {"StrNoCase", A.StrNoCase("abc"), "abd", false, ""},
      {"StrNoCase non-ASCII", A.StrNoCase("\xc3\xa9"), "\xc3\x89", true, "\xc3\x89"},
      {"StrNoCase title case U+01C5", A.StrNoCase("\xc7\x85"), "\xc7\x85", false, ""},
      {"StrNoCase title case U+01C5 upper", A.StrNoCase("\xc7\x85"), "\xc7\x84", true, "\xc7\x84"},
      {"StrNoCase title case U+01C5 lower", A.StrNoCase("\xc7\x85"), "\xc7\x86", true, "\xc7\x86"},
      {"StrNoCase digit", A.StrNoCase("a1"), "A1", true, "A1"},
      {"CRLF", A.CRLF, "\r\n", true, "\r\n"},
      {"CRLF", A.CRLF, "\r", false, ""},
      {"LeftParen", A.LeftParen, "(", true, "("},
      {"Backquote", A.Backquote, "`", true, "`"},
      {"Tilde", A.Tilde, "~", true, "~"},
  });
}

TEST(Atoms, LinesAndEndOfInput) {
  // A CR counts as part of a line end only directly before LF. So "\r\r\n" is no newline, and
  // UntilEndOfLine on "a\r\r\nb" takes "a\r" and leaves the pair. The last row shows the two
  // working together: UntilEndOfLine stops before CR LF and EndOfLine then takes it.
  runCases({
      {"Newline CRLF", A.Newline, "\r\nx", true, "\r\n"},
      {"Newline LF", A.Newline, "\nx", true, "\n"},
      {"Newline lone CR", A.Newline, "\rx", false, ""},
      {"Newline CR at the end", A.Newline, "\r", false, ""},
      {"Newline CR CR LF", A.Newline, "\r\r\n", false, ""},
      {"Whitespace", A.Whitespace, " \t\r\nx", true, " \t\r\n"},
      {"Whitespace CR", A.Whitespace, "\r", false, ""},
      {"Whitespace stops at a lone CR", A.Whitespace, " \rx", true, " "},
      {"Whitespace CR LF LF", A.Whitespace, "\r\n\n\r\n", true, "\r\n\n\r\n"},
      {"Whitespace no U+00A0", A.Whitespace, "\xc2\xa0", false, ""},
      {"EndOfLine at the end", A.EndOfLine, "", true, ""},
      {"EndOfLine LF", A.EndOfLine, "\nx", true, "\n"},
      {"EndOfLine CRLF", A.EndOfLine, "\r\nx", true, "\r\n"},
      {"EndOfLine lone CR", A.EndOfLine, "\rx", false, ""},
      {"EndOfLine text", A.EndOfLine, "x", false, ""},
      {"EndOfFile at the end", A.EndOfFile, "", true, ""},
      {"EndOfFile before the last rune", A.EndOfFile, "x", false, ""},
      {"EndOfFile in a sequence", C.Seq(A.Rune('x'), A.EndOfFile), "x", true, "x"},
      {"EndOfFile in a sequence", C.Seq(A.Rune('x'), A.EndOfFile), "xy", false, ""},
      {"UntilEndOfLine CRLF", A.UntilEndOfLine, "ab\r\ncd", true, "ab"},
      {"UntilEndOfLine LF", A.UntilEndOfLine, "ab\ncd", true, "ab"},
      {"UntilEndOfLine lone CR", A.UntilEndOfLine, "a\rb", true, "a\rb"},
      {"UntilEndOfLine CR at the end", A.UntilEndOfLine, "a\r", true, "a\r"},
      {"UntilEndOfLine CR CR LF", A.UntilEndOfLine, "a\r\r\nb", true, "a\r"},
      {"UntilEndOfLine empty", A.UntilEndOfLine, "", true, ""},
      {"UntilEndOfLine at a newline", A.UntilEndOfLine, "\nx", true, ""},
      {"UntilEndOfLine invalid bytes", A.UntilEndOfLine, "a\xff\n", true, "a" + replacement},
      {"comment", C.Seq(A.Hash, A.UntilEndOfLine, A.EndOfLine), "# c\r\nx", true, "# c\r\n"},
  });
}

TEST(Atoms, RuneValidityAndClasses) {
  // The byte 0xff and an encoded U+FFFD both read as U+FFFD. InvalidRune accepts the two alike,
  // InvalidByte only the first, and Except of one and the other singles out the encoded one. The
  // row with both in a sequence makes sure the answer belongs to the rune just read and not to the
  // one before it.
  runCases({
      {"AnyRune", A.AnyRune, "\xff", true, replacement},
      {"AnyRune at the end", A.AnyRune, "", false, ""},
      {"ValidRune", A.ValidRune, "\xc3\xa9", true, "\xc3\xa9"},
      {"ValidRune on an invalid byte", A.ValidRune, "\xff", false, ""},
      {"ValidRune on an encoded U+FFFD", A.ValidRune, replacement, false, ""},
      {"ValidRune at the end", A.ValidRune, "", false, ""},
      {"InvalidRune", A.InvalidRune, "\xff", true, replacement},
      {"InvalidRune on a cut-off sequence", A.InvalidRune, "\xe2\x82", true, replacement},
      {"InvalidRune on an encoded U+FFFD", A.InvalidRune, replacement, true, replacement},
      {"InvalidRune", A.InvalidRune, "a", false, ""},
      {"InvalidRune at the end", A.InvalidRune, "", false, ""},
      {"InvalidByte", A.InvalidByte, "\xff", true, replacement},
      {"InvalidByte on a cut-off sequence", A.InvalidByte, "\xe2\x82", true, replacement},
      {"InvalidByte on an encoded surrogate", A.InvalidByte, "\xed\xa0\x80", true, replacement},
      {"InvalidByte on an encoded U+FFFD", A.InvalidByte, replacement, false, ""},
      {"InvalidByte", A.InvalidByte, "a", false, ""},
      {"InvalidByte at the end", A.InvalidByte, "", false, ""},
      {"InvalidByte after an encoded U+FFFD", C.Seq(A.InvalidRune, A.InvalidByte),
       replacement + "\xff", true, replacement + replacement},
      {"an encoded U+FFFD", C.Except(A.InvalidRune, A.InvalidByte), replacement, true, replacement},
      {"an encoded U+FFFD, not an invalid byte", C.Except(A.InvalidRune, A.InvalidByte), "\xff",
       false, ""},
      {"Blank", A.Blank, "\t", true, "\t"},
      {"Blanks", A.Blanks, " \t x", true, " \t "},
      {"Blanks no U+00A0", A.Blanks, "\xc2\xa0", false, ""},
      {"UnicodeSpace", A.UnicodeSpace, "\xc2\xa0\xe3\x80\x80x", true, "\xc2\xa0\xe3\x80\x80"},
      {"UnicodeSpace U+0085 U+2028", A.UnicodeSpace, "\xc2\x85\xe2\x80\xa8", true,
       "\xc2\x85\xe2\x80\xa8"},
      {"UnicodeSpace no U+200B", A.UnicodeSpace, "\xe2\x80\x8b", false, ""},
      {"ASCII", A.ASCII, "\x7f", true, "\x7f"},
      {"ASCII", A.ASCII, "\xc2\x80", false, ""},
      {"ASCIILower", A.ASCIILower, "z", true, "z"},
      {"ASCIILower", A.ASCIILower, "A", false, ""},
      {"ASCIIUpper", A.ASCIIUpper, "Z", true, "Z"},
      {"Letter U+01C5", A.Letter, "\xc7\x85", true, "\xc7\x85"},
      {"Upper U+01C5", A.Upper, "\xc7\x85", false, ""},
      {"Lower U+01C5", A.Lower, "\xc7\x85", false, ""},
      {"Upper U+00C0", A.Upper, "\xc3\x80", true, "\xc3\x80"},
      {"Lower U+00DF", A.Lower, "\xc3\x9f", true, "\xc3\x9f"},
      {"Letter CJK", A.Letter, "\xe4\xb8\x80", true, "\xe4\xb8\x80"},
      {"Letter digit", A.Letter, "1", false, ""},
      {"Letter U+FFFD", A.Letter, "\xff", false, ""},
      {"HexDigit", A.HexDigit, "F", true, "F"},
      {"HexDigit", A.HexDigit, "g", false, ""},
  });
}

// A rune set made of ranges at once, and one made by adding them one by one, hold the runes of
// the ranges, whatever their order, overlaps and neighbours, on both sides of ASCII and below
// zero.
TEST(Atoms, RuneSetsOfRangesHoldTheRunesOfTheirRanges) {
  using detail::RuneSet;
  using Ranges         = std::vector<std::pair<Rune, Rune>>;
  // The cases cover no range, a reversed one, unsorted ones, overlaps and neighbours. In the
  // fifth, 100 to 410 must be held except 402, the one gap between {401,401} and {403,410}. The
  // sixth crosses zero and joins -11 to -10; the last leaves out only U+FFFD between 0 and
  // 0x10FFFF.
  const Ranges cases[] = {
      {},
      {{5, 4}},
      {{'a', 'z'}},
      {{0x3000, 0x3000}, {0x09, 0x0D}, {0x2000, 0x200A}, {0x20, 0x20}},
      {{100, 300}, {200, 400}, {401, 401}, {403, 410}, {150, 160}},
      {{-10, 10}, {120, 130}, {-20, -11}, {0x10FFFF, 0x10FFFF}},
      {{0x80, 0xFFFC}, {0xFFFE, 0x10FFFF}, {0, 0x7F}},
  };
  for (const Ranges& ranges : cases) {
    RuneSet oneByOne;
    // Each Add merges into what is already there, so ranges arriving out of order go through the
    // merge step by step, whereas OfRanges sorts them first.
    for (const auto& [lo, hi] : ranges) ASSERT_TRUE(oneByOne.Add(RuneSet::Range(lo, hi)));
    const RuneSet atOnce = RuneSet::OfRanges(ranges);
    const auto check     = [&](Rune r) {
      // The expected answer comes from scanning the ranges as given, without any of the sorting or
      // joining under test.
      const bool wanted = std::any_of(ranges.begin(), ranges.end(), [r](const auto& range) {
        return range.first <= r && r <= range.second;
      });
      // A failed ASSERT leaves only this lambda, so the loops below go on to the next rune.
      ASSERT_EQ(atOnce.Contains(r), wanted) << "rune " << r;
      ASSERT_EQ(oneByOne.Contains(r), wanted) << "rune " << r;
    };
    // Runs from below zero, across the ASCII border at 128, to beyond the highest small range at
    // 0x3000.
    for (Rune r = -32; r < 0x3100; ++r) check(r);
    // The far borders are tried one by one: around U+FFFD, at the last code point, and just past
    // it.
    for (Rune r : {0xFFFC, 0xFFFD, 0xFFFE, 0x10FFFE, 0x10FFFF, 0x110000}) check(r);
  }
}

// The Unicode classes agree with the Unicode 10.0 data for every code point.
TEST(Atoms, UnicodeClassesOverEveryCodePoint) {
  struct ClassCase {
    std::string_view name;
    Handler handler;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    bool (*test)(Rune);
  };
  const ClassCase cases[] = {
      {"Letter", A.Letter, [](Rune r) { return unicode::IsLetter(r); }},
      {"Upper", A.Upper, [](Rune r) { return unicode::IsUpper(r); }},
      {"Lower", A.Lower, [](Rune r) { return unicode::IsLower(r); }},
      {"UnicodeSpace", A.UnicodeSpace, [](Rune r) { return unicode::IsSpace(r); }},
  };
  std::string text;
  std::vector<Rune> runes;
  for (Rune r = 0; r <= unicode::MaxRune; ++r) {
    // Surrogates are skipped: they have no valid encoding, so the text would not give them back
    // and would fall out of step with `runes`.
    if (!unicode::IsValidRune(r)) continue;
    unicode::AppendRune(text, r);
    runes.push_back(r);
  }
  for (const ClassCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new root for each class starts at the first code point again; from then on it moves one
    // rune per turn, in step with `runes`.
    auto root       = NewAPI(text);
    int differences = 0;
    for (Rune r : runes) {
      // The handler works on a fork, so whatever it takes leaves the root's position alone.
      API& f           = root->Fork();
      // At least one rune, not exactly one: UnicodeSpace takes a run, so at U+0009 it goes on to
      // U+000D. Only the start of the match matters here.
      const bool got   = tc.handler(f) && f.Result().RuneCount() >= 1;
      const bool wants = tc.test(r);
      // Reports the first five differences of a class; a broken table could otherwise flood the
      // output with one failure per code point.
      if (got != wants && ++differences <= 5) ADD_FAILURE() << "at U+" << std::hex << r;
      // Moves the root on by exactly one rune, whether or not the handler matched.
      static_cast<void>(root->NextRune());
      root->Accept();
    }
  }
}

// A source that gives its text, then fails with a read error (not the end of the input).
class FailingSource : public read::ByteSource {
 public:
  explicit FailingSource(std::string text) : text_(std::move(text)) {}
  std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t size) override {
    // Once the text has been given, each further call reports no bytes and the same error.
    if (done_) return {0, error_};
    done_                 = true;
    // The text has to fit into one read: done_ is already set, so anything beyond `size` would
    // never be given.
    const std::size_t got = std::min(size, text_.size());
    std::copy_n(text_.data(), got, into);
    // Bytes and error come back together, so the reader has to hand out the text before it reports
    // the failure.
    return {got, error_};
  }

 private:
  std::string text_;
  bool done_ = false;
  // Any error other than read::EndOfFile() will do, since the matchers compare with that one.
  quarnel::Error error_{"disk gone"};
};

// At a read error no rune matcher matches, and neither the end of file nor the end of line.
TEST(Atoms, ReadErrorIsNoEndOfFile) {
  struct Case {
    std::string_view name;
    Handler handler;
    bool matched;
    std::string_view runes;
  };
  // Only handlers that may stop at any point match: UntilEndOfLine and ZeroOrMore keep "ab" and
  // end at the error. Not fails as well, although no 'x' is there, because there is no rune to
  // look at.
  const Case cases[] = {
      {"EndOfFile", C.Seq(A.Str("ab"), A.EndOfFile), false, ""},
      {"EndOfLine", C.Seq(A.Str("ab"), A.EndOfLine), false, ""},
      {"UntilEndOfLine", A.UntilEndOfLine, true, "ab"},
      {"UntilEndOfLine then EndOfLine", C.Seq(A.UntilEndOfLine, A.EndOfLine), false, ""},
      {"AnyRune", C.Seq(A.Str("ab"), A.AnyRune), false, ""},
      {"InvalidRune", C.Seq(A.Str("ab"), A.InvalidRune), false, ""},
      {"InvalidByte", C.Seq(A.Str("ab"), A.InvalidByte), false, ""},
      {"Not", C.Seq(A.Str("ab"), C.Not(A.Rune('x'))), false, ""},
      {"ZeroOrMore", C.Seq(A.Str("ab"), C.ZeroOrMore(A.AnyRune)), true, "ab"},
      {"Whitespace", C.Seq(A.Str("ab"), A.Whitespace), false, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each case needs its own source, since a FailingSource gives its text only once.
    auto root = NewAPI(read::Reader(std::make_shared<FailingSource>("ab")));
    API& f    = root->Fork();
    EXPECT_EQ(tc.handler(f), tc.matched);
    // The text is compared only after a match; a handler that fails may have accepted runes on the
    // fork before it gave up.
    if (tc.matched) {
      EXPECT_EQ(f.Result().String(), tc.runes);
    }
  }
}

TEST(Atoms, RuneRangeDefinitionError) {
  // The message names the end first and the start second, each quoted as a rune.
  EXPECT_MISUSE(
      A.RuneRange('b', 'a'),
      "Handler: MatchRuneRange definition error at {caller}: end 'a' must not be < start 'b'");
  // Calls the matcher directly and not through the table; the name in the message is the same. The
  // end is shown as the letter itself, the start as an escape.
  EXPECT_MISUSE(MatchRuneRange(0x10FFFF, 0xE9),
                "Handler: MatchRuneRange definition error at {caller}: end '\xc3\xa9' must not be "
                "< start '\\U0010ffff'");
  // Equal ends are a valid range of one rune, so the check must not reject them.
  EXPECT_NO_THROW(A.RuneRange('a', 'a'));
}

// Table A's handlers are made on first use; until then each publishes the facts its matcher will
// publish, and afterwards it reads what that matcher reads.
TEST(Atoms, MadeOnFirstUseAsTheirMatchers) {
  struct Case {
    const char* name;
    // A reference, so the checks look at the table's own member, while `matcher` is a separate
    // handler built for comparison.
    const Handler& atom;
    Handler matcher;
  };
  const Case cases[] = {
      {"Blanks", A.Blanks, MatchBlanks()},
      {"Whitespace", A.Whitespace, MatchWhitespace()},
      {"UnicodeSpace", A.UnicodeSpace, MatchUnicodeSpace()},
      {"Digits", A.Digits, MatchDigits()},
      {"Float", A.Float, MatchFloat()},
      {"Boolean", A.Boolean, MatchBoolean()},
      {"Integer", A.Integer, MatchInteger()},
      {"Letter", A.Letter, MatchUnicodeLetter()},
      {"Lower", A.Lower, MatchUnicodeLower()},
      {"Upper", A.Upper, MatchUnicodeUpper()},
      {"HexDigit", A.HexDigit, MatchHexDigit()},
      {"Octet", A.Octet, MatchOctet(false)},
      {"IPv4", A.IPv4, MatchIPv4(true)},
      {"IPv4CIDRMask", A.IPv4CIDRMask, MatchIPv4CIDRMask(true)},
      {"IPv4Netmask", A.IPv4Netmask, MatchIPv4Netmask(true)},
      {"IPv4Net", A.IPv4Net, MatchIPv4Net(true)},
      {"IPv6", A.IPv6, MatchIPv6(true)},
      {"IPv6CIDRMask", A.IPv6CIDRMask, MatchIPv6CIDRMask(true)},
      {"IPv6Net", A.IPv6Net, MatchIPv6Net(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two words of 64 bits cover the 128 ASCII runes.
    for (int word = 0; word < 2; ++word) {
      EXPECT_EQ(c.atom.Node()->StartAsciiBits(word), c.matcher.Node()->StartAsciiBits(word));
    }
    EXPECT_EQ(c.atom.Node()->AppendsOnly(), c.matcher.Node()->AppendsOnly());
    // Only whether the facts are known is compared here, not the sets themselves.
    EXPECT_EQ(detail::firstOf(c.atom) != nullptr, detail::firstOf(c.matcher) != nullptr);
    EXPECT_EQ(detail::runeSetOf(c.atom) != nullptr, detail::runeSetOf(c.matcher) != nullptr);
    EXPECT_NE(detail::builtOf(c.atom).Node(), c.atom.Node());
  }
  // Builders keep the matcher a stand-in made, not the stand-in.
  const Handler seq                    = MatchSeq(A.Octet, A.Str("ab"));
  const std::vector<Handler>* elements = detail::elementsOf(seq, detail::describeSeq);
  // The pointer is null when the handler does not describe itself as a sequence, so the test has
  // to stop here before reading through it.
  ASSERT_NE(elements, nullptr);
  EXPECT_EQ(elements->front().Node(), detail::builtOf(A.Octet).Node());
  EXPECT_EQ(detail::builtOf(A.EndOfFile).Node(), A.EndOfFile.Node());
}

// Threads that first use an atom at the same time all run the one matcher it makes.
TEST(Atoms, MadeOnceWhenFirstUsedByManyThreads) {
  constexpr int threads = 8;
  // Sized before the threads start, so each writes its own element and the vector never moves
  // under them.
  std::vector<std::string> texts(threads);
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    // `i` is captured by value, because the loop goes on changing it while the thread runs.
    running.emplace_back(
        [&texts, i] { texts[i] = RunMatcher(C.Seq(A.IPv6Net, A.EndOfFile), "fe80::1/64").runes; });
  }
  // Every thread is joined before the texts are read, so all the writes are finished and visible.
  for (std::thread& t : running) t.join();
  // EndOfFile in the sequence makes each thread's match cover the whole input.
  for (const std::string& text : texts) EXPECT_EQ(text, "fe80::1/64");
}

TEST(Atoms, MembersAreSeparateHandlers) {
  // Handlers are told apart by the address of their node, so each of these members must have been
  // given its own.
  EXPECT_NE(A.RoundOpen.Node(), A.LeftParen.Node());
  EXPECT_NE(A.Slash.Node(), A.Divide.Node());
  // The shared ones are documented as shared.
  EXPECT_EQ(A.EndOfFile.Node(), MatchEndOfFile().Node());
  // MatchAnyRune keeps its handler in a local static, so the table and a later call must arrive at
  // one node.
  EXPECT_EQ(A.AnyRune.Node(), MatchAnyRune().Node());
}

}  // namespace
}  // namespace quarnel::tokenize

/*
 * Checks the token makers: what token each one produces, what it refuses, and how a refusal
 * interacts with the matchers around it. Most tests are tables: a handler is built in the row, run
 * on the row's input through RunMatcher or valueOf, and the outcome is compared with the expected
 * text, value or failure. RunMatcher gives the matched runes, the tokens as text and the stored
 * conversion error, while valueOf hands back the typed value of a single token. Tests that need
 * several matches on one input, or the token's own runes, drive an API root directly.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/tokenize/testing.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace quarnel::tokenize {
namespace {

using testing::RunMatcher;

// Takes the whole input, whatever runes it holds, so in the tables below it is the conversion that
// judges a malformed text, not the matcher. It needs at least one rune and therefore does not
// match an empty input.
const Handler everything = C.OneOrMore(A.AnyRune);

// Tokens read in the order their makers open, not the order they finish: an enclosing maker comes
// before the ones inside it, although its text is complete only after theirs.
TEST(TokenMakers, NestingOrderAndGroups) {
  struct Case {
    std::string_view name;
    Handler handler;
    std::string_view input;
    // The matched part of the input, which can be shorter than the input: "empty match" takes
    // nothing of "x" and still makes a token with empty text.
    std::string_view runes;
    std::string_view tokens;
  };
  // A group's value is the list of tokens made inside it, so "group of nothing" gives g[] because
  // A.Digits makes no token, though the digit is matched. Byte keeps the low eight bits of the
  // rune: U+0100 is 256, which leaves 0, and 'A' stays 65. Rune gives the code point, so the two
  // bytes c3 a9 read as 233. ByValue ignores the matched text and carries the given value, and
  // ByCallback carries what the callback returns, here the count of runes in "123".
  const Case cases[] = {
      {"outer before inner",
       T.Str("outer", C.Seq(T.Int("inner", A.Digits), T.Str("x", A.Rune('x')))), "12x", "12x",
       "outer(\"12x\") inner((int)12) x(\"x\")"},
      {"group", T.Group("g", C.Seq(T.Str("a", A.Rune('a')), T.Str("b", A.Rune('b')))), "ab", "ab",
       "g[a(\"a\") b(\"b\")]"},
      {"group of nothing", T.Group("g", A.Digits), "1", "1", "g[]"},
      {"groups in a sequence",
       C.Seq(T.Group("p", T.Str("a", A.Rune('a'))), T.Group("q", T.Str("b", A.Rune('b')))), "ab",
       "ab", "p[a(\"a\")] q[b(\"b\")]"},
      {"group in a token", T.Str("o", T.Group("g", T.Str("a", A.Rune('a')))), "a", "a",
       "o(\"a\") g[a(\"a\")]"},
      {"empty match", T.Str("t", C.Seq()), "x", "", "t(\"\")"},
      {"no type", T.Str(Any(), A.Digits), "7", "7", "(\"7\")"},
      {"Byte U+0100", T.Byte("b", A.AnyRune), "\xc4\x80", "\xc4\x80", "b((uint8)0)"},
      {"Byte A", T.Byte("b", A.AnyRune), "A", "A", "b((uint8)65)"},
      {"Rune", T.Rune("r", A.AnyRune), "\xc3\xa9", "\xc3\xa9", "r(233)"},
      {"ByValue", T.ByValue("v", A.Digits, Any(true)), "12", "12", "v(true)"},
      {"ByValue none", T.ByValue("v", A.Digits, Any()), "12", "12", "v()"},
      {"ByCallback",
       T.ByCallback("c", A.Digits, [](API& t) { return Any(t.Result().RuneCount()); }), "123",
       "123", "c((int64)3)"},
      {"StrInterpreted", T.StrInterpreted("s", everything), "a\\tb", "a\\tb", "s(\"a\\tb\")"},
  };
  for (const Case& tc : cases) {
    // The rows share the same checks, so the trace is what tells which row failed.
    SCOPED_TRACE(tc.name);
    const testing::MatchOutcome got = RunMatcher(tc.handler, tc.input);
    EXPECT_TRUE(got.matched);
    EXPECT_EQ(got.runes, tc.runes);
    EXPECT_EQ(got.tokens, tc.tokens);
  }
}

// Three texts are in play: the matched "12", the callback's "zz" and the modifier's "R". The token
// has to keep the first, while the result seen by the caller ends as the last.
TEST(TokenMakers, TokenRunesAreACopy) {
  // A callback that rewrites the runes it is shown does not change the token's runes, nor does a
  // modifier around the token maker.
  const Handler h = M.Replace(T.ByCallback("c", A.Digits,
                                           [](API& t) {
                                             // Runs while the maker is still at work, so a token
                                             // that merely referred to the current result would
                                             // pick up "zz".
                                             t.Result().SetRunes("zz");
                                             return Any("v");
                                           }),
                              "R");
  auto root       = NewAPI(std::string("12"));
  // The handler works on a fork, and its runes and tokens reach the root only through Merge, which
  // is why the match is asserted before merging.
  API& f          = root->Fork();
  ASSERT_TRUE(h(f));
  f.Merge();
  EXPECT_EQ(root->Result().String(), "R");
  // Asserted, not just expected, because the next line indexes token 0.
  ASSERT_EQ(root->Result().TokenCount(), 1);
  EXPECT_EQ(root->Result().Token(0).Runes, (std::vector<Rune>{'1', '2'}));
}

// A maker's text type is kept: every token it makes carries the one kept string, and reads as
// the text it was given.
TEST(TokenMakers, TextTypesAreKept) {
  // A std::string variable, so the makers are given ordinary text and not a value that was already
  // kept.
  const std::string name = "num";
  // Four makers with different kinds of value, floating point, text, group and fixed value, all
  // given the same type text.
  const Handler makers[] = {T.Float64(name, A.Digits), T.Str(name, A.Digits),
                            T.Group(name, A.Digits), T.ByValue(name, A.Digits, Any(1))};
  for (const Handler& maker : makers) {
    // The maker runs twice on one root: first on "1", then on "2", with the space between them
    // consumed by hand. Both tokens collect in the same result, which makes their types
    // comparable.
    auto root = NewAPI(std::string("1 2"));
    ASSERT_TRUE(maker(*root));
    // Reads the space and accepts it. Without this step the second run would start on the space,
    // which A.Digits does not match.
    static_cast<void>(root->NextRune());
    root->Accept();
    ASSERT_TRUE(maker(*root));
    ASSERT_EQ(root->Result().TokenCount(), 2);
    const Any& first = root->Result().Token(0).Type;
    EXPECT_EQ(first, "num");
    const Any kept = Any::Kept("num");
    // Get returns a pointer, so this compares addresses and not characters: equal text in two
    // separate strings would fail here. The check before it has already settled that the text
    // itself is right.
    EXPECT_EQ(first.Get<std::string>(), kept.Get<std::string>());
    EXPECT_EQ(root->Result().Token(1).Type.Get<std::string>(), first.Get<std::string>());
  }
  // Other kinds of types stay as they are.
  auto root = NewAPI(std::string("7"));
  // A number as type has no text to keep, so it has to come back as the same kind and value.
  ASSERT_TRUE(T.Int(Any(3LL), A.Digits)(*root));
  EXPECT_EQ(root->Result().Token(0).Type, Any(3LL));
}

// C.Seq() with no parts matches without consuming anything. Str turns that into an empty token,
// but Rune and Byte have no rune to take a value from, so the whole match fails even though the
// inner handler succeeded.
TEST(TokenMakers, RuneAndByteNeedARune) {
  EXPECT_FALSE(RunMatcher(T.Rune("r", C.Seq()), "x").matched);
  EXPECT_FALSE(RunMatcher(T.Byte("b", C.Seq()), "x").matched);
}

// Every conversion through its token maker: the token text, or the stored failure.
TEST(TokenMakers, Conversions) {
  // One row per conversion. Input and error own their text because some rows build it by joining
  // strings, and a view of such a temporary would dangle once the table is initialised.
  struct Case {
    std::string_view maker;
    Handler handler;
    std::string input;
    std::string_view token;  // empty: the conversion fails
    // The full failure text, with the refused input quoted in it; empty when the conversion
    // succeeds.
    std::string error;
  };
  // Range limits are tested on both sides: int8 takes 127 and -128 but not 128 or -129. Signed
  // makers accept a sign, unsigned ones refuse even "+5" and "-0". Leading zeros never count
  // towards the range, so seventy zeros and "12" give 12. Base 0 reads the prefix: "0xff" is 255,
  // "017" is octal, 1*8+7 = 15, and "09" fails because 9 is no octal digit. An explicit base 16
  // refuses the prefix. Base 36 reads "zZ" as 35*36+35 = 1295; bases 1 and 37 are refused. For
  // floats, overflow is an error, but a spelled-out infinity is a value.
  const Case cases[] = {
      {"Int8", T.Int8("n", everything), "-128", "n((int8)-128)", ""},
      {"Int8", T.Int8("n", everything), "127", "n((int8)127)", ""},
      {"Int8", T.Int8("n", everything), "128", "",
       "int8 token invalid (parsing \"128\": value out of range)"},
      {"Int8", T.Int8("n", everything), "-129", "",
       "int8 token invalid (parsing \"-129\": value out of range)"},
      {"Int8", T.Int8("n", everything), "0007", "n((int8)7)", ""},
      {"Int16", T.Int16("n", everything), "-32768", "n((int16)-32768)", ""},
      {"Int16", T.Int16("n", everything), "32768", "",
       "int16 token invalid (parsing \"32768\": value out of range)"},
      {"Int32", T.Int32("n", everything), "-2147483648", "n(-2147483648)", ""},
      {"Int32", T.Int32("n", everything), "2147483648", "",
       "int32 token invalid (parsing \"2147483648\": value out of range)"},
      {"Int", T.Int("n", everything), "+5", "n((int)5)", ""},
      {"Int", T.Int("n", everything), "-9223372036854775808", "n((int)-9223372036854775808)", ""},
      {"Int", T.Int("n", everything), "9223372036854775808", "",
       "int token invalid (parsing \"9223372036854775808\": value out of range)"},
      {"Int", T.Int("n", everything), "+", "", "int token invalid (parsing \"+\": invalid syntax)"},
      {"Int", T.Int("n", everything), "--5", "",
       "int token invalid (parsing \"--5\": invalid syntax)"},
      {"Int", T.Int("n", everything), " 5", "",
       "int token invalid (parsing \" 5\": invalid syntax)"},
      {"Int", T.Int("n", everything), "1_000", "",
       "int token invalid (parsing \"1_000\": invalid syntax)"},
      {"Int", T.Int("n", everything), "\xd9\xa3", "",
       "int token invalid (parsing \"\xd9\xa3\": invalid syntax)"},
      {"Int64", T.Int64("n", everything), "9223372036854775807", "n((int64)9223372036854775807)",
       ""},
      {"Int64", T.Int64("n", everything), "99999999999999999999", "",
       "int64 token invalid (parsing \"99999999999999999999\": value out of range)"},
      {"Int64", T.Int64("n", everything), "0x10", "",
       "int64 token invalid (parsing \"0x10\": invalid syntax)"},
      {"Uint", T.Uint("n", everything), "+5", "",
       "uint token invalid (parsing \"+5\": invalid syntax)"},
      {"Uint", T.Uint("n", everything), "-0", "",
       "uint token invalid (parsing \"-0\": invalid syntax)"},
      {"Uint", T.Uint("n", everything), "18446744073709551615", "n((uint)18446744073709551615)",
       ""},
      {"Uint", T.Uint("n", everything), "18446744073709551616", "",
       "uint token invalid (parsing \"18446744073709551616\": value out of range)"},
      {"Uint8", T.Uint8("n", everything), "255", "n((uint8)255)", ""},
      {"Uint8", T.Uint8("n", everything), "256", "",
       "uint8 token invalid (parsing \"256\": value out of range)"},
      {"Uint8", T.Uint8("n", everything), "+8", "",
       "uint8 token invalid (parsing \"+8\": invalid syntax)"},
      {"Uint16", T.Uint16("n", everything), "65535", "n((uint16)65535)", ""},
      {"Uint16", T.Uint16("n", everything), "65536", "",
       "uint16 token invalid (parsing \"65536\": value out of range)"},
      {"Uint32", T.Uint32("n", everything), "4294967295", "n((uint32)4294967295)", ""},
      {"Uint32", T.Uint32("n", everything), "4294967296", "",
       "unit32 token invalid (parsing \"4294967296\": value out of range)"},
      {"Uint64", T.Uint64("n", everything), "18446744073709551615",
       "n((uint64)18446744073709551615)", ""},
      {"Uint64", T.Uint64("n", everything), "1e3", "",
       "uint64 token invalid (parsing \"1e3\": invalid syntax)"},
      {"Int64Base 16", T.Int64Base("n", 16, everything), "ff", "n((int64)255)", ""},
      {"Int64Base 16", T.Int64Base("n", 16, everything), "-FF", "n((int64)-255)", ""},
      {"Int64Base 16", T.Int64Base("n", 16, everything), "0xff", "",
       "int64 token invalid (parsing \"0xff\": invalid syntax)"},
      {"Int64Base 16", T.Int64Base("n", 16, everything), "8000000000000000", "",
       "int64 token invalid (parsing \"8000000000000000\": value out of range)"},
      {"Int64Base 16", T.Int64Base("n", 16, everything), "-8000000000000000",
       "n((int64)-9223372036854775808)", ""},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "0xff", "n((int64)255)", ""},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "0XFF", "n((int64)255)", ""},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "-0x10", "n((int64)-16)", ""},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "017", "n((int64)15)", ""},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "0", "n((int64)0)", ""},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "10", "n((int64)10)", ""},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "09", "",
       "int64 token invalid (parsing \"09\": invalid syntax)"},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "0x", "",
       "int64 token invalid (parsing \"0x\": invalid syntax)"},
      {"Int64Base 0", T.Int64Base("n", 0, everything), "0b1", "",
       "int64 token invalid (parsing \"0b1\": invalid syntax)"},
      {"Int64Base 2", T.Int64Base("n", 2, everything), "101", "n((int64)5)", ""},
      {"Int64Base 2", T.Int64Base("n", 2, everything), "102", "",
       "int64 token invalid (parsing \"102\": invalid syntax)"},
      {"Int64Base 36", T.Int64Base("n", 36, everything), "zZ", "n((int64)1295)", ""},
      {"Int64Base 1", T.Int64Base("n", 1, everything), "1", "",
       "int64 token invalid (parsing \"1\": invalid base 1)"},
      {"Int64Base 37", T.Int64Base("n", 37, everything), "1", "",
       "int64 token invalid (parsing \"1\": invalid base 37)"},
      {"Uint64Base 16", T.Uint64Base("n", 16, everything), "ffffffffffffffff",
       "n((uint64)18446744073709551615)", ""},
      {"Uint64Base 16", T.Uint64Base("n", 16, everything), "10000000000000000", "",
       "uint64 token invalid (parsing \"10000000000000000\": value out of range)"},
      {"Uint64Base 16", T.Uint64Base("n", 16, everything), "+1", "",
       "uint64 token invalid (parsing \"+1\": invalid syntax)"},
      {"Uint64Base 0", T.Uint64Base("n", 0, everything), "0x1F", "n((uint64)31)", ""},
      {"Float64", T.Float64("n", everything), "1e400", "",
       "float64 token invalid (parsing \"1e400\": value out of range)"},
      {"Float64", T.Float64("n", everything), "-1e400", "",
       "float64 token invalid (parsing \"-1e400\": value out of range)"},
      {"Float64", T.Float64("n", everything), "1.7976931348623159e308", "",
       "float64 token invalid (parsing \"1.7976931348623159e308\": value out of range)"},
      {"Float64", T.Float64("n", everything), "1e99999999999999999999", "",
       "float64 token invalid (parsing \"1e99999999999999999999\": value out of range)"},
      {"Float64", T.Float64("n", everything), "1.5", "n((float64)1.5)", ""},
      {"Float64", T.Float64("n", everything), "inf", "n((float64)+Inf)", ""},
      {"Float64", T.Float64("n", everything), "-Infinity", "n((float64)-Inf)", ""},
      {"Float64", T.Float64("n", everything), "+iNF", "n((float64)+Inf)", ""},
      {"Float64", T.Float64("n", everything), "NaN", "n((float64)NaN)", ""},
      {"Float64", T.Float64("n", everything), "+nan", "",
       "float64 token invalid (parsing \"+nan\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "-nan", "",
       "float64 token invalid (parsing \"-nan\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "nan(1)", "",
       "float64 token invalid (parsing \"nan(1)\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "infinit", "",
       "float64 token invalid (parsing \"infinit\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "0x1p3", "",
       "float64 token invalid (parsing \"0x1p3\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), ".", "",
       "float64 token invalid (parsing \".\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1e", "",
       "float64 token invalid (parsing \"1e\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1e+", "",
       "float64 token invalid (parsing \"1e+\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), " 1", "",
       "float64 token invalid (parsing \" 1\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1,5", "",
       "float64 token invalid (parsing \"1,5\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1_0", "",
       "float64 token invalid (parsing \"1_0\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "e5", "",
       "float64 token invalid (parsing \"e5\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1\xC3\xA9", "",
       "float64 token invalid (parsing \"1\xC3\xA9\": invalid syntax)"},
      {"Int64", T.Int64("n", everything), std::string(70, '0') + "12", "n((int64)12)", ""},
      {"Int64", T.Int64("n", everything), std::string(70, '0') + "x", "",
       "int64 token invalid (parsing \"" + std::string(70, '0') + "x\": invalid syntax)"},
      {"Int64", T.Int64("n", everything), "\xEF\xBC\x91", "",
       "int64 token invalid (parsing \"\xEF\xBC\x91\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "+-5", "",
       "float64 token invalid (parsing \"+-5\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "++5", "",
       "float64 token invalid (parsing \"++5\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "-+5", "",
       "float64 token invalid (parsing \"-+5\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "--1", "",
       "float64 token invalid (parsing \"--1\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "+", "",
       "float64 token invalid (parsing \"+\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "-", "",
       "float64 token invalid (parsing \"-\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1e+-5", "",
       "float64 token invalid (parsing \"1e+-5\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1.5.", "",
       "float64 token invalid (parsing \"1.5.\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1e5e5", "",
       "float64 token invalid (parsing \"1e5e5\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1-2", "",
       "float64 token invalid (parsing \"1-2\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "1e5.", "",
       "float64 token invalid (parsing \"1e5.\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "-.", "",
       "float64 token invalid (parsing \"-.\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "+.e1", "",
       "float64 token invalid (parsing \"+.e1\": invalid syntax)"},
      {"Float64", T.Float64("n", everything), "-.5", "n((float64)-0.5)", ""},
      {"Float64", T.Float64("n", everything), "+.5", "n((float64)0.5)", ""},
      {"Float64", T.Float64("n", everything), "1e-5", "n((float64)1e-05)", ""},
      {"Float64", T.Float64("n", everything), "-0", "n((float64)-0)", ""},
      {"Float64", T.Float64("n", everything), "+0.0e+0", "n((float64)0)", ""},
      {"Float32", T.Float32("n", everything), "3.5e38", "",
       "float32 token invalid (parsing \"3.5e38\": value out of range)"},
      {"Float32", T.Float32("n", everything), "-Inf", "n((float32)-Inf)", ""},
      {"Float32", T.Float32("n", everything), "0.1", "n((float32)0.1)", ""},
      {"Boolean", T.Boolean("b", everything), "True", "b(true)", ""},
      {"Boolean", T.Boolean("b", everything), "t", "b(true)", ""},
      {"Boolean", T.Boolean("b", everything), "0", "b(false)", ""},
      {"Boolean", T.Boolean("b", everything), "FALSE", "b(false)", ""},
      {"Boolean", T.Boolean("b", everything), "yes", "",
       "boolean token invalid (parsing \"yes\": invalid syntax)"},
      {"Boolean", T.Boolean("b", everything), "tRUE", "",
       "boolean token invalid (parsing \"tRUE\": invalid syntax)"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::string(tc.maker) + " on \"" + std::string(tc.input) + "\"");
    const testing::MatchOutcome got = RunMatcher(tc.handler, tc.input);
    // An empty expected token marks a refusal, so this one field decides whether a match is
    // wanted. No row can expect a success with empty token text, since a token always prints at
    // least its parentheses.
    EXPECT_EQ(got.matched, !tc.token.empty());
    // On a refusal this also proves that no token was left behind by the failed maker.
    EXPECT_EQ(got.tokens, tc.token);
    EXPECT_EQ(got.tokenError, tc.error);
  }
}

// The value of the one token `handler` makes on `input`.
Any valueOf(const Handler& handler, std::string_view input) {
  // The root lives only for this call. The value is read from the fork without merging, and it is
  // returned as an Any of its own, so it can be used after the root is gone.
  auto root = NewAPI(std::string(input));
  API& f    = root->Fork();
  // No match and a token count other than one both give an empty Any. Callers see that as a null
  // pointer from Get and have to check before they dereference it.
  if (!handler(f) || f.Result().TokenCount() != 1) return Any();
  return f.Result().Value(0);
}

// Get<T> gives a pointer only when the value is stored as that very type, so a non-null result
// pins the type and not just the number. Int and Int64 differ here: the first holds long long, the
// second std::int64_t. The input "1" suits each maker in the list, being a digit in bases 2, 8 and
// 10, a true boolean and a single rune. The pointers come from temporaries and are only compared
// with null, never read.
TEST(TokenMakers, ValueTypes) {
  EXPECT_NE(valueOf(T.Int(Any(), A.Digits), "1").Get<long long>(), nullptr);
  EXPECT_NE(valueOf(T.Int64(Any(), A.Digits), "1").Get<std::int64_t>(), nullptr);
  EXPECT_NE(valueOf(T.Int64Base(Any(), 8, A.Digits), "1").Get<std::int64_t>(), nullptr);
  EXPECT_NE(valueOf(T.Int8(Any(), A.Digits), "1").Get<std::int8_t>(), nullptr);
  EXPECT_NE(valueOf(T.Int16(Any(), A.Digits), "1").Get<std::int16_t>(), nullptr);
  EXPECT_NE(valueOf(T.Int32(Any(), A.Digits), "1").Get<std::int32_t>(), nullptr);
  EXPECT_NE(valueOf(T.Uint(Any(), A.Digits), "1").Get<unsigned long long>(), nullptr);
  EXPECT_NE(valueOf(T.Uint64(Any(), A.Digits), "1").Get<std::uint64_t>(), nullptr);
  EXPECT_NE(valueOf(T.Uint64Base(Any(), 2, A.Digits), "1").Get<std::uint64_t>(), nullptr);
  EXPECT_NE(valueOf(T.Uint8(Any(), A.Digits), "1").Get<std::uint8_t>(), nullptr);
  EXPECT_NE(valueOf(T.Uint16(Any(), A.Digits), "1").Get<std::uint16_t>(), nullptr);
  EXPECT_NE(valueOf(T.Uint32(Any(), A.Digits), "1").Get<std::uint32_t>(), nullptr);
  EXPECT_NE(valueOf(T.Float32(Any(), A.Digits), "1").Get<float>(), nullptr);
  EXPECT_NE(valueOf(T.Float64(Any(), A.Digits), "1").Get<double>(), nullptr);
  EXPECT_NE(valueOf(T.Boolean(Any(), A.Digits), "1").Get<bool>(), nullptr);
  EXPECT_NE(valueOf(T.Byte(Any(), A.Digits), "1").Get<std::uint8_t>(), nullptr);
  EXPECT_NE(valueOf(T.Rune(Any(), A.Digits), "1").Get<Rune>(), nullptr);
  EXPECT_NE(valueOf(T.Str(Any(), A.Digits), "1").Get<std::string>(), nullptr);
}

// Floats are the nearest value of their precision, decimal text rounded once.
TEST(TokenMakers, FloatRounding) {
  // Each text is read in both precisions, since the nearest double and the nearest float have to
  // be found separately from the same digits.
  struct Case {
    std::string_view input;
    double float64;
    float float32;
  };
  // The smallest positive values of each type. The double is about 4.94e-324, so "2e-324" lies
  // under half of it and becomes 0, while "3e-324" lies over half and rounds up to it. The float
  // is about 1.4e-45, which separates "1e-46" from "1e-45" in the same way.
  const double min64 = std::numeric_limits<double>::denorm_min();
  const float min32  = std::numeric_limits<float>::denorm_min();
  // The row 1.0000000596046447753906251 catches rounding twice. It lies just above 1 + 2^-24, the
  // midpoint between 1 and the next float, so the right float is 1.00000011920928955. Going
  // through double first would land exactly on the midpoint, and the tie would then go to 1. The
  // next row, just below the midpoint, has to give 1. Ties go to the even neighbour:
  // 9007199254740993 is 2^53 + 1 and reads as 2^53, and 16777217 is 2^24 + 1, exact as a double
  // but 16777216 as a float.
  const Case cases[] = {
      {"1e-400", 0.0, 0.0f},
      {"2e-324", 0.0, 0.0f},
      {"3e-324", min64, 0.0f},
      {"4.9e-324", min64, 0.0f},
      {"1e-46", 1e-46, 0.0f},
      {"1e-45", 1e-45, min32},
      {"0.000000000000000000000000000000000000000000000000001e-300", 0.0, 0.0f},
      {"1.0000000596046447753906251", 1.0000000596046448, 1.00000011920928955078125f},
      {"1.00000005960464477539062", 1.0000000596046448, 1.0f},
      {"3.4028235e38", 3.4028235e38, std::numeric_limits<float>::max()},
      {"0.1", 0.1, 0.1f},
      {".5", 0.5, 0.5f},
      {"5.", 5.0, 5.0f},
      {"+1E+2", 100.0, 100.0f},
      {"00012.50e-1", 1.25, 1.25f},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, 0.0f},
      {"9007199254740993", 9007199254740992.0, 9007199254740992.0f},
      {"9007199254740992", 9007199254740992.0, 9007199254740992.0f},
      {"123456789012345678", 123456789012345678.0, 123456789012345678.0f},
      {"16777217", 16777217.0, 16777216.0f},
      {"16777216", 16777216.0, 16777216.0f},
      {"-0.3048", -0.3048, -0.3048f},
      {"63816.22", 63816.22, 63816.22f},
      {"3.975E-12", 3.975e-12, 3.975e-12f},
      {"9.420e+26", 9.420e+26, 9.420e+26f},
      {"1e22", 1e22, 1e22f},
      {"1e23", 1e23, 1e23f},
      {"1.5e-22", 1.5e-22, 1.5e-22f},
      {"1.5e-23", 1.5e-23, 1.5e-23f},
      {"1234567.0e-10", 1234567.0e-10, 1234567.0e-10f},
      {"4.614e-0", 4.614, 4.614f},
      {"0e999999", 0.0, 0.0f},
      {"0.0000e-5000", 0.0, 0.0f},
      {"-.25", -0.25, -0.25f},
  };
  const Handler float64 = T.Float64(Any(), everything);
  const Handler float32 = T.Float32(Any(), everything);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.input);
    const Any d = valueOf(float64, tc.input);
    const Any f = valueOf(float32, tc.input);
    // A refused text would leave no double to point at, so the pointers are asserted before they
    // are read.
    ASSERT_NE(d.Get<double>(), nullptr);
    ASSERT_NE(f.Get<float>(), nullptr);
    // Exact equality is intended: a neighbouring value, one unit off in the last place, counts as
    // a failure, so a tolerance would defeat the test.
    EXPECT_EQ(*d.Get<double>(), tc.float64);
    EXPECT_EQ(*f.Get<float>(), tc.float32);
  }
  // Underflow keeps the sign. Since -0.0 == 0.0 holds, the table could not tell the two apart, and
  // signbit has to be asked.
  const Any negativeZero = valueOf(T.Float64(Any(), everything), "-1e-400");
  ASSERT_NE(negativeZero.Get<double>(), nullptr);
  EXPECT_EQ(*negativeZero.Get<double>(), 0.0);
  EXPECT_TRUE(std::signbit(*negativeZero.Get<double>()));
  // NaN is unequal to itself, so it cannot be a table row compared with EXPECT_EQ.
  const Any nan = valueOf(T.Float32(Any(), everything), "nAn");
  ASSERT_NE(nan.Get<float>(), nullptr);
  EXPECT_TRUE(std::isnan(*nan.Get<float>()));
}

// Decimal texts of every length of digits, point position and exponent near the limits of
// exact scaling read as the standard library's correctly rounded conversion reads them.
TEST(TokenMakers, FloatRoundingAgreesWithFromChars) {
  // Hides the handler of the same name above. The generated texts have at least one digit, so
  // matching zero runes never comes into play and the whole text is taken.
  const Handler everything = C.ZeroOrMore(A.AnyRune);
  const Handler float64    = T.Float64(Any(), everything);
  const Handler float32    = T.Float32(Any(), everything);
  // A fixed start value gives the same texts on every run, so a failure can be repeated. It must
  // not be zero, because shifts and xors of zero stay zero.
  std::uint64_t seed       = 88172645463325252ull;
  // An xorshift generator. It holds the seed by reference and each call advances it, so adding,
  // removing or reordering a call below changes every text that follows.
  const auto next          = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 4000; ++i) {
    std::string text = next() % 4 == 0 ? "-" : "";
    // Between 1 and 19 digits. Nineteen decimal digits still fit in an unsigned 64-bit integer.
    const int count  = 1 + static_cast<int>(next() % 19);
    // Ranges from 0 to count inclusive. Both ends mean no point at all: 0 is excluded in the loop,
    // and the digit index never reaches count. With count 4 and point 2 the text has the shape
    // "12.34".
    const int point  = static_cast<int>(next() % static_cast<std::uint64_t>(count + 1));
    for (int d = 0; d < count; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    // Half of the texts get an exponent from 0 to 29, either positive or negative, with both
    // letter cases covered.
    if (next() % 2 == 0) {
      text += next() % 2 == 0 ? "e" : "E-";
      text += std::to_string(next() % 30);
    }
    SCOPED_TRACE(text);
    double wantDouble = 0;
    float wantFloat   = 0;
    // The status can be ignored for double: with 19 digits and exponents up to 29 the magnitude is
    // zero or lies between 1e-47 and 1e48, far inside its range.
    std::from_chars(text.data(), text.data() + text.size(), wantDouble);
    // The same magnitudes can leave the range of float, whose maximum is about 3.4e38. In that
    // case from_chars does not write wantFloat, so there is nothing to compare with.
    const bool floatInRange =
        std::from_chars(text.data(), text.data() + text.size(), wantFloat).ec == std::errc();
    const Any d = valueOf(float64, text);
    ASSERT_NE(d.Get<double>(), nullptr);
    EXPECT_EQ(*d.Get<double>(), wantDouble);
    if (!floatInRange) continue;  // beyond float: an error, tested above
    const Any f = valueOf(float32, text);
    ASSERT_NE(f.Get<float>(), nullptr);
    EXPECT_EQ(*f.Get<float>(), wantFloat);
  }
}

// A failed conversion is no crash and no match: a later alternative may still match. The failure
// text stays in the run's slot while nothing around it matched, and is cleared once a match
// succeeds without the refused conversion.
TEST(TokenMakers, FailedConversionLetsOtherAlternativesRun) {
  // Both alternatives take all twenty digits. The largest int64 has nineteen, so the first one
  // fails in its conversion, and the second has to start again from the same position with the
  // digits still unread.
  const Handler h                 = C.Any(T.Int64(Any(), A.Digits), T.Str("big", A.Digits));
  const testing::MatchOutcome got = RunMatcher(h, "99999999999999999999");
  EXPECT_TRUE(got.matched);
  EXPECT_EQ(got.tokens, "big(\"99999999999999999999\")");
  // The successful Str token does not contain the refused conversion, so the overflow text must be
  // gone.
  EXPECT_EQ(got.tokenError, "");
}

// Each row runs on "300", which A.Digits matches in full but int8 cannot hold, its maximum being
// 127. The rows differ only in what surrounds the refused maker.
TEST(TokenMakers, FailureTextLastsUntilAMatchSucceedsWithoutIt) {
  const std::string refused = "int8 token invalid (parsing \"300\": value out of range)";
  // Shared by the rows, so the same refusal is placed in each surrounding handler.
  const Handler int8        = T.Int8("n", A.Digits);
  struct Case {
    std::string_view name;
    Handler handler;
    bool matched;
    std::string_view tokenError;
  };
  // The text goes when something enclosing succeeds without the token. Optional and ZeroOrMore
  // succeed with nothing taken, and A.Digits then reads "300". In "a sequence fails on it" neither
  // int8 nor a letter matches, so nothing succeeds and the text stays for the caller. For
  // NotFollowedBy the refusal is the very reason it succeeds, so it must not be reported as an
  // error. Int16 can hold 300 and covers a second conversion that works after the first was
  // refused.
  const Case cases[] = {
      {"the conversion alone", int8, false, refused},
      {"a later alternative matches", C.Any(int8, T.Str("s", A.Digits)), true, ""},
      {"a later alternative on a fork", C.Any(int8, T.Int16("m", A.Digits), A.Letter), true, ""},
      {"no alternative matches", C.Any(int8, A.Letter), false, refused},
      {"an optional part ends without it", C.Seq(C.Optional(int8), A.Digits), true, ""},
      {"a repetition ends without it", C.Seq(C.ZeroOrMore(int8), A.Digits), true, ""},
      {"a sequence fails on it", C.Seq(C.Any(int8, A.Letter), A.Digit), false, refused},
      {"nested alternatives", C.Any(C.Seq(C.Any(int8, A.Letter)), A.Digits), true, ""},
      {"a look-ahead drops it", C.NotFollowedBy(int8, C.Seq()), true, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const testing::MatchOutcome got = RunMatcher(tc.handler, "300");
    EXPECT_EQ(got.matched, tc.matched);
    // Checked apart from the match, because a stale error beside a successful match is just what
    // this test is meant to catch.
    EXPECT_EQ(got.tokenError, tc.tokenError);
  }
}

// An escape that cannot be read does not make the token fail: the value simply ends before it,
// keeping what was decoded so far.
TEST(TokenMakers, StrInterpretedEscapes) {
  struct Case {
    std::string_view input;
    std::string_view value;
  };
  const Case cases[] = {
      {"a\\tb", "a\tb"},
      {"a\\qb", "a"},
      {"a\"b", "a"},
      {"\\x41", "A"},
      {"\\xff", "\xc3\xbf"},
      {"\\xFFz", "\xc3\xbfz"},
      {"\\x4", ""},
      {"\\x4g", ""},
      {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
      {"\\\\", "\\"},
      {"\\\"x", "\"x"},
      {"a\\'b", "a"},
      {"a\\", "a"},
      {"\\u00e9!", "\xc3\xa9!"},
      {"\\u00E9", "\xc3\xa9"},
      {"\\u12", ""},
      {"\\ud800x", "\xef\xbf\xbdx"},
      {"\\U0001F600", "\xf0\x9f\x98\x80"},
      {"\\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"a\\U00110000b", "a"},
      {"\\101", "A"},
      {"\\377", "\xc3\xbf"},
      {"\\000", std::string_view("\0", 1)},
      {"x\\400", "x"},
      {"\\08", ""},
      {"\\7", ""},
      {"\xc3\xa9\\n", "\xc3\xa9\n"},
      {"", ""},
  };
  // Unlike the handler used for the other tables, this one also matches the empty input of the
  // last row, which has to make a token with an empty value.
  const Handler interpreted = T.StrInterpreted("s", A.UntilEndOfLine);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.input);
    const Any value = valueOf(interpreted, tc.input);
    // Holds for the malformed rows as well, since a cut-off value is still a string value.
    ASSERT_NE(value.Get<std::string>(), nullptr);
    EXPECT_EQ(*value.Get<std::string>(), tc.value);
  }
}

}  // namespace
}  // namespace quarnel::tokenize

/*
 * Checks the value types a tokenizer hands to its callers: Any, Token, Result and Cursor. Tables
 * of cases pin down how values are printed, compared and converted, and the Result tests follow
 * runes and tokens as they are added, replaced, copied and taken out. Some Results stand alone,
 * while others belong to an API object, where NextRune and then Accept move input into the Result
 * and Fork and Reset decide which work is kept. Calls with a wrong type or index must report
 * misuse with an exact message that names the calling line.
 */
#include "quarnel/tokenize/result.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/testing.hpp"
#include "quarnel/tokenize/value.hpp"

namespace resulttest {
// A caller's own value type, printed through its String().
struct Color {
  std::string name;
  std::string String() const { return "color " + name; }
  // Any::Of values are compared by this operator, so red equals red and differs from green in the
  // Equality test.
  friend bool operator==(const Color&, const Color&) = default;
};
}  // namespace resulttest

// Supplies the name that Any reports for a Color. It appears in TypeName() and in the parentheses
// of a printed token, as in c((resulttest.Color)color red).
template <>
struct quarnel::format::TypeName<resulttest::Color> {
  static constexpr std::string_view value = "resulttest.Color";
};

namespace quarnel::tokenize {
namespace {

using tests::At;

// Leaves the token's Runes empty, so tokens built here differ only in type and value.
Token Tok(Any type, Any value) { return Token{{}, std::move(type), std::move(value)}; }

// A token prints as its type followed by its value in parentheses, or in square brackets for a
// group. Text is quoted and escaped, runes and bools stand bare, and the other kinds carry their
// type name: Rune('a') gives x(97), but an int64 of 5 gives n((int64)5).
TEST(Token, String) {
  const Token ip = Tok("ip", "10.0.0.1");
  const Token x  = Tok("x", Rune('a'));
  struct Case {
    const char* name;
    Token token;
    const char* text;
  };
  // The int and int64 rows can both hold only where std::int64_t and long long are distinct types,
  // as on platforms that define std::int64_t as long. The same goes for uint and uint64.
  const Case cases[] = {
      {"text value", ip, R"(ip("10.0.0.1"))"},
      {"no type, no value", Tok(Any(), Any()), "()"},
      {"rune value", x, "x(97)"},
      {"group", Tok("net", TokenList{ip, x}), R"(net[ip("10.0.0.1") x(97)])"},
      {"empty group", Tok("g", TokenList{}), "g[]"},
      {"nested group", Tok("o", TokenList{Tok("i", TokenList{Tok("a", Any())})}), "o[i[a()]]"},
      {"int64", Tok("n", std::int64_t{5}), "n((int64)5)"},
      {"int", Tok("n", 5LL), "n((int)5)"},
      {"uint64", Tok("n", std::uint64_t{7}), "n((uint64)7)"},
      {"uint", Tok("n", 7ULL), "n((uint)7)"},
      {"uint32", Tok("n", std::uint32_t{4000000000u}), "n((uint32)4000000000)"},
      {"uint16", Tok("n", std::uint16_t{65535}), "n((uint16)65535)"},
      {"byte", Tok("b", std::uint8_t{65}), "b((uint8)65)"},
      {"int8", Tok("n", std::int8_t{-128}), "n((int8)-128)"},
      {"int16", Tok("n", std::int16_t{-300}), "n((int16)-300)"},
      {"int64 limit", Tok("n", INT64_MIN), "n((int64)-9223372036854775808)"},
      {"uint64 limit", Tok("n", UINT64_MAX), "n((uint64)18446744073709551615)"},
      {"float32", Tok("f", 1.5f), "f((float32)1.5)"},
      {"float64", Tok("f", 1e6), "f((float64)1e+06)"},
      {"bool", Tok("b", true), "b(true)"},
      {"false", Tok("b", false), "b(false)"},
      {"escaped text", Tok("s", "a\tb\"\\"), R"(s("a\tb\"\\"))"},
      {"empty text", Tok("s", ""), R"(s(""))"},
      {"no type", Tok(Any(), std::int64_t{5}), "((int64)5)"},
      {"rune type", Tok(Rune('a'), Any()), "97()"},
      {"caller's value", Tok("c", Any::Of(resulttest::Color{"red"})),
       "c((resulttest.Color)color red)"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(tc.token.String(), tc.text);
  }
}

TEST(Any, KindsNamesAndTexts) {
  struct Case {
    Any value;
    Any::Kind kind;
    const char* typeName;
    const char* text;
  };
  // Several C++ types share a kind: char, Rune and std::int32_t all become Rune and print as a
  // number. Any::Of on a built-in type yields that type's own kind, so Any::Of(std::int64_t{9}) is
  // Int64 and not Other. Floats print in short form, 0.1f as 0.1, and negative zero keeps its
  // sign.
  const Case cases[] = {
      {Any(), Any::Kind::None, "<nil>", "<nil>"},
      {Any(nullptr), Any::Kind::None, "<nil>", "<nil>"},
      {Any(""), Any::Kind::Text, "string", ""},
      {Any(std::string("ab")), Any::Kind::Text, "string", "ab"},
      {Any(std::string_view("cd")), Any::Kind::Text, "string", "cd"},
      {Any(Rune(0x1F600)), Any::Kind::Rune, "int32", "128512"},
      {Any('a'), Any::Kind::Rune, "int32", "97"},
      {Any(std::int32_t{-1}), Any::Kind::Rune, "int32", "-1"},
      {Any(std::uint8_t{255}), Any::Kind::Byte, "uint8", "255"},
      {Any(std::int8_t{-1}), Any::Kind::Int8, "int8", "-1"},
      {Any(std::int16_t{-2}), Any::Kind::Int16, "int16", "-2"},
      {Any(3LL), Any::Kind::Int, "int", "3"},
      {Any(std::int64_t{4}), Any::Kind::Int64, "int64", "4"},
      {Any(5ULL), Any::Kind::Uint, "uint", "5"},
      {Any(std::uint64_t{6}), Any::Kind::Uint64, "uint64", "6"},
      {Any(std::uint16_t{7}), Any::Kind::Uint16, "uint16", "7"},
      {Any(std::uint32_t{8}), Any::Kind::Uint32, "uint32", "8"},
      {Any(0.1f), Any::Kind::Float32, "float32", "0.1"},
      {Any(-0.0), Any::Kind::Float64, "float64", "-0"},
      {Any(true), Any::Kind::Bool, "bool", "true"},
      {Any(TokenList{Tok("a", Any())}), Any::Kind::Group, "[]tokenize.Token", "[a()]"},
      {Any::Of(resulttest::Color{"blue"}), Any::Kind::Other, "resulttest.Color", "color blue"},
      {Any::Of(std::int64_t{9}), Any::Kind::Int64, "int64", "9"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.typeName);
    EXPECT_EQ(tc.value.kind(), tc.kind);
    EXPECT_EQ(tc.value.TypeName(), tc.typeName);
    EXPECT_EQ(tc.value.String(), tc.text);
  }
}

// Get returns a pointer only when the asked type is the one held, with no conversion, and null
// otherwise. Even long long is refused for an int64 of 5, although the value would fit.
TEST(Any, GetIsExact) {
  const Any int64 = std::int64_t{5};
  // Stops the test on null, because the next line dereferences the same pointer.
  ASSERT_NE(int64.Get<std::int64_t>(), nullptr);
  EXPECT_EQ(*int64.Get<std::int64_t>(), 5);
  EXPECT_EQ(int64.Get<long long>(), nullptr);
  EXPECT_EQ(int64.Get<Rune>(), nullptr);
  EXPECT_EQ(Any(std::uint8_t{1}).Get<char>(), nullptr);
  ASSERT_NE(Any("t").Get<std::string>(), nullptr);
  // The temporary Any lives until the end of the full comparison, so the pointer from Get is still
  // valid when it is read. Keeping that pointer past the statement would leave it dangling.
  EXPECT_EQ(*Any("t").Get<std::string>(), "t");
  const Any color = Any::Of(resulttest::Color{"red"});
  ASSERT_NE(color.Get<resulttest::Color>(), nullptr);
  EXPECT_EQ(color.Get<resulttest::Color>()->name, "red");
  EXPECT_EQ(color.Get<std::string>(), nullptr);
  const Any group = TokenList{Tok("a", Any()), Tok("b", Any())};
  ASSERT_NE(group.Get<TokenList>(), nullptr);
  EXPECT_EQ(group.Get<TokenList>()->size(), 2u);
}

TEST(Any, NoneIsNotTheEmptyText) {
  EXPECT_TRUE(Any().IsNone());
  EXPECT_FALSE(Any("").IsNone());
  EXPECT_FALSE(Any() == Any(""));
  EXPECT_FALSE(Any() == "");
  EXPECT_TRUE(Any("") == "");
}

// A text equals only an Any of kind Text. What the value would print does not count: the int64 5
// prints as 5 and the empty group as [], yet neither equals that text. A null char pointer
// compares unequal and is not read.
TEST(Any, ComparingWithATextNeverFails) {
  EXPECT_TRUE(Any("ip") == "ip");
  EXPECT_TRUE(Any("ip") == std::string("ip"));
  EXPECT_TRUE(Any("ip") == std::string_view("ip"));
  EXPECT_FALSE(Any("ip") == "mask");
  EXPECT_FALSE(Any(Rune('5')) == "5");
  EXPECT_FALSE(Any(std::int64_t{5}) == "5");
  EXPECT_FALSE(Any(TokenList{}) == "[]");
  EXPECT_FALSE(Any::Of(resulttest::Color{"x"}) == "color x");
  EXPECT_FALSE(Any("x") == static_cast<const char*>(nullptr));
}

// Kind and value must both match, so the same number 5 held as int64, int or Rune gives three
// unequal values. Groups compare by their tokens.
TEST(Any, Equality) {
  EXPECT_EQ(Any(std::int64_t{5}), Any(std::int64_t{5}));
  EXPECT_NE(Any(std::int64_t{5}), Any(5LL));  // int64 and int are different kinds
  EXPECT_NE(Any(Rune(5)), Any(std::int64_t{5}));
  EXPECT_EQ(Any(TokenList{Tok("a", 1.5)}), Any(TokenList{Tok("a", 1.5)}));
  EXPECT_EQ(Any::Of(resulttest::Color{"r"}), Any::Of(resulttest::Color{"r"}));
  EXPECT_NE(Any::Of(resulttest::Color{"r"}), Any::Of(resulttest::Color{"g"}));
}

TEST(Any, CopiesAndMovesKeepTheValue) {
  // A text this long normally lives on the heap, so a copy that shared it or a move that lost it
  // would show up here.
  Any a = "some longer text that does not fit a small string";
  Any b = a;
  Any c = std::move(a);
  EXPECT_EQ(b, c);
  // Changes b from text to a number; the next line then copies that number over c, which still
  // holds the long text.
  b = std::int64_t{1};
  c = b;
  EXPECT_EQ(*c.Get<std::int64_t>(), 1);
  c         = Any("x");
  Any& same = c;
  c         = same;  // self-assignment keeps the value
  EXPECT_TRUE(c == "x");
}

// An unused Result has zero counts, and its cursor stands at the first line and column.
TEST(Result, NewResultIsEmpty) {
  const Result r;
  EXPECT_EQ(r.String(), "");
  EXPECT_TRUE(r.Runes().empty());
  EXPECT_TRUE(r.Tokens().empty());
  EXPECT_EQ(r.RuneCount(), 0);
  EXPECT_EQ(r.TokenCount(), 0);
  EXPECT_EQ(r.Cursor().String(), "start of file");
}

TEST(Result, SetRunesTakesTextsRunesAndLists) {
  struct Case {
    const char* name;
    std::function<void(Result&)> set;
    std::vector<Rune> want;
  };
  const std::vector<Rune> de{'d', 'e'};
  const std::array<Rune, 2> fg{'f', 'g'};
  const Case cases[] = {
      {"mixed",
       [&](Result& r) {
         // One braced list may mix texts, single runes and rune vectors; they are joined in order,
         // giving a b c d e.
         r.SetRunes({"ab", 'c', de});
       },
       {'a', 'b', 'c', 'd', 'e'}},
      {"text", [](Result& r) { r.SetRunes("h\xC3\xA9"); }, {'h', 0xE9}},
      {"std::string", [](Result& r) { r.SetRunes(std::string("xy")); }, {'x', 'y'}},
      {"invalid UTF-8",
       [](Result& r) {
         // Each undecodable byte becomes its own U+FFFD: one for FF, and one each for E2 and 82,
         // which begin a three-byte sequence that b cuts short. The literal is split because a b
         // directly after \x82 would be read as another hex digit.
         r.SetRunes(
             "a\xFF\xE2\x82"
             "b");
       },
       {'a', 0xFFFD, 0xFFFD, 0xFFFD, 'b'}},
      {"one rune", [](Result& r) { r.SetRunes(Rune(0x1F600)); }, {0x1F600}},
      {"a char", [](Result& r) { r.SetRunes('q'); }, {'q'}},
      {"a rune list", [&](Result& r) { r.SetRunes(de); }, {'d', 'e'}},
      {"an array", [&](Result& r) { r.SetRunes(fg); }, {'f', 'g'}},
      {"Any text and rune",
       [](Result& r) {
         r.SetRunes({Any("s"), Any(Rune('t'))});
       },
       {'s', 't'}},
      {"nothing", [](Result& r) { r.SetRunes({}); }, {}},
      {"empty text", [](Result& r) { r.SetRunes(""); }, {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Result r;
    // Gives the Result earlier content, so each case also shows that SetRunes replaces and does
    // not append. The empty list and the empty text must leave nothing of it.
    r.SetRunes("old");
    tc.set(r);
    EXPECT_EQ(r.Runes(), tc.want);
  }
}

// The expected message ends with the line of the call, so each call must stay on the same line as
// its At(__LINE__). Wrapping a value in Any makes no difference, as its kind is still what
// decides.
TEST(Result, SetRunesRejectsOtherKinds) {
  const std::string prefix = "tokenize.Result.SetRunes(): unsupported type '";
  Result r;
  EXPECT_MISUSE(r.SetRunes(5LL), prefix + "int' used at " + At(__LINE__));
  EXPECT_MISUSE(r.SetRunes(nullptr), prefix + "<nil>' used at " + At(__LINE__));
  // A byte is refused although a char is accepted, so 8-bit numbers are not taken for characters.
  EXPECT_MISUSE(r.SetRunes(std::uint8_t{1}), prefix + "uint8' used at " + At(__LINE__));
  EXPECT_MISUSE(r.SetRunes(2.5), prefix + "float64' used at " + At(__LINE__));
  EXPECT_MISUSE(r.SetRunes(Any(std::int64_t{1})), prefix + "int64' used at " + At(__LINE__));
  EXPECT_MISUSE(r.SetRunes(Any()), prefix + "<nil>' used at " + At(__LINE__));
  const std::string add = "tokenize.Result.AddRunes(): unsupported type '";
  EXPECT_MISUSE(r.AddRunes(true), add + "bool' used at " + At(__LINE__));
  // Values before the bad one stay added.
  EXPECT_MISUSE(r.SetRunes({"ab", 7LL, "cd"}), prefix + "int' used at " + At(__LINE__));
  // The text cd, which comes after the refused 7LL, is not added.
  EXPECT_EQ(r.String(), "ab");
}

// Valid indexes run from 0 to the count minus one. With two runes, index 2 is the first to fail,
// and a negative index is reported as given. Value checks against the number of tokens, as Token
// does.
TEST(Result, IndexOutOfRangeIsMisuse) {
  Result r;
  r.SetRunes("ab");
  r.AddTokens(Tok("t", 1LL));
  EXPECT_EQ(r.Rune(1), 'b');
  EXPECT_EQ(r.Token(0).Type, Any("t"));
  EXPECT_EQ(r.Value(0), Any(1LL));
  EXPECT_MISUSE(r.Rune(2), "tokenize.Result.Rune(): index 2 out of range at " + At(__LINE__));
  EXPECT_MISUSE(r.Rune(-1), "tokenize.Result.Rune(): index -1 out of range at " + At(__LINE__));
  EXPECT_MISUSE(r.Token(1), "tokenize.Result.Token(): index 1 out of range at " + At(__LINE__));
  EXPECT_MISUSE(r.Value(9), "tokenize.Result.Value(): index 9 out of range at " + At(__LINE__));
}

// String() must yield valid UTF-8 whatever runes are stored. The negative value, the surrogate
// D800 and 110000 each print as EF BF BD, while 10FFFF, the highest code point, is encoded as
// itself.
TEST(Result, StringWritesInvalidRunesAsReplacement) {
  Result r;
  r.SetRunes({Rune('a'), Rune(-1), Rune(0xD800), Rune(0x110000), Rune(0x10FFFF)});
  EXPECT_EQ(r.String(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
}

TEST(Result, ClearingRunesLeavesATokensRunes) {
  auto t = NewAPI("abc");
  // Each rune must be read and then accepted before it counts as part of the Result; after three
  // rounds the Result holds abc.
  for (int i = 0; i < 3; ++i) {
    t->NextRune();
    t->Accept();
  }
  Result& r = t->Result();
  r.AddToken(Token{r.Runes(), "word", r.String()});
  const std::vector<Rune> handedOut = r.Runes();
  r.ClearRunes();
  // Writing after the clear is what would expose shared storage: a token still pointing at the
  // Result's runes could now read z where it had a.
  r.SetRunes("zz");
  EXPECT_EQ(r.Token(0).Runes, (std::vector<Rune>{'a', 'b', 'c'}));
  EXPECT_EQ(r.Token(0).String(), R"(word("abc"))");
  EXPECT_EQ(handedOut, (std::vector<Rune>{'a', 'b', 'c'}));
}

TEST(Result, TokensAddSetAndClear) {
  Result r;
  const Token a = Tok("a", Any());
  const Token b = Tok("b", Any());
  const Token c = Tok("c", Any());
  r.AddTokens(a, b);
  r.AddTokens({c});
  const TokenList list{a};
  // Appends a second time, so the list becomes a, b, c, a; duplicates are kept.
  r.AddTokens(list);
  ASSERT_EQ(r.TokenCount(), 4);
  // Holds its own copy, which must survive the later SetTokens and ClearTokens calls.
  const TokenList before = r.Tokens();
  r.SetTokens(c, c);
  EXPECT_EQ(r.Tokens(), (TokenList{c, c}));
  r.SetTokens({b});
  EXPECT_EQ(r.Tokens(), (TokenList{b}));
  r.SetTokens(list);
  EXPECT_EQ(r.Tokens(), list);
  r.ClearTokens();
  EXPECT_EQ(r.TokenCount(), 0);
  EXPECT_EQ(before, (TokenList{a, b, c, a}));
  r.AddToken(Tok("moved", 2.0));
  EXPECT_EQ(r.Token(0).String(), "moved((float64)2)");
}

// NewToken hands out a slot to fill; a slot a dropped fork used still holds that token, and the
// filled token is what the Result then shows. TakeTokens moves them out and leaves none.
TEST(Result, NewTokenReusesDroppedSlotsAndTakeTokensMovesThemOut) {
  auto t = NewAPI("ab");
  API& f = t->Fork();
  f.Result().AddToken(Token{{'o', 'l', 'd'}, "old", Any("x")});
  t->Reset();  // drops the fork's work
  API& g      = t->Fork();
  Token& slot = g.Result().NewToken();
  // Replaces the runes instead of appending, since the slot may still hold o, l, d from the
  // dropped fork. For the same reason Type and Value must both be set, or old contents would show
  // through.
  slot.Runes.assign({'n'});
  slot.Type   = "new";
  slot.Value  = Rune('n');
  // The first slot is completely filled before the next one is requested, and its reference is not
  // used again afterwards.
  Token& next = g.Result().NewToken();
  next        = Tok("second", true);
  ASSERT_EQ(g.Result().TokenCount(), 2);
  EXPECT_EQ(g.Result().Token(0).String(), "new(110)");
  EXPECT_EQ(g.Result().Token(0).Runes, (std::vector<Rune>{'n'}));
  EXPECT_EQ(g.Result().Token(1).String(), "second(true)");
  // The tokens are moved into the returned list, so the count drops to 0 and the Result can be
  // filled again.
  const TokenList taken = g.Result().TakeTokens();
  EXPECT_EQ(g.Result().TokenCount(), 0);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].String(), "new(110)");
  EXPECT_EQ(taken[1].String(), "second(true)");
  // A Result of its own (its storage aside) hands out slots the same way.
  Result own;
  own.AddToken(Tok("a", Any()));
  own.NewToken() = Tok("b", Any());
  EXPECT_EQ(own.Tokens(), (TokenList{Tok("a", Any()), Tok("b", Any())}));
  EXPECT_EQ(own.TakeTokens(), (TokenList{Tok("a", Any()), Tok("b", Any())}));
  EXPECT_EQ(own.TokenCount(), 0);
}

// The argument here is a view of the very storage being replaced. Clearing that storage before
// reading the view would lose the content, so setting a Result from itself must leave it
// unchanged.
TEST(Result, SetFromItsOwnViews) {
  Result r;
  r.SetRunes("abc");
  r.SetRunes(r.RuneView());
  EXPECT_EQ(r.String(), "abc");
  r.AddTokens(Tok("x", Any()), Tok("y", Any()));
  r.SetTokens(r.TokenView());
  EXPECT_EQ(r.TokenCount(), 2);
  EXPECT_EQ(r.Token(1).String(), "y()");
}

TEST(Result, CopyIsIndependent) {
  auto t = NewAPI("ab");
  t->NextRune();
  t->Accept();
  t->Result().AddToken(Tok("a", Any()));
  // Taken while the Result holds the accepted a and one token. Everything after this line changes
  // only the API's own Result.
  const Result copy = t->Result();
  // Empties the Result but does not rewind the input, so the next accepted rune is b.
  t->Reset();
  t->NextRune();
  t->Accept();
  EXPECT_EQ(copy.String(), "a");
  EXPECT_EQ(copy.TokenCount(), 1);
  EXPECT_EQ(copy.Cursor().Column, 1);
  EXPECT_EQ(copy.Offset(), 1);
  EXPECT_EQ(t->Result().String(), "b");
}

TEST(Cursor, String) {
  struct Case {
    Cursor cursor;
    const char* text;
  };
  const Case cases[] = {
      {Cursor{}, "start of file"},
      {Cursor{3, 1, 0, 0}, "start of file"},  // only line and column are printed
      {Cursor{2, 2, 2, 0}, "line 1, column 3"},
      {Cursor{3, 3, 0, 1}, "line 2, column 1"},
      {Cursor{0, 0, 6, 2}, "line 3, column 7"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    EXPECT_EQ(tc.cursor.String(), tc.text);
    const Cursor& ref = tc.cursor;
    EXPECT_EQ(ref.String(), tc.text);
  }
}

// MoveByRunes over stretches of every length and mix (long ones are counted several runes at a
// time) moves the cursor exactly as MoveByRune on each rune does, out-of-range values included.
TEST(Cursor, MoveByRunesMatchesMovingRuneByRune) {
  // The order matters, because the loops below draw from the first 3, the first 10 or all entries.
  // The last three values end in the byte 0A but are not line feeds, so code that looked only at
  // the low bits would count lines wrongly.
  const std::vector<std::int32_t> pool = {'a',      '\n',   '\r',       0x7F,    0x80,    0x7FF,
                                          0x800,    0xFFFD, 0xFFFF,     0x10000, 0x1D11E, 0x10FFFF,
                                          0x110000, -1,     0x7FFF000A, 0x1000A, 0x800A};
  // A fixed seed makes each run produce the same runes, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition.
  std::uint32_t seed                   = 12345;
  const auto next                      = [&seed] {
    seed = seed * 1103515245U + 12345U;
    // Drops the low bits, which repeat quickly in a generator of this kind. Without the shift, the
    // % 4 test below would follow a fixed cycle of four calls.
    return seed >> 8;
  };
  // The lengths fall just below, at and above 16, 64 and 4096, where code working in blocks would
  // switch to handling a remainder. Length 0 also covers an empty vector, whose data() may be
  // null.
  for (const std::int64_t length : {0, 1, 15, 16, 17, 63, 64, 65, 1000, 4095, 4096, 4100, 70000}) {
    // Per length: ASCII only, ASCII and the BMP, everything (out of range values included).
    for (const std::size_t kinds : {std::size_t{3}, std::size_t{10}, pool.size()}) {
      SCOPED_TRACE(::testing::Message() << "length " << length << ", kinds " << kinds);
      std::vector<std::int32_t> runes;
      for (std::int64_t i = 0; i < length; ++i) {
        // Mostly 'a', so that line feeds and wide runes come in runs and alone.
        runes.push_back(next() % 4 == 0 ? pool[next() % kinds] : 'a');
      }
      // Both cursors start from the same non-zero position, so a bulk move that overwrote a field
      // instead of advancing it would end up different.
      Cursor one{5, 7, 3, 2};
      for (const std::int32_t rune : runes) one.MoveByRune(rune);
      Cursor many{5, 7, 3, 2};
      many.MoveByRunes(runes.data(), length);
      EXPECT_EQ(many, one);
    }
  }
}

}  // namespace
}  // namespace quarnel::tokenize

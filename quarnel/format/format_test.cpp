/*
 * Checks the text formatter against literal expected strings: quoting, shortest float forms,
 * integers, the verbs of Sprintf, type names, and the message CallerPanic throws. Where a direct
 * function and a verb cover the same ground, both are held to one expected text, so the two routes
 * cannot drift apart unnoticed. The Append forms start from a non-empty string, which shows that
 * they add to it instead of replacing it. Malformed formats are expected to yield markers inside
 * the returned text, while CallerPanic is expected to throw Fatal. The tests share no state and
 * can run in any order.
 */
#include "quarnel/format/format.hpp"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "quarnel/error.hpp"
#include "quarnel/format/fatal.hpp"

namespace quarnel::format {
namespace testtypes {

// An argument that renders itself: %v and %s print what String() returns, %q quotes that text, and
// %d, which does not fit, shows it inside the error marker. The expected type names spell out the
// enclosing namespaces, so moving or renaming this struct changes test results.
struct Point {
  int x = 0, y = 0;
  // Calls Sprintf while an outer Sprintf is still formatting the Point, so the formatter has to
  // cope with being re-entered.
  std::string String() const { return Sprintf("(%d,%d)", x, y); }
};

// Has no String(), so the formatter has no text for its value: even %v gives a marker, and that
// marker carries the type name alone without "=value".
struct Opaque {};

// Exists for the TypeName specialization below, which replaces the name that would otherwise come
// from the C++ type, as it does for Point.
struct Named {};

}  // namespace testtypes

using testtypes::Named;
using testtypes::Opaque;
using testtypes::Point;

// A specialization has to sit in a namespace enclosing the template and be declared before
// anything instantiates TypeName<Named>, hence its place ahead of the unnamed namespace and the
// tests.
template <>
struct TypeName<Named> {
  // Must stay constexpr, because a static_assert further down compares it at compile time.
  static constexpr std::string_view value = "test.Named";
};

namespace {

TEST(Quote, Texts) {
  struct Case {
    std::string text, want;
  };
  // The text with a NUL inside is built with an explicit length of 7, since a plain C string would
  // end at "nul" and the case would test nothing. The wanted texts are raw strings where the
  // output holds backslashes, and ordinary ones where UTF-8 bytes must come through unchanged.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"it's", R"("it's")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("nul\0end", 7), R"("nul\x00end")"},
      {"\x01\x1b\x1f", R"("\x01\x1b\x1f")"},
      {"\x7f", R"("\u007f")"},                         // DEL
      {"\xc2\x85", R"("\u0085")"},                     // NEXT LINE
      {"\xc2\xa0", R"("\u00a0")"},                     // NO-BREAK SPACE
      {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},  // printable letters stay
      {"\xe2\x82\xbf", "\"\xe2\x82\xbf\""},            // U+20BF, assigned in 10.0
      {"\xe1\xb2\x90", R"("\u1c90")"},                 // U+1C90, assigned in 11.0
      {"\xe2\x80\xa8", R"("\u2028")"},                 // LINE SEPARATOR
      {"\xef\xbb\xbf", R"("\ufeff")"},                 // BOM: a format character
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},            // a real U+FFFD is printable
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},    // U+1F600
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},         // LANGUAGE TAG
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},         //
      {"\xff", R"("\xff")"},                           // invalid byte
      {"a\xe2\x82z", R"("a\xe2\x82z")"},               // cut-off sequence: byte by byte
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},           // encoded surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},                   // over-long
  };
  for (const Case& c : cases) {
    // PrintToString escapes control bytes, which keeps the label of a failing case readable.
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Quote(c.text), c.want);
    EXPECT_EQ(Sprintf("%q", c.text), c.want);
    // The prefix must survive: an AppendQuoted that assigned to its target would lose it.
    std::string out = "prefix:";
    AppendQuoted(out, c.text);
    EXPECT_EQ(out, "prefix:" + c.want);
  }
}

// Rune quoting differs from text quoting in two ways. The single quote is escaped and the double
// quote is not, and an invalid value becomes U+FFFD instead of escaped bytes: 0xd800 gives the
// replacement character here, whereas its three encoded bytes in a text give \xed\xa0\x80.
TEST(Quote, Runes) {
  struct Case {
    Rune r;
    std::string want;
  };
  const Case cases[] = {
      {'x', "'x'"},
      {' ', "' '"},
      {'\'', R"('\'')"},
      {'"', R"('"')"},
      {'\\', R"('\\')"},
      {0, R"('\x00')"},
      {'\t', R"('\t')"},
      {'\n', R"('\n')"},
      {0x1f, R"('\x1f')"},
      {0x7f, R"('\u007f')"},
      {0x85, R"('\u0085')"},
      {0xe9, "'\xc3\xa9'"},
      {0x1c90, R"('\u1c90')"},
      {0x20bf, "'\xe2\x82\xbf'"},
      {0xe0001, R"('\U000e0001')"},
      {0x1f600, "'\xf0\x9f\x98\x80'"},
      // Invalid code points are quoted as U+FFFD, which is printable.
      {-1, "'\xef\xbf\xbd'"},
      {0xd800, "'\xef\xbf\xbd'"},
      {0x110000, "'\xef\xbf\xbd'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    EXPECT_EQ(QuoteRune(c.r), c.want);
    EXPECT_EQ(Sprintf("%q", c.r), c.want);
  }
  // Every integer type quotes as a rune; values beyond the rune range become U+FFFD.
  EXPECT_EQ(Sprintf("%q", std::int64_t{'a'}), "'a'");
  EXPECT_EQ(Sprintf("%q", std::uint8_t{'b'}), "'b'");
  // The low 32 bits of 1 << 40 are all zero, so narrowing before the range check would wrongly
  // print '\x00'.
  EXPECT_EQ(Sprintf("%q", std::int64_t{1} << 40), "'\xef\xbf\xbd'");
  EXPECT_EQ(Sprintf("%q", std::numeric_limits<std::uint64_t>::max()), "'\xef\xbf\xbd'");
}

// The digits are the fewest that read back as the same double, so 0.1 + 0.2 needs 17 of them. The
// table pins where the notation switches: 999999 and 0.0001 are plain, 1e6 and 1e-5 take an
// exponent, written with a sign and at least two digits. Zero and infinity keep their sign, with a
// plus on positive infinity, but NaN drops it.
TEST(Float, ShortestForm) {
  struct Case {
    double v;
    std::string want;
  };
  const Case cases[] = {
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {1e-5, "1e-05"},
      {1.5e-5, "1.5e-05"},
      {5e22, "5e+22"},
      {1e100, "1e+100"},
      {100000, "100000"},
      {999999, "999999"},
      {123456.5, "123456.5"},
      {3.14, "3.14"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1, "1"},
      {10, "10"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "-0"},
      {5e-324, "5e-324"},
      {-5e-324, "-5e-324"},
      {1.7976931348623157e+308, "1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatFloat(c.v), c.want);
    EXPECT_EQ(Sprintf("%v", c.v), c.want);
    std::string out = "x=";
    AppendFloat(out, c.v);
    EXPECT_EQ(out, "x=" + c.want);
  }
}

// A float must be shortened at its own precision. Widening it to double first would turn 0.1 into
// 0.10000000149011612, which the last check shows.
TEST(Float, Float32UsesItsOwnShortestDigits) {
  struct Case {
    float v;
    std::string want;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {3.14f, "3.14"},
      {1e6f, "1e+06"},
      {16777216.0f, "1.6777216e+07"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {-0.0f, "-0"},
      {std::numeric_limits<float>::infinity(), "+Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatFloat32(c.v), c.want);
    EXPECT_EQ(Sprintf("%v", c.v), c.want);
  }
  // The same value as a double shows the digits a double needs.
  EXPECT_EQ(FormatFloat(static_cast<double>(0.1f)), "0.10000000149011612");
}

// The minimum is the delicate value, because its magnitude, 9223372036854775808, does not fit in
// int64 and plain negation would overflow.
TEST(Integers, FullRange) {
  EXPECT_EQ(FormatInt(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(FormatInt(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-42), "-42");
  std::string out = "n=";
  AppendInt(out, -7);
  EXPECT_EQ(out, "n=-7");
  EXPECT_EQ(Sprintf("%d", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Sprintf("%v", std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  // Hex output of a negative number is a minus sign and the magnitude, not the two's complement
  // bit pattern.
  EXPECT_EQ(Sprintf("%x", std::numeric_limits<std::int64_t>::min()), "-8000000000000000");
}

TEST(Sprintf, Verbs) {
  const Error err("disk gone");
  // A default-constructed Error holds no error, and %v prints it as <nil>.
  const Error none;
  const char* cText = "c text";
  const char* cNull = nullptr;
  struct Case {
    std::string got, want;
  };
  // Each result is computed while the array is initialised, so the loop below only compares. In
  // %05d the sign counts toward the width and precedes the zeros: -42 gives -0042. Precision is a
  // minimum digit count for integers, where %.0d of 0 writes nothing, but a maximum rune count for
  // strings, so %.2s keeps the three bytes of a two-rune prefix.
  const Case cases[] = {
      {Sprintf("no verbs"), "no verbs"},
      {Sprintf("%s|%s|%s", "lit", std::string("str"), std::string_view("view")), "lit|str|view"},
      {Sprintf("%s %v", cText, cNull), "c text <nil>"},
      {Sprintf("%d %v", 42, -42), "42 -42"},
      {Sprintf("%v %d", std::int8_t{-5}, std::int8_t{-5}), "-5 -5"},
      {Sprintf("%v %d", std::uint8_t{200}, std::uint8_t{200}), "200 200"},
      {Sprintf("%v", 'A'), "65"},
      {Sprintf("%v %v", true, false), "true false"},
      {Sprintf("%v", Rune{0x1F600}), "128512"},
      {Sprintf("%c%c%c", Rune{'o'}, Rune{0xE9}, Rune{-1}), "o\xc3\xa9\xef\xbf\xbd"},
      {Sprintf("%x %X %#x", 255, 255, 255), "ff FF 0xff"},
      {Sprintf("%x", std::string("\x01\xab")), "01ab"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%v|%s", err, err), "disk gone|disk gone"},
      {Sprintf("%q", err), R"("disk gone")"},
      {Sprintf("%v", none), "<nil>"},
      {Sprintf("%v", nullptr), "<nil>"},
      {Sprintf("%v %s %q", Point{1, 2}, Point{3, 4}, Point{5, 6}), R"x((1,2) (3,4) "(5,6)")x"},
      {Sprintf("{%q: %q, %q: %s}", "type", "integer", "value", "\"1\""),
       R"({"type": "integer", "value": "1"})"},
      // Width, flags and precision.
      {Sprintf("[%5d|%-5d|%05d|%+d|% d]", 42, 42, -42, 42, 42), "[   42|42   |-0042|+42| 42]"},
      {Sprintf("%04d-%02d-%02d", 1979, 5, 27), "1979-05-27"},
      {Sprintf("%09d", 123456), "000123456"},
      {Sprintf("%.3d|%.0d", 7, 0), "007|"},
      {Sprintf("[%6s|%-6s|%.2s]", "ab", "ab", "\xc3\xa9t\xc3\xa9"), "[    ab|ab    |\xc3\xa9t]"},
      {Sprintf("[%3s]", "\xc3\xa9"), "[  \xc3\xa9]"},  // the width counts runes
      // Width and precision count a byte that is not valid UTF-8 as one rune, as %q writes it:
      // a stray continuation byte, a sequence cut short, a lead byte with no sequence.
      {Sprintf("[%3s|%4s|%3s]", "\x80", "\xe2\x82", "\xff"), "[  \x80|  \xe2\x82|  \xff]"},
      {Sprintf("[%.1s|%.1s|%.2s]", "\x80\x80", "\xe2\x82x", "\xc3\xa9\xff\xff"),
       "[\x80|\xe2|\xc3\xa9\xff]"},
      {Sprintf("%.2f %e %g", 3.14159, 1234.5, 1e6), "3.14 1.234500e+03 1e+06"},
      {Sprintf("%f %v", std::numeric_limits<double>::infinity(), -1e21), "+Inf -1e+21"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

// The rows for 0L and 0LL hold only where std::int64_t is long: long then reports int64 and the
// distinct type long long reports int. On a platform where int64_t is long long they would fail.
TEST(Sprintf, TypeNames) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {Sprintf("%T", "lit"), "string"},
      {Sprintf("%T", std::string()), "string"},
      {Sprintf("%T", std::string_view()), "string"},
      {Sprintf("%T", static_cast<const char*>("x")), "string"},
      {Sprintf("%T", true), "bool"},
      {Sprintf("%T", std::int8_t{}), "int8"},
      {Sprintf("%T", std::int16_t{}), "int16"},
      {Sprintf("%T", std::int32_t{}), "int32"},
      {Sprintf("%T", Rune{}), "int32"},
      {Sprintf("%T", std::int64_t{}), "int64"},
      {Sprintf("%T", 0L), "int64"},
      {Sprintf("%T", 0LL), "int"},
      {Sprintf("%T", std::uint8_t{}), "uint8"},
      {Sprintf("%T", std::uint16_t{}), "uint16"},
      {Sprintf("%T", std::uint32_t{}), "uint32"},
      {Sprintf("%T", std::uint64_t{}), "uint64"},
      {Sprintf("%T", 0ULL), "uint"},
      {Sprintf("%T", 1.0f), "float32"},
      {Sprintf("%T", 1.0), "float64"},
      {Sprintf("%T", nullptr), "<nil>"},
      {Sprintf("%T", Error("e")), "error"},
      {Sprintf("%T", Named{}), "test.Named"},
      {Sprintf("%T", Point{}), "quarnel::format::testtypes::Point"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
  // The const and the reference do not affect the name. Being a static_assert, a mismatch here
  // stops the build instead of failing a test.
  static_assert(TypeNameOf<const std::string&>() == "string");
  static_assert(TypeNameOf<Named>() == "test.Named");
}

// A bad format still returns text. A verb that does not suit its argument gives
// %!verb(type=value), a verb without an argument gives MISSING, and leftover arguments are listed
// under EXTRA.
TEST(Sprintf, BadFormatsWriteMarkers) {
  struct Case {
    std::string got, want;
  };
  // In "end %-5" the flag and width are read but no verb follows, so the argument is not consumed
  // and turns up under EXTRA as well. An excessive width gives BADWIDTH, and the value then
  // follows unpadded. A non-ASCII verb is reported as a whole rune, not as its first byte.
  const Case cases[] = {
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("a %s b %d", "x"), "a x b %!d(MISSING)"},
      {Sprintf("x", 1, "two"), "x%!(EXTRA int32=1, string=two)"},
      {Sprintf("x", nullptr), "x%!(EXTRA <nil>)"},
      {Sprintf("%z", 5), "%!z(int32=5)"},
      {Sprintf("%d", "text"), "%!d(string=text)"},
      {Sprintf("%s", 5), "%!s(int32=5)"},
      {Sprintf("%d", true), "%!d(bool=true)"},
      {Sprintf("%d", 1.5), "%!d(float64=1.5)"},
      {Sprintf("%s", nullptr), "%!s(<nil>)"},
      {Sprintf("%d", Point{1, 2}), "%!d(quarnel::format::testtypes::Point=(1,2))"},
      {Sprintf("%v", Opaque{}), "%!v(quarnel::format::testtypes::Opaque)"},
      {Sprintf("%\xc3\xa9", 1), "%!\xc3\xa9(int32=1)"},
      {Sprintf("end %"), "end %!(NOVERB)"},
      {Sprintf("end %-5", 1), "end %!(NOVERB)%!(EXTRA int32=1)"},
      {Sprintf("%99999999d", 1), "%!(BADWIDTH)1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

// Only the format string is scanned for verbs. Scanning the substituted text again would turn the
// verbs in this value into MISSING markers.
TEST(Sprintf, DataIsNeverAFormat) {
  // A value full of verbs is copied as it stands.
  const std::string data = "%s %d %!";
  EXPECT_EQ(Sprintf("%s", data), "%s %d %!");
  EXPECT_EQ(Sprintf("%v", Point{}), "(0,0)");
}

TEST(CallerPanic, FillsTheTemplate) {
  // A made-up call site keeps the expected message fixed when lines in this test move.
  const filepos site{"/src/x.cpp", 42};
  try {
    // Each {name} is replaced, not just the first, {caller} becomes file:line, and the remaining
    // arguments fill the printf-style verbs. The tab therefore reaches the message as a backslash
    // and a t.
    CallerPanic("Merge", site, "tokenize.API.{name}(): {name}() called at {caller} with %q",
                "a\tb");
    // Reached only if CallerPanic returns. An exception of another type passes the handler below
    // and is reported by the test framework.
    FAIL() << "no throw";
  } catch (const Fatal& e) {
    EXPECT_STREQ(e.what(), R"(tokenize.API.Merge(): Merge() called at /src/x.cpp:42 with "a\tb")");
  }
}

}  // namespace
}  // namespace quarnel::format

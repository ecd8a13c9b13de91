#include "quarnel/unicode/unicode.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quarnel::unicode {
namespace {

TEST(Unicode, Classes) {
  struct Case {
    Rune r;
    bool letter, upper, lower, title, print;
  };
  const Case cases[] = {
      {'A', true, true, false, false, true},
      {'z', true, false, true, false, true},
      {'5', false, false, false, false, true},
      {' ', false, false, false, false, true},
      {'\t', false, false, false, false, false},
      {0x7F, false, false, false, false, false},    // DEL
      {0x85, false, false, false, false, false},    // NEXT LINE, a control
      {0xA0, false, false, false, false, false},    // NO-BREAK SPACE: a separator
      {0xAA, true, false, false, false, true},      // FEMININE ORDINAL INDICATOR: Lo
      {0xDF, true, false, true, false, true},       // SHARP S
      {0x01C4, true, true, false, false, true},     // DZ WITH CARON
      {0x01C5, true, false, false, true, true},     // Dz WITH CARON: title case
      {0x0301, false, false, false, false, true},   // COMBINING ACUTE ACCENT: a mark
      {0x0660, false, false, false, false, true},   // ARABIC-INDIC DIGIT ZERO
      {0x1C90, false, false, false, false, false},  // GEORGIAN MTAVRULI AN: Unicode 11
      {0x1E9E, true, true, false, false, true},     // CAPITAL SHARP S
      {0x20BF, false, false, false, false, true},   // BITCOIN SIGN: new in 10.0
      {0x2028, false, false, false, false, false},  // LINE SEPARATOR
      {0x4E00, true, false, false, false, true},    // CJK ideograph: Lo
      {0xD800, false, false, false, false, false},  // surrogate
      {0xE000, false, false, false, false, false},  // private use
      {0xFFFD, false, false, false, false, true},   // REPLACEMENT CHARACTER: So
      {0x1F600, false, false, false, false, true},  // GRINNING FACE
      {0x10400, true, true, false, false, true},    // DESERET CAPITAL LONG I
      {0x10FFFF, false, false, false, false, false},
      {-1, false, false, false, false, false},
      {0x110000, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.r);
    EXPECT_EQ(IsLetter(c.r), c.letter);
    EXPECT_EQ(IsUpper(c.r), c.upper);
    EXPECT_EQ(IsLower(c.r), c.lower);
    EXPECT_EQ(IsTitle(c.r), c.title);
    EXPECT_EQ(IsPrint(c.r), c.print);
  }
}

TEST(Unicode, Space) {
  // The members of the white-space set with their neighbours.
  struct Case {
    Rune r;
    bool space;
  };
  const Case cases[] = {
      {0x08, false},  {0x09, true},    {0x0A, true},    {0x0D, true},    {0x0E, false},
      {0x1F, false},  {0x20, true},    {0x21, false},   {0x84, false},   {0x85, true},
      {0x86, false},  {0x9F, false},   {0xA0, true},    {0xA1, false},   {0x167F, false},
      {0x1680, true}, {0x1681, false}, {0x180E, false}, {0x1FFF, false}, {0x2000, true},
      {0x2005, true}, {0x200A, true},  {0x200B, false}, {0x2027, false}, {0x2028, true},
      {0x2029, true}, {0x202A, false}, {0x202F, true},  {0x205F, true},  {0x2060, false},
      {0x3000, true}, {0x3001, false}, {0xFEFF, false}, {-1, false},     {0x110000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSpace(c.r), c.space) << std::hex << "U+" << c.r;
  }
}

TEST(Unicode, CaseMappings) {
  struct Case {
    Rune r, upper, lower;
  };
  const Case cases[] = {
      {'a', 'A', 'a'},
      {'Z', 'Z', 'z'},
      {'1', '1', '1'},
      {0xB5, 0x039C, 0xB5},      // MICRO SIGN upper-cases to GREEK MU
      {0xDF, 0xDF, 0xDF},        // SHARP S has no simple upper case
      {0xE0, 0xC0, 0xE0},        // à
      {0xFF, 0x0178, 0xFF},      // ÿ
      {0x0100, 0x0100, 0x0101},  // alternating pairs of Latin Extended-A
      {0x0101, 0x0100, 0x0101},
      {0x0130, 0x0130, 0x69},  // CAPITAL I WITH DOT ABOVE lower-cases to i
      {0x0131, 0x49, 0x0131},  // DOTLESS i upper-cases to I
      {0x01C4, 0x01C4, 0x01C6},
      {0x01C5, 0x01C4, 0x01C6},  // title case maps both ways
      {0x01C6, 0x01C4, 0x01C6},
      {0x03A3, 0x03A3, 0x03C3},  // SIGMA
      {0x03C2, 0x03A3, 0x03C2},  // final sigma
      {0x1C90, 0x1C90, 0x1C90},  // Unicode 11: no mapping yet
      {0x1E9E, 0x1E9E, 0xDF},    // CAPITAL SHARP S
      {0x2126, 0x2126, 0x03C9},  // OHM SIGN
      {0x10400, 0x10400, 0x10428},
      {0x10428, 0x10400, 0x10428},
      {0x1E922, 0x1E900, 0x1E922},  // ADLAM
      {-5, -5, -5},
      {0x110000, 0x110000, 0x110000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.r);
    EXPECT_EQ(ToUpper(c.r), c.upper);
    EXPECT_EQ(ToLower(c.r), c.lower);
  }
}

TEST(Unicode, DecodeRune) {
  struct Case {
    std::string text;
    DecodeResult want;
  };
  const Case cases[] = {
      {"", {RuneError, 0}},
      {"a", {'a', 1}},
      {std::string(1, '\0'), {0, 1}},
      {"\x7F", {0x7F, 1}},
      {"\xC2\x80", {0x80, 2}},
      {"\xDF\xBFz", {0x7FF, 2}},
      {"\xE0\xA0\x80", {0x800, 3}},
      {"\xED\x9F\xBF", {0xD7FF, 3}},
      {"\xEF\xBF\xBD", {0xFFFD, 3}},  // a real U+FFFD takes three bytes
      {"\xF0\x90\x80\x80", {0x10000, 4}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF, 4}},
      // Malformed sequences all give one replacement rune for one byte.
      {"\x80", {RuneError, 1}},  // a continuation byte alone
      {"\xBF", {RuneError, 1}},
      {"\xC0\x80", {RuneError, 1}},          // over-long NUL
      {"\xC1\xBF", {RuneError, 1}},          // over-long 7F
      {"\xE0\x9F\xBF", {RuneError, 1}},      // over-long 7FF
      {"\xF0\x8F\xBF\xBF", {RuneError, 1}},  // over-long FFFF
      {"\xED\xA0\x80", {RuneError, 1}},      // surrogate D800
      {"\xED\xBF\xBF", {RuneError, 1}},      // surrogate DFFF
      {"\xF4\x90\x80\x80", {RuneError, 1}},  // 110000
      {"\xF5\x80\x80\x80", {RuneError, 1}},
      {"\xFF", {RuneError, 1}},
      {"\xC2", {RuneError, 1}},  // cut off
      {"\xE2\x82", {RuneError, 1}},
      {"\xF0\x9F\x98", {RuneError, 1}},
      {"\xE2\x82z", {RuneError, 1}},  // broken by an ASCII byte
      {"\xC2\xC2\x80", {RuneError, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const DecodeResult got = DecodeRune(c.text);
    EXPECT_EQ(got.rune, c.want.rune);
    EXPECT_EQ(got.size, c.want.size);
  }
}

TEST(Unicode, FullRune) {
  struct Case {
    std::string text;
    bool full;
  };
  const Case cases[] = {
      {"", false},
      {"a", true},
      {"\xC3", false},
      {"\xC3\xA9", true},
      {"\xE2\x82", false},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98", false},
      {"\xF0\x9F\x98\x80", true},
      {"\x80", true},  // invalid already
      {"\xFF", true},
      {"\xE0\x80", true},  // over-long, whatever follows
      {"\xED\xA0", true},  // surrogate
      {"\xF4\x90", true},  // above 10FFFF
      {"\xE2z", true},     // broken by an ASCII byte
      {"\xF0\x9Fz", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(FullRune(c.text), c.full);
  }
}

TEST(Unicode, DecodeWholeRune) {
  // Size 0 where the bytes at hand do not decide: empty, or a valid start cut off.
  for (const std::string cut : {"", "\xC3", "\xE2\x82", "\xE0\xA0", "\xF0\x9F\x98", "\xF4\x8F"}) {
    SCOPED_TRACE(testing::PrintToString(cut));
    EXPECT_EQ(DecodeWholeRune(cut), (DecodeResult{RuneError, 0}));
  }
  // Over every lead byte followed by up to two bytes at the edges of the ranges that matter: it
  // decides exactly where FullRune says the rune is whole, it then answers as DecodeRune, and no
  // byte that follows changes the answer.
  const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  const auto check            = [](const std::string& text) {
    SCOPED_TRACE(testing::PrintToString(text));
    const DecodeResult whole = DecodeWholeRune(text);
    ASSERT_EQ(whole.size != 0, FullRune(text));
    if (whole.size == 0) {
      ASSERT_EQ(DecodeRune(text), (DecodeResult{RuneError, 1}));
      return;
    }
    ASSERT_EQ(whole, DecodeRune(text));
    for (const char more : {'\x80', '\xBF', 'z'}) ASSERT_EQ(DecodeWholeRune(text + more), whole);
  };
  for (int lead = 0; lead < 256; ++lead) {
    const std::string one(1, static_cast<char>(lead));
    check(one);
    for (const unsigned char second : edges) {
      check(one + static_cast<char>(second));
      for (const unsigned char third : edges) {
        check(one + static_cast<char>(second) + static_cast<char>(third));
      }
    }
  }
}

TEST(Unicode, DigitValue) {
  struct Case {
    Rune rune;
    int value;
  };
  const Case cases[] = {
      {'0', 0},
      {'9', 9},
      {'a', 10},
      {'f', 15},
      {'g', 16},
      {'z', 35},
      {'A', 10},
      {'F', 15},
      {'Z', 35},
      {'/', 36},
      {':', 36},
      {'@', 36},
      {'[', 36},
      {'`', 36},
      {'{', 36},
      {'_', 36},
      {-1, 36},
      {0, 36},
      {0xFF10, 36},  // FULLWIDTH DIGIT ZERO is
                     // no digit here
      {0x0661, 36},  // ARABIC-INDIC DIGIT ONE neither
      {'a' + 0x100, 36},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DigitValue(c.rune), c.value) << c.rune;
  }
}

TEST(Unicode, EncodeDecodeRoundTrip) {
  // Every valid rune survives AppendRune then DecodeRune, with RuneLen bytes.
  std::string text;
  for (Rune r = 0; r <= MaxRune; ++r) {
    if (!IsValidRune(r)) continue;
    text.clear();
    AppendRune(text, r);
    ASSERT_EQ(static_cast<int>(text.size()), RuneLen(r)) << r;
    const DecodeResult d = DecodeRune(text);
    ASSERT_EQ(d.rune, r);
    ASSERT_EQ(d.size, RuneLen(r));
  }
  // Invalid runes are written as U+FFFD.
  for (const Rune bad : {-1, 0xD800, 0xDFFF, 0x110000}) {
    text.clear();
    AppendRune(text, bad);
    EXPECT_EQ(text, "\xEF\xBF\xBD") << bad;
    EXPECT_EQ(RuneLen(bad), 3) << bad;
  }
}

TEST(Unicode, Runes) {
  const std::string text        = "a\xC3\xA9\xFF\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82";
  const std::vector<Rune> runes = DecodeRunes(text);
  EXPECT_EQ(runes,
            (std::vector<Rune>{'a', 0xE9, RuneError, 0x20AC, 0x1F600, RuneError, RuneError}));
  EXPECT_EQ(EncodeRunes(runes),
            "a\xC3\xA9\xEF\xBF\xBD\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
  const Rune withBad[] = {'x', 0xD800, 0x10FFFF};
  EXPECT_EQ(EncodeRunes(withBad), "x\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
  EXPECT_TRUE(DecodeRunes("").empty());

  EXPECT_TRUE(ValidString("a\xC3\xA9\xEF\xBF\xBD"));
  EXPECT_TRUE(ValidString(""));
  EXPECT_FALSE(ValidString("a\xFF"));
  EXPECT_FALSE(ValidString("\xE2\x82"));
  EXPECT_FALSE(ValidString("\xED\xA0\x80"));
}

}  // namespace
}  // namespace quarnel::unicode

// The benchmark's three JSON readers agree: the same counts and sums on the generated documents
// and on small texts, and the same refusals of invalid ones.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/json_documents.hpp"
#include "bench/json_plain_reader.hpp"
#include "examples/json_reader.hpp"
#ifdef VELKOR_HAVE_PEGTL
#include "bench/json_pegtl_reader.hpp"
#endif

namespace json_bench {
namespace {

// Whether every reader accepts `text` with the same counts; those counts in `values`.
void expectAgreement(std::string_view text, json::Counts& values) {
  const json::ReadResult quarnel = json::Read(text);
  ASSERT_FALSE(quarnel.Err) << quarnel.Err.Message();
  const PlainResult plain = PlainRead(text);
  ASSERT_TRUE(plain.Ok) << "plain reader broke at byte " << plain.ErrorOffset;
  EXPECT_EQ(plain.Values, quarnel.Values);
#ifdef VELKOR_HAVE_PEGTL
  json::Counts pegtl;
  ASSERT_TRUE(PegtlRead(text, pegtl));
  EXPECT_EQ(pegtl, quarnel.Values);
#endif
  values = quarnel.Values;
}

TEST(JsonReaders, AgreeOnTheGeneratedDocuments) {
  for (const std::string_view name : {"records", "numbers"}) {
    SCOPED_TRACE(name);
    const std::string text = MakeDocument(name, 300 * 1000);
    ASSERT_GE(text.size(), 300u * 1000);
    json::Counts values;
    expectAgreement(text, values);
    EXPECT_GT(values.Numbers, 1000);
    EXPECT_EQ(MakeDocument(name, 300 * 1000), text);  // deterministic
  }
}

TEST(JsonReaders, AgreeOnSmallTexts) {
  const std::string_view texts[] = {
      "42",
      "-0",
      "\"Hello world!\"",
      "true",
      "[false, null]",
      " [ ] ",
      "{}",
      R"([[[]], {"a": {"b": [null]}}, {"": ""}])",
      "[0, -0, 1.5, -1.5e+3, 1E-2, 0.25e2, 10, 123456789012345678901234567890, 1e-400]",
      R"("\" \\ \/ \b \f \n \r \t \u0041 \u00e9 \uD83D\uDE00")",
      "\"h\xC3\xA9llo \xE2\x98\x83 \xF0\x9F\x98\x80 \x7F\"",
      "\r[\r1\t,\n2 ]\r\n",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(text);
    json::Counts values;
    expectAgreement(text, values);
  }
}

TEST(JsonReaders, RefuseTheSameInvalidTexts) {
  const std::string_view texts[] = {
      "",
      "[1, 2,]",
      "[1 2]",
      "[1",
      R"({"a" 1})",
      "{1: 2}",
      R"({"a": 1,})",
      "01",
      "[-01]",
      "1.",
      ".5",
      "+1",
      "1e",
      "0x10",
      "[1e400]",
      "NaN",
      "True",
      "[nul]",
      "'a'",
      "\"a\tb\"",
      R"("ab\x41")",
      R"("\u12")",
      "\"a\xFF"
      "b\"",
      "\"\xED\xA0\x80\"",
      // Invalid UTF-8 in a string: over-long forms, a stray continuation byte, sequences cut
      // short, a code point above 10FFFF, a byte that leads nothing.
      "\"\xC0\xAF\"",
      "\"\xE0\x80\xAF\"",
      "\"\xF0\x80\x80\xAF\"",
      "\"\x80\"",
      "\"\xE2\x82\"",
      "\"\xF0\x9F\x98\"",
      "\"\xC3",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"abc",
      R"("\")",
      "\f1",
      "[1] [2]",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(json::Read(text).Err);
    EXPECT_FALSE(PlainRead(text).Ok);
#ifdef VELKOR_HAVE_PEGTL
    json::Counts values;
    EXPECT_FALSE(PegtlRead(text, values));
#endif
  }
  // Unpaired surrogates: refused by the example and the plain reader; PEGTL's grammar takes them.
  for (const std::string_view text : {R"("\uD800")", R"("\uDC00\uD800")", R"("\uD800\u0041")"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(json::Read(text).Err);
    EXPECT_FALSE(PlainRead(text).Ok);
  }
}

// Small valid texts with a few runes inserted, removed or replaced: the example and the plain
// reader accept the same ones, with the same counts.
TEST(JsonReaders, AgreeOnMutatedTexts) {
  const std::string_view bases[] = {
      R"([1, -2.5e3, "a\u00e9", true, null, {"k": [false, 0]}])",
      R"({"a": {"b": [1, 2, 3.25]}, "c": "\uD83D\uDE00 x"})",
      R"("h\n\t\/ok")",
      "-0.0e-0",
  };
  const std::string_view runes =
      "{}[]\",:\\u0123456789abcdefABCDEF.eE+-tfnrl \t\n\r\x01\x7f\xc3\xa9\xed\xa0\x80\xff";
  Random random(3);
  int valid = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text(bases[random.Below(std::size(bases))]);
    for (std::uint64_t edit = 0, edits = random.Below(3); edit < edits; ++edit) {
      const std::size_t at = random.Below(text.size() + 1);
      const char rune      = runes[random.Below(runes.size())];
      switch (random.Below(3)) {
        case 0:
          text.insert(at, 1, rune);
          break;
        case 1:
          text.erase(std::min(at, text.size() - 1), 1);
          break;
        default:
          text[std::min(at, text.size() - 1)] = rune;
          break;
      }
    }
    const json::ReadResult quarnel = json::Read(text);
    const PlainResult plain        = PlainRead(text);
    ASSERT_EQ(!quarnel.Err, plain.Ok) << text << "\n" << quarnel.Err.Message();
    if (plain.Ok) {
      ASSERT_EQ(quarnel.Values, plain.Values) << text;
      ++valid;
    }
  }
  EXPECT_GT(valid, 5000);
}

}  // namespace
}  // namespace json_bench

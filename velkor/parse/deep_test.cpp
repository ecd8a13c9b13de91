// Long and deep documents, generated here: many headers and pairs, long dotted keys, deep
// nesting and numbers of any length decode or fail with their positioned error, without running
// out of stack.
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"

namespace velkor::parse {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Deep, TwoHundredThousandHeaders) {
  std::string document;
  for (int i = 0; i < 200000; ++i)
    document += "[t" + std::to_string(i) + "]\nk = " + std::to_string(i) + "\n";
  const ParseResult got = RunWithoutSanityChecks(document);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Root->Size(), 200000u);
  const ast::Value* last = got.Root->Get("t199999");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::get<std::int64_t>(std::get<ast::TablePtr>(last->Data)->Get("k")->Data), 199999);

  // The first error after them all is reported where it stands.
  const ParseResult again = RunWithoutSanityChecks(document + "[t7]\n");
  ASSERT_TRUE(again.Err);
  EXPECT_EQ(again.Err.Message(),
            "invalid table: table value already exists at key [t7] at line 400002, column 1");
}

TEST(Deep, TwoHundredThousandArraysOfTables) {
  const std::string document = repeat("[[a]]\nx = 1\n", 200000) + "[[a]]\nx = \n";
  const ParseResult got      = RunWithoutSanityChecks(document);
  ASSERT_TRUE(got.Err);
  EXPECT_EQ(got.Err.Message(), "unexpected input (expected a value) at line 400002, column 5");
  EXPECT_EQ(std::get<ast::ArrayPtr>(got.Root->Get("a")->Data)->Length(), 200001);
}

TEST(Deep, TwoHundredThousandPairs) {
  std::string document;
  for (int i = 0; i < 200000; ++i)
    document += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const ParseResult got = RunWithoutSanityChecks(document);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Root->Size(), 200000u);
}

TEST(Deep, DottedKeyOfOneHundredThousandParts) {
  const std::string key = "a" + repeat(".a", 99999);
  const ParseResult got = RunWithoutSanityChecks(key + " = 1\n");
  ASSERT_FALSE(got.Err) << got.Err.Message();
  const ast::Value* value = got.Root->Get("a");
  int parts               = 1;
  while (value != nullptr && value->Type == ast::TypeImplicitTable) {
    value = std::get<ast::TablePtr>(value->Data)->Get("a");
    ++parts;
  }
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Type, ast::TypeInteger);
  EXPECT_EQ(parts, 100000);

  // The same key as a header, then once more: the second header is refused.
  const ParseResult twice = RunWithoutSanityChecks("[" + key + "]\n[" + key + "]\n");
  ASSERT_TRUE(twice.Err);
  EXPECT_EQ(twice.Err.Message(), "invalid table: table value already exists at key [a" +
                                     repeat("->a", 99999) + "] at line 3, column 1");
}

TEST(Deep, NestingUpToTheLimitDecodes) {
  const int depth = MaxNestingDepth;
  const ParseResult arrays =
      RunWithoutSanityChecks("a = " + repeat("[", depth) + "1" + repeat("]", depth) + "\n");
  ASSERT_FALSE(arrays.Err) << arrays.Err.Message();
  EXPECT_EQ(arrays.Root->MakeHarnwick(),
            "{\"a\": " + repeat("{\"type\": \"array\", \"value\": [", depth) +
                "{\"type\": \"integer\", \"value\": \"1\"}" + repeat("]}", depth) + "}");

  const ParseResult tables =
      RunWithoutSanityChecks("a = " + repeat("{b = ", depth) + "1" + repeat("}", depth) + "\n");
  ASSERT_FALSE(tables.Err) << tables.Err.Message();
  EXPECT_EQ(tables.Root->MakeHarnwick(), "{\"a\": " + repeat("{\"b\": ", depth) +
                                             "{\"type\": \"integer\", \"value\": \"1\"}" +
                                             repeat("}", depth) + "}");

  const ParseResult mixed = RunWithoutSanityChecks("a = " + repeat("[{b = ", depth / 2) + "1" +
                                                   repeat("}]", depth / 2) + "\n");
  ASSERT_FALSE(mixed.Err) << mixed.Err.Message();
}

TEST(Deep, NestingBeyondTheLimitStopsAtTheOpeningBracket) {
  struct Case {
    std::string name;
    std::string document;
    std::string message;
  };
  const std::string tooDeep = "nesting too deep: more than 1000 levels of arrays and inline tables";
  const Case cases[]        = {
             {"1001 arrays", "a = " + repeat("[", 1001) + repeat("]", 1001),
              tooDeep + " at line 1, column 1005"},
             {"100000 arrays", "a = " + repeat("[", 100000) + repeat("]", 100000),
              tooDeep + " at line 1, column 1005"},
             {"100000 arrays, no closing", "x = 1\na = " + repeat("[", 100000),
              tooDeep + " at line 2, column 1005"},
             {"100000 inline tables", "a = " + repeat("{b = ", 100000) + "1" + repeat("}", 100000),
              tooDeep + " at line 1, column 5005"},
             {"100000 mixed", "a = " + repeat("[{b = ", 50000) + "1" + repeat("}]", 50000),
              tooDeep + " at line 1, column 3005"},
             {"100000 arrays over lines", "a = " + repeat("[\n", 100000),
              tooDeep + " at line 1001, column 1"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ParseResult got = RunWithoutSanityChecks(tc.document);
    ASSERT_TRUE(got.Err);
    EXPECT_EQ(got.Err.Message(), tc.message);
  }
}

TEST(Deep, NumbersOfAnyLength) {
  const std::string million = "1" + std::string(999999, '0');
  struct Case {
    std::string name;
    std::string document;
    std::string message;  // empty: decodes
  };
  const Case cases[] = {
      {"a million digits", "a = " + million + "\n",
       "int64 token invalid (parsing \"" + million +
           "\": value out of range) at line 1, column 1000005"},
      {"a million digits of hex", "a = 0x" + million + "\n",
       "invalid integer value 0x" + million + ": parsing \"" + million +
           "\": value out of range at line 1, column 1000007"},
      {"a million-digit float", "a = " + million + ".5\n",
       "float64 token invalid (parsing \"" + million +
           ".5\": value out of range) at line 1, column 1000007"},
      {"a million-digit fraction", "a = 0." + million + "\n", ""},
      {"a million zeros after the point", "a = 1." + std::string(1000000, '0') + "\n", ""},
      {"a huge exponent", "a = 1e99999999999999999999\n",
       "float64 token invalid (parsing \"1e99999999999999999999\": value out of range) at line 1, "
       "column 27"},
      {"a huge negative exponent", "a = 1e-99999999999999999999\n", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ParseResult got = RunWithoutSanityChecks(tc.document);
    if (tc.message.empty()) {
      EXPECT_FALSE(got.Err) << got.Err.Message().substr(0, 200);
      EXPECT_EQ(got.Root->Get("a")->Type, ast::TypeFloat);
    } else {
      ASSERT_TRUE(got.Err);
      EXPECT_EQ(got.Err.Message(), tc.message);
    }
  }
}

TEST(Deep, LongStringsAndComments) {
  const std::string text(3000000, 'x');
  struct Case {
    std::string name;
    std::string document;
  };
  const Case cases[] = {
      {"basic", "a = \"" + text + "\"\n"},
      {"literal", "a = '" + text + "'\n"},
      {"multi-line basic", "a = \"\"\"\n" + text + "\"\"\"\n"},
      {"multi-line literal", "a = '''" + text + "'''\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ParseResult got =
        RunWithoutSanityChecks("# " + text + "\n" + tc.document + "b = 1 # " + text);
    ASSERT_FALSE(got.Err) << got.Err.Message();
    EXPECT_EQ(std::get<std::string>(got.Root->Get("a")->Data), text);
  }
  // The position after a long run counts every rune.
  const ParseResult got = RunWithoutSanityChecks("a = \"" + text + "\t\"");
  ASSERT_TRUE(got.Err);
  EXPECT_EQ(got.Err.Message(),
            "invalid character in string value: '\\t' (must be escaped) at line 1, column 3000006");
}

// Comments and strings whose length falls around the size of the runs they are read in.
TEST(Deep, LengthsAroundTheReadingRuns) {
  for (const int n : {4095, 4096, 4097, 8191, 8192, 8193, 12289}) {
    SCOPED_TRACE(n);
    const std::string x(static_cast<std::size_t>(n), 'x');
    const std::string document = "#" + x + "\n" + "a = \"" + x + "\\t" + x + "\" #" + x + "\n" +
                                 "b = '" + x + "\t" + x + "'\n" + "c = \"\"\"" + x + "\r\n" + x +
                                 "\"\"\"\n" + "d = '''" + x + "''" + x + "'''\n" + "e = 1 # " + x +
                                 "\nf = 2 3";
    const ParseResult got = RunWithoutSanityChecks(document);
    ASSERT_TRUE(got.Err);
    EXPECT_EQ(got.Err.Message(), "unexpected input (expected end of line) at line 8, column 6");
    EXPECT_EQ(std::get<std::string>(got.Root->Get("a")->Data), x + "\t" + x);
    EXPECT_EQ(std::get<std::string>(got.Root->Get("b")->Data), x + "\t" + x);
    EXPECT_EQ(std::get<std::string>(got.Root->Get("c")->Data), x + "\n" + x);
    EXPECT_EQ(std::get<std::string>(got.Root->Get("d")->Data), x + "''" + x);
    EXPECT_NE(got.Root->Get("e"), nullptr);
  }
}

}  // namespace
}  // namespace velkor::parse

// Long and deep documents, generated here: many headers and pairs, long dotted keys, deep
// nesting and numbers of any length decode or fail with their positioned error, without running
// out of stack.
#include <bit>
#include <charconv>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"

namespace velkor::parse {
namespace {

// The full size is reserved first, so building a text of a million characters doesn't copy it
// again and again. `times` must not be negative, since it is converted to an unsigned size.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Each table takes two lines, 400000 in all. A lookup or check that walked all earlier tables for
// each new header would make this test very slow.
TEST(Deep, TwoHundredThousandHeaders) {
  std::string document;
  for (int i = 0; i < 200000; ++i)
    document += "[t" + std::to_string(i) + "]\nk = " + std::to_string(i) + "\n";
  const ParseResult got = RunWithoutSanityChecks(document);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Root->Size(), 200000u);
  // The last table is checked by value, which shows that the final pair landed in its own table
  // and not in an earlier one.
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
  // The tree built so far is available even after an error. It holds 200001 elements, because the
  // last header had added its own before the pair failed.
  EXPECT_EQ(std::get<ast::ArrayPtr>(got.Root->Get("a")->Data)->Length(), 200001);
}

// Here all keys share one table, so this strains the lookup of duplicates within a single table
// rather than the handling of headers.
TEST(Deep, TwoHundredThousandPairs) {
  std::string document;
  for (int i = 0; i < 200000; ++i)
    document += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const ParseResult got = RunWithoutSanityChecks(document);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Root->Size(), 200000u);
}

TEST(Deep, DottedKeyOfOneHundredThousandParts) {
  // One "a" and 99999 times ".a" make 100000 parts.
  const std::string key = "a" + repeat(".a", 99999);
  const ParseResult got = RunWithoutSanityChecks(key + " = 1\n");
  ASSERT_FALSE(got.Err) << got.Err.Message();
  const ast::Value* value = got.Root->Get("a");
  int parts               = 1;
  // Each part but the last made an implicit table. The loop goes down one table at a time without
  // recursion, so the check itself needs no stack for the depth. `parts` starts at 1 for the key
  // looked up above and reaches 100000 at the integer.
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
  // Taken from the parser's constant, so the accepted side of the limit moves with it. The test
  // after this one spells out 1000 in its message and columns and would have to be changed by
  // hand.
  const int depth = MaxNestingDepth;
  const ParseResult arrays =
      RunWithoutSanityChecks("a = " + repeat("[", depth) + "1" + repeat("]", depth) + "\n");
  ASSERT_FALSE(arrays.Err) << arrays.Err.Message();
  // MakeHarnwick has to get through the same depth, so this covers writing a nested value as well
  // as reading it.
  EXPECT_EQ(arrays.Root->MakeHarnwick(),
            "{\"a\": " + repeat("{\"type\": \"array\", \"value\": [", depth) +
                "{\"type\": \"integer\", \"value\": \"1\"}" + repeat("]}", depth) + "}");

  // Inline tables count toward the same limit as arrays, one level for each opening brace.
  const ParseResult tables =
      RunWithoutSanityChecks("a = " + repeat("{b = ", depth) + "1" + repeat("}", depth) + "\n");
  ASSERT_FALSE(tables.Err) << tables.Err.Message();
  EXPECT_EQ(tables.Root->MakeHarnwick(), "{\"a\": " + repeat("{\"b\": ", depth) +
                                             "{\"type\": \"integer\", \"value\": \"1\"}" +
                                             repeat("}", depth) + "}");

  // "[{b = " opens two levels, so half as many repeats reach the limit. If arrays and tables were
  // counted apart, this case would come to only half of it on each side.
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
  // One digit 1 and 999999 zeros: exactly a million digits.
  const std::string million = "1" + std::string(999999, '0');
  struct Case {
    std::string name;
    std::string document;
    std::string message;  // empty: decodes
  };
  // Range errors stand just after the number: 4 columns for "a = " and a million digits give
  // 1000005, and the two extra characters of "0x" or ".5" give 1000007. Digits after the point
  // don't change the magnitude, so long fractions decode. Too large an exponent is an error, while
  // too small a one decodes, since such a value rounds to zero.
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
      // The message may quote a million digits, so a failure prints just its start.
      EXPECT_FALSE(got.Err) << got.Err.Message().substr(0, 200);
      EXPECT_EQ(got.Root->Get("a")->Type, ast::TypeFloat);
    } else {
      ASSERT_TRUE(got.Err);
      EXPECT_EQ(got.Err.Message(), tc.message);
    }
  }
}

TEST(Deep, LongStringsAndComments) {
  // Three million characters, so a reader that used some stack for each character would run out of
  // it.
  const std::string text(3000000, 'x');
  struct Case {
    std::string name;
    std::string document;
  };
  // The multi-line basic case has a line feed right after the opening quotes. TOML drops that one,
  // so all four cases give the same value.
  const Case cases[] = {
      {"basic", "a = \"" + text + "\"\n"},
      {"literal", "a = '" + text + "'\n"},
      {"multi-line basic", "a = \"\"\"\n" + text + "\"\"\"\n"},
      {"multi-line literal", "a = '''" + text + "'''\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A long comment stands before the pair and another ends the document without a line feed, so
    // both ends of a comment are covered too.
    const ParseResult got =
        RunWithoutSanityChecks("# " + text + "\n" + tc.document + "b = 1 # " + text);
    ASSERT_FALSE(got.Err) << got.Err.Message();
    EXPECT_EQ(std::get<std::string>(got.Root->Get("a")->Data), text);
  }
  // The position after a long run counts every rune.
  const ParseResult got = RunWithoutSanityChecks("a = \"" + text + "\t\"");
  ASSERT_TRUE(got.Err);
  // `a = "` takes five columns and the text the next three million, which puts the tab at column
  // 3000006.
  EXPECT_EQ(got.Err.Message(),
            "invalid character in string value: '\\t' (must be escaped) at line 1, column 3000006");
}

// Comments and strings whose length falls around the size of the runs they are read in.
TEST(Deep, LengthsAroundTheReadingRuns) {
  // Multiples of 4096 with a length just below or above them, so that an escape, a closing quote
  // or a line end falls on either side of a boundary.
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
    // In a the tab was written as an escape; in b it stands as itself, which a literal string
    // allows.
    EXPECT_EQ(std::get<std::string>(got.Root->Get("a")->Data), x + "\t" + x);
    EXPECT_EQ(std::get<std::string>(got.Root->Get("b")->Data), x + "\t" + x);
    // A carriage return and line feed inside a multi-line string are read as one line feed.
    EXPECT_EQ(std::get<std::string>(got.Root->Get("c")->Data), x + "\n" + x);
    // Two quotes in a row don't end a string that closes with three, even if a boundary falls
    // between them.
    EXPECT_EQ(std::get<std::string>(got.Root->Get("d")->Data), x + "''" + x);
    EXPECT_NE(got.Root->Get("e"), nullptr);
  }
}

}  // namespace
}  // namespace velkor::parse

namespace velkor::parse {
namespace {

// Runs longer than the runs they are read in, outside strings and comments: blanks around keys,
// dots, brackets and "=", bare keys, the blanks of a line-ending backslash, the digits of a
// number. What follows them is only seen once they are read, but errors stand where the rules
// place them: for blanks that end a key, where the blanks start.
TEST(Deep, LongRunsOutsideStrings) {
  // 5000 is more than 4096, so each of these runs has to be read in more than one piece.
  const std::string blanks(5000, ' ');
  const std::string fives(5000, '5');
  struct Case {
    std::string name;
    std::string document;
    // One field serves for both outcomes, since a JSON line starts with a brace and so can't be
    // mistaken for an error message.
    std::string want;  // the JSON line, or the error message
  };
  // Blanks that end a key place the error at their start: after "a" that is column 2, after "[[a"
  // column 4. Where a key name is still due, the error stands at the stray rune itself, as in "a."
  // and 5000 blanks, where "=" is at column 5003. A bad line-ending backslash is reported at the
  // backslash, column 9. Digits that turn out to begin a malformed date or time are reported at
  // the number's first digit, but a number out of range just after its last one. The zeros and the
  // exponent of "0.", 5000 zeros and "1e5001" cancel out to exactly 1.
  const Case cases[] = {
      {"blanks before =", "a" + blanks + "= 1\n", R"({"a": {"type": "integer", "value": "1"}})"},
      {"tabs after =", "a =" + std::string(5000, '\t') + "1\n",
       R"({"a": {"type": "integer", "value": "1"}})"},
      {"blanks around a dot", "a" + blanks + "." + blanks + "b" + blanks + "=" + blanks + "1\n",
       R"({"a": {"b": {"type": "integer", "value": "1"}}})"},
      {"blanks before a stray rune after a key", "a" + blanks + "x = 1\n",
       "unexpected input (expected a value assignment) at line 1, column 2"},
      {"blanks before a newline after a key", "a" + blanks + "\n= 1\n",
       "unexpected input (expected a value assignment) at line 1, column 2"},
      {"blanks after a dot before =", "a." + blanks + "= 1\n",
       "unexpected input (expected a key name) at line 1, column 5003"},
      {"blanks in a header",
       "[" + blanks + "a" + blanks + "." + blanks + "b" + blanks + "]" + blanks + "\nc = 1\n",
       R"({"a": {"b": {"c": {"type": "integer", "value": "1"}}}})"},
      {"blanks in a header before a stray rune", "[a" + blanks + "x]\n",
       "unexpected input (expected closing ']' for table name) at line 1, column 3"},
      {"blanks in an array-of-tables header before one bracket", "[[a" + blanks + "]\n",
       "unexpected input (expected closing ']]' for array of tables name) at line 1, column 4"},
      {"blanks in an inline table before its close", "x = {a" + blanks + "}\n",
       "unexpected input (expected a value assignment) at line 1, column 7"},
      {"blanks after a value before a stray rune", "a = 1" + blanks + "x\n",
       "unexpected input (expected end of line) at line 1, column 6"},
      {"blanks after a header before a stray rune", "[[a]]" + blanks + "x\n",
       "unexpected input (expected end of line or comment) at line 1, column 5006"},
      {"blanks after values, before a comment and the end",
       "a = 1" + blanks + "# c\nb = 2" + blanks,
       R"({"a": {"type": "integer", "value": "1"}, "b": {"type": "integer", "value": "2"}})"},
      {"a long bare key", std::string(5000, 'k') + " = 1\n",
       R"({")" + std::string(5000, 'k') + R"(": {"type": "integer", "value": "1"}})"},
      {"blank lines after a backslash", "a = \"\"\"x\\\n" + std::string(5000, '\n') + "y\"\"\"\n",
       R"({"a": {"type": "string", "value": "xy"}})"},
      {"blanks after a backslash", "a = \"\"\"x\\" + blanks + "\r\n \r\n\ty\"\"\"\n",
       R"({"a": {"type": "string", "value": "xy"}})"},
      {"a backslash and blanks before a rune", "a = \"\"\"x\\" + blanks + "y\"\"\"\n",
       "invalid escape sequence at line 1, column 9"},
      {"blank lines after a backslash before a lone CR",
       "a = \"\"\"x\\\n" + std::string(5000, '\n') + "\r y\"\"\"\n",
       "invalid character in multi-line basic string: '\\r' (must be escaped) at line 5002, "
       "column 1"},
      {"a long fraction", "a = 1." + fives + "\n",
       R"({"a": {"type": "float", "value": "1.5555555555555556"}})"},
      {"a long mantissa of zeros", "a = 0." + std::string(5000, '0') + "1e5001\n",
       R"({"a": {"type": "float", "value": "1"}})"},
      {"a long integer", "a = 1" + fives + "\n",
       "int64 token invalid (parsing \"1" + fives +
           "\": value out of range) at line 1, column 5006"},
      {"a long float beyond a double", "a = -1" + fives + ".5\n",
       "float64 token invalid (parsing \"-1" + fives +
           ".5\": value out of range) at line 1, column 5009"},
      {"long digits before a date mark", "a = 1" + std::string(5000, '9') + "-01-01\n",
       "unexpected input (expected a date and/or time) at line 1, column 5"},
      {"long digits before a time mark in an array",
       "a = [1, 1" + std::string(5000, '9') + ":00]\n",
       "unexpected input (expected a date and/or time) at line 1, column 9"},
      {"a sign and underscores", "a = +" + std::string(5000, '_') + "\n",
       "unexpected input (expected a number) at line 1, column 5"},
      {"a one and underscores", "a = 1" + std::string(5000, '_') + "\n",
       "unexpected input (expected end of line) at line 1, column 6"},
      {"a long zero-led run", "a = 0" + fives + "\n",
       "unexpected input (expected end of line) at line 1, column 6"},
      {"a long fraction and a second dot", "a = 1." + fives + ".5\n",
       "unexpected input (expected end of line) at line 1, column 5007"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ParseResult got = RunWithoutSanityChecks(tc.document);
    // Comparing the message or the JSON with one expected text also fails if a document decodes
    // that should not, or the other way round.
    EXPECT_EQ(got.Err ? got.Err.Message() : got.Root->MakeHarnwick(), tc.want);
  }
}

// A long float rounds as its whole text does, also where the digits beyond the first hundreds
// decide: halfway cases, the edges of the subnormals and of the largest double.
TEST(Deep, LongFloatsRoundAsTheirWholeText) {
  // Trailing zeros leave the value as it is but push a final 1 thousands of digits away, so a
  // reader that cut the text short would miss it.
  const std::string zeros(5000, '0');
  // Halfway between 0 and the least subnormal (2 to the -1075), and between 1 and the double
  // after it: every digit decides.
  const std::string halfLeastSubnormal =
      "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991"
      "818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392"
      "290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769"
      "269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374"
      "006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968"
      "951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386"
      "591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995"
      "657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145"
      "437693412532098591327667236328125";
  // Exactly 1 plus 2 to the -53, the midpoint between 1 and the next double.
  const std::string halfAfterOne = "1.00000000000000011102230246251565404236316680908203125";
  // An exact tie rounds to the even neighbour and a final 1 breaks it upward in magnitude. So
  // halfAfterOne gives 1, but with the 1 added the next double. 9007199254740993 lies midway
  // between two doubles and gives ...992, or ...994 with the 1. For the subnormals,
  // 2.4703282292062327e-324 is just under the midpoint and gives 0, while ...328 is just over it
  // and gives the least subnormal. 1.7976931348623158e308 still rounds down to the largest double
  // instead of overflowing.
  const std::string texts[]      = {
           halfLeastSubnormal + zeros + "e-324",
           halfLeastSubnormal + zeros + "1e-324",
           halfAfterOne + zeros,
           halfAfterOne + zeros + "1",
           "-" + halfAfterOne + zeros + "1",
           "9.007199254740993" + zeros + "e15",
           "9007199254740993." + zeros + "1",
           "-9007199254740993." + zeros + "1e-16",
           "2." + std::string(780, '4') + "5" + zeros,
           "2." + std::string(780, '4') + "5" + zeros + "1",
           "4.9406564584124654" + zeros + "e-324",
           "2.4703282292062327" + zeros + "e-324",
           "2.4703282292062328" + zeros + "e-324",
           "2.4703282292062327" + zeros + "1e-324",
           "1.7976931348623158" + zeros + "e308",
           "0." + std::string(5000, '9'),
           "1" + zeros + "e-5000",
           "-0." + zeros,
  };
  for (const std::string& text : texts) {
    // The start of the text is enough to tell a case and keeps thousands of zeros out of the log.
    SCOPED_TRACE(text.substr(0, 40));
    const ParseResult got = RunWithoutSanityChecks("a = " + text + "\n");
    ASSERT_FALSE(got.Err) << got.Err.Message().substr(0, 200);
    double want          = 0;
    // std::from_chars on the complete text serves as the reference, since it rounds correctly to
    // the nearest double.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), want);
    // Below the least subnormal the value is 0, as from_chars reports no value there.
    if (ec == std::errc::result_out_of_range) want = 0;
    const double value = std::get<double>(got.Root->Get("a")->Data);
    // Comparing the bits tells -0 from 0, which == would not, and shows a difference in the last
    // place.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(want));
  }
}

}  // namespace
}  // namespace velkor::parse

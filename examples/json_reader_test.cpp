// The example JSON reader: the RFC's examples and tables of valid and invalid texts, each with
// its counts or its positioned error.
#include "examples/json_reader.hpp"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>

namespace json {
namespace {

// clang-format off
// RFC 8259, section 13.
constexpr std::string_view rfcObject = R"({
  "Image": {
      "Width":  800,
      "Height": 600,
      "Title":  "View from 15th Floor",
      "Thumbnail": {
          "Url":    "http://www.example.com/image/481989943",
          "Height": 125,
          "Width":  100
      },
      "Animated" : false,
      "IDs": [116, 943, 234, 38793]
    }
})";

// Counts as 2 objects, 1 array, 12 strings and 4 numbers. Each object has six string values, since
// the zip code is quoted and an empty address is still a string. Its latitude and longitude are
// the numbers, and the negative longitudes take the sum below zero.
constexpr std::string_view rfcArray = R"([
  {
     "precision": "zip",
     "Latitude":  37.7668,
     "Longitude": -122.3959,
     "Address":   "",
     "City":      "SAN FRANCISCO",
     "State":     "CA",
     "Zip":       "94107",
     "Country":   "US"
  },
  {
     "precision": "zip",
     "Latitude":  37.371991,
     "Longitude": -122.026020,
     "Address":   "",
     "City":      "SUNNYVALE",
     "State":     "CA",
     "Zip":       "94085",
     "Country":   "US"
  }
])";
// clang-format on

std::string repeat(std::string_view piece, int times) {
  // A count of zero or less gives an empty text. The piece may be longer than one character, which
  // the nesting cases use to open an object and an array with each repetition.
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Counts{objects, arrays, strings, numbers, trues, falses, nulls, sum}.
Counts counts(std::int64_t objects, std::int64_t arrays, std::int64_t strings, std::int64_t numbers,
              std::int64_t trues, std::int64_t falses, std::int64_t nulls, double sum) {
  // The values fill the fields by position, so this order must follow the declaration of Counts.
  // The seven integer fields share one type: two of them swapped would still compile and only show
  // up as wrong expectations.
  return Counts{objects, arrays, strings, numbers, trues, falses, nulls, sum};
}

// Gives the counts as one line for failure messages. The stream prints the sum with its default
// six significant digits, so the RFC array's sum of about -169.283129 appears as -169.283.
// Different sums can therefore look the same here, and equal descriptions don't prove equal
// counts.
std::string describe(const Counts& n) {
  std::ostringstream out;
  out << "objects " << n.Objects << ", arrays " << n.Arrays << ", strings " << n.Strings
      << ", numbers " << n.Numbers << " (sum " << n.Sum << "), true " << n.Trues << ", false "
      << n.Falses << ", null " << n.Nulls;
  return out.str();
}

// One accepted text with the counts it must give. The text is an owned string because some are
// built at run time, such as the one with a thousand brackets.
struct ValidCase {
  std::string name;
  std::string text;
  // Sums are compared exactly, without a tolerance. Floating-point addition depends on its order,
  // so an expected sum of fractions is best written as the same additions in document order, not
  // as a rounded total.
  Counts want;
};

TEST(JsonReader, ReadsValidTexts) {
  // The counts can be checked by hand. In the "nested" case the arrays are the outer one, [[]],
  // the [] inside it and [null], which makes 4. The objects are the ones holding "a", "b" and the
  // empty name, which makes 3. The only string is the empty member value. A repeated member name
  // counts both values, and 1e-400 is still a number although it adds 0 to the sum.
  const ValidCase cases[] = {
      {"RFC object", std::string(rfcObject),
       counts(3, 1, 2, 8, 0, 1, 0, 800 + 600 + 125 + 100 + 116 + 943 + 234 + 38793)},
      {"RFC array", std::string(rfcArray),
       counts(2, 1, 12, 4, 0, 0, 0, 0.0 + 37.7668 + -122.3959 + 37.371991 + -122.026020)},
      {"RFC string", "\"Hello world!\"", counts(0, 0, 1, 0, 0, 0, 0, 0)},
      {"RFC number", "42", counts(0, 0, 0, 1, 0, 0, 0, 42)},
      {"RFC true", "true", counts(0, 0, 0, 0, 1, 0, 0, 0)},
      {"false and null", "[false, null]", counts(0, 1, 0, 0, 0, 1, 1, 0)},
      {"empty containers", " [ ] ", counts(0, 1, 0, 0, 0, 0, 0, 0)},
      {"empty object", "{}", counts(1, 0, 0, 0, 0, 0, 0, 0)},
      {"nested", R"([[[]], {"a": {"b": [null]}}, {"": ""}])", counts(3, 4, 1, 0, 0, 0, 1, 0)},
      {"member names are no values", R"({"a": 1, "a": 2})", counts(1, 0, 0, 2, 0, 0, 0, 3)},
      {"number forms", "[0, -0, 1.5, -1.5e+3, 1E-2, 0.25e2, 10, 123456789012345678901234567890]",
       counts(0, 1, 0, 8, 0, 0, 0,
              0.0 + -0.0 + 1.5 + -1.5e+3 + 1E-2 + 0.25e2 + 10 + 123456789012345678901234567890.0)},
      {"largest double", "1.7976931348623157e308",
       counts(0, 0, 0, 1, 0, 0, 0, 1.7976931348623157e308)},
      {"below the smallest double", "1e-400", counts(0, 0, 0, 1, 0, 0, 0, 0)},
      {"every escape", R"("\" \\ \/ \b \f \n \r \t \u0041 \u00e9 \uD83D\uDE00 \udbff\udfff")",
       counts(0, 0, 1, 0, 0, 0, 0, 0)},
      {"\\u escapes of every first digit, next to the surrogates",
       R"(["\u0000\u1234\u5678\u9abc\ua000\ub0b0\ucafe\uABCD\uCFFF\uD7FF\ud000",
           "\uE000\uefff\uF00D\uFFFF", "\uD800\uDC00\udB7f\udFfF\uDbFf\uDcA0"])",
       counts(0, 1, 3, 0, 0, 0, 0, 0)},
      {"UTF-8 and DEL", "\"h\xC3\xA9llo \xE2\x98\x83 \xF0\x9F\x98\x80 \x7F\"",
       counts(0, 0, 1, 0, 0, 0, 0, 0)},
      {"all four whitespace runes, a lone CR too", "\r[\r1\t,\n2 ]\r\n",
       counts(0, 1, 0, 2, 0, 0, 0, 3)},
      {"byte order mark", "\xEF\xBB\xBF[1]", counts(0, 1, 0, 1, 0, 0, 0, 1)},
      {"encoded U+FFFD in strings and member names",
       "{\"\xEF\xBF\xBD\": [\"\xEF\xBF\xBD\", \"a\xEF\xBF\xBD\xEF\xBF\xBD\\n\xEF\xBF\xBD\"]}",
       counts(1, 1, 2, 0, 0, 0, 0, 0)},
      {"nesting at the limit", repeat("[", MaxNestingDepth) + repeat("]", MaxNestingDepth),
       counts(0, MaxNestingDepth, 0, 0, 0, 0, 0, 0)},
  };
  for (const ValidCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sanity checks must not change what is read, so both modes are held to the same counts.
    for (const Checks checks : {Checks::Off, Checks::On}) {
      const ReadResult got = Read(c.text, checks);
      // A failed ASSERT leaves the whole test, so the cases after this one don't run. The counts
      // of a refused text would only cover a part of it.
      ASSERT_FALSE(got.Err) << got.Err.Message();
      // Compared as text first, so that a failure names the kinds that differ; the exact
      // comparison after it also catches sums that print alike.
      EXPECT_EQ(describe(got.Values), describe(c.want));
      EXPECT_EQ(got.Values, c.want);
    }
  }
}

// One refused text with its complete error message, position included, so a change of wording or
// of column fails the case. A text with a NUL in it needs an explicit length, because a plain
// literal would end at the NUL.
struct InvalidCase {
  std::string name;
  std::string text;
  std::string want;
};

TEST(JsonReader, RefusesInvalidTextsWhereTheyBreak) {
  // The limit is spelled out here, while the texts are built from MaxNestingDepth. A new limit
  // also needs this number and the columns 1002 and 3002 below changed.
  const std::string tooDeep = "nesting too deep: more than 1000 levels of arrays and objects";
  // Columns start at 1 and count runes, not bytes: the three-byte U+FFFD before a bad byte takes
  // one column, so that byte is at column 4. An error at the very first rune reads "at start of
  // file". For depth, 1001 brackets fill columns 1 to 1001 and the error comes just after the
  // last. Each {"a":[ is six runes and two levels, so 500 of them reach the limit at column 3000,
  // the next brace is column 3001, and the error is at 3002. Some literals are split so that a hex
  // escape doesn't take in the character after it.
  const InvalidCase cases[] = {
      {"empty", "", "unexpected end of file (expected a value) at start of file"},
      {"only whitespace", " \n ", "unexpected end of file (expected a value) at line 2, column 2"},
      {"two values", "[1] [2]", "unexpected input (expected end of file) at line 1, column 5"},
      {"trailing comma in an array", "[1, 2,]",
       "unexpected input (expected a value) at line 1, column 7"},
      {"missing comma", "[1 2]", "unexpected input (expected \",\" or \"]\") at line 1, column 4"},
      {"unclosed array", "[1",
       "unexpected end of file (expected \",\" or \"]\") at line 1, column 3"},
      {"unclosed empty array", "[",
       "unexpected end of file (expected a value) at line 1, column 2"},
      {"comma on its own line", "[\"a\"\n,\n]",
       "unexpected input (expected a value) at line 3, column 1"},
      {"missing colon", R"({"a" 1})",
       "unexpected input (expected \":\" after the member name) at line 1, column 6"},
      {"name not a string", "{1: 2}",
       "unexpected input (expected a member name) at line 1, column 2"},
      {"bare name", "{a: 2}", "unexpected input (expected a member name) at line 1, column 2"},
      {"trailing comma in an object", R"({"a": 1,})",
       "unexpected input (expected a member name) at line 1, column 9"},
      {"unclosed object", "{",
       "unexpected end of file (expected a member name) at line 1, column 2"},
      {"object closed by a bracket", R"({"a": 1])",
       "unexpected input (expected \",\" or \"}\") at line 1, column 8"},
      {"leading zero", "01", "unexpected input (expected end of file) at line 1, column 2"},
      {"negative leading zero", "[-01]",
       "unexpected input (expected \",\" or \"]\") at line 1, column 4"},
      {"no fraction digits", "1.", "unexpected input (expected end of file) at line 1, column 2"},
      {"no integer part", ".5", "unexpected input (expected a value) at start of file"},
      {"plus sign", "+1", "unexpected input (expected a value) at start of file"},
      {"minus alone", "[-]", "unexpected input (expected a value) at line 1, column 2"},
      {"no exponent digits", "1e", "unexpected input (expected end of file) at line 1, column 2"},
      {"hex number", "0x10", "unexpected input (expected end of file) at line 1, column 2"},
      {"beyond the double range", "[1, 1e400]",
       "float64 token invalid (parsing \"1e400\": value out of range) at line 1, column 5"},
      {"NaN", "NaN", "unexpected input (expected a value) at start of file"},
      {"Infinity", "[-Infinity]", "unexpected input (expected a value) at line 1, column 2"},
      {"capitalised literal", "True", "unexpected input (expected a value) at start of file"},
      {"cut literal", "[nul]", "unexpected input (expected a value) at line 1, column 2"},
      {"single quotes", "'a'", "unexpected input (expected a value) at start of file"},
      {"tab in a string", "\"a\tb\"",
       "invalid character in string: '\\t' (must be escaped) at line 1, column 3"},
      {"line feed in a string", "[\"a\nb\"]",
       "invalid character in string: '\\n' (must be escaped) at line 1, column 4"},
      {"NUL in a string", std::string("\"a\0\"", 4),
       "invalid character in string: '\\x00' (must be escaped) at line 1, column 3"},
      {"unknown escape", R"("ab\x41")", "invalid escape sequence in string at line 1, column 4"},
      {"escaped single quote", R"("\'")", "invalid escape sequence in string at line 1, column 2"},
      {"short \\u escape", R"("\u12")", "invalid escape sequence in string at line 1, column 2"},
      {"capital \\U escape", R"("\U0041")",
       "invalid escape sequence in string at line 1, column 2"},
      {"lone high surrogate", R"("a\uD800")",
       "unpaired surrogate in string: \\uD800 at line 1, column 3"},
      {"lone low surrogate", R"(["\udc00"])",
       "unpaired surrogate in string: \\udc00 at line 1, column 3"},
      {"reversed pair", R"("\uDC00\uD800")",
       "unpaired surrogate in string: \\uDC00 at line 1, column 2"},
      {"high surrogate then a letter", R"("\uDBFF\u0041")",
       "unpaired surrogate in string: \\uDBFF at line 1, column 2"},
      {"lone low surrogate at the top", R"("\uDFFF")",
       "unpaired surrogate in string: \\uDFFF at line 1, column 2"},
      {"high surrogate then a short escape", R"("\ud8ff\n")",
       "unpaired surrogate in string: \\ud8ff at line 1, column 2"},
      {"two high surrogates", R"("\uD800\uD800")",
       "unpaired surrogate in string: \\uD800 at line 1, column 2"},
      {"invalid UTF-8",
       "\"a\xFF"
       "b\"",
       "invalid UTF-8 in string at line 1, column 3"},
      {"encoded surrogate", "\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1, column 2"},
      {"invalid byte after an encoded U+FFFD", "[\"\xEF\xBF\xBD\xFF\"]",
       "invalid UTF-8 in string at line 1, column 4"},
      {"unclosed string", "\"abc",
       "unexpected end of file (expected closing quotation mark) at line 1, column 5"},
      {"escaped closing quote", R"("\")",
       "unexpected end of file (expected closing quotation mark) at line 1, column 4"},
      {"unclosed member name", R"({"a)",
       "unexpected end of file (expected closing quotation mark) at line 1, column 4"},
      {"form feed is no whitespace", "\f1", "unexpected input (expected a value) at start of file"},
      {"no-break space is no whitespace",
       "[1,\xC2\xA0"
       "2]",
       "unexpected input (expected a value) at line 1, column 4"},
      {"comment", "[1] // no", "unexpected input (expected end of file) at line 1, column 5"},
      {"one level too deep", repeat("[", MaxNestingDepth + 1) + repeat("]", MaxNestingDepth + 1),
       tooDeep + " at line 1, column 1002"},
      {"very deep and unclosed", repeat("{\"a\":[", 100000), tooDeep + " at line 1, column 3002"},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.name);
    // With the sanity checks on, a misuse of the parser API would throw instead.
    for (const Checks checks : {Checks::Off, Checks::On}) {
      const ReadResult got = Read(c.text, checks);
      // If a text is accepted by mistake, the message shows what was counted in it.
      ASSERT_TRUE(got.Err) << describe(got.Values);
      EXPECT_EQ(got.Err.Message(), c.want);
    }
  }
}

TEST(JsonReader, ReadsAStreamAsItReadsText) {
  // The braces matter: with parentheses this line would declare a function taking a string, not a
  // stream.
  std::istringstream in{std::string(rfcObject)};
  const ReadResult fromStream = Read(in);
  ASSERT_FALSE(fromStream.Err) << fromStream.Err.Message();
  // The text overload serves as the reference here; its own counts for this document are checked
  // in ReadsValidTexts.
  EXPECT_EQ(fromStream.Values, Read(rfcObject).Values);

  std::istringstream broken{"[1,\n 2,,]"};
  EXPECT_EQ(Read(broken).Err.Message(), "unexpected input (expected a value) at line 2, column 4");
}

// On error the counts cover what was read before it.
TEST(JsonReader, CountsWhatCameBeforeTheError) {
  // The outer array is counted although the error comes before its closing bracket, which with [2]
  // makes 2 arrays. "b" is a member name, so "a" is the only string. The numbers 1 and 2 give the
  // sum 3, and the cut "nul" adds nothing to the nulls.
  const ReadResult got = Read(R"([1, "a", true, {"b": [2]}, nul])");
  ASSERT_TRUE(got.Err);
  EXPECT_EQ(got.Values, counts(1, 2, 1, 2, 1, 0, 0, 3));
}

}  // namespace
}  // namespace json

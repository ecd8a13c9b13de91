/*
 * Checks the numeric matchers with tables of label, handler, input, expected verdict and matched
 * text, and then the error raised for bad bounds. Many inputs go on past the number, to pin down
 * where each matcher stops reading.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/tokenize/testing.hpp"

namespace quarnel::tokenize {
namespace {

// The cases of a table, none of which makes tokens.
void runCases(const std::vector<testing::MatchCase>& cases) {
  // The callback adds the token check to what the shared runner compares.
  testing::RunMatchCases(cases, [](const testing::MatchCase&, const testing::MatchOutcome& got) {
    EXPECT_EQ(got.tokens, "");
  });
}

TEST(Numeric, DigitsIntegersAndFloats) {
  // The float rows show the fraction taken whole or not at all: "12.x" and "1." stop before the
  // point, and ".5" fails because a digit must come first. Signed accepts one sign at most and
  // still needs a digit.
  runCases({
      {"Digit", A.Digit, "7x", true, "7"},
      {"Digit", A.Digit, "x", false, ""},
      {"DigitNotZero", A.DigitNotZero, "0", false, ""},
      {"DigitNotZero", A.DigitNotZero, "9", true, "9"},
      {"Zero", A.Zero, "01", true, "0"},
      {"Zero", A.Zero, "1", false, ""},
      {"Digits", A.Digits, "123abc", true, "123"},
      {"Digits", A.Digits, "abc", false, ""},
      {"Digits at the end", A.Digits, "", false, ""},
      {"Integer 0", A.Integer, "0", true, "0"},
      {"Integer 0123", A.Integer, "0123", true, "0"},
      {"Integer 907", A.Integer, "907", true, "907"},
      {"Integer -5", A.Integer, "-5", false, ""},
      {"Float", A.Float, "12.34", true, "12.34"},
      {"Float 12.x", A.Float, "12.x", true, "12"},
      {"Float 1.", A.Float, "1.", true, "1"},
      {"Float .5", A.Float, ".5", false, ""},
      {"Float 1e5", A.Float, "1e5", true, "1"},
      {"Signed +42", A.Signed(A.Digits), "+42", true, "+42"},
      {"Signed -42", A.Signed(A.Digits), "-42", true, "-42"},
      {"Signed 42", A.Signed(A.Digits), "42", true, "42"},
      {"Signed +-42", A.Signed(A.Digits), "+-42", false, ""},
      {"Signed -", A.Signed(A.Digits), "-", false, ""},
  });
}

TEST(Numeric, BooleanWordsInOrder) {
  // The spellings are case-sensitive, so "tRUE" falls through to the single letter "t" and leaves
  // the rest unread.
  runCases({
      {"true", A.Boolean, "true", true, "true"},
      {"TRUE", A.Boolean, "TRUE", true, "TRUE"},
      {"True", A.Boolean, "True", true, "True"},
      {"tRUE", A.Boolean, "tRUE", true, "t"},
      {"truex", A.Boolean, "truex", true, "true"},
      {"False", A.Boolean, "False", true, "False"},
      {"F", A.Boolean, "F", true, "F"},
      {"1", A.Boolean, "10", true, "1"},
      {"0", A.Boolean, "0", true, "0"},
      {"fALSE", A.Boolean, "fALSE", true, "f"},
      {"yes", A.Boolean, "yes", false, ""},
      {"2", A.Boolean, "2", false, ""},
  });
}

TEST(Numeric, IntegerBetweenTestsTheWholeNumber) {
  const Handler byte = A.IntegerBetween(0, 255);
  // "1234" fails outright, as no shorter run such as "123" is tried. 9223372036854775808 is
  // clamped to the int64 maximum, one above the upper bound in its row. In the sequence rows an
  // "x" comes before the number and must not be read as part of it.
  runCases({
      {"255", byte, "255", true, "255"},
      {"256", byte, "256", false, ""},
      {"1234", byte, "1234", false, ""},
      {"007", byte, "007", true, "007"},
      {"-0", byte, "-0", true, "-0"},
      {"+5", byte, "+5", true, "+5"},
      {"-1", byte, "-1", false, ""},
      {"12x", byte, "12x", true, "12"},
      {"x", byte, "x", false, ""},
      {"-10", A.IntegerBetween(-10, 10), "-10", true, "-10"},
      {"-11", A.IntegerBetween(-10, 10), "-11", false, ""},
      {"saturates high", A.IntegerBetween(0, 9223372036854775807), "99999999999999999999", true,
       "99999999999999999999"},
      {"saturates low", A.IntegerBetween(-9223372036854775807 - 1, 0), "-99999999999999999999",
       true, "-99999999999999999999"},
      {"saturated high is out of a lower range", A.IntegerBetween(0, 9223372036854775806),
       "9223372036854775808", false, ""},
      {"int64 minimum", A.IntegerBetween(-9223372036854775807 - 1, -9223372036854775807 - 1),
       "-9223372036854775808", true, "-9223372036854775808"},
      {"in a sequence", C.Seq(A.Rune('x'), A.IntegerBetween(1, 3), A.Rune('y')), "x3y", true,
       "x3y"},
      {"in a sequence out of range", C.Seq(A.Rune('x'), A.IntegerBetween(1, 3), A.Rune('y')), "x4y",
       false, ""},
      {"after a token maker", C.Seq(M.Drop(T.Str("t", A.Rune('x'))), A.IntegerBetween(1, 3)), "x2",
       true, "x2"},
  });
}

TEST(Numeric, IntegerBetweenDefinitionError) {
  // Called through the vocabulary or directly, the message names the same function.
  EXPECT_MISUSE(
      A.IntegerBetween(5, 4),
      "Handler: MatchIntegerBetween definition error at {caller}: max 4 must not be < min 5");
  EXPECT_MISUSE(
      MatchIntegerBetween(0, -1),
      "Handler: MatchIntegerBetween definition error at {caller}: max -1 must not be < min 0");
  // Equal bounds are the edge case that must still be accepted.
  EXPECT_NO_THROW(A.IntegerBetween(3, 3));
}

}  // namespace
}  // namespace quarnel::tokenize

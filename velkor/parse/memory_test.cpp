// The memory a decode holds for long comments and strings: this binary counts every allocation
// of the process (operator new is replaced, tests/counting_new.hpp), so it runs apart from the
// other grammar tests.
#include <cstddef>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"

#include "tests/counting_new.hpp"

namespace velkor::parse {
namespace {

// 50 MB in optimised builds; less where every rune costs far more (unoptimised and sanitizer
// builds), which does not change the ratio measured.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr std::size_t inputSize = 50 * 1000 * 1000;
#else
constexpr std::size_t inputSize = 5 * 1000 * 1000;
#endif

// The most memory held at once while `document` is decoded, beyond what was held before, as a
// multiple of the document's size. The decoded value is part of it.
double peakPerInputByte(const std::string& document) {
  const std::size_t before = qv::testing::LiveBytes();
  qv::testing::ResetPeakLiveBytes();
  const ParseResult got = RunWithoutSanityChecks(document);
  EXPECT_FALSE(got.Err) << got.Err.Message();
  return static_cast<double>(qv::testing::PeakLiveBytes() - before) /
         static_cast<double>(document.size());
}

TEST(Memory, LongCommentIsReadInRuns) {
  const std::string document =
      "# " + std::string(inputSize, 'c') + "\na = 1 # " + std::string(inputSize / 10, 'd') + "\n";
  const double peak = peakPerInputByte(document);
  std::printf("peak for a comment: %.2f bytes per input byte\n", peak);
  // The rune buffer holds a copy of the text it reads; nothing else grows with the comment.
  EXPECT_LT(peak, 1.5) << peak;
}

TEST(Memory, LongStringsAreReadInRuns) {
  for (const std::string quote : {"\"", "'", "\"\"\"", "'''"}) {
    SCOPED_TRACE(quote);
    const std::string document = "a = " + quote + std::string(inputSize, 's') + quote + "\n";
    const double peak          = peakPerInputByte(document);
    std::printf("peak for a %s string: %.2f bytes per input byte\n", quote.c_str(), peak);
    // The input's copy, the text as it grows (twice its size while it moves to a larger block)
    // and the finished value.
    EXPECT_LT(peak, 4.5) << peak;
  }
}

// A single long stretch that is no string or comment: blanks before "=", a bare key, the blank
// lines after a line-ending backslash, the digits of a number. Each is read in bounded pieces
// too: nothing but the input's copy and the decoded value grows with it. A key's text is made
// at its size once it is read, from its runs, and the document keeps copies of it: one for a
// pair's key, two for a header's.
TEST(Memory, LongRunsOutsideStringsAreReadInPieces) {
  struct Case {
    const char* name;
    std::string document;
    double most;
  };
  const Case cases[] = {
      {"blanks before =", "a" + std::string(inputSize, ' ') + "= 1\n", 1.5},
      {"tabs and blanks after =", "a =" + std::string(inputSize, '\t') + "1\n", 1.5},
      {"a bare key", std::string(inputSize, 'k') + " = 1\n", 3.5},
      {"a dotted bare key", "a." + std::string(inputSize, 'k') + " = 1\n", 3.5},
      {"a table header key", "[" + std::string(inputSize, 'k') + "]\n", 4.5},
      {"blank lines after a line-ending backslash",
       "a = \"\"\"x\\\n" + std::string(inputSize, '\n') + "y\"\"\"\n", 1.5},
      {"blanks after a line-ending backslash",
       "a = \"\"\"x\\" + std::string(inputSize, ' ') + "\ny\"\"\"\n", 1.5},
      {"the digits of a float", "a = 1." + std::string(inputSize, '5') + "\n", 2.5},
      {"the digits of an exponent's mantissa", "a = 0." + std::string(inputSize, '0') + "1e5\n",
       2.5},
      {"the digits of a float's integer part",
       "a = 1" + std::string(inputSize, '5') + "e-" + std::to_string(inputSize) + "\n", 2.5},
      {"blanks after a value", "a = 1" + std::string(inputSize, ' ') + "\n", 1.5},
      {"blanks before a header's bracket", "[a" + std::string(inputSize, ' ') + "]\n", 1.5},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const double peak = peakPerInputByte(tc.document);
    std::printf("peak for %s: %.2f bytes per input byte\n", tc.name, peak);
    EXPECT_LT(peak, tc.most) << peak;
  }
}

}  // namespace
}  // namespace velkor::parse

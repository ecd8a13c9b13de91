// Hostile input: broken fixture documents (cut at every byte, single bytes replaced), NUL bytes,
// undecodable bytes, stray byte order marks and carriage returns, very long lines and very deep
// nesting. Every input must end in a well-formed error line or a well-formed JSON line; through
// the command, in exit status 1 or 0 with nothing else on the other stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"

#include "tests/conformance_shape.hpp"
#include "tests/testing.hpp"

namespace velkor::parse {
namespace {

namespace fs = std::filesystem;

using tests::ReadFile;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The fixture documents: every .toml under the grammar's testdata and the examples.
const std::vector<std::string>& fixtures() {
  static const std::vector<std::string> documents = [] {
    std::vector<fs::path> paths;
    for (const char* root : {FIXTURES_DIR, EXAMPLES_DIR}) {
      if (!fs::is_directory(root)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".toml") {
          paths.push_back(entry.path());
        }
      }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const fs::path& path : paths) texts.push_back(ReadFile(path));
    return texts;
  }();
  return documents;
}

// What the command would print for `input`, decoded in this process: the JSON line (ok) or the
// error message (not ok).
struct Decoded {
  bool ok = false;
  std::string text;
};

Decoded decode(std::string_view input) {
  const ParseResult result = RunWithoutSanityChecks(input);
  if (result.Err) return {false, result.Err.Message()};
  return {true, result.Root->MakeHarnwick()};
}

// Empty when the outcome of `input` is well-formed, else what is wrong with it.
std::string malformation(std::string_view input, const Decoded& got) {
  if (got.ok) return testing::CheckConformanceJSON(got.text);
  const std::string wrong = testing::CheckErrorMessage(got.text);
  return wrong.empty() ? testing::CheckErrorPosition(input, got.text) : wrong;
}

// A short printable form of an input for failure messages.
std::string shown(std::string_view input) {
  std::string text;
  for (const char c : input.substr(0, 120)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      text.push_back(c);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      text += "\\x";
      text.push_back(hex[byte >> 4]);
      text.push_back(hex[byte & 15]);
    }
  }
  if (input.size() > 120) text += "... (" + std::to_string(input.size()) + " bytes)";
  return text;
}

// The checks themselves: each of these lines or messages is refused.
TEST(Hostile, TheChecksRefuseMalformedOutput) {
  const std::string leaf               = R"({"type": "integer", "value": "1"})";
  const std::vector<std::string> lines = {
      "",
      "[]",
      R"({"a": 1})",
      R"({"a": {"type": "integer", "value": 1}})",
      R"({"a": {"type": "int", "value": "1"}})",
      R"({"a": {"type": "integer", "value": "01"}})",
      R"({"a": {"type": "float", "value": "1.50"}})",
      R"({"a": {"type": "local_date", "value": "2019-02-29"}})",
      R"({"a": {"type": "datetime", "value": "1979-05-27T07:32:00+00:00"}})",
      R"({"a": {"type": "string", "value": "<"}})",
      "{\"a\": {\"type\": \"string\", \"value\": \"\n\"}}",
      "{\"b\": " + leaf + ", \"a\": " + leaf + "}",
      "{\"a\": " + leaf + ", \"a\": " + leaf + "}",
      "{\"a\": " + leaf + ",\"b\": " + leaf + "}",
      R"({"a": {"type": "array", "value": [)" + leaf + R"(, {"type": "string", "value": "x"}]}})",
      R"({"a": {"type": "array", "value": [{}]}})",
      R"({"a": []})",
      R"({"a": [)" + leaf + "]}",
      R"({"a": {"type": "integer", "value": "1", "x": "y"}})",
      "{\"a\": " + leaf + "} ",
  };
  for (const std::string& line : lines) {
    EXPECT_NE(testing::CheckConformanceJSON(line), "") << line;
  }
  EXPECT_EQ(testing::CheckConformanceJSON(R"({"a": [{}, {"b": )" + leaf + "}]}"), "");
  // Arrays of TOML 1.0 and 1.1 may mix kinds, tables included, but tables alone are bare.
  const std::string mixed = R"({"a": {"type": "array", "value": [)" + leaf +
                            R"(, {"type": "string", "value": "x"}, {}]}})";
  EXPECT_NE(testing::CheckConformanceJSON(mixed), "");
  EXPECT_EQ(testing::CheckConformanceJSON(mixed, true), "");
  EXPECT_NE(testing::CheckConformanceJSON(R"({"a": {"type": "array", "value": [{}, {}]}})", true),
            "");
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"a = 1", "unexpected input at line 1"},
      {"a = 1", "unexpected input at line 1, column 01"},
      {"a = 1", "unexpected input\n at line 1, column 1"},
      {"a = 1", " at start of file"},
      {"a = 1", "unexpected input at line 2, column 1"},
      {"a = 1", "unexpected input at line 1, column 7"},
      {"a = 1", "unexpected input at line 1, column 6"},
      {"a = 1\n", "unexpected end of file at line 1, column 6"},
      {"a = 1", "unexpected end of file at start of file"},
  };
  for (const auto& [input, message] : messages) {
    EXPECT_NE(testing::CheckErrorMessage(message) + testing::CheckErrorPosition(input, message), "")
        << message;
  }
  EXPECT_EQ(testing::CheckErrorPosition("a = 1\n", "unexpected end of file at line 2, column 1"),
            "");
  EXPECT_EQ(testing::CheckErrorPosition("\xC3\xA9\xFF", "unexpected input at line 1, column 2"),
            "");
}

// The variants of the sweeps: every fixture cut at every byte offset, and with single bytes
// replaced (every offset of short fixtures, an even sample of 64 offsets of longer ones).
template <class Visit>
void forEachVariant(Visit visit) {
  static constexpr unsigned char replacements[] = {0x00, 0xFF, 0xC3, '\n', '\r',
                                                   '"',  '[',  '=',  '.'};
  for (const std::string& document : fixtures()) {
    for (std::size_t cut = 0; cut <= document.size(); ++cut) {
      visit(std::string_view(document).substr(0, cut));
    }
    const std::size_t step = std::max<std::size_t>(1, document.size() / 64);
    for (std::size_t at = 0; at < document.size(); at += step) {
      std::string changed = document;
      for (const unsigned char byte : replacements) {
        changed[at] = static_cast<char>(byte);
        visit(std::string_view(changed));
      }
      changed[at] = static_cast<char>(document[at] ^ 0x20);
      visit(std::string_view(changed));
    }
  }
}

TEST(Hostile, BrokenFixturesGiveAWellFormedLine) {
  ASSERT_GT(fixtures().size(), 100u) << "fixtures not found under " << FIXTURES_DIR;
  std::size_t variants = 0;
  std::size_t failures = 0;
  forEachVariant([&](std::string_view input) {
    ++variants;
    const Decoded got       = decode(input);
    const std::string wrong = malformation(input, got);
    if (!wrong.empty() && ++failures <= 10) {
      ADD_FAILURE() << wrong << "\n  input: " << shown(input) << "\n  output: " << got.text;
    }
  });
  EXPECT_EQ(failures, 0u) << "of " << variants << " variants";
}

using tests::CommandOutcome;

// The command as a subprocess, run on `input`.
CommandOutcome runCommand(std::string_view input) {
  return tests::RunCommand(HARNWICK_TESTER, {}, input);
}

// A sample of the variants (one in `every`) through the command: status 1 and exactly the error
// line on standard error, or status 0 and exactly the JSON line on standard output, each the
// same as the library gives in this process.
TEST(Hostile, TheCommandPrintsOneLineOnOneStream) {
  constexpr std::size_t every = 1999;
  std::size_t index = 0, runs = 0;
  forEachVariant([&](std::string_view input) {
    if (index++ % every != 0) return;
    ++runs;
    const Decoded want       = decode(input);
    const CommandOutcome got = runCommand(input);
    SCOPED_TRACE(shown(input));
    if (want.ok) {
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.out, want.text + "\n");
      EXPECT_EQ(got.err, "");
    } else {
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, "Error decoding TOML: " + want.text + "\n");
    }
  });
  EXPECT_GT(runs, 20u);
}

// A hostile document and what it decodes to: the JSON line, or the error message.
struct Case {
  const char* name;
  std::string input;
  bool ok;
  std::string want;
};

const std::string kExpectedPair =
    "unexpected input (expected key/value pair, table or array of tables)";

std::string integerLeaf(std::string_view value) {
  return R"({"type": "integer", "value": ")" + std::string(value) + "\"}";
}

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = decode(c.input);
    EXPECT_EQ(got.ok, c.ok);
    EXPECT_EQ(got.text, c.want);
    EXPECT_EQ(malformation(c.input, got), "");
  }
}

TEST(Hostile, NulBytes) {
  using namespace std::string_literals;
  runCases({
      {"at the start", "\0"s, false, kExpectedPair + " at start of file"},
      {"after a key", "a\0 = 1"s, false,
       "unexpected input (expected a value assignment) at line 1, column 2"},
      {"as the value", "a = \0"s, false, "unexpected input (expected a value) at line 1, column 5"},
      {"after a value", "a = 1\0"s, false,
       "unexpected input (expected end of line) at line 1, column 6"},
      {"in a basic string", "a = \"x\0\""s, false,
       "invalid character in string value: '\\x00' (must be escaped) at line 1, column 7"},
      {"in a literal string", "a = 'x\0'"s, false,
       "invalid character in string value: '\\x00' (no control chars allowed, except for tab) at "
       "line 1, column 7"},
      {"in a multi-line basic string", "a = \"\"\"\n\0\"\"\""s, false,
       "invalid character in multi-line basic string: '\\x00' (must be escaped) at line 2, column "
       "1"},
      {"in a multi-line literal string", "a = '''\0'''"s, false,
       "invalid character in literal string: '\\x00' (no control chars allowed, except for tab and "
       "newline) at line 1, column 8"},
      {"in a quoted key", "\"a\0\" = 1"s, false,
       "invalid character in key: '\\x00' (must be escaped) at line 1, column 3"},
      {"in a table header", "[a\0]"s, false,
       "unexpected input (expected closing ']' for table name) at line 1, column 3"},
      {"in a comment", "# a\0b\na = 1"s, true, "{\"a\": " + integerLeaf("1") + "}"},
      {"escaped", "a = \"\\u0000\""s, true, R"({"a": {"type": "string", "value": "\u0000"}})"},
  });
}

TEST(Hostile, BytesThatAreNotUTF8) {
  // Each form is read as one U+FFFD per byte.
  const std::vector<std::string> forms = {
      "\x80",              // a continuation byte alone
      "\xBF",              // the last continuation byte
      "\xC2",              // a lead byte cut short
      "\xE2\x82",          // a three-byte form cut short
      "\xF0\x9F\x98",      // a four-byte form cut short
      "\xC0\x80",          // an over-long NUL
      "\xC1\xBF",          // an over-long two-byte form
      "\xE0\x80\xAF",      // an over-long three-byte form
      "\xF0\x80\x80\xAF",  // an over-long four-byte form
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // a lead byte never used
      "\xFE",              // never valid
      "\xFF",              // never valid
  };
  for (const std::string& form : forms) {
    SCOPED_TRACE(shown(form));
    runCases({
        {"at the start", form, false, kExpectedPair + " at start of file"},
        {"in a basic string", "a = \"x" + form + "\"", false,
         "invalid UTF8 rune at line 1, column 7"},
        {"in a literal string", "a = 'x" + form + "'", false,
         "invalid UTF8 rune at line 1, column 7"},
        {"in a multi-line basic string", "a = \"\"\"x" + form + "\"\"\"", false,
         "invalid UTF8 rune at line 1, column 9"},
        {"in a multi-line literal string", "a = '''x" + form + "'''", false,
         "invalid UTF8 rune at line 1, column 9"},
        {"in a key", "a" + form + " = 1", false,
         "unexpected input (expected a value assignment) at line 1, column 2"},
        {"as a value", "a = " + form, false,
         "unexpected input (expected a value) at line 1, column 5"},
        {"in a comment", "# " + form + "\na = 1 #" + form, true,
         "{\"a\": " + integerLeaf("1") + "}"},
    });
  }
}

// U+FFFD written out (EF BF BD) is a valid rune in strings, quoted keys and comments by every
// rule set, though the rune reader gives the same rune for a byte that is not UTF-8. That byte,
// in the place of the second rune, is refused where it always was (by TOML 1.0 and 1.1 in
// comments too), at its own column.
TEST(Hostile, AnEncodedReplacementCharacterIsText) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string text = R"({"a": {"type": "string", "value": ")" + fffd + fffd + "x\"}}";
  const std::string one  = "{\"a\": " + integerLeaf("1") + "}";
  const std::string key  = "{\"" + fffd + "\": " + integerLeaf("1") + "}";
  const std::string none = R"({"a": {"type": "array", "value": []}})";
  const std::string bad  = "invalid UTF8 rune at line 1, column ";
  // A long stretch: the rune stands after the first run of a string or a comment.
  const std::string longRun(5000, 'y');
  const std::string run = R"({"a": {"type": "string", "value": ")" + longRun + fffd + "\"}}";
  struct RuleCase {
    const char* name;
    std::string input;
    std::string want;                // its outcome by every rule set: the JSON line or the error
    std::string invalidInput;        // the same with an invalid byte for the second rune
    std::string invalidWantClassic;  // what that gives, the same way
    std::string invalidWantToml;
  };
  const std::string q3 = "\"\"\"", s3 = "'''";
  const std::vector<RuleCase> cases = {
      {"basic", "a = \"" + fffd + fffd + "x\"", text, "a = \"" + fffd + "\xFFx\"", bad + "7",
       bad + "7"},
      {"literal", "a = '" + fffd + fffd + "x'", text, "a = '" + fffd + "\xFFx'", bad + "7",
       bad + "7"},
      {"multi-line basic", "a = " + q3 + fffd + fffd + "x" + q3, text,
       "a = " + q3 + fffd + "\xFFx" + q3, bad + "9", bad + "9"},
      {"multi-line literal", "a = " + s3 + fffd + fffd + "x" + s3, text,
       "a = " + s3 + fffd + "\xFFx" + s3, bad + "9", bad + "9"},
      {"basic after a run", "a = \"" + longRun + fffd + "\"", run, "a = \"" + longRun + "\xFF\"",
       bad + "5006", bad + "5006"},
      {"literal after a run", "a = '" + longRun + fffd + "'", run, "a = '" + longRun + "\xFF'",
       bad + "5006", bad + "5006"},
      {"basic key", "\"" + fffd + "\" = 1", key, "\"\xFF\" = 1", bad + "2", bad + "2"},
      {"literal key", "'" + fffd + "' = 1", key, "'\xFF' = 1", bad + "2", bad + "2"},
      {"comment line", "# " + fffd + fffd + "\na = 1", one, "# " + fffd + "\xFF\na = 1", one,
       bad + "4"},
      {"comment after a value", "a = 1 # " + fffd + fffd, one, "a = 1 # " + fffd + "\xFF", one,
       bad + "10"},
      {"long comment", "a = 1 #" + longRun + fffd, one, "a = 1 #" + longRun + "\xFF", one,
       bad + "5008"},
      {"comment in an array", "a = [ # " + fffd + "\n]", none, "a = [ # \xFF\n]", none,
       "unexpected input (expected a value) at line 1, column 9"},
      // Outside strings and comments it is refused as the invalid byte is.
      {"at the start", fffd, kExpectedPair + " at start of file", "\xFF",
       kExpectedPair + " at start of file", kExpectedPair + " at start of file"},
      {"in a key", "a" + fffd + " = 1",
       "unexpected input (expected a value assignment) at line 1, column 2", "a\xFF = 1",
       "unexpected input (expected a value assignment) at line 1, column 2",
       "unexpected input (expected a value assignment) at line 1, column 2"},
      {"as a value", "a = " + fffd, "unexpected input (expected a value) at line 1, column 5",
       "a = \xFF", "unexpected input (expected a value) at line 1, column 5",
       "unexpected input (expected a value) at line 1, column 5"},
  };
  for (const Rules rules : {Rules::Classic, Rules::Toml100, Rules::Toml110}) {
    SCOPED_TRACE(std::string(RulesName(rules)));
    for (const RuleCase& c : cases) {
      SCOPED_TRACE(c.name);
      const auto outcome = [rules](const std::string& input) {
        const ParseResult got = RunWithoutSanityChecks(input, {.rules = rules});
        return got.Err ? got.Err.Message() : got.Root->MakeHarnwick();
      };
      EXPECT_EQ(outcome(c.input), c.want);
      EXPECT_EQ(outcome(c.invalidInput),
                rules == Rules::Classic ? c.invalidWantClassic : c.invalidWantToml);
    }
  }
}

TEST(Hostile, ByteOrderMarksAndCarriageReturns) {
  const std::string bom = "\xEF\xBB\xBF";
  runCases({
      {"a mark first is dropped", bom + "a = 1", true, "{\"a\": " + integerLeaf("1") + "}"},
      {"a second mark first", bom + bom + "a = 1", false, kExpectedPair + " at start of file"},
      {"a mark on line 2", "a = 1\n" + bom + "b = 2", false,
       kExpectedPair + " at line 2, column 1"},
      {"a mark after a value", "a = 1" + bom, false,
       "unexpected input (expected end of line) at line 1, column 6"},
      {"a mark in a string is text", "a = \"" + bom + "\"", true,
       R"({"a": {"type": "string", "value": ")" + bom + "\"}}"},
      {"a lone CR at the start", "\r", false, kExpectedPair + " at start of file"},
      {"a lone CR between lines", "a = 1\rb = 2", false,
       "unexpected input (expected end of line) at line 1, column 6"},
      {"a lone CR on a blank line", "a = 1\n\r\n\rb = 2", false,
       kExpectedPair + " at line 3, column 1"},
      {"CR LF line ends", "a = 1\r\nb = 2\r\n", true,
       "{\"a\": " + integerLeaf("1") + ", \"b\": " + integerLeaf("2") + "}"},
      {"a lone CR in a basic string", "a = \"x\ry\"", false,
       "invalid character in string value: '\\r' (must be escaped) at line 1, column 7"},
      {"a lone CR in a multi-line basic string", "a = \"\"\"x\ry\"\"\"", false,
       "invalid character in multi-line basic string: '\\r' (must be escaped) at line 1, column 9"},
      {"a lone CR in a multi-line literal string", "a = '''x\ry'''", false,
       "invalid character in literal string: '\\r' (no control chars allowed, except for tab and "
       "newline) at line 1, column 9"},
      {"a lone CR in a comment", "# x\ry\na = 1", true, "{\"a\": " + integerLeaf("1") + "}"},
      {"a lone CR in an array", "a = [1,\r2]", false,
       "unexpected input (expected a value) at line 1, column 8"},
  });
}

TEST(Hostile, TenMegabyteLines) {
  constexpr std::size_t size   = 10'000'000;
  const std::string text       = repeat("x", size);
  const std::string digits     = repeat("7", size);
  const std::string stringLeaf = R"({"type": "string", "value": ")" + text + "\"}";
  runCases({
      {"a comment", "#" + text + "\na = 1", true, "{\"a\": " + integerLeaf("1") + "}"},
      {"a basic string", "a = \"" + text + "\"", true, "{\"a\": " + stringLeaf + "}"},
      {"a literal string", "a = '" + text + "'", true, "{\"a\": " + stringLeaf + "}"},
      {"a multi-line string", "a = \"\"\"" + text + "\"\"\"", true, "{\"a\": " + stringLeaf + "}"},
      {"a bare key", text + " = 1", true, "{\"" + text + "\": " + integerLeaf("1") + "}"},
      {"a table header", "[" + text + "]", true, "{\"" + text + "\": {}}"},
      {"blanks", repeat(" ", size) + "a = 1" + repeat("\t", size), true,
       "{\"a\": " + integerLeaf("1") + "}"},
      {"an unterminated string", "a = \"" + text, false,
       "unexpected end of file (expected closing quotation marks) at line 1, column " +
           std::to_string(size + 6)},
  });
  // An array of ten strings of a megabyte each, on one line.
  const std::string megabyte = repeat("y", size / 10);
  const ParseResult array =
      RunWithoutSanityChecks("a = [\"" + megabyte + repeat("\", \"" + megabyte, 9) + "\"]");
  ASSERT_FALSE(array.Err) << array.Err.Message();
  EXPECT_EQ(std::get<ast::ArrayPtr>(array.Root->Get("a")->Data)->Length(), 10);
  EXPECT_EQ(testing::CheckConformanceJSON(array.Root->MakeHarnwick()), "");
  // A number of ten million digits is out of range; it fails with a positioned message.
  const Decoded number = decode("a = " + digits);
  EXPECT_FALSE(number.ok);
  EXPECT_EQ(malformation("a = " + digits, number), "");
}

TEST(Hostile, HundredThousandLevels) {
  constexpr std::size_t depth = 100'000;
  const std::string tooDeep = "nesting too deep: more than 1000 levels of arrays and inline tables";
  std::string nestedTables  = "{";
  for (std::size_t i = 0; i < depth; ++i) nestedTables += "\"a\": {";
  nestedTables += "}" + repeat("}", depth);
  std::string dotted = "{";
  for (std::size_t i = 0; i < depth - 1; ++i) dotted += "\"a\": {";
  dotted += "\"a\": " + integerLeaf("1") + repeat("}", depth);
  const std::string key  = "a" + repeat(".a", depth - 1);
  const std::string path = "[a" + repeat("->a", depth - 1) + "]";
  runCases({
      {"arrays", "a = " + repeat("[", depth) + repeat("]", depth), false,
       tooDeep + " at line 1, column 1005"},
      {"inline tables", "a = " + repeat("{a = ", depth) + "1" + repeat("}", depth), false,
       tooDeep + " at line 1, column 5005"},
      {"dotted keys", "a" + repeat(".a", depth - 1) + " = 1", true, dotted},
      {"a header path", "[a" + repeat(".a", depth - 1) + "]", true, nestedTables},
      {"an array-of-tables path", "[[a" + repeat(".a", depth - 1) + "]]", true,
       "{" + repeat("\"a\": {", depth - 1) + "\"a\": [{}]" + repeat("}", depth)},
      {"unclosed arrays", "a = " + repeat("[", depth), false, tooDeep + " at line 1, column 1005"},
      {"dotted keys in an inline table", "t = {" + key + " = 1}", true, "{\"t\": " + dotted + "}"},
      {"a dotted key defined twice", key + " = 1\n" + key + " = 2", false,
       "invalid key/value pair: integer value already exists at key " + path +
           " at line 2, column " + std::to_string(key.size() + 5)},
      {"a header path opened twice", "[" + key + "]\n[" + key + "]\n", false,
       "invalid table: table value already exists at key " + path + " at line 3, column 1"},
  });
}

}  // namespace
}  // namespace velkor::parse

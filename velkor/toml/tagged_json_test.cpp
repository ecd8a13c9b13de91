/*
 * Tests the tagged JSON reader by printing what it read with MakeHarnwick and comparing the text,
 * so one expected string covers structure, types and values together. Fixture files supply whole
 * documents in both input forms, and small tables of cases cover the value texts, the ambiguous
 * shapes and the errors. A change in the printer's spelling can therefore fail these tests
 * although the reader is unchanged.
 */
#include "velkor/toml/tagged_json.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/fixtures.hpp"
#include "velkor/toml/parse.hpp"

#include "tests/harness_json.hpp"

namespace velkor::toml {
namespace {

namespace fs = std::filesystem;

// EXPECT is used because ASSERT needs a function that returns void. After a failed read the empty
// string makes the caller's comparison fail too, next to the error printed here.
std::string harnwick(std::string_view json) {
  const Expected<ast::TablePtr> doc = ReadTaggedJSON(json);
  EXPECT_TRUE(doc) << doc.Err().Message() << "\nin " << json;
  return doc ? (*doc)->MakeHarnwick() : "";
}

TEST(ReadTaggedJSON, ReadsBothFormsOfEveryValidFixture) {
  std::size_t count = 0;
  // The same rules choose the fixtures and parse their documents below; a document may be valid
  // under one rule set and not under another.
  for (const parse::Rules rules :
       {parse::Rules::Classic, parse::Rules::Toml100, parse::Rules::Toml110}) {
    for (const parse::testing::Fixture& fixture :
         parse::testing::FixturesOf(rules, {fs::path(VELKOR_DIR) / "parse/testdata",
                                            fs::path(VELKOR_DIR) / "parse/testdata-toml"})) {
      // Invalid fixtures are passed over, since the comparisons need a document that parses.
      if (!fixture.Valid()) continue;
      // Binary mode keeps the bytes as they are on disk, with no newline translation. Trailing
      // newlines are removed below because MakeHarnwick's text is compared without one.
      std::ifstream in(fixture.Expected, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      std::string json = text.str();
      while (!json.empty() && json.back() == '\n') json.pop_back();
      // harnwick-tester's form, as it prints it.
      EXPECT_EQ(harnwick(json), json) << fixture.Expected;
      // The harness's form of the same document.
      const Expected<ast::TablePtr> doc = ParseFile(fixture.Document, {.rules = rules});
      // ASSERT guards the dereference in the next line. The TOML document is parsed afresh and
      // printed in the harness's form, so both input forms are held to one expected text.
      ASSERT_TRUE(doc) << fixture.Document;
      EXPECT_EQ(harnwick(testing::HarnessJSON(*doc)), json) << fixture.Expected;
      ++count;
    }
  }
  // Without a lower bound the test would pass having compared nothing, for example if no fixtures
  // were found.
  EXPECT_GT(count, 300u);
}

TEST(ReadTaggedJSON, ReadsEveryValueText) {
  struct Case {
    std::string_view type, text, harnwick;  // the value's text in harnwick-tester's JSON
  };
  // The third column shows what is normalized on the way: a plus sign goes, a space or small t
  // between date and time becomes T in an offset date-time, missing seconds become 00, and
  // fraction digits past the ninth are cut. The first row is the lowest 64-bit integer. In the
  // last row the escapes are decoded by the reader and written again by the printer, which also
  // escapes the < but prints the emoji as itself.
  const Case cases[] = {
      {"integer", "-9223372036854775808", "-9223372036854775808"},
      {"integer", "+42", "42"},
      {"float", "1e+06", "1e+06"},
      {"float", "3.14", "3.14"},
      {"float", "-0", "-0"},
      {"float", "1E-7", "1e-07"},
      {"float", "inf", "+Inf"},
      {"float", "+inf", "+Inf"},
      {"float", "-inf", "-Inf"},
      {"float", "-Inf", "-Inf"},
      {"float", "nan", "NaN"},
      {"float", "NaN", "NaN"},
      {"float", "-nan", "NaN"},
      {"bool", "false", "false"},
      {"datetime", "1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z"},
      {"datetime", "1979-05-27 07:32:00.999999999-07:00", "1979-05-27T07:32:00.999999999-07:00"},
      {"datetime", "1979-05-27t07:32z", "1979-05-27T07:32:00Z"},
      {"datetime", "1979-05-27T07:32:00+23:59", "1979-05-27T07:32:00+23:59"},
      {"datetime-local", "1979-05-27T07:32:00.5", "1979-05-27 07:32:00.5"},
      {"local_datetime", "1979-05-27 07:32:00", "1979-05-27 07:32:00"},
      {"date-local", "2000-02-29", "2000-02-29"},
      {"local_date", "0000-01-01", "0000-01-01"},
      {"time-local", "23:59:60.1234567891", "23:59:60.123456789"},
      {"local_time", "00:00:00", "00:00:00"},
      {"string", "a\\u0000<\\ud83d\\ude00", "a\\u0000\\u003c😀"},
  };
  for (const Case& c : cases) {
    // The text is pasted in unescaped, so a backslash in a case is a JSON escape for the reader to
    // decode. A quote in a case would end the string early.
    const std::string json = "{\"a\": {\"type\": \"" + std::string(c.type) + "\", \"value\": \"" +
                             std::string(c.text) + "\"}}";
    // Output uses one set of names for the local kinds, whichever set the input used, so the
    // harness's names are mapped before comparing.
    const std::string leafType = c.type == "datetime-local" ? "local_datetime"
                                 : c.type == "date-local"   ? "local_date"
                                 : c.type == "time-local"   ? "local_time"
                                                            : std::string(c.type);
    EXPECT_EQ(harnwick(json), "{\"a\": {\"type\": \"" + leafType + "\", \"value\": \"" +
                                  std::string(c.harnwick) + "\"}}")
        << json;
  }
}

TEST(ReadTaggedJSON, ReadsTablesThatLookLikeTaggedValues) {
  // A table with keys "type" and "value" whose "type" is not a JSON string.
  EXPECT_EQ(harnwick(R"({"t": {"type": {"type": "string", "value": "x"}, "value": {}}})"),
            R"({"t": {"type": {"type": "string", "value": "x"}, "value": {}}})");
  // A bare empty array and a wrapped one are read alike and print alike. The array of tables is
  // printed without the wrapper, so c returns as it was given.
  EXPECT_EQ(
      harnwick(R"({"a": [], "b": {"type": "array", "value": []}, "c": [{}, {}]})"),
      R"({"a": {"type": "array", "value": []}, "b": {"type": "array", "value": []}, "c": [{}, {}]})");
  // Arrays of mixed item types, as TOML 1.0 and 1.1 read them.
  EXPECT_EQ(
      harnwick(
          R"({"a": [{"type": "integer", "value": "1"}, {"type": "string", "value": "x"}, {}]})"),
      R"({"a": {"type": "array", "value": [{"type": "integer", "value": "1"}, {"type": "string", "value": "x"}, {}]}})");
}

TEST(ReadTaggedJSON, RefusesWhatIsNotTaggedJSON) {
  struct Case {
    std::string_view json, error;
  };
  const Case cases[] = {
      {"", "tagged JSON: unexpected end of the JSON text at line 1, column 1"},
      {"[]", "tagged JSON: the document must be a JSON object at line 1, column 1"},
      {"{\"a\": 1}",
       "tagged JSON: expected a JSON object (a table or a tagged value) or an array at line 1, "
       "column 7"},
      {"{\"a\": tru}", "tagged JSON: expected a JSON value at line 1, column 7"},
      {"{\"a\": {}} x", "tagged JSON: text after the JSON document at line 1, column 11"},
      {"{\"a\": {},}", "tagged JSON: expected a JSON object key at line 1, column 10"},
      {"{\"a\" {}}", "tagged JSON: expected \":\" in a JSON object at line 1, column 6"},
      {"{\"a\": {}\n \"b\": {}}",
       "tagged JSON: expected \",\" or \"}\" in a JSON object at line 2, column 2"},
      {"{\"a\": [{} {}]}",
       "tagged JSON: expected \",\" or \"]\" in a JSON array at line 1, column 11"},
      {"{\"a\": {}, \"a\": {}}",
       "tagged JSON: duplicate key \"a\" in a JSON object at line 1, column 11"},
      {"{\"a\": {\"type\": \"int\", \"value\": \"1\"}}",
       "tagged JSON: unknown type tag \"int\" at line 1, column 16"},
      {"{\"a\": {\"type\": \"integer\", \"value\": \"1x\"}}",
       "tagged JSON: invalid integer value \"1x\" at line 1, column 36"},
      {"{\"a\": {\"type\": \"integer\", \"value\": \"9223372036854775808\"}}",
       "tagged JSON: invalid integer value \"9223372036854775808\" at line 1, column 36"},
      {"{\"a\": {\"type\": \"integer\", \"value\": 1}}",
       "tagged JSON: the value of a \"integer\" must be a JSON string at line 1, column 36"},
      {"{\"a\": {\"type\": \"float\", \"value\": \"1e400\"}}",
       "tagged JSON: invalid float value \"1e400\" at line 1, column 34"},
      {"{\"a\": {\"type\": \"float\", \"value\": \"0x10\"}}",
       "tagged JSON: invalid float value \"0x10\" at line 1, column 34"},
      {"{\"a\": {\"type\": \"bool\", \"value\": \"True\"}}",
       "tagged JSON: invalid bool value \"True\" at line 1, column 33"},
      {"{\"a\": {\"type\": \"date-local\", \"value\": \"2019-02-29\"}}",
       "tagged JSON: invalid date-local value \"2019-02-29\" at line 1, column 39"},
      {"{\"a\": {\"type\": \"time-local\", \"value\": \"24:00:00\"}}",
       "tagged JSON: invalid time-local value \"24:00:00\" at line 1, column 39"},
      {"{\"a\": {\"type\": \"datetime\", \"value\": \"1979-05-27T07:32:00\"}}",
       "tagged JSON: invalid datetime value \"1979-05-27T07:32:00\" at line 1, column 37"},
      {"{\"a\": {\"type\": \"datetime\", \"value\": \"1979-05-27T07:32:00+24:00\"}}",
       "tagged JSON: invalid datetime value \"1979-05-27T07:32:00+24:00\" at line 1, column 37"},
      {"{\"a\": {\"type\": \"array\", \"value\": {}}}",
       "tagged JSON: the value of an \"array\" must be a JSON array at line 1, column 34"},
      {"{\"a\": {\"type\": \"string\", \"value\": \"\\x\"}}",
       "tagged JSON: invalid escape in a JSON string at line 1, column 36"},
      {"{\"a\": {\"type\": \"string\", \"value\": \"\\ud800\"}}",
       "tagged JSON: lone surrogate escape in a JSON string at line 1, column 36"},
      {"{\"a\": {\"type\": \"string\", \"value\": \"\xff\"}}",
       "tagged JSON: invalid UTF-8 in a JSON string at line 1, column 36"},
      {"{\"a\": {\"type\": \"string\", \"value\": \"\t\"}}",
       "tagged JSON: control character in a JSON string at line 1, column 36"},
      {"{\"a\": \"", "tagged JSON: unterminated JSON string at line 1, column 7"},
  };
  for (const Case& c : cases) {
    const Expected<ast::TablePtr> doc = ReadTaggedJSON(c.json);
    EXPECT_EQ(doc.Err().Message(), c.error) << c.json;
  }
}

TEST(ReadTaggedJSON, RefusesNestingDeeperThanItsLimit) {
  // The object is depth 0 and the first bracket depth 1, so the 2048th bracket is the one refused.
  // Six bytes come before the brackets, which puts it at column 6 + 2048 = 2054.
  const std::string deep = "{\"a\": " + std::string(3000, '[') + std::string(3000, ']') + "}";
  EXPECT_EQ(ReadTaggedJSON(deep).Err().Message(),
            "tagged JSON: JSON nested more than 2048 levels deep at line 1, column 2054");
  // Nesting well inside the limit has to pass both the parser and the conversion, which recurses
  // through the same levels.
  const std::string fine = "{\"a\": " + std::string(1000, '[') + std::string(1000, ']') + "}";
  EXPECT_TRUE(ReadTaggedJSON(fine));
}

}  // namespace
}  // namespace velkor::toml

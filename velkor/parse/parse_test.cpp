#include "velkor/parse/parse.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "quarnel/read/read.hpp"
#include "velkor/ast/ast.hpp"
#include "velkor/parse/fixtures.hpp"

#include "tests/testing.hpp"

namespace velkor::parse {
namespace {

namespace fs = std::filesystem;

using tests::ReadFile;

// A fixture's expected line, without its final newline.
std::string expectedLine(const fs::path& path) {
  std::string line = ReadFile(path);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// What the decoder command prints for a document: the JSON line, or the error line.
std::string decodeLine(std::string_view document) {
  const ParseResult got = RunWithoutSanityChecks(document);
  if (got.Err) return "Error decoding TOML: " + got.Err.Message();
  return got.Root->MakeHarnwick();
}

std::vector<fs::path> fixtureDocuments() {
  std::vector<fs::path> documents;
  for (const auto& entry : fs::recursive_directory_iterator(VELKOR_PARSE_TESTDATA)) {
    if (entry.path().extension() == ".toml") documents.push_back(entry.path());
  }
  std::sort(documents.begin(), documents.end());
  return documents;
}

// Every fixture document decodes to the line beside it: <case>.json holds the JSON line of a
// valid document, <case>.err the whole error line the command prints for an invalid one.
TEST(Fixtures, EveryDocumentDecodesToItsExpectedLine) {
  const std::vector<fs::path> documents = fixtureDocuments();
  ASSERT_GT(documents.size(), 200u);
  for (const fs::path& document : documents) {
    SCOPED_TRACE(document.string());
    fs::path json = document, err = document;
    json.replace_extension(".json");
    err.replace_extension(".err");
    ASSERT_NE(fs::exists(json), fs::exists(err)) << "needs exactly one of .json and .err";
    const std::string expected = expectedLine(fs::exists(json) ? json : err);
    EXPECT_EQ(decodeLine(ReadFile(document)), expected);
  }
}

// Cutting a fixture anywhere gives a document that decodes or fails with an error; no cut makes
// the decoder throw or crash.
TEST(Fixtures, EveryPrefixOfEveryDocumentDecodesOrFails) {
  for (const fs::path& document : fixtureDocuments()) {
    SCOPED_TRACE(document.string());
    const std::string text = ReadFile(document);
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
      const ParseResult got = RunWithoutSanityChecks(std::string_view(text).substr(0, cut));
      ASSERT_NE(got.Root, nullptr);
      if (got.Err) {
        EXPECT_NE(got.Err.Message().find(" at "), std::string::npos);
      }
    }
  }
}

// What the decoder command prints for a document read by `rules`.
std::string decodeLine(std::string_view document, Rules rules) {
  const ParseResult got = RunWithoutSanityChecks(document, {.rules = rules});
  if (got.Err) return "Error decoding TOML: " + got.Err.Message();
  return got.Root->MakeHarnwick();
}

constexpr Rules allRules[] = {Rules::Classic, Rules::Toml100, Rules::Toml110};

// Every document of testdata-toml/ holds one expectation for TOML 1.0 and one for 1.1, at most
// one classic, and each rule set decodes it to its line; testdata/ keeps its classic ones.
TEST(Fixtures, EveryRuleSetDecodesEachDocumentToItsLine) {
  for (const Rules rules : allRules) {
    SCOPED_TRACE(std::string(RulesName(rules)));
    const std::vector<testing::Fixture> fixtures =
        testing::FixturesOf(rules, {VELKOR_PARSE_TESTDATA, VELKOR_PARSE_TESTDATA_TOML});
    ASSERT_GT(fixtures.size(), 100u);
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
      SCOPED_TRACE(fixtures[i].Document.string());
      ASSERT_TRUE(i == 0 || fixtures[i - 1].Document != fixtures[i].Document)
          << "needs at most one expectation per rule set";
      EXPECT_EQ(decodeLine(ReadFile(fixtures[i].Document), rules),
                expectedLine(fixtures[i].Expected));
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(VELKOR_PARSE_TESTDATA_TOML)) {
    if (entry.path().extension() != ".toml") continue;
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(testing::ExpectationsOf(entry.path(), Rules::Toml100).size(), 1u);
    EXPECT_EQ(testing::ExpectationsOf(entry.path(), Rules::Toml110).size(), 1u);
  }
}

// Cutting a rule-set fixture anywhere gives a document that each rule set decodes or refuses
// with a positioned error.
TEST(Fixtures, EveryPrefixOfEveryRuleSetDocumentDecodesOrFails) {
  for (const auto& entry : fs::recursive_directory_iterator(VELKOR_PARSE_TESTDATA_TOML)) {
    if (entry.path().extension() != ".toml") continue;
    SCOPED_TRACE(entry.path().string());
    const std::string text = ReadFile(entry.path());
    for (const Rules rules : allRules) {
      for (std::size_t cut = 0; cut < text.size(); ++cut) {
        const ParseResult got =
            RunWithoutSanityChecks(std::string_view(text).substr(0, cut), {.rules = rules});
        ASSERT_NE(got.Root, nullptr);
        if (got.Err) {
          EXPECT_NE(got.Err.Message().find(" at "), std::string::npos);
        }
      }
    }
  }
}

// What the TOML texts say of their own examples, by the rule sets that read them: the JSON a text
// gives for an example (<case>.said: that JSON, its keys sorted, as the text form of the document
// writes it), and the examples a text calls identical (<case>.same: the other one's path under
// testdata-toml/).
TEST(Fixtures, TheTextsExamplesDecodeToWhatTheTextsSay) {
  int said = 0, same = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VELKOR_PARSE_TESTDATA_TOML)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".said" && path.extension() != ".same") continue;
    SCOPED_TRACE(path.string());
    fs::path document = path;
    document.replace_extension(".toml");
    // TOML 1.1 reads the examples of both texts, 1.0 those of its own.
    const bool ofToml100 = path.filename().string().starts_with("text_1_0_");
    for (const Rules rules : {Rules::Toml100, Rules::Toml110}) {
      if (rules == Rules::Toml100 && !ofToml100) continue;
      const ParseResult got = RunWithoutSanityChecks(ReadFile(document), {.rules = rules});
      ASSERT_FALSE(got.Err) << got.Err.Message();
      if (path.extension() == ".said") {
        EXPECT_EQ(got.Root->String(), expectedLine(path));
        ++said;
        continue;
      }
      const fs::path other = fs::path(VELKOR_PARSE_TESTDATA_TOML) / (expectedLine(path) + ".toml");
      const ParseResult twin = RunWithoutSanityChecks(ReadFile(other), {.rules = rules});
      ASSERT_FALSE(twin.Err) << twin.Err.Message();
      EXPECT_EQ(got.Root->MakeHarnwick(), twin.Root->MakeHarnwick()) << other;
      ++same;
    }
  }
  EXPECT_EQ(said, 5 * 2 + 5);
  EXPECT_EQ(same, 3 * 2 + 3);
}

// The table of differences in doc/rule-sets.md, row by row: each row names a fixture and says
// which rule sets accept it and which refuse it; the fixture's expectations agree, and the row
// tells two rule sets apart.
TEST(Fixtures, EveryRowOfTheDifferencesTableHoldsForItsFixture) {
  std::istringstream table(ReadFile(VELKOR_RULE_SETS_DOC));
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    for (std::size_t at = 1; at < line.size();) {
      const std::size_t end = line.find('|', at);
      if (end == std::string::npos) break;
      std::string cell = line.substr(at, end - at);
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
      at = end + 1;
    }
    if (cells.size() != 6 || cells[0] == "#" || cells[0].find('-') == 0) continue;
    SCOPED_TRACE(line);
    ++rows;
    const std::string& fixture = cells[5];
    ASSERT_GE(fixture.size(), 2u);
    const fs::path document =
        fs::path(VELKOR_PARSE_TESTDATA_TOML) / (fixture.substr(1, fixture.size() - 2) + ".toml");
    ASSERT_TRUE(fs::exists(document)) << document;
    std::set<std::string> verdicts;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string& verdict = cells[2 + i];
      ASSERT_TRUE(verdict == "accepted" || verdict == "refused") << verdict;
      verdicts.insert(verdict);
      const std::vector<fs::path> expected = testing::ExpectationsOf(document, allRules[i]);
      ASSERT_EQ(expected.size(), 1u) << RulesName(allRules[i]);
      EXPECT_EQ(expected[0].extension() == ".json", verdict == "accepted")
          << RulesName(allRules[i]);
    }
    EXPECT_EQ(verdicts.size(), 2u) << "a row tells rule sets apart";
  }
  EXPECT_GE(rows, 15);
}

TEST(RunWithoutSanityChecks, RendersTheReferenceDocumentByteForByte) {
  const std::string document =
      "title = \"say \\\"hi\\\" <b>\"\n"
      "size = 1e6\n"
      "day = 1979-05-27\n"
      "grid = [[1, 2], [\"x\"]]\n"
      "[owner.name]\n"
      "first = \"Tom\"\n"
      "[[item]]\n"
      "id = 1\n"
      "[[item]]\n"
      "id = 2\n";
  EXPECT_EQ(
      decodeLine(document),
      R"({"day": {"type": "local_date", "value": "1979-05-27"}, "grid": {"type": "array", "value": [{"type": "array", "value": [{"type": "integer", "value": "1"}, {"type": "integer", "value": "2"}]}, {"type": "array", "value": [{"type": "string", "value": "x"}]}]}, "item": [{"id": {"type": "integer", "value": "1"}}, {"id": {"type": "integer", "value": "2"}}], "owner": {"name": {"first": {"type": "string", "value": "Tom"}}}, "size": {"type": "float", "value": "1e+06"}, "title": {"type": "string", "value": "say \"hi\" \u003cb\u003e"}})");
}

TEST(RunWithoutSanityChecks, ComposesTheCommandsErrorLines) {
  EXPECT_EQ(decodeLine("=\n"),
            "Error decoding TOML: unexpected input (expected key/value pair, table or array of "
            "tables) at start of file");
  EXPECT_EQ(decodeLine("a = 1\nb = \n"),
            "Error decoding TOML: unexpected input (expected a value) at line 2, column 5");
}

TEST(RunWithoutSanityChecks, ReadsEveryInputKind) {
  const std::string document = "a = 1\n[t]\nb = 'x'\n";
  const std::string expected = decodeLine(document);
  ASSERT_EQ(expected.rfind("{\"a\": ", 0), 0u) << expected;

  std::istringstream stream(document);
  EXPECT_EQ(RunWithoutSanityChecks(stream).Root->MakeHarnwick(), expected);
  EXPECT_EQ(RunWithoutSanityChecks(std::string(document)).Root->MakeHarnwick(), expected);
  EXPECT_EQ(RunWithoutSanityChecks("a = 1\n[t]\nb = 'x'\n").Root->MakeHarnwick(), expected);
  quarnel::read::Reader reader = quarnel::read::Reader::FromText(document);
  EXPECT_EQ(RunWithoutSanityChecks(reader).Root->MakeHarnwick(), expected);
}

TEST(RunWithoutSanityChecks, KeepsWhatWasFiledBeforeTheError) {
  const ParseResult got = RunWithoutSanityChecks("a = 1\n[t]\nb = 2\nc = \n");
  ASSERT_TRUE(got.Err);
  EXPECT_EQ(got.Err.Message(), "unexpected input (expected a value) at line 4, column 5");
  EXPECT_EQ(
      got.Root->MakeHarnwick(),
      R"({"a": {"type": "integer", "value": "1"}, "t": {"b": {"type": "integer", "value": "2"}}})");
}

TEST(RunWithoutSanityChecks, EveryBooleanIsOneOfTwoSharedValues) {
  const ParseResult first =
      RunWithoutSanityChecks("a = true\nb = [true, false]\nc = {d = false}\n");
  const ParseResult second = RunWithoutSanityChecks("x = true\ny = false\n");
  ASSERT_FALSE(first.Err);
  ASSERT_FALSE(second.Err);
  const ast::ValuePtr& trueValue  = *first.Root->Find("a");
  const ast::ValuePtr& falseValue = *second.Root->Find("y");
  const auto& items               = std::get<ast::ArrayPtr>(first.Root->Get("b")->Data);
  const auto& inner               = std::get<ast::TablePtr>(first.Root->Get("c")->Data);
  EXPECT_EQ(items->First()->Value(), trueValue);
  EXPECT_EQ(items->Last()->Value(), falseValue);
  EXPECT_EQ(*inner->Find("d"), falseValue);
  EXPECT_EQ(*second.Root->Find("x"), trueValue);
  EXPECT_NE(trueValue, falseValue);
}

// Small integers are shared values too, however they are written; others are values of their
// own. Either way each holds its number.
TEST(RunWithoutSanityChecks, SmallIntegersAreSharedValues) {
  const ParseResult got = RunWithoutSanityChecks(
      "a = 5\nb = [5, 0x5, +5, 5_0]\nlow = -1024\nhigh = 1023\nbelow = -1025\nabove = 1024\n"
      "far = [99999, 99999]\n");
  ASSERT_FALSE(got.Err);
  const ast::ValuePtr& five = *got.Root->Find("a");
  const auto& items         = std::get<ast::ArrayPtr>(got.Root->Get("b")->Data);
  EXPECT_EQ(items->First()->Value(), five);
  EXPECT_EQ(items->First()->Next()->Value(), five);
  EXPECT_EQ(items->First()->Next()->Next()->Value(), five);
  EXPECT_EQ(std::get<std::int64_t>(items->Last()->Value()->Data), 50);
  const ParseResult again = RunWithoutSanityChecks("x = 5\n");
  ASSERT_FALSE(again.Err);
  EXPECT_EQ(*again.Root->Find("x"), five);
  const auto& far = std::get<ast::ArrayPtr>(got.Root->Get("far")->Data);
  EXPECT_NE(far->First()->Value(), far->Last()->Value());
  const struct {
    const char* key;
    std::int64_t value;
  } numbers[] = {{"low", -1024}, {"high", 1023}, {"below", -1025}, {"above", 1024}};
  for (const auto& number : numbers) {
    SCOPED_TRACE(number.key);
    const ast::Value* value = got.Root->Get(number.key);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Type, ast::TypeInteger);
    EXPECT_EQ(std::get<std::int64_t>(value->Data), number.value);
  }
}

// A small integer's shared value is made when a document first holds it; documents read on
// several threads at once, each the first to hold it, still end up with the one value.
TEST(RunWithoutSanityChecks, SmallIntegersMadeOnSeveralThreadsAtOnceAreOneValue) {
  constexpr int threads = 8;
  std::vector<ParseResult> results(threads);
  std::vector<std::thread> readers;
  for (int i = 0; i < threads; ++i) {
    readers.emplace_back([&results, i] { results[i] = RunWithoutSanityChecks("n = 777\n"); });
  }
  for (std::thread& reader : readers) reader.join();
  for (const ParseResult& result : results) {
    ASSERT_FALSE(result.Err);
    EXPECT_EQ(*result.Root->Find("n"), *results[0].Root->Find("n"));
  }
  EXPECT_EQ(std::get<std::int64_t>(results[0].Root->Get("n")->Data), 777);
}

TEST(RunWithoutSanityChecks, ReadsDatesAndTimesIntoTheirFields) {
  struct Case {
    std::string_view text;
    ast::ValueType type;
    ast::DateTime value;
  };
  const Case cases[] = {
      {"1979-05-27T00:32:00.999999-07:00",
       ast::TypeDateTime,
       {1979, 5, 27, 0, 32, 0, 999999000, -7 * 3600}},
      {"1979-05-27t07:32:00z", ast::TypeDateTime, {1979, 5, 27, 7, 32, 0, 0, 0}},
      {"2000-01-01T00:00:00+23:59",
       ast::TypeDateTime,
       {2000, 1, 1, 0, 0, 0, 0, 23 * 3600 + 59 * 60}},
      {"1979-05-27 07:32:00.5", ast::TypeDateTimeLocal, {1979, 5, 27, 7, 32, 0, 500000000, 0}},
      {"0000-02-29", ast::TypeDate, {0, 2, 29, 0, 0, 0, 0, 0}},
      {"07:32:00.1234567891", ast::TypeTime, {0, 1, 1, 7, 32, 0, 123456789, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    const ParseResult got = RunWithoutSanityChecks("v = " + std::string(tc.text));
    ASSERT_FALSE(got.Err) << got.Err.Message();
    const ast::Value* value = got.Root->Get("v");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Type, tc.type);
    EXPECT_EQ(std::get<ast::DateTime>(value->Data), tc.value);
  }
}

TEST(RunWithoutSanityChecks, ReadsTheSpecialFloats) {
  const ParseResult got = RunWithoutSanityChecks("a = nan\nb = -nan\nc = -inf\nd = -0.0\n");
  ASSERT_FALSE(got.Err);
  for (const char* key : {"a", "b"}) {
    const double value = std::get<double>(got.Root->Get(key)->Data);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), 0x7FF8000000000001u) << key;
  }
  EXPECT_EQ(std::get<double>(got.Root->Get("c")->Data), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(std::get<double>(got.Root->Get("d")->Data)));
}

// The place of a pair's key and of its value: after bare keys and blanks of every length (a
// run of 4096 runes or more is read in pieces), tabs, dotted and quoted keys, runes beyond ASCII
// before the key, in the root and in inline tables, by every rule set.
TEST(RunWithoutSanityChecks, PairsRememberWhereTheirKeyAndValueStand) {
  const std::string longKey(5000, 'k'), longBlanks(5000, ' ');
  struct Case {
    std::string document;
    std::string key;  // in the root, or in the root's table "t"
    ast::Position want;
  };
  const std::vector<Case> cases = {
      {"a = 1\n", "a", {1, 1, 1, 5}},
      {"\n  ab\t=\t\t'x'\n", "ab", {2, 3, 2, 9}},
      {"x = 1\n" + longKey + " = 2\n", longKey, {2, 1, 2, 5004}},
      {"a" + longBlanks + "= 3\n", "a", {1, 1, 1, 5004}},
      {"a =" + longBlanks + "4\n", "a", {1, 1, 1, 5004}},
      {"\"q\" = 5\n", "q", {1, 1, 1, 7}},
      {"t = { \"\u00e9\" = 1, b =  6 }\n", "b", {1, 16, 1, 21}},
      {"t = {" + longKey + "=7}\n", longKey, {1, 6, 1, 5007}},
      {"t = { a =" + longBlanks + "8 }\n", "a", {1, 7, 1, 5010}},
      // After lines of every kind, which the document driver counts on from where it stands.
      {"a = 1\r\n\r\nb = 2\n", "b", {3, 1, 3, 5}},
      {"# c\n  # d\n\t b = 2\n", "b", {3, 3, 3, 7}},
      {"a = 1 # c\n   \n  b = 2\n", "b", {3, 3, 3, 7}},
      {"#" + longKey + "\nb = 1\n", "b", {2, 1, 2, 5}},
      {"a = 1" + longBlanks + "\nb = 1\n", "b", {2, 1, 2, 5}},
      {"s = \"\"\"\nx\ny\"\"\"\nb = 1\n", "b", {4, 1, 4, 5}},
      {"s = '''\nx'''\nb = 1\n", "b", {3, 1, 3, 5}},
      {"s = \"\"\"x\\\n  y\"\"\"\nb = 1\n", "b", {3, 1, 3, 5}},
      {"s = '''x''' \n b = 1\n", "b", {2, 2, 2, 6}},
      {"a = [\n1,\n2]\nb = 1\n", "b", {4, 1, 4, 5}},
      {"a = { x = [\n1] }\nb = 1\n", "b", {3, 1, 3, 5}},
      {"a = 2024-01-02T03:04:05Z\nd = 2024-01-02\ne = 1.5\nf = true\nb = 1\n", "b", {5, 1, 5, 5}},
      {"\"q\".r = 'x'\n  b = 2\n", "b", {2, 3, 2, 7}},
      {"a = 1\nt . 'm' =  2\n", "m", {2, 1, 2, 12}},
      {"x = 1\n\"a\\u0062\" = 1\n", "ab", {2, 1, 2, 13}},
      {"x = 1\n\"\" = 1\n", "", {2, 1, 2, 6}},
      {"x = 1\n'a\tb' = 1\n", "a\tb", {2, 1, 2, 9}},
      {"x = 1\nt.\"\\u00e9\\t\u00e9\" = 1\n", "\u00e9\t\u00e9", {2, 1, 2, 17}},
      {"x = 1\n'\u00e9' = 1\n", "\u00e9", {2, 1, 2, 7}},
      {"x = 1\nt." + longKey + " = 1\n", longKey, {2, 1, 2, 5006}},
      {"x = 1\nt" + longBlanks + ".u = 1\n", "u", {2, 1, 2, 5007}},
      {"[t]\nb = 1\n", "b", {2, 1, 2, 5}},
      {" [ t ]  # c\n\n b = 1\n", "b", {3, 2, 3, 6}},
      {"x = 1\n[t]\r\n\tb = 1\n", "b", {3, 2, 3, 6}},
      {"[\"t\"]\nb = 1\n", "b", {2, 1, 2, 5}},
      {"[[t]]\nb = 1\n[[t]]\n\nb = 2\n", "b", {5, 1, 5, 5}},
      {"x = 1\n\n  [t]\n", "t", {3, 3, 3, 3}},
      {"x = [\n]\n[[t]]\n", "t", {3, 1, 3, 1}},
  };
  for (const Rules rules : {Rules::Classic, Rules::Toml100, Rules::Toml110}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.document.substr(0, 40));
      const ParseResult got = RunWithoutSanityChecks(c.document, {.rules = rules});
      ASSERT_FALSE(got.Err) << got.Err.Message();
      const ast::Table* table = got.Root.get();
      const ast::Value* t     = c.key == "t" ? nullptr : table->Get("t");
      if (t != nullptr && std::holds_alternative<ast::ArrayPtr>(t->Data)) {
        t = std::get<ast::ArrayPtr>(t->Data)->Last()->Value().get();  // the last table
      }
      if (t != nullptr) table = std::get<ast::TablePtr>(t->Data).get();
      const ast::Table::Entry* entry = table->FindEntry(c.key);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->Where, c.want);
      if (c.key == "t") {
        if (const auto* tables = std::get_if<ast::ArrayPtr>(&entry->Value->Data)) {
          EXPECT_EQ((*tables)->Last()->Where(), c.want);
        }
      }
    }
  }
}

// Strings of ASCII, of runes of every UTF-8 length, and of both, plain or with escapes between
// their runs, short or longer than a run of 4096 runes, come out as their UTF-8 text.
TEST(RunWithoutSanityChecks, StringsKeepTheirRunesOfEveryLength) {
  const std::string mixed = "a\u00e9\u20ac\U0001F600z";  // a é € 😀 z, escaped
  const std::string plain = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
  const std::string longAscii(5000, 'x');
  std::string longMixed;
  for (int i = 0; i < 1500; ++i) longMixed += i % 7 == 0 ? "\xc3\xa9" : "ab";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'" + plain + "'", plain},
      {"\"" + plain + "\"", plain},
      {"\"" + mixed + "\"", plain},
      {"\"" + plain + "\\t" + plain + "\"", plain + "\t" + plain},
      {"\"" + longAscii + "\"", longAscii},
      {"'" + longMixed + "'", longMixed},
      {"\"" + longMixed + "\\n" + longMixed + "\"", longMixed + "\n" + longMixed},
      {"\"\"\"\n" + plain + "\n\"\"\"", plain + "\n"},
  };
  for (const auto& [written, want] : cases) {
    SCOPED_TRACE(written.substr(0, 40));
    const ParseResult got = RunWithoutSanityChecks("s = " + written + "\n");
    ASSERT_FALSE(got.Err) << got.Err.Message();
    EXPECT_EQ(std::get<std::string>(got.Root->Get("s")->Data), want);
  }
}

// The bundled example uses every kind of value and decodes under the grammar's rules.
TEST(Examples, ConfigDocumentDecodesWithEveryKindOfValue) {
  const std::string document = ReadFile(fs::path(VELKOR_EXAMPLES) / "config.toml");
  ASSERT_FALSE(document.empty());
  const std::string line = decodeLine(document);
  ASSERT_EQ(line.rfind("{", 0), 0u) << line;
  for (const char* piece :
       {"\"type\": \"string\"", "\"type\": \"integer\"", "\"type\": \"float\"",
        "\"type\": \"bool\"", "\"type\": \"datetime\"", "\"type\": \"local_datetime\"",
        "\"type\": \"local_date\"", "\"type\": \"local_time\"", "\"value\": \"+Inf\"",
        "\"value\": \"-Inf\"", "\"value\": \"NaN\"",
        "\"type\": \"array\", \"value\": [{\"type\": \"array\""}) {
    EXPECT_NE(line.find(piece), std::string::npos) << piece;
  }
}

}  // namespace
}  // namespace velkor::parse

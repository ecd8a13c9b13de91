#include "velkor/toml/parse.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"
#include "velkor/toml/access.hpp"

namespace velkor::toml {
namespace {

// A folder of its own for the files a test writes, removed afterwards.
class TempFolder {
 public:
  TempFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("velkor_toml_test_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path Write(const std::string& name, std::string_view content) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Documents with the outcome of every way in: the conformance JSON, or the error text exactly
// as harnwick-tester prints it after "Error decoding TOML: ". Read by TOML 1.1.0, the default,
// unless the case names other rules.
struct Case {
  std::string_view document;
  std::string_view json;
  std::string_view error;
  ParseOptions options{};
};
const Case cases[] = {
    {"", "{}", ""},
    {"title = \"x\"\n[server]\nport = 8080\n",
     R"({"server": {"port": {"type": "integer", "value": "8080"}}, "title": {"type": "string", "value": "x"}})",
     ""},
    {"a = \n", "", "unexpected input (expected a value) at line 1, column 5"},
    {"a = ", "", "unexpected end of file (expected a value) at line 1, column 5"},
    {"a = 1\na = 2\n", "",
     "invalid key/value pair: integer value already exists at key [a] at line 2, column 6"},
    {"x = [1, 2.0]",
     "",
     "type mismatch in array of integers: found an item of type float at line 1, column 12",
     {.rules = Rules::Classic}},
    {"s = \"a\tb\"",
     "",
     "invalid character in string value: '\\t' (must be escaped) at line 1, column 7",
     {.rules = Rules::Classic}},
    {"x = [1, 2.0]",
     R"({"x": {"type": "array", "value": [{"type": "integer", "value": "1"}, {"type": "float", "value": "2"}]}})",
     ""},
    {"s = \"a\tb\"", R"({"s": {"type": "string", "value": "a\tb"}})", ""},
    {"t = 14:15\ne = \"\\e\"\n",
     R"({"e": {"type": "string", "value": "\u001b"}, "t": {"type": "local_time", "value": "14:15:00"}})",
     ""},
    {"t = 14:15\n",
     "",
     "unexpected input (expected a date and/or time) at line 1, column 5",
     {.rules = Rules::Toml100}},
    {"= 1", "",
     "unexpected input (expected key/value pair, table or array of tables) at start of file"},
};

void check(const Case& tc, const Expected<Document, ParseError>& got) {
  if (tc.error.empty()) {
    ASSERT_TRUE(got) << got.error().String();
    EXPECT_EQ(got.value()->MakeHarnwick(), tc.json);
  } else {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().String(), tc.error);
    // The same text the decoder itself reports.
    EXPECT_EQ(got.error().String(),
              velkor::parse::RunWithoutSanityChecks(tc.document, {.rules = tc.options.rules})
                  .Err.Message());
  }
}

TEST(ParseString, RootOrPositionedError) {
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.document);
    check(tc, ParseString(tc.document, tc.options));
  }
}

TEST(ParseStream, RootOrPositionedError) {
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.document);
    std::istringstream in{std::string(tc.document)};
    check(tc, ParseStream(in, tc.options));
  }
}

TEST(ParseFile, RootOrPositionedError) {
  const TempFolder folder;
  int n = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.document);
    check(tc,
          ParseFile(folder.Write("case" + std::to_string(n++) + ".toml", tc.document), tc.options));
  }
}

TEST(ParseFile, FilesThatCannotBeRead) {
  const TempFolder folder;
  const std::string missing = (folder.Path() / "missing.toml").string();
  EXPECT_EQ(ParseFile(missing).error().String(), "open " + missing + ": no such file or directory");
  EXPECT_EQ(ParseFile(folder.Path()).error().String(),
            "read " + folder.Path().string() + ": is a directory");
  EXPECT_EQ(ParseFile("").error().String(), "open : no such file or directory");
  // No place in the text: line and column 0, and Format is the message alone.
  EXPECT_EQ(ParseFile(missing).error().Line(), 0);
  EXPECT_EQ(ParseFile(missing).error().Format("x"),
            "open " + missing + ": no such file or directory");
}

TEST(ParseFile, LargeFileReadInBlocks) {
  // Many blocks of the reader, with a multi-byte rune wherever the block edges fall.
  std::string document;
  for (int i = 0; i < 5000; ++i) {
    document += "k" + std::to_string(i) + " = \"\xc3\xa9t\xc3\xa9 " + std::to_string(i) + "\"\n";
  }
  const TempFolder folder;
  const Expected<Document, ParseError> got = ParseFile(folder.Write("large.toml", document));
  ASSERT_TRUE(got) << got.error().String();
  EXPECT_EQ((*got)->size(), 5000u);
  EXPECT_EQ(Get<std::string>(**got, {"k4999"}).value(), "\xc3\xa9t\xc3\xa9 4999");
}

// The error as data: message, line and column as fields, and the source line with a caret.
TEST(ParseError, FieldsAndCaret) {
  const std::string text                   = "title = 'x'\n\tport = \n";
  const Expected<Document, ParseError> doc = ParseString(text);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message(), "unexpected input (expected a value)");
  EXPECT_EQ(doc.error().Line(), 2);
  EXPECT_EQ(doc.error().Column(), 9);
  EXPECT_EQ(doc.error().Source(), "");
  EXPECT_EQ(doc.error().Format(text),
            "2:9: unexpected input (expected a value)\n\tport = \n\t       ^");

  const TempFolder folder;
  const std::string path                    = folder.Write("bad.toml", "a = 1\nb = [1,,]\n");
  const Expected<Document, ParseError> file = ParseFile(path);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().Source(), path);
  EXPECT_EQ(file.error().Line(), 2);
  EXPECT_EQ(file.error().Format("a = 1\nb = [1,,]\n"),
            path + ":2:8: " + file.error().Message() + "\nb = [1,,]\n       ^");
  // A multi-byte rune before the column takes one place, and CR LF endings stay out of the line.
  const ParseError wide("bad", 1, 4, "");
  EXPECT_EQ(wide.Format("\xc3\xa9\xc3\xa9x!\r\n"), "1:4: bad\n\xc3\xa9\xc3\xa9x!\n   ^");
  // A documents read from a file remembers the file.
  const std::string good = folder.Write("good.toml", "a = 1\n");
  EXPECT_EQ(ParseFile(good).value().Source(), good);
  EXPECT_EQ(ParseString("a = 1").value().Source(), "");
}

// Keys chosen to share one slot under an unkeyed hash (velkor/ast/testdata/colliding_keys.txt),
// in each form that files keys into a table: pairs, table headers, array-of-tables headers and
// an inline table. Every table they land in keeps its probe runs short.
TEST(Parse, ChosenKeysInEveryForm) {
  std::ifstream in(VELKOR_AST_TESTDATA "/colliding_keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) keys.push_back(line);
  ASSERT_EQ(keys.size(), 1000u);
  std::string pairs, headers, arrays, inlineTable = "t = {";
  for (const std::string& key : keys) {
    pairs += key + " = 1\n";
    headers += "[" + key + "]\nx = 1\n";
    arrays += "[[" + key + "]]\n";
    inlineTable += (&key == &keys.front() ? "" : ", ") + key + " = 1";
  }
  inlineTable += "}\n";
  const struct {
    const char* form;
    const std::string& text;
    bool inside;  // the keys sit in the table under "t"
  } cases[] = {
      {"pairs", pairs, false},
      {"table headers", headers, false},
      {"array-of-tables headers", arrays, false},
      {"inline table", inlineTable, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.form);
    const Expected<Document, ParseError> doc = ParseString(tc.text);
    ASSERT_TRUE(doc) << doc.error().String();
    const ast::Table& table = tc.inside ? Get<ast::Table>(**doc, {"t"}).value() : **doc;
    EXPECT_EQ(table.size(), keys.size());
    EXPECT_FALSE(ast::detail::usesOrderedIndex(table));
    EXPECT_LE(ast::detail::longestProbeRun(table), 128u);
  }
}

}  // namespace
}  // namespace velkor::toml

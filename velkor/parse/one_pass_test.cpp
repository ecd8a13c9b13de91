// The grammar's one-pass matchers and short paths against its combinator forms alone: every
// document decodes to the same outcome, byte for byte, with detail::onePass on and off, under
// every rule set. The documents are the fixtures of testdata/ and testdata-toml/ and every prefix
// of them, every row of the tables of testdata/,
// and a corpus drawn by a small seeded generator from the forms the hand-written matchers read
// and from those just beside them (CR LF, blanks, comments, signs, cut and doubled runes).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/tokenize/api.hpp"
#include "velkor/ast/ast.hpp"
#include "velkor/parse/grammar.hpp"
#include "velkor/parse/parse.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr Rules allRules[] = {Rules::Classic, Rules::Toml100, Rules::Toml110};

// What a decode by `rules` gives, to the byte: the JSON line, or the error message and the JSON
// of what was filed before it.
std::string outcome(std::string_view document, Rules rules) {
  const ParseResult got   = RunWithoutSanityChecks(document, {.rules = rules});
  const std::string filed = got.Root ? got.Root->MakeHarnwick() : "(no root)";
  return got.Err ? "error: " + got.Err.Message() + "\nfiled: " + filed : filed;
}

// The outcome with the one-pass matchers switched to `on`; the switch is put back after.
std::string outcomeWith(bool on, std::string_view document, Rules rules) {
  const bool before = detail::onePass;
  detail::onePass   = on;
  std::string got   = outcome(document, rules);
  detail::onePass   = before;
  return got;
}

// A document as C would write it, for the failure message.
std::string escaped(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out             = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Decodes every document both ways by every rule set and fails on the first few that differ,
// showing them.
void expectSameBothWays(const std::vector<std::string>& documents) {
  for (const Rules rules : allRules) {
    SCOPED_TRACE(std::string(RulesName(rules)));
    std::size_t differing = 0;
    for (const std::string& document : documents) {
      const std::string slow = outcomeWith(false, document, rules);
      const std::string fast = outcomeWith(true, document, rules);
      if (slow == fast) continue;
      if (++differing <= 5) {
        ADD_FAILURE() << "document " << escaped(document) << "\n  by the rules alone:  " << slow
                      << "\n  with the one-pass matchers: " << fast;
      }
    }
    EXPECT_EQ(differing, 0u) << "of " << documents.size() << " documents";
  }
}

std::vector<fs::path> filesUnder(const fs::path& folder, std::string_view extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The documents of the tables of testdata/ (see its README): "a = <form>" and a newline for a
// row of a forms.tsv, the row's form itself for a lines.tsv.
std::vector<std::string> tableDocuments() {
  std::vector<std::string> documents;
  for (const fs::path& file : filesUnder(VELKOR_PARSE_TESTDATA, ".tsv")) {
    const bool wholeDocuments = file.filename() == "lines.tsv";
    std::ifstream table(file);
    std::string line;
    while (std::getline(table, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::string form;
      for (std::size_t i = 0; i < tab; ++i) {
        if (line[i] == '\\' && i + 1 < tab) {
          const char escape = line[++i];
          form += escape == 'n' ? '\n' : escape == 't' ? '\t' : escape;
        } else {
          form += line[i];
        }
      }
      documents.push_back(wholeDocuments ? form : "a = " + form + "\n");
    }
  }
  return documents;
}

// A small seeded generator (a 64-bit linear congruential one, so the corpus is the same on
// every machine) of documents made of the forms below.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed * 2862933555777941757u + 3037000493u) {}

  std::string Document() {
    std::string text;
    const int lines = 1 + below(6);
    for (int i = 0; i < lines; ++i) line(text);
    if (chance(35)) mutate(text);
    if (chance(15)) mutate(text);
    return text;
  }

 private:
  static constexpr std::string_view keys[] = {
      "a",   "b",     "k_1",       "x-y",   "0",    "T",    "\"q\"", "'l'",  "\"\"",
      "a.b", "a . b", "b.\"c d\"", "a.'e'", "true", "1979", "é",     "a..b", "a.",
  };
  static constexpr std::string_view assignments[] = {
      " = ", "=", " =", "= ", "\t=\t", "  =  ", " == ", " ", " = \r\n",
  };
  static constexpr std::string_view lineEnds[] = {
      "\n", "\n",  "\n", " \n",  "\t\n",    "\r\n",   " # c\n", "#c\r\n",   "# c \r\n",
      "",   " \r", "\r", " x\n", "#\x01\n", " #\r\n", "\n\n",   "\r\n\r\n", " #c",
  };
  static constexpr std::string_view headers[] = {
      "[a]",    "[ a ]",  "[a.b]",     "[ a . b ]", "[a\t.\tb]", "[[a]]",   "[[ a.b ]]",
      "[ [a]]", "[[a] ]", "[\"q\".b]", "[a.'c']",   "[a.]",      "[.a]",    "[a]]",
      "[a",     "[[a]",   "[]",        "[[]]",      "[ k_1 ]",   "[x-y.0]", "[a . \"\"]",
  };
  static constexpr std::string_view numbers[] = {
      "0",
      "1",
      "-1",
      "+1",
      "42",
      "1_000",
      "1__0",
      "1_",
      "0_1",
      "+0_1",
      "01",
      "-012",
      "0x1F",
      "0xdead_beef",
      "0x",
      "0x_1",
      "0X1F",
      "+0x1",
      "0o17",
      "0o8",
      "0b1010",
      "0b2",
      "1.5",
      "-0.0",
      "0.5",
      "0e0",
      "1e5",
      "1E5",
      "1e+5",
      "1e-5",
      "1e05",
      "1e1_0",
      "1.5e",
      "1.",
      "1.e5",
      "3.14_15",
      "1.5e-3",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "0x7FFFFFFFFFFFFFFF",
      "0x8000000000000000",
      "1e400",
      "1e-400",
      "inf",
      "+inf",
      "-inf",
      "nan",
      "+nan",
      "-nan",
      "infinity",
      "in",
      "+",
      "-",
      "-x",
      "12-",
      "12:",
      "1_2_3",
      "12345678901234567890123",
      "1.7976931348623157e308",
      "5e-324",
      "00",
      "0.0_1",
      "1e_1",
      "1_e1",
      "0x1.5",
      "0b1e1",
  };
  static constexpr std::string_view dates[] = {
      "1979-05-27",
      "1979-05-27T07:32:00Z",
      "1979-05-27t07:32:00z",
      "1979-05-27 07:32:00Z",
      "1979-05-27T00:32:00.999999-07:00",
      "1979-05-27T07:32:00+00:00",
      "1979-05-27T07:32:00",
      "1979-05-27 07:32:00.5",
      "07:32:00",
      "00:32:00.999999",
      "07:32:00.1234567891",
      "07:32:00Z",
      "1979-05-27T07:32:00+07",
      "1979-05-27T07:32",
      "07:32:00.",
      "2000-02-29",
      "1900-02-29",
      "2019-02-30",
      "2019-13-01",
      "24:00:00",
      "23:59:60",
      "2019-02-30T25:00:00",
      "1979-05-27T07:32:00+99:99",
      "1979-05-27T07:32:00+24:00",
      "0000-01-01",
      "12:30",
      "1979-5-27",
      "1979-05-27T",
      "1979-05-27 ",
      "1979-05-27T07:32:00.Z",
      "1979-05-27T07:32:00-",
      "19790-05-27",
      "1979-05-27T07:32:00.123456789012Z",
      "1979-05-27T07:32:00+07:0",
  };
  static constexpr std::string_view strings[] = {
      "\"abc\"",
      "\"\"",
      "''",
      "'a\tb'",
      "\"a\tb\"",
      "\"a\\nb\"",
      "\"\\u00e9\"",
      "\"\\uD800\"",
      "\"\\x\"",
      "\"é\"",
      "'é'",
      "\"\"\"\"\"\"",
      "''''''",
      "\"\"\"a\r\nb\"\"\"",
      "'''a\nb'''",
      "\"\"\"a\\\n  b\"\"\"",
      "\"\x01\"",
      "'\x01'",
      "\"a",
      "'a",
      "\"\"\"",
      "\"a\rb\"",
      "\"\x7f\"",
      "\"\xff\"",
      "'\xff'",
      "\"a\"b\"",
      "\"\\\"\"",
      "'''''a'''''",
      "\"\"\"\"a\"\"\"\"",
      "\"\\e\"",
      "\"\\x41\"",
      "\"\\x4\"",
  };
  static constexpr std::string_view words[] = {
      "true", "false", "truex", "tru", "f", "falsey", "T", "=", "", ".5", "x",
  };
  static constexpr std::string_view separators[] = {
      ",",     ",",        ", ",       " ,",       " , ", ",\n", ",\r\n",
      ",#c\n", ",#c\r\n",  ", \n\n",   ",\t#\t\n", "\n,", ",,",  ", # c \r",
      ",\r",   " ,\r\n  ", ",\n# c\n", ",#\r\r\n", "",    " ",
  };
  static constexpr std::string_view opens[]  = {"[", "[ ", "[\n", "[\r\n", "[#c\n", "[ \t"};
  static constexpr std::string_view closes[] = {
      "]", "]", " ]", "\n]", "\r\n]", ",]", ", ]", ",\n]", ",#c\n]", "#c\n]", "", ",,]",
  };
  static constexpr std::string_view edits[] = {
      "\r", "\n", " ", "\t", ",", "_", ".", "e", "#",    "]",    "[",    "\"",
      "'",  "z",  "+", ":",  "0", "=", "{", "}", "\r\n", "\x01", "\xc3",
  };

  std::uint64_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return state_ >> 33;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&from)[N]) {
    return from[static_cast<std::size_t>(below(static_cast<int>(N)))];
  }

  void line(std::string& text) {
    const int kind = below(10);
    if (kind < 6) {
      text += pick(keys);
      text += pick(assignments);
      value(text, 0, below(5));
    } else if (kind < 8) {
      text += pick(headers);
    } else if (kind < 9) {
      text += chance(50) ? "# comment" : "  \t";
    }
    text += pick(lineEnds);
  }

  // A value of the family `family` (numbers, dates, strings, words, or any), sometimes an array
  // or an inline table instead.
  void value(std::string& text, int depth, int family) {
    const int kind = depth < 3 ? below(10) : 0;
    if (kind == 8) return array(text, depth);
    if (kind == 9) return inlineTable(text, depth);
    switch (family == 4 ? below(4) : family) {
      case 0:
        text += pick(numbers);
        break;
      case 1:
        text += pick(dates);
        break;
      case 2:
        text += pick(strings);
        break;
      default:
        text += pick(words);
        break;
    }
  }

  void array(std::string& text, int depth) {
    text += pick(opens);
    const int family = below(5);
    const int items  = below(5);
    for (int i = 0; i < items; ++i) {
      if (i > 0) text += pick(separators);
      value(text, depth + 1, chance(90) ? family : 4);
    }
    text += pick(closes);
  }

  void inlineTable(std::string& text, int depth) {
    text += chance(80) ? "{" : chance(50) ? "{ " : "{\n";
    const int items = below(4);
    for (int i = 0; i < items; ++i) {
      if (i > 0) text += chance(85) ? ", " : chance(50) ? "," : ",\n";
      text += pick(keys);
      text += pick(assignments);
      value(text, depth + 1, below(5));
    }
    text += chance(85) ? (chance(50) ? "}" : " }") : chance(50) ? ",}" : ",\n}";
  }

  // Inserts, replaces or removes a rune somewhere.
  void mutate(std::string& text) {
    if (text.empty()) return;
    const auto at = static_cast<std::size_t>(below(static_cast<int>(text.size())));
    switch (below(3)) {
      case 0:
        text.insert(at, pick(edits));
        break;
      case 1:
        text.replace(at, 1, pick(edits));
        break;
      default:
        text.erase(at, 1);
        break;
    }
  }

  std::uint64_t state_;
};

// The fixture documents of testdata/ and testdata-toml/.
std::vector<std::string> fixtureDocuments() {
  std::vector<std::string> documents;
  for (const char* folder : {VELKOR_PARSE_TESTDATA, VELKOR_PARSE_TESTDATA_TOML}) {
    for (const fs::path& file : filesUnder(folder, ".toml")) documents.push_back(readFile(file));
  }
  return documents;
}

TEST(OnePass, EveryFixtureDecodesTheSameByTheRulesAlone) {
  const std::vector<std::string> documents = fixtureDocuments();
  ASSERT_GT(documents.size(), 300u);
  expectSameBothWays(documents);
}

// Every cut of a fixture ends somewhere inside a form: at a rune a one-pass matcher must refuse.
TEST(OnePass, EveryPrefixOfEveryFixtureDecodesTheSameByTheRulesAlone) {
  std::vector<std::string> documents;
  for (const std::string& text : fixtureDocuments()) {
    for (std::size_t cut = 0; cut < text.size(); ++cut) documents.push_back(text.substr(0, cut));
  }
  expectSameBothWays(documents);
}

// Runs around the length they are read in: blanks around keys and "=", bare keys, the blanks
// of a line-ending backslash and the digits of numbers, followed by what fits and what does not.
TEST(OnePass, LongRunsDecodeTheSameByTheRulesAlone) {
  std::vector<std::string> documents;
  for (const std::size_t n : {4094u, 4095u, 4096u, 4097u, 8192u, 8193u}) {
    const std::string blanks(n, ' '), key(n, 'k'), digits(n, '5');
    for (const std::string after : {"= 1\n", "x = 1\n", ".b = 1\n", "\n", "", "\t.\t'q' = 2\n"}) {
      documents.push_back("a" + blanks + after);
      documents.push_back("[a" + blanks + after);
      documents.push_back("[[a" + blanks + "]" + after);
      documents.push_back("x = {a" + blanks + after + "}\n");
    }
    for (const std::string& value :
         {"1." + digits, "1" + digits, "-1" + digits + ".5", "0" + digits, "+0" + digits,
          "1" + std::string(n, '_'), "0." + digits + "e-5", "1e" + digits, "1.5e0" + digits,
          "1." + digits + "_5_", "1_5" + digits}) {
      documents.push_back("a =" + blanks + value + "\n");
      documents.push_back("a = [1, " + value + "]\n");
      documents.push_back("a = {b = " + value + "}\n");
    }
    documents.push_back(key + " = 1\n");
    documents.push_back(key + "." + key + blanks + "= 1\n");
    documents.push_back("[" + blanks + key + blanks + "." + key + "]" + blanks + "\n");
    for (const std::string& body :
         {"\\" + blanks + "\ny", "\\\n" + std::string(n, '\n') + "y", "\\" + blanks + "y",
          "\\" + blanks + "\r\n" + blanks + "y", "\\\n" + std::string(n, '\n') + "\r"}) {
      documents.push_back("a = \"\"\"x" + body + "\"\"\"\n");
    }
  }
  expectSameBothWays(documents);
}

TEST(OnePass, EveryTabledFormDecodesTheSameByTheRulesAlone) {
  const std::vector<std::string> documents = tableDocuments();
  ASSERT_GT(documents.size(), 2500u);
  expectSameBothWays(documents);
}

TEST(OnePass, GeneratedDocumentsDecodeTheSameByTheRulesAlone) {
  std::vector<std::string> documents;
  for (std::uint64_t seed = 1; seed <= 40000; ++seed)
    documents.push_back(Generator(seed).Document());
  expectSameBothWays(documents);
}

// With the switch off every hand-written matcher refuses, even where it would match.
TEST(OnePass, EveryHandWrittenMatcherRefusesWhileTheSwitchIsOff) {
  const Vocabulary& v = vocabulary().complete();
  const struct {
    const char* name;
    const TokenHandler& matcher;
    std::string_view input;
  } cases[] = {
      {"bareTableHeader", v.bareTableHeader, "[a.b]\n"},
      {"bareKeyAssignment", v.bareKeyAssignment, "a = 1\n"},
      {"commonArraySeparator", v.commonArraySeparator, ", 2]"},
      {"commonArraySeparatorToml", v.commonArraySeparatorToml, ", 2]"},
      {"plainBasicString", v.plainBasicString, "\"a\"\n"},
      {"plainLiteralString", v.plainLiteralString, "'a'\n"},
      {"commonNumber", v.commonNumber, "1_000\n"},
      {"commonDateTime", v.commonDateTime, "1979-05-27T07:32:00Z\n"},
  };
  const bool before = detail::onePass;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    for (const bool on : {true, false}) {
      detail::onePass = on;
      const auto t    = quarnel::tokenize::NewAPI(tc.input);
      EXPECT_EQ(tc.matcher(t->Fork()), on);
    }
  }
  detail::onePass = before;
}

}  // namespace
}  // namespace velkor::parse

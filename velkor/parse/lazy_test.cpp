// The parts of the vocabulary built on first use (values, strings, numbers, dates and times, the
// TOML 1.0 and 1.1 forms), asked for by documents read on several threads at once. Its own binary,
// and every test a process of its own (ctest), so that no earlier decode has built them.
#include <cstddef>
#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"

namespace velkor::parse {
namespace {

struct Document {
  std::string_view text;
  Rules rules;
  std::string_view json;  // what Table::MakeHarnwick makes of it
};

// Each reaches past the forms tried first into the rules of its concern: escapes and multi-line
// strings, quoted keys, prefixed, special and underscored numbers, dates and times of the rules'
// forms, comments inside arrays by the TOML 1.0 rules, TOML 1.1's times without seconds.
const Document documents[] = {
    {"s = \"tab\\t\\u00e9\"\nm = \"\"\"\nline\n\"\"\"\nl = '''lit'''\n\"k\\u0041\" = 'x'\n",
     Rules::Classic,
     R"({"kA": {"type": "string", "value": "x"}, "l": {"type": "string", "value": "lit"}, )"
     R"("m": {"type": "string", "value": "line\n"}, "s": {"type": "string", "value": "tab\t)"
     "\xC3\xA9"
     R"("}})"},
    {"h = 0xFF\no = 0o17\nb = 0b101\nn = -inf\nu = 1_000\ne = 1e+5\nf = 6.02e23\n", Rules::Classic,
     R"({"b": {"type": "integer", "value": "5"}, "e": {"type": "float", "value": "100000"}, )"
     R"("f": {"type": "float", "value": "6.02e+23"}, "h": {"type": "integer", "value": "255"}, )"
     R"("n": {"type": "float", "value": "-Inf"}, "o": {"type": "integer", "value": "15"}, )"
     R"("u": {"type": "integer", "value": "1000"}})"},
    {"d = 1979-05-27t07:32:00z\nt = 07:32:00.999999999999\nl = 1979-05-27 07:32:00+01:30\n",
     Rules::Classic,
     R"({"d": {"type": "datetime", "value": "1979-05-27T07:32:00Z"}, )"
     R"("l": {"type": "datetime", "value": "1979-05-27T07:32:00+01:30"}, )"
     R"("t": {"type": "local_time", "value": "07:32:00.999999999"}})"},
    {"a = [1, # one\n  2 # two\n  , 3]\ns = \"tab\there\"\nf = 1e007\n", Rules::Toml100,
     R"({"a": {"type": "array", "value": [{"type": "integer", "value": "1"}, )"
     R"({"type": "integer", "value": "2"}, {"type": "integer", "value": "3"}]}, )"
     R"("f": {"type": "float", "value": "1e+07"}, "s": {"type": "string", "value": "tab\there"}})"},
    {"t = 07:32\nd = 1979-05-27T07:32Z\ns = \"\\e\\x41\"\ni = {a = 1,\n b = 2,}\n", Rules::Toml110,
     R"({"d": {"type": "datetime", "value": "1979-05-27T07:32:00Z"}, )"
     R"("i": {"a": {"type": "integer", "value": "1"}, "b": {"type": "integer", "value": "2"}}, )"
     R"("s": {"type": "string", "value": "\u001bA"}, "t": {"type": "local_time", "value": "07:32:00"}})"},
};

std::string harnwick(std::string_view text, Rules rules) {
  const ParseResult got = RunWithoutSanityChecks(text, Options{.rules = rules});
  if (got.Err) return "error: " + std::string(got.Err.Message());
  return got.Root->MakeHarnwick();
}

TEST(LazyVocabulary, DocumentsReadOnSeveralThreadsAtOnceBuildEachPartOnce) {
  constexpr std::size_t threadsPerDocument = 4;
  constexpr std::size_t count              = std::size(documents);
  std::vector<std::string> got(count * threadsPerDocument);
  std::latch start(static_cast<std::ptrdiff_t>(got.size()));
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < got.size(); ++i) {
    readers.emplace_back([&got, &start, i] {
      start.arrive_and_wait();
      got[i] = harnwick(documents[i % count].text, documents[i % count].rules);
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(documents[i % count].text);
    EXPECT_EQ(got[i], documents[i % count].json);
  }
}

// Documents that need none of the parts decode first; the parts built afterwards, one document
// at a time, read the same. Quoted keys, in a header with no value after it, are read by the
// string forms built with the value parts, as every document but an empty one has them.
TEST(LazyVocabulary, PartsBuiltOneAfterTheOtherReadTheSame) {
  EXPECT_EQ(harnwick("", Rules::Classic), "{}");
  EXPECT_EQ(harnwick("# none\n[t]\n[[u]]\n", Rules::Classic), R"({"t": {}, "u": [{}]})");
  EXPECT_EQ(harnwick("[\"q\" . 'r']\n", Rules::Classic), R"({"q": {"r": {}}})");
  EXPECT_EQ(harnwick("a = true\nb = [[], [false]]\nc = {}\n[t]\n", Rules::Classic),
            R"({"a": {"type": "bool", "value": "true"}, "b": {"type": "array", "value": )"
            R"([{"type": "array", "value": []}, {"type": "array", "value": )"
            R"([{"type": "bool", "value": "false"}]}]}, "c": {}, "t": {}})");
  EXPECT_EQ(harnwick("a = 1\nb = 'x'\nc = 1979-05-27\n", Rules::Classic),
            R"({"a": {"type": "integer", "value": "1"}, "b": {"type": "string", "value": "x"}, )"
            R"("c": {"type": "local_date", "value": "1979-05-27"}})");
  for (const Document& document : documents) {
    SCOPED_TRACE(document.text);
    EXPECT_EQ(harnwick(document.text, document.rules), document.json);
  }
}

}  // namespace
}  // namespace velkor::parse

#include "velkor/parse/grammar.hpp"

#include <bit>
#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/parse/parse.hpp"
#include "quarnel/tokenize/api.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace velkor::parse {
namespace {

// What a document decodes to, as one line: the conformance JSON, or "error: " and the message.
std::string outcomeOf(std::string_view document) {
  const ParseResult got = RunWithoutSanityChecks(document);
  if (got.Err) return "error: " + got.Err.Message();
  return got.Root->MakeHarnwick();
}

using Step = std::function<void(parser&, quarnel::parse::API&)>;

// The error one parse function records when it runs first on `input` (empty: none). The value
// parts of the vocabulary are built first, as the document driver has them built.
std::string errorOf(std::string_view input, const Step& step) {
  vocabulary().needValues();
  ast::Document doc = ast::NewDocument();
  parser grammar(&doc, Rules::Classic);
  const quarnel::Error err = quarnel::parse::NewWithoutSanityChecks([&](quarnel::parse::API& api) {
    step(grammar, api);
    api.Stop();
  })(input);
  return err.Message();
}

// Every parse function names what it expected when its opening text is missing, also those that
// the value dispatch only calls after peeking that text.
TEST(Grammar, EntriesWithoutTheirOpeningTextNameWhatTheyExpected) {
  using API = quarnel::parse::API;
  struct Case {
    std::string_view name;
    std::string_view input;
    Step step;
    std::string_view expected;
  };
  const Case cases[] = {
      {"parseBoolean", "x", [](parser& p, API& api) { p.parseBoolean(api); }, "true or false"},
      {"parseArray", "x", [](parser& p, API& api) { p.parseArray(api); }, "an array"},
      {"parseInlineTable", "x", [](parser& p, API& api) { p.parseInlineTable(api); },
       "an inline table"},
      {"parseString", "x", [](parser& p, API& api) { p.parseString(api); }, "a string value"},
      {"parseBasicString", "'", [](parser& p, API& api) { p.parseBasicString("key", api); },
       "opening quotation marks"},
      {"parseLiteralString", "\"", [](parser& p, API& api) { p.parseLiteralString("key", api); },
       "opening single quote"},
      {"parseMultiLineBasicString", "\"\"x",
       [](parser& p, API& api) { p.parseMultiLineBasicString(api); },
       "opening three quotation marks"},
      {"parseMultiLineLiteralString", "''x",
       [](parser& p, API& api) { p.parseMultiLineLiteralString(api); },
       "opening three single quotes"},
      {"parseNumber", "x", [](parser& p, API& api) { p.parseNumber(api); }, "a number"},
      {"parseDateTime", "x", [](parser& p, API& api) { p.parseDateTime(api); },
       "a date and/or time"},
      {"startTable", "x", [](parser& p, API& api) { p.startTable(api); }, "a table"},
      {"startAssignment", "x", [](parser& p, API& api) { p.startAssignment(api); },
       "a value assignment"},
      {"parseKey", "=",
       [](parser& p, API& api) {
         ast::Key key;
         p.parseKey(api, key);
       },
       "a key name"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(errorOf(tc.input, tc.step),
              "unexpected input (expected " + std::string(tc.expected) + ") at start of file");
  }
}

TEST(Grammar, AKeyIsReadPartByPart) {
  ast::Key key;
  const std::string err =
      errorOf("a . \"b.c\" .'d' .e = 1",
              [&key](parser& p, quarnel::parse::API& api) { EXPECT_TRUE(p.parseKey(api, key)); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(key, (ast::Key{"a", "b.c", "d", "e"}));
}

constexpr bool isControl(Rune r) { return r <= 0x1F || r == 0x7F; }

// Checks that `run` takes exactly the runes for which `member` holds, over every code point
// (surrogates aside, which no text holds; U+FFFD stands for itself): the runes are laid out in
// one text, and each run is taken from where the previous one stopped.
void expectRunTakes(const TokenHandler& run, bool (*member)(Rune)) {
  std::vector<Rune> runes;
  std::string text;
  for (Rune r = 0; r <= 0x10FFFF; ++r) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    runes.push_back(r);
    quarnel::unicode::AppendRune(text, r);
  }
  const auto t   = quarnel::tokenize::NewAPI(std::string_view(text));
  std::size_t at = 0;
  while (at < runes.size()) {
    quarnel::tokenize::API& f = t->Fork();
    const bool matched        = run(f);
    const std::size_t taken   = matched ? static_cast<std::size_t>(f.Result().RuneCount()) : 0;
    for (std::size_t i = at; i < at + taken; ++i) {
      ASSERT_TRUE(member(runes[i])) << "took U+" << std::hex << runes[i];
    }
    if (matched) f.Merge();
    at += taken;
    if (at == runes.size() || taken == static_cast<std::size_t>(runChunk)) continue;
    ASSERT_FALSE(member(runes[at])) << "stopped at U+" << std::hex << runes[at];
    static_cast<void>(t->NextRune());
    t->Accept();
    ++at;
  }
}

// The runs a string reader takes at once hold exactly the runes its loop would take one by one
// as themselves, no other step applying first.
TEST(Grammar, StringRunsTakeExactlyThePlainRunes) {
  const Vocabulary& v = vocabulary().complete();
  expectRunTakes(v.basicStringRun,
                 [](Rune r) { return !isControl(r) && r != '\\' && r != '"' && r != 0xFFFD; });
  expectRunTakes(v.literalStringRun,
                 [](Rune r) { return r == '\t' || (!isControl(r) && r != '\'' && r != 0xFFFD); });
  expectRunTakes(v.multiLineBasicStringRun, [](Rune r) {
    return r == '\n' || (!isControl(r) && r != '\\' && r != '"' && r != 0xFFFD);
  });
  expectRunTakes(v.multiLineLiteralStringRun, [](Rune r) {
    return r == '\t' || r == '\n' || (!isControl(r) && r != '\'' && r != 0xFFFD);
  });
  // A comment takes every rune but those that can start a newline.
  expectRunTakes(v.commentRun, [](Rune r) { return r != '\r' && r != '\n'; });
}

// Every rune class holds exactly the runes its rules name, and the rune-set matcher built from it
// takes exactly those, over every code point.
TEST(Grammar, EveryRuneClassAndItsMatcherHoldExactlyItsRunes) {
  struct Case {
    std::string_view name;
    const RuneClass& runes;
    bool (*member)(Rune);
  };
  const Case cases[] = {
      {"blank", runes::blank, [](Rune r) { return r == ' ' || r == '\t'; }},
      {"blankOrLineFeed", runes::blankOrLineFeed,
       [](Rune r) { return r == ' ' || r == '\t' || r == '\n'; }},
      {"digit", runes::digit, [](Rune r) { return r >= '0' && r <= '9'; }},
      {"hexDigit", runes::hexDigit,
       [](Rune r) {
         return (r >= '0' && r <= '9') || (r >= 'a' && r <= 'f') || (r >= 'A' && r <= 'F');
       }},
      {"octalDigit", runes::octalDigit, [](Rune r) { return r >= '0' && r <= '7'; }},
      {"binaryDigit", runes::binaryDigit, [](Rune r) { return r == '0' || r == '1'; }},
      {"sign", runes::sign, [](Rune r) { return r == '+' || r == '-'; }},
      {"bareKey", runes::bareKey,
       [](Rune r) {
         return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') ||
                r == '_' || r == '-';
       }},
      {"control", runes::control, [](Rune r) { return isControl(r); }},
      {"basicString", runes::basicString,
       [](Rune r) { return !isControl(r) && r != '"' && r != '\\' && r != 0xFFFD; }},
      {"basicStringToml", runes::basicStringToml,
       [](Rune r) { return r == '\t' || (!isControl(r) && r != '"' && r != '\\' && r != 0xFFFD); }},
      {"literalString", runes::literalString,
       [](Rune r) { return r == '\t' || (!isControl(r) && r != '\'' && r != 0xFFFD); }},
      {"comment", runes::comment, [](Rune r) { return r != '\r' && r != '\n'; }},
      {"commentToml", runes::commentToml,
       [](Rune r) { return r == '\t' || (!isControl(r) && r != 0xFFFD); }},
      {"dateOrTimeSeparator", runes::dateOrTimeSeparator,
       [](Rune r) { return r == '-' || r == ':'; }},
      {"dateTimeDelimiter", runes::dateTimeDelimiter,
       [](Rune r) { return r == 'T' || r == 't' || r == ' '; }},
      {"zulu", runes::zulu, [](Rune r) { return r == 'Z' || r == 'z'; }},
  };
  const Vocabulary& v = vocabulary().complete();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Rune r = -2; r <= 0x110001; ++r) {
      const bool expected = r >= 0 && r <= 0x10FFFF && c.member(r);
      ASSERT_EQ(c.runes.Contains(r), expected) << "U+" << std::hex << r;
    }
    expectRunTakes(v.c.MinMax(1, runChunk, runeSetMatcher(c.runes)), c.member);
  }
}

// datetimeShape, which parseDateTime reads, matches exactly what `datetime` matches, and its runes
// are those of datetime's group token: on every form, on the forms cut short or gone on, and on
// what is no date or time.
TEST(Grammar, TheDateTimeShapeMatchesWhatTheDateTimeTokensMatch) {
  const Vocabulary& v             = vocabulary().complete();
  const std::string_view inputs[] = {
      "1979-05-27T07:32:00Z",
      "1979-05-27t07:32:00z",
      "1979-05-27 07:32:00+07:00",
      "1979-05-27T07:32:00.999999-07:00",
      "1979-05-27T07:32:00.1234567891Z",
      "1979-05-27T07:32:00",
      "1979-05-27 07:32:00.5",
      "1979-05-27",
      "1979-05-27 # c",
      "1979-05-27T",
      "1979-05-27T07:32",
      "1979-05-27T07:32:00+07",
      "1979-05-27T07:32:00.",
      "1979-05-27T07:32:00.Z",
      "07:32:00",
      "00:32:00.999999",
      "07:32:00Z",
      "07:32:00.",
      "12:30",
      "1979-5-27",
      "19790-05-27",
      "1-2",
      "",
      "x",
      "2019-13-01T25:61:61+99:99",
      "0000-01-01 00:00:00z",
  };
  for (const std::string_view input : inputs) {
    SCOPED_TRACE(input);
    const auto byTokens            = quarnel::tokenize::NewAPI(input);
    const auto byShape             = quarnel::tokenize::NewAPI(input);
    quarnel::tokenize::API& tokens = byTokens->Fork();
    quarnel::tokenize::API& shape  = byShape->Fork();
    const bool matched             = v.datetime(tokens);
    ASSERT_EQ(v.datetimeShape(shape), matched);
    if (!matched) continue;
    const std::span<const Rune> group = tokens.Result().Token(0).Runes;
    const std::span<const Rune> runes = shape.Result().RuneView();
    EXPECT_EQ(std::vector<Rune>(runes.begin(), runes.end()),
              std::vector<Rune>(group.begin(), group.end()));
    EXPECT_EQ(shape.Result().RuneCount(), tokens.Result().RuneCount());
  }
}

// valueKind names the detector that matches first, in parseValue's order, on every start of a
// value: each ASCII rune alone and before "x", the words and their beginnings, digits before
// each rune, non-ASCII runes and the end of the input.
TEST(Grammar, ValueKindIsTheFirstDetectorThatMatches) {
  const Vocabulary& v                                         = vocabulary().complete();
  const std::pair<const TokenHandler*, ValueKind> detectors[] = {
      {&v.detectString, ValueKind::string},          {&v.detectBoolean, ValueKind::boolean},
      {&v.detectNumberSpecials, ValueKind::number},  {&v.detectDateTime, ValueKind::dateTime},
      {&v.detectNumber, ValueKind::number},          {&v.detectArray, ValueKind::array},
      {&v.detectInlineTable, ValueKind::inlineTable}};
  std::vector<std::string> inputs = {"",      "true",         "tru",   "truex", "false",    "fals",
                                     "inf",   "in",           "nan",   "na",    "infinity", "é",
                                     "\xff",  "\xef\xbf\xbd", "1979-", "12:",   "0x1",      "123",
                                     "1_000", "1.5",          "1e5",   "+1"};
  for (int r = 0; r < 128; ++r) {
    inputs.emplace_back(1, static_cast<char>(r));
    inputs.push_back(std::string(1, static_cast<char>(r)) + "x");
    inputs.push_back("12" + std::string(1, static_cast<char>(r)));
  }
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    ValueKind expected = ValueKind::none;
    for (const auto& [detector, kind] : detectors) {
      const auto t = quarnel::tokenize::NewAPI(std::string_view(input));
      if ((*detector)(t->Fork())) {
        expected = kind;
        break;
      }
    }
    const auto t              = quarnel::tokenize::NewAPI(std::string_view(input));
    quarnel::tokenize::API& f = t->Fork();
    ASSERT_TRUE(v.valueKind(f));
    EXPECT_EQ(static_cast<ValueKind>(*f.Result().Value(0).Get<std::int64_t>()), expected);
  }
}

// The cases of a table of forms (testdata/<concern>/<file>): per line a form, a tab and the
// outcome of its document, which is "a = <form>" and a newline in a forms.tsv and the form
// itself in a lines.tsv; the escapes \n, \t and \\ in a form stand for a newline, a tab and a
// backslash. Lines starting with "#" are comments.
std::vector<std::pair<std::string, std::string>> formsTable(const std::string& concern,
                                                            const std::string& file = "forms.tsv") {
  std::ifstream table(std::string(VELKOR_PARSE_TESTDATA) + "/" + concern + "/" + file);
  EXPECT_TRUE(table) << "no table " << file << " for " << concern;
  std::vector<std::pair<std::string, std::string>> cases;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    if (tab == std::string::npos) continue;
    std::string form;
    for (std::size_t i = 0; i < tab; ++i) {
      if (line[i] == '\\' && i + 1 < tab) {
        const char escaped = line[++i];
        form += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      } else {
        form += line[i];
      }
    }
    cases.emplace_back(form, line.substr(tab + 1));
  }
  return cases;
}

// Every form of the tables of testdata/ decodes to the outcome beside it, whichever reader (a
// one-pass matcher or the rules) reads it:
//   numbers:   signs, leading zeros, prefixes, digit groups, fractions, exponents, the limits of
//              int64 and double, and what may follow a number;
//   datetimes: dates, delimiters, times, fractions and zones in and out of range, and what may
//              follow them;
//   arrays:    items, separators with blanks, newlines and comments around them, trailing,
//              doubled and missing commas, arrays cut short, and other items after numbers;
//   strings:   plain runes, escapes, control characters, quotes left open, empty and
//              multi-line starts, and strings of about one read run's length;
//   keys:      whole documents of bare, quoted and dotted keys with blanks around their dots and
//              "=" (in inline tables too), table and array-of-tables headers, and line ends.
TEST(Grammar, EveryTabledFormDecodesToItsOutcome) {
  const struct {
    const char* concern;
    const char* file;
    std::size_t atLeast;
  } tables[] = {{"numbers", "forms.tsv", 600},
                {"datetimes", "forms.tsv", 1000},
                {"arrays", "forms.tsv", 500},
                {"strings", "forms.tsv", 250},
                {"keys", "lines.tsv", 500}};
  for (const auto& table : tables) {
    SCOPED_TRACE(table.concern);
    const bool wholeDocuments = std::string_view(table.file) == "lines.tsv";
    const auto cases          = formsTable(table.concern, table.file);
    EXPECT_GT(cases.size(), table.atLeast);
    for (const auto& [form, outcome] : cases) {
      SCOPED_TRACE(form.substr(0, 80));
      EXPECT_EQ(outcomeOf(wholeDocuments ? form : "a = " + form + "\n"), outcome);
    }
  }
}

// Where a short number form matches, the rule it stands for matches the same runes to the same
// value (shortIntegerToken: integerToken; shortFloatToken: floatToken and floatTokenToml), and
// the two short forms never both match: on every number form of the table, as it stands and
// before each rune that may follow a number.
TEST(Grammar, ShortNumberFormsReadAsTheirRules) {
  const Vocabulary& v = vocabulary().complete();
  struct Match {
    bool matched = false;
    std::vector<Rune> runes;
    quarnel::tokenize::Any value;
  };
  const auto run = [](const TokenHandler& h, const std::string& input) {
    const auto t              = quarnel::tokenize::NewAPI(std::string_view(input));
    quarnel::tokenize::API& f = t->Fork();
    Match got;
    got.matched = h(f);
    if (got.matched) {
      const std::span<const Rune> runes = f.Result().RuneView();
      got.runes.assign(runes.begin(), runes.end());
      got.value = f.Result().Value(0);
    }
    return got;
  };
  std::size_t integers = 0, floats = 0;
  for (const auto& [form, outcome] : formsTable("numbers")) {
    for (const std::string follow : {"", "\n", " ", ",", "]", "x", "_", ".", "e", ":", "-"}) {
      const std::string input = form + follow;
      SCOPED_TRACE(::testing::PrintToString(input));
      const Match shortInteger = run(v.shortIntegerToken, input);
      const Match shortFloat   = run(v.shortFloatToken, input);
      EXPECT_FALSE(shortInteger.matched && shortFloat.matched);
      if (shortInteger.matched) {
        ++integers;
        const Match rule = run(v.integerToken, input);
        ASSERT_TRUE(rule.matched);
        EXPECT_EQ(rule.runes, shortInteger.runes);
        EXPECT_EQ(*rule.value.Get<std::int64_t>(), *shortInteger.value.Get<std::int64_t>());
      }
      if (shortFloat.matched) {
        ++floats;
        for (const TokenHandler* floatRule : {&v.floatToken, &v.floatTokenToml}) {
          const Match rule = run(*floatRule, input);
          ASSERT_TRUE(rule.matched);
          EXPECT_EQ(rule.runes, shortFloat.runes);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(*rule.value.Get<double>()),
                    std::bit_cast<std::uint64_t>(*shortFloat.value.Get<double>()));
        }
      }
    }
  }
  EXPECT_GT(integers, 100U);
  EXPECT_GT(floats, 100U);
}

}  // namespace
}  // namespace velkor::parse

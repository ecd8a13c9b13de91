#include "velkor/parse/grammar.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "quarnel/parse/parse.hpp"

namespace velkor::parse {
namespace {

using Step = std::function<void(parser&, quarnel::parse::API&)>;

// The error one parse function records when it runs first on `input` (empty: none).
std::string errorOf(std::string_view input, const Step& step) {
  ast::Document doc = ast::NewDocument();
  parser grammar(&doc);
  const quarnel::format::Error err =
      quarnel::parse::NewWithoutSanityChecks([&](quarnel::parse::API& api) {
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

}  // namespace
}  // namespace velkor::parse

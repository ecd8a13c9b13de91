// velkor json as a subprocess: plain JSON on one line or indented, from a file or standard
// input, over every rule set's fixtures, and its errors.

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "velkor/ast/plain_json.hpp"
#include "velkor/parse/fixtures.hpp"
#include "velkor/toml/parse.hpp"

#include "tests/testing.hpp"

namespace {

namespace fs = std::filesystem;
using velkor::parse::Rules;

// The unnamed ofstream is destroyed at the end of its statement, so the file is flushed and closed
// before its path is handed to a subprocess.
std::string scratchFile(const std::string& name, const std::string& text) {
  const fs::path path = tests::ScratchDir() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

tests::CommandOutcome json(const std::vector<std::string>& args, std::string_view input = "") {
  std::vector<std::string> argv = {"velkor", "json"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tests::RunCommand(VELKOR_COMMAND, argv, input);
}

// `text` without the blanks and line feeds outside JSON strings.
std::string squeezed(std::string_view text) {
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      out.push_back(c);
      // The character after a backslash is copied without being looked at, so the quote in \"
      // doesn't end the string. For "x \"y\"" the blank after x is kept, because the scan is still
      // inside the string there.
      if (c == '\\' && i + 1 < text.size()) {
        out.push_back(text[++i]);
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    // Only blanks and line feeds are dropped. A tab or carriage return outside a string would stay
    // and make the comparison fail.
    if (c == ' ' || c == '\n') continue;
    if (c == '"') inString = true;
    out.push_back(c);
  }
  return out;
}

// The flags are tried before and after the file name, and both together in either order, where the
// last one has to win. Without a flag the output is compact, since standard output is not a
// terminal in these runs.
TEST(VelkorJson, CompactUnlessAskedOrOnATerminal) {
  const std::string doc = scratchFile("json.toml",
                                      "name = \"x \\\"y\\\"\"\nn = 3\nf = 1.5\nbig = 1e300\nno = "
                                      "nan\nd = 1979-05-27T07:32:00-07:00\n"
                                      "[[srv]]\nport = 80\nhosts = []\n[empty]\n");
  // Plain JSON has no form for NaN or dates, so both appear as strings, while 1e300 is spelled
  // 1e+300. The final line feed sits in an ordinary literal because a raw string would keep \n as
  // two characters.
  const std::string compact =
      R"({"name":"x \"y\"","n":3,"f":1.5,"big":1e+300,"no":"nan","d":"1979-05-27T07:32:00-07:00",)"
      R"("srv":[{"port":80,"hosts":[]}],"empty":{}})"
      "\n";
  const std::string pretty =
      "{\n"
      "  \"name\": \"x \\\"y\\\"\",\n"
      "  \"n\": 3,\n"
      "  \"f\": 1.5,\n"
      "  \"big\": 1e+300,\n"
      "  \"no\": \"nan\",\n"
      "  \"d\": \"1979-05-27T07:32:00-07:00\",\n"
      "  \"srv\": [\n"
      "    {\n"
      "      \"port\": 80,\n"
      "      \"hosts\": []\n"
      "    }\n"
      "  ],\n"
      "  \"empty\": {}\n"
      "}\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The same document goes through each case, so the two expected texts differ in layout alone.
  const Case cases[] = {
      {{doc}, compact},
      {{"--pretty", doc}, pretty},
      {{doc, "--compact"}, compact},
      {{"--compact", "--pretty", doc}, pretty},
      {{"--pretty", "--compact", doc}, compact},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.args));
    const tests::CommandOutcome got = json(tc.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, tc.out);
    EXPECT_EQ(got.err, "");
  }
}

// With standard output on a terminal (a pseudo-terminal here) the JSON is indented, unless
// --compact says otherwise.
TEST(VelkorJson, IndentedOnATerminal) {
  const std::string doc = scratchFile("tty.toml", "a = [1]\n");
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "--compact" : "no flag");
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The other end of the pseudo-terminal can't be opened until grantpt and then unlockpt have
    // succeeded.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
    // at once.
    const std::string terminal    = ::ptsname(master);
    std::vector<std::string> argv = {"velkor", "json", doc};
    if (compact) argv.push_back("--compact");
    // The command opens the terminal by name as its standard output, so isatty holds in the child
    // and the indented default applies. The diagnostics are still captured in got.err.
    const tests::CommandOutcome got =
        tests::RunCommandWithFiles(VELKOR_COMMAND, argv, "/dev/null", terminal);
    EXPECT_EQ(got.status, 0) << got.err;
    // The buffer is far larger than either expected output, which is a few dozen bytes at most.
    std::string out(4096, '\0');
    const ssize_t n = ::read(master, out.data(), out.size());
    ::close(master);
    // A failed read gives -1, which must not reach resize as a huge size; an empty string makes
    // the comparison below fail instead.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // The terminal writes each line feed as a carriage return and a line feed.
    EXPECT_EQ(out, compact ? "{\"a\":[1]}\r\n" : "{\r\n  \"a\": [\r\n    1\r\n  ]\r\n}\r\n");
  }
}

TEST(VelkorJson, StandardInputAndErrors) {
  // `out` and `errStart` are prefixes, which lets a case pin the first words of a help or usage
  // text without repeating all of it. An empty one means that the stream has to be empty.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out, errStart;
  };
  // Status 1 stands for input that was refused and 2 for a wrong command line. In the invalid
  // document "b = " fills four columns, so the missing value is reported at 2:5, with the caret
  // under column 5. In the classic case the mismatch is reported at column 12, the closing
  // bracket, after the item 2.0 has been read.
  const Case cases[] = {
      {"standard input", {"-"}, "a = [1, 2]\n", 0, "{\"a\":[1,2]}\n", ""},
      {"empty document", {"-"}, "", 0, "{}\n", ""},
      {"invalid document",
       {"-"},
       "a = 1\nb = \n",
       1,
       "",
       "<stdin>:2:5: error: unexpected input (expected a value)\nb = \n    ^\n"},
      {"classic rules",
       {"--toml=classic", "-"},
       "a = [1, 2.0]\n",
       1,
       "",
       "<stdin>:1:12: error: type mismatch in array of integers: found an item of type float\n"},
      {"missing file",
       {"/nonexistent.toml"},
       "",
       1,
       "",
       "/nonexistent.toml: error: cannot read: no such file or directory\n"},
      {"no file", {}, "", 2, "", "velkor json: missing argument\nusage: velkor json "},
      {"two files", {"a", "b"}, "", 2, "", "velkor json: unexpected argument \"b\"\n"},
      {"flag with a value",
       {"--pretty=yes", "-"},
       "",
       2,
       "",
       "velkor json: --pretty takes no value\n"},
      {"help", {"--help"}, "", 0, "Prints a TOML file", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const tests::CommandOutcome got = json(tc.args, tc.input);
    EXPECT_EQ(got.status, tc.status);
    EXPECT_TRUE(got.out.starts_with(tc.out)) << got.out;
    // starts_with is true for an empty prefix, so expected silence needs this separate check.
    if (tc.out.empty()) {
      EXPECT_EQ(got.out, "");
    }
    EXPECT_TRUE(got.err.starts_with(tc.errStart)) << got.err;
    if (tc.errStart.empty()) {
      EXPECT_EQ(got.err, "");
    }
  }
}

// Every valid fixture of every rule set: the one-line form is the library's plain JSON, and the
// indented form is the same text once the blanks outside strings are taken out.
TEST(VelkorJson, EveryFixtureOnOneLineAndIndented) {
  const fs::path source(VELKOR_SOURCE_DIR);
  std::size_t count = 0;
  for (const Rules rules : {Rules::Classic, Rules::Toml100, Rules::Toml110}) {
    // RulesName yields a spelling that the --toml option accepts, so one loop variable drives both
    // the subprocess and the library call.
    const std::string option = "--toml=" + std::string(velkor::parse::RulesName(rules));
    for (const velkor::parse::testing::Fixture& fixture : velkor::parse::testing::FixturesOf(
             rules, {source / "velkor/parse/testdata", source / "velkor/parse/testdata-toml"})) {
      // Invalid fixtures have no JSON to compare, so they are left out and not counted.
      if (!fixture.Valid()) continue;
      SCOPED_TRACE(option + " " + fixture.Document.string());
      const velkor::toml::Expected<velkor::toml::Document, velkor::toml::ParseError> doc =
          velkor::toml::ParseFile(fixture.Document, {.rules = rules});
      // ASSERT leaves the test here, because the lines below dereference `doc`.
      ASSERT_TRUE(doc);
      const tests::CommandOutcome compact = json({option, fixture.Document.string()});
      const tests::CommandOutcome pretty  = json({option, "--pretty", fixture.Document.string()});
      EXPECT_EQ(compact.status, 0);
      // MakePlainJSON takes a value rather than a table, so the root table is wrapped in one. The
      // command adds the final line feed itself, hence the "\n" in the comparison.
      const velkor::ast::ValuePtr root = velkor::ast::NewValue(velkor::ast::TypeTable, doc->Ptr());
      EXPECT_EQ(compact.out, velkor::ast::MakePlainJSON(*root) + "\n");
      EXPECT_EQ(pretty.status, 0);
      // Both sides are squeezed, so the texts may differ in blanks and line feeds between tokens
      // but not in a blank inside a string or key.
      EXPECT_EQ(squeezed(pretty.out), squeezed(compact.out));
      EXPECT_TRUE(pretty.out.ends_with("}\n"));
      ++count;
    }
  }
  // If the fixture directories were moved or came up empty, the loops would pass without checking
  // anything; this floor on the total over the three rule sets makes that fail.
  EXPECT_GT(count, 300u);
}

}  // namespace

// velkor check as a subprocess: compiler-style errors with the source line and a caret, several
// files, unreadable ones, the rule sets and the statuses.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/testing.hpp"

namespace {

namespace fs = std::filesystem;

// Writes `text` to a file named `name` in the scratch folder; gives its path.
std::string scratchFile(const std::string& name, const std::string& text) {
  const fs::path path = tests::ScratchDir() / name;
  // Binary mode keeps the bytes as given, so the line and column numbers expected below hold. The
  // temporary stream closes the file at the end of the statement.
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// The arguments follow the program name and the subcommand. The input matters only when the
// arguments name - as a file.
tests::CommandOutcome check(const std::vector<std::string>& args, std::string_view input = "") {
  std::vector<std::string> argv = {"velkor", "check"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tests::RunCommand(VELKOR_COMMAND, argv, input);
}

TEST(VelkorCheck, ReportsEachFileLikeACompiler) {
  // Mixes an integer and a string in one array: accepted by default and with 1.0, refused by the
  // classic rules.
  const std::string good  = scratchFile("good.toml", "a = 1\n[t]\nb = [1, \"x\"]\n");
  // A tab counts as one column, so @ is at column 7: tab, b, space, =, space, tab, @. The caret
  // line repeats the tabs to stay aligned at any tab width.
  const std::string value = scratchFile("value.toml", "a = 1\n\tb = \t@\n");
  const std::string start = scratchFile("start.toml", "= 1\n");
  const std::string eof   = scratchFile("eof.toml", "s = \"abc");
  // The repeated header is reported once its line has been read, at 4:1, so the source line
  // printed above the caret is empty.
  const std::string twice = scratchFile("twice.toml", "[a]\nx = 1\n[a]\n");
  // The two runes take five bytes but two columns, so the space after the closing quote is column
  // 9; counted in bytes it would be 12.
  const std::string wide  = scratchFile("wide.toml", "k = \"\u00e9\u20ac\" x\n");
  const std::string dir   = tests::ScratchDir().string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Files are handled in order and a failure does not stop the run, so one bad file makes the
  // status 1 while valid ones print nothing. The classic error points at column 12, the closing
  // bracket after the string item. The last case relies on no file named -x in the working
  // directory.
  const Case cases[] = {
      {"valid", {good}, 0, ""},
      {"a value missing, tabs kept under the caret",
       {value},
       1,
       value + ":2:7: error: unexpected input (expected a value)\n\tb = \t@\n\t    \t^\n"},
      {"start of file",
       {start},
       1,
       start + ":1:1: error: unexpected input (expected key/value pair, table or array of "
               "tables)\n= 1\n^\n"},
      {"end of input",
       {eof},
       1,
       eof + ":1:9: error: unexpected end of file (expected closing quotation marks)\n"
             "s = \"abc\n        ^\n"},
      {"a broken rule",
       {twice},
       1,
       twice + ":4:1: error: invalid table: table value already exists at key [a]\n\n^\n"},
      {"runes of several bytes are one column each",
       {wide},
       1,
       wide + ":1:9: error: unexpected input (expected end of line)\nk = \"\u00e9\u20ac\" x\n"
              "        ^\n"},
      {"every file, in order",
       {value, good, start},
       1,
       value + ":2:7: error: unexpected input (expected a value)\n\tb = \t@\n\t    \t^\n" + start +
           ":1:1: error: unexpected input (expected key/value pair, table or array of "
           "tables)\n= 1\n^\n"},
      {"unreadable files",
       {"/nonexistent/x.toml", dir, good},
       1,
       "/nonexistent/x.toml: error: cannot read: no such file or directory\n" + dir +
           ": error: cannot read: is a directory\n"},
      {"mixed arrays by classic rules",
       {"--toml=classic", good},
       1,
       good + ":3:12: error: type mismatch in array of integers: found an item of type string\n"
              "b = [1, \"x\"]\n           ^\n"},
      {"mixed arrays by 1.0", {"--toml=1.0", good}, 0, ""},
      {"a file named like an option, after --",
       {"--", "-x"},
       1,
       "-x: error: cannot read: no such file or directory\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const tests::CommandOutcome got = check(tc.args);
    EXPECT_EQ(got.status, tc.status);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, tc.err);
  }
}

TEST(VelkorCheck, StandardInput) {
  tests::CommandOutcome got = check({"-"}, "a = 1\nb = \n");
  EXPECT_EQ(got.status, 1);
  // Standard input is shown as <stdin>, and the source line keeps its trailing space.
  EXPECT_EQ(got.err, "<stdin>:2:5: error: unexpected input (expected a value)\nb = \n    ^\n");
  got = check({"-"}, "a = 1\n");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
}

TEST(VelkorCheck, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart, errStart;
  };
  // Status 2 marks a faulty command line, apart from the 1 given for a file that failed. Both
  // option errors are found before a.toml is opened, so it need not exist. Help goes to standard
  // output and succeeds without a file.
  const Case cases[] = {
      {{}, 2, "", "velkor check: missing argument\nusage: velkor check "},
      {{"--help"}, 0, "Reads each TOML file", ""},
      {{"--toml=0.5", "a.toml"}, 2, "", "velkor check: unknown TOML version \"0.5\""},
      {{"--quiet", "a.toml"}, 2, "", "velkor check: unknown option --quiet"},
  };
  for (const Case& tc : cases) {
    // Prints the whole vector because the first case has no arguments, so there is no front
    // element to show.
    SCOPED_TRACE(::testing::PrintToString(tc.args));
    const tests::CommandOutcome got = check(tc.args);
    EXPECT_EQ(got.status, tc.status);
    // Only the beginnings are compared, since usage text follows them; an empty expected start
    // matches any output.
    EXPECT_TRUE(got.out.starts_with(tc.outStart)) << got.out;
    EXPECT_TRUE(got.err.starts_with(tc.errStart)) << got.err;
  }
}

}  // namespace

// The decoder command as a subprocess: arguments, streams and exit statuses.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing.hpp"

namespace {

namespace fs = std::filesystem;

using Outcome = tests::CommandOutcome;

// Runs the command with the argument vector `argv` (argv[0] included) and standard input read
// from `stdinPath`; standard output goes to `stdoutPath` when given, else it is captured.
Outcome runWithStdin(const std::vector<std::string>& argv, const std::string& stdinPath,
                     const std::string& stdoutPath = "") {
  // For tests where the kind of file behind a stream matters, such as a directory as input or a
  // full device as output.
  return tests::RunCommandWithFiles(HARNWICK_TESTER, argv, stdinPath, stdoutPath);
}

// Takes the complete argument vector too, but feeds the input from a string and captures both
// output streams.
Outcome run(const std::vector<std::string>& argv, const std::string& input) {
  return tests::RunCommand(HARNWICK_TESTER, argv, input);
}

// The command takes the name shown here from argv[0], so the tests that expect this line pass
// "harnwick-tester" as the first argument.
const std::string kUsage = "Usage: harnwick-tester < <path to TOML-file>\n";

TEST(Command, ArgumentsAreCheckedByTheFlagRules) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // One dash or two introduce an option, and the message shows the name with one dash and without
  // its =value, so --verbose=1 is reported as -verbose. After two dashes are cut, ---x leaves -x,
  // which is bad syntax. A lone - is too short to be an option and counts as positional. After --
  // the text -h is positional as well. Only the first offending argument is reported.
  const Case cases[] = {
      {{"-h"}, kUsage},
      {{"-help"}, kUsage},
      {{"--h"}, kUsage},
      {{"--help"}, kUsage},
      {{"-help=yes"}, kUsage},
      {{"--help=x"}, kUsage},
      {{"-x"}, "flag provided but not defined: -x\n" + kUsage},
      {{"--verbose"}, "flag provided but not defined: -verbose\n" + kUsage},
      {{"-x=1"}, "flag provided but not defined: -x\n" + kUsage},
      {{"--verbose=1"}, "flag provided but not defined: -verbose\n" + kUsage},
      {{"---x"}, "bad flag syntax: ---x\n" + kUsage},
      {{"-=x"}, "bad flag syntax: -=x\n" + kUsage},
      {{"--="}, "bad flag syntax: --=\n" + kUsage},
      {{"file.toml"}, kUsage},
      {{"-"}, kUsage},
      {{"--", "x"}, kUsage},
      {{"--", "-h"}, kUsage},
      {{"-x", "-h"}, "flag provided but not defined: -x\n" + kUsage},
      {{"file.toml", "-x"}, kUsage},
  };
  for (const Case& tc : cases) {
    std::vector<std::string> argv = {"harnwick-tester"};
    argv.insert(argv.end(), tc.args.begin(), tc.args.end());
    SCOPED_TRACE(tc.args.front());
    // The input is a valid document, so the failure can come only from the arguments, and the
    // empty output shows that nothing was decoded.
    const Outcome got = run(argv, "a = 1\n");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, tc.err);
    EXPECT_EQ(got.out, "");
  }
}

TEST(Command, UsageShowsTheBaseNameOfTheProgram) {
  struct Case {
    std::string program;
    std::string shown;
  };
  // The executable run is the same each time; only argv[0] changes. Trailing slashes go first, so
  // ./tools/decoder/ becomes ./tools/decoder and then decoder, while /// shrinks to a single slash
  // and stops there.
  const Case cases[] = {
      {"/opt/bin/harnwick-tester", "harnwick-tester"},
      {"./tools/decoder/", "decoder"},
      {"", "."},
      {"///", "/"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.program);
    const Outcome got = run({tc.program, "-h"}, "");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "Usage: " + tc.shown + " < <path to TOML-file>\n");
  }
}

TEST(Command, DecodesStandardInput) {
  struct Case {
    std::vector<std::string> argv;
    std::string input;
    std::string out;
  };
  // Empty input is a valid document with an empty root table. A -- with nothing after it leaves no
  // positional argument, so decoding goes ahead.
  const Case cases[] = {
      {{"harnwick-tester"}, "", "{}\n"},
      {{"harnwick-tester", "--"},
       "a = 1\n",
       "{\"a\": {\"type\": \"integer\", \"value\": \"1\"}}\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.input);
    const Outcome got = run(tc.argv, tc.input);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, tc.out);
    EXPECT_EQ(got.err, "");
  }
}

TEST(Command, ReportsInvalidDocumentsOnOneLine) {
  struct Case {
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"=",
       "Error decoding TOML: unexpected input (expected key/value pair, table or array of "
       "tables) at start of file\n"},
      {"a = 1\nb = \n",
       "Error decoding TOML: unexpected input (expected a value) at line 2, column 5\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.input);
    const Outcome got = run({"harnwick-tester"}, tc.input);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, tc.err);
    // Parsing finishes before any JSON is written, so an invalid document leaves standard output
    // empty.
    EXPECT_EQ(got.out, "");
  }
}

TEST(Command, UnreadableInputIsAnInputError) {
  // A directory can be opened but not read, so the failure appears while reading and is reported
  // as a decoding error with status 1, not as a misuse with status 2.
  const Outcome got = runWithStdin({"harnwick-tester"}, "/");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  // Only the start is compared, as the rest depends on the system's error; the count below still
  // holds the report to one line.
  EXPECT_EQ(got.err.rfind("Error decoding TOML: unexpected error '", 0), 0u) << got.err;
  EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1);
}

TEST(Command, UnwritableOutputIsAFailure) {
  const fs::path inPath = tests::ScratchDir() / "stdin";
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the command opens it.
  std::ofstream(inPath, std::ios::binary) << "a = 1\n";
  // On Linux each write to /dev/full fails with ENOSPC. The command keeps the first error and
  // skips later pieces, so a single line is expected.
  const Outcome got = runWithStdin({"harnwick-tester"}, inPath.string(), "/dev/full");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "Error writing output: No space left on device\n");
}

// An expected line as a fixture holds it, with exactly one trailing newline.
std::string expectedLine(const fs::path& path, const std::string& prefix = "") {
  std::string line = tests::ReadFile(path);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  // An empty prefix matches at position 0, so a .json line is left as it is.
  if (line.rfind(prefix, 0) != 0) line.insert(0, prefix);
  return line + "\n";
}

// Every fixture document through the built command: a .json fixture is the expected standard
// output line, a .err fixture the expected error line (with or without the command's prefix).
TEST(Command, DecodesEveryFixture) {
  std::vector<fs::path> documents;
  for (const auto& entry : fs::recursive_directory_iterator(FIXTURES_DIR)) {
    if (entry.path().extension() == ".toml") documents.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting makes runs and their failure output
  // repeatable.
  std::sort(documents.begin(), documents.end());
  // Without this an empty folder would pass, as the loop would check nothing.
  ASSERT_FALSE(documents.empty());
  for (const fs::path& document : documents) {
    SCOPED_TRACE(document.string());
    fs::path json = document, err = document;
    json.replace_extension(".json");
    err.replace_extension(".err");
    const Outcome got = runWithStdin({"harnwick-tester"}, document.string());
    // A .json file decides the outcome: when it exists, success is expected and an .err file
    // beside it is not consulted.
    if (fs::exists(json)) {
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, expectedLine(json));
      EXPECT_EQ(got.err, "");
    } else {
      // ASSERT ends the test here, before expectedLine would read a file that does not exist.
      ASSERT_TRUE(fs::exists(err)) << "no expectation beside the fixture";
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, expectedLine(err, "Error decoding TOML: "));
    }
  }
}

}  // namespace

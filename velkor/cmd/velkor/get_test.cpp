// velkor get as a subprocess: key paths with quoted parts and indices, the forms values are
// printed in, and the errors and statuses.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/testing.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the command against one shared document and compares what it prints with literals. The
// document holds scalars of each kind, nested arrays, an array of tables for indices, and keys
// that need quotes. One test loops over paths that find a value, the other over paths, files and
// command lines that are refused.
const char* const document = R"(title = "TOML \"x\"\nline2"
empty = ""
[package]
version = "0.1.0"
port = -8080
big = 1e300
whole = 3.0
tiny = 1.5e-7
zero = -0.0
up = inf
down = -inf
none = nan
yes = true
when = 1979-05-27T07:32:00-07:00
utc = 1979-05-27T07:32:00.5Z
local = 1979-05-27T07:32:00
day = 1979-05-27
time = 07:32:00.25
list = [1, [2, 3], "x"]
[[servers]]
name = "alpha"
"host name" = "a.example"
[[servers]]
name = "beta"
[x."a.b"]
c = 1
[lit]
'C:\' = "dir"
)";

// `input` is the text given on standard input, which matters only when the file argument is "-".
tests::CommandOutcome get(const std::vector<std::string>& args, std::string_view input = "") {
  std::vector<std::string> argv = {"velkor", "get"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tests::RunCommand(VELKOR_COMMAND, argv, input);
}

// Writes the document afresh for the calling test and gives its path. The temporary stream closes
// at the end of its statement, so the file is complete on return.
std::string documentFile() {
  const fs::path path = tests::ScratchDir() / "get.toml";
  std::ofstream(path, std::ios::binary) << document;
  return path.string();
}

TEST(VelkorGet, PrintsOneValue) {
  const std::string file = documentFile();
  struct Case {
    std::string path, out;
  };
  // The floats exercise each branch of appendFloat: 3.0 converts to "3" and gains ".0", 1e300
  // converts to "1e+300" and loses the plus, 1.5e-7 converts to "1.5e-07" and loses the zero. The
  // title's \n is an escape in the TOML text, since the document is a raw string, and prints as a
  // real line feed.
  const Case cases[] = {
      {"package.version", "0.1.0\n"},
      {"title", "TOML \"x\"\nline2\n"},
      {"empty", "\n"},
      {"package.port", "-8080\n"},
      {"package.big", "1e300\n"},
      {"package.whole", "3.0\n"},
      {"package.tiny", "1.5e-7\n"},
      {"package.zero", "-0.0\n"},
      {"package.up", "inf\n"},
      {"package.down", "-inf\n"},
      {"package.none", "nan\n"},
      {"package.yes", "true\n"},
      {"package.when", "1979-05-27T07:32:00-07:00\n"},
      {"package.utc", "1979-05-27T07:32:00.5Z\n"},
      {"package.local", "1979-05-27T07:32:00\n"},
      {"package.day", "1979-05-27\n"},
      {"package.time", "07:32:00.25\n"},
      {"package.list", "[1,[2,3],\"x\"]\n"},
      {"package.list[1][0]", "2\n"},
      {"servers[0].name", "alpha\n"},
      {"servers[0].\"host name\"", "a.example\n"},
      {"servers[1]", "{\"name\":\"beta\"}\n"},
      {" servers [ 1 ] . name ", "beta\n"},
      {"x.\"a.b\".c", "1\n"},
      {"\"x\".\"a\\u002eb\".c", "1\n"},
      {"lit.'C:\\'", "dir\n"},
      {"x", "{\"a.b\":{\"c\":1}}\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.path);
    const tests::CommandOutcome got = get({file, tc.path});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, tc.out);
    EXPECT_EQ(got.err, "");
  }
  // The child's output is captured and not a terminal, so JSON stays on one line, as in the cases
  // above, unless --pretty is given.
  const tests::CommandOutcome pretty = get({"--pretty", file, "servers[1]"});
  EXPECT_EQ(pretty.out, "{\n  \"name\": \"beta\"\n}\n");
  const tests::CommandOutcome stdinGet = get({"-", "a.b"}, "a.b = 'c'\n");
  EXPECT_EQ(stdinGet.out, "c\n");
}

TEST(VelkorGet, ErrorsAndStatuses) {
  const std::string file = documentFile();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errStart;
  };
  // A path that does not parse gives status 2, and a well-formed one that finds nothing gives 1.
  // Lookup errors name the path only as far as the value that stopped it: title.x reports title,
  // which is a string. Columns count from 1, so the open index a[1 is reported at column 4, just
  // past its end.
  const Case cases[] = {
      {"missing key", {file, "package.nope"}, 1, "velkor get: key package.nope not found\n"},
      {"missing key in the root", {file, "nope"}, 1, "velkor get: key nope not found\n"},
      {"quoted in the message", {file, "x.\"a b\""}, 1, "velkor get: key x.\"a b\" not found\n"},
      {"index out of range",
       {file, "servers[5]"},
       1,
       "velkor get: key servers[5]: index 5 out of range (array of 2)\n"},
      {"key into a string",
       {file, "title.x"},
       1,
       "velkor get: key title: expected table, found string\n"},
      {"index into a table",
       {file, "servers[0][1]"},
       1,
       "velkor get: key servers[0]: expected array, found table\n"},
      {"empty path", {file, ""}, 2, "velkor get: key path : empty key path at line 1, column 1\n"},
      {"empty part",
       {file, "a..b"},
       2,
       "velkor get: key path a..b: expected a key at line 1, column 3\n"},
      {"bad index",
       {file, "a[x]"},
       2,
       "velkor get: key path a[x]: expected an index at line 1, column 3\n"},
      {"open index",
       {file, "a[1"},
       2,
       "velkor get: key path a[1: expected ']' at line 1, column 4\n"},
      {"open string",
       {file, "\"a"},
       2,
       "velkor get: key path \"a: unterminated string at line 1, column 1\n"},
      {"bad escape",
       {file, "\"\\q\""},
       2,
       "velkor get: key path \"\\q\": invalid escape \\q at line 1, column 2\n"},
      {"two keys",
       {file, "a b"},
       2,
       "velkor get: key path a b: expected '.' or '[' at line 1, column 3\n"},
      {"unreadable file",
       {"/nonexistent.toml", "a"},
       1,
       "/nonexistent.toml: error: cannot read: no such file or directory\n"},
      {"invalid document",
       {"-", "a"},
       1,
       "<stdin>:1:5: error: unexpected input (expected a value)\n"},
      {"no path", {file}, 2, "velkor get: missing argument\n"},
      {"too many", {file, "a", "b"}, 2, "velkor get: unexpected argument \"b\"\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Every case gets this broken document on standard input, but only the one with "-" as its
    // file reads it. Its value is missing, so the error points at column 5, the line feed.
    const tests::CommandOutcome got = get(tc.args, "a = \n");
    EXPECT_EQ(got.status, tc.status);
    // No failure may print anything on standard output, where a script would take it for the
    // value.
    EXPECT_EQ(got.out, "");
    EXPECT_TRUE(got.err.starts_with(tc.errStart)) << got.err;
  }
}

}  // namespace

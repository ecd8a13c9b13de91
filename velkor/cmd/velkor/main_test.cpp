// The velkor command as a subprocess: the dispatcher, the option parser, encode (against
// harnwick-tester over every valid fixture) and fmt (against golden files).

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "velkor/parse/fixtures.hpp"
#include "velkor/toml/parse.hpp"

#include "tests/harness_json.hpp"

namespace {

namespace fs = std::filesystem;

// `status` is the exit status, or 128 plus the signal number if a signal ended the process.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the bytes unchanged. A file that can't be opened gives an empty string, so a missing
// golden file shows up as a failed comparison.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The static is initialised once, so all tests of a process share one directory. mkdtemp writes
// the chosen name over the X's, which is why the pattern is a writable array and not a pointer to
// a literal.
fs::path scratchDir() {
  static const fs::path dir = [] {
    char pattern[]   = "/tmp/velkor-cmd-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return fs::path(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

// Runs `program` with `args` and `input` on standard input.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::string& input = "") {
  // These three paths are reused by each call, so runs must follow one another. The results are
  // copied into the Outcome before a later run truncates the files.
  const fs::path inPath = scratchDir() / "stdin", outPath = scratchDir() / "stdout",
                 errPath = scratchDir() / "stderr";
  // The input is complete and closed before the fork. With files instead of pipes, the child can
  // write any amount while the parent just waits for it.
  std::ofstream(inPath, std::ios::binary) << input;
  const pid_t pid = ::fork();
  // The child leaves through execv or _exit, never by returning, so it can't go on running the
  // tests or flush buffers copied from the parent. Status 127 is what shells report for a command
  // they can't run.
  if (pid == 0) {
    const int in  = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // execv takes non-const pointers but doesn't change the strings, so the casts are harmless.
    // The strings belong to `program` and `args`, which outlive the call, and the array has to end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // An exit status of 2 stays 2, while death by signal 11 becomes 139, which can't be mistaken for
  // the command's own statuses 0, 1 and 2.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), readFile(outPath),
          readFile(errPath)};
}

Outcome velkor(const std::vector<std::string>& args, const std::string& input = "") {
  return run(VELKOR_COMMAND, args, input);
}

TEST(VelkorCommand, DispatchesSubcommandsAndRefusesBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string_view outStart, err;  // err: the first line of standard error
  };
  // The rows without a known subcommand are settled in main, and most others by the shared option
  // parser. The last gets past the options and fails on the file, so its status is 1 and not 2.
  const Case cases[] = {
      {{}, 2, "", "velkor: missing subcommand"},
      {{"--help"}, 0, "usage: velkor <subcommand> [options]", ""},
      {{"help"}, 0, "usage: velkor <subcommand> [options]", ""},
      {{"--version"}, 0, "velkor 0.1.0\n", ""},
      {{"frob"}, 2, "", "velkor: unknown subcommand \"frob\""},
      {{"encode", "--help"}, 0, "Reads a document in tagged JSON", ""},
      {{"encode", "--toml=2.0"},
       2,
       "",
       "velkor encode: unknown TOML version \"2.0\" (expected 1.0, 1.1 or classic)"},
      {{"encode", "--toml"}, 2, "", "velkor encode: --toml needs a value"},
      {{"encode", "--check"}, 2, "", "velkor encode: unknown option --check"},
      {{"encode", "-x"}, 2, "", "velkor encode: unknown option -x"},
      {{"encode", "file.json"}, 2, "", "velkor encode: unexpected argument \"file.json\""},
      {{"fmt"}, 2, "", "velkor fmt: missing argument"},
      {{"fmt", "--check=yes", "a.toml"}, 2, "", "velkor fmt: --check takes no value"},
      {{"fmt", "a.toml", "b.toml"}, 2, "", "velkor fmt: unexpected argument \"b.toml\""},
      {{"fmt", "/nonexistent/a.toml"}, 1, "", "velkor fmt: cannot open /nonexistent/a.toml"},
  };
  for (const Case& c : cases) {
    // "{}" is a complete, empty tagged JSON document, so input is there for any case that gets as
    // far as reading it.
    const Outcome outcome = velkor(c.args, "{}");
    std::string what;
    for (const std::string& arg : c.args) what += " " + arg;
    EXPECT_EQ(outcome.status, c.status) << what;
    EXPECT_TRUE(outcome.out.starts_with(c.outStart)) << what << ": " << outcome.out;
    // If there is no line feed, find gives npos and substr takes the whole text, so an empty
    // standard error compares equal to an empty `err`.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.err) << what;
    // For refusals by a subcommand's option parser, the usage line has to follow the error line.
    if (c.status == 2 && !c.err.empty() && c.args.size() > 0 && c.args[0] != "frob") {
      EXPECT_NE(outcome.err.find("usage: velkor"), std::string::npos) << what;
    }
  }
}

// Every valid fixture of every rule set: its JSON -> velkor encode by that rule set -> TOML reads
// back by those rules to the same JSON, from both forms of tagged JSON; by the classic rules
// harnwick-tester reads it.
TEST(VelkorEncode, EncodesEveryValidFixtureSoThatTheDecoderReadsItBack) {
  std::size_t count = 0;
  const fs::path source(VELKOR_SOURCE_DIR);
  for (const velkor::parse::Rules rules :
       {velkor::parse::Rules::Classic, velkor::parse::Rules::Toml100,
        velkor::parse::Rules::Toml110}) {
    const std::string option = "--toml=" + std::string(velkor::parse::RulesName(rules));
    for (const velkor::parse::testing::Fixture& fixture : velkor::parse::testing::FixturesOf(
             rules, {source / "velkor/parse/testdata", source / "velkor/parse/testdata-toml"})) {
      if (!fixture.Valid()) continue;
      const std::string json    = readFile(fixture.Expected);
      // The second form is built from the fixture's own TOML, parsed by the same rules, so it
      // describes the same document as the expected file.
      const std::string harness = velkor::testing::HarnessJSON(
          velkor::toml::ParseFile(fixture.Document, {.rules = rules}).value().Ptr());
      for (const std::string& input : {json, harness}) {
        const Outcome encoded = velkor({"encode", option}, input);
        // The encoder's output is parsed next, so a failure here ends the test rather than leading
        // to follow-on errors.
        ASSERT_EQ(encoded.status, 0) << fixture.Expected << ": " << encoded.err;
        EXPECT_EQ(encoded.err, "");
        const velkor::toml::Expected<velkor::toml::Document, velkor::toml::ParseError> back =
            velkor::toml::ParseString(encoded.out, {.rules = rules});
        ASSERT_TRUE(back) << fixture.Expected << ": " << back.error().String() << "\n"
                          << encoded.out;
        // The expected files end with a line feed and MakeHarnwick's text does not. Comparing with
        // `json` for both inputs also shows that the two forms encode to equal documents.
        EXPECT_EQ((*back)->MakeHarnwick() + "\n", json) << fixture.Expected << ":\n" << encoded.out;
        if (rules == velkor::parse::Rules::Classic) {
          const Outcome decoded = run(HARNWICK_TESTER, {}, encoded.out);
          EXPECT_EQ(decoded.out, json) << fixture.Expected << ":\n" << encoded.out << decoded.err;
        }
      }
      ++count;
    }
  }
  // Guards against the loops passing because no fixtures were found; the count adds up the
  // fixtures of all three rule sets.
  EXPECT_GT(count, 300u);
}

TEST(VelkorEncode, RefusesWithOneErrorLine) {
  struct Case {
    std::string_view rules, json, err;
  };
  // Errors in reading the JSON carry a position: {"a": is followed by a blank, six columns in all,
  // so the text ends at column 7, and a bad tag or value is reported at its opening quote, such as
  // column 16 for "int". Errors in writing TOML name the key instead, as in a[1], since the JSON
  // itself was well formed and only the chosen rule set can't express it.
  const Case cases[] = {
      {"1.1", "{\"a\": ",
       "Error encoding TOML: tagged JSON: unexpected end of the JSON text at line 1, column 7\n"},
      {"1.1", "{\"a\": {\"type\": \"int\", \"value\": \"1\"}}",
       "Error encoding TOML: tagged JSON: unknown type tag \"int\" at line 1, column 16\n"},
      {"1.1", "{\"a\": {\"type\": \"float\", \"value\": \"one\"}}",
       "Error encoding TOML: tagged JSON: invalid float value \"one\" at line 1, column 34\n"},
      {"1.1", "{\"a\": {\"type\": \"datetime\", \"value\": \"1979-05-27T07:32:00+24:00\"}}",
       "Error encoding TOML: tagged JSON: invalid datetime value \"1979-05-27T07:32:00+24:00\" at "
       "line 1, column 37\n"},
      {"classic",
       "{\"a\": [{\"type\": \"integer\", \"value\": \"1\"}, "
       "{\"type\": \"string\", \"value\": \"x\"}]}",
       "Error encoding TOML: cannot write key a[1] in TOML classic: an array of integers also "
       "holds a string\n"},
      {"classic", "{\"a\": {\"type\": \"time-local\", \"value\": \"23:59:60\"}}",
       "Error encoding TOML: cannot write key a in TOML classic: second 60 is not 0 to 59\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome =
        velkor({"encode", "--toml=" + std::string(c.rules)}, std::string(c.json));
    EXPECT_EQ(outcome.status, 1) << c.json;
    // A refused document leaves nothing on standard output, so a reader further down a pipe gets
    // no partial TOML.
    EXPECT_EQ(outcome.out, "") << c.json;
    EXPECT_EQ(outcome.err, c.err) << c.json;
  }
  // A leap second is TOML 1.0 and 1.1 but not classic.
  EXPECT_EQ(velkor({"encode"}, "{\"a\": {\"type\": \"time-local\", \"value\": \"23:59:60\"}}").out,
            "a = 23:59:60\n");
}

// A realistic configuration written in each rule set, pinned: testdata/config.<rules>.toml.
TEST(VelkorFmt, WritesTheExampleConfigurationAsPinned) {
  const std::string source = std::string(VELKOR_SOURCE_DIR) + "/examples/config.toml";
  // These are the spellings of the --toml option and also the middle part of the golden files'
  // names.
  for (const char* rules : {"classic", "1.0", "1.1"}) {
    const fs::path golden = fs::path(VELKOR_SOURCE_DIR) / "velkor/cmd/velkor/testdata" /
                            (std::string("config.") + rules + ".toml");
    const Outcome outcome = velkor({"fmt", std::string("--toml=") + rules, source});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The comparison is by bytes, so a change in the writer's layout means updating the golden
    // files too.
    EXPECT_EQ(outcome.out, readFile(golden)) << rules;
    // The golden file is formatted, and decodes to the same document as the source.
    EXPECT_EQ(velkor({"fmt", "--check", std::string("--toml=") + rules, golden.string()}).status,
              0);
    // Comparing the tagged JSON ignores layout, so this checks that formatting kept keys, types
    // and values.
    EXPECT_EQ(velkor::toml::ParseFile(golden).value().Ptr()->MakeHarnwick(),
              velkor::toml::ParseFile(source).value().Ptr()->MakeHarnwick());
  }
  // The example isn't in the writer's own layout, so --check names it and exits with 1, without
  // printing the rewritten text.
  const Outcome check = velkor({"fmt", "--check", source});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, "velkor fmt: " + source + " is not formatted\n");
}

TEST(VelkorFmt, ReportsDocumentsThatDoNotRead) {
  const fs::path bad = scratchDir() / "bad.toml";
  std::ofstream(bad) << "a = \n";
  // "a = " fills four columns, so the missing value is reported at column 5.
  const Outcome outcome = velkor({"fmt", bad.string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "velkor fmt: " + bad.string() +
                             ": unexpected input (expected a value) at line 1, column 5\n");
  const fs::path sorted = scratchDir() / "sorted.toml";
  std::ofstream(sorted) << "b = 1\na = 2\n";
  // Everything after "--" is positional, so this also covers an option placed before the marker
  // and the file after it.
  EXPECT_EQ(velkor({"fmt", "--sort-keys", "--", sorted.string()}).out, "a = 2\nb = 1\n");
}

}  // namespace

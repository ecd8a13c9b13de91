// velkor decode as a subprocess: byte for byte what harnwick-tester prints under the classic
// rules, each rule set's fixture outcomes, the harness form, and the command line.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "velkor/parse/fixtures.hpp"
#include "velkor/toml/parse.hpp"
#include "velkor/toml/tagged_json.hpp"

#include "tests/harness_json.hpp"
#include "tests/testing.hpp"

namespace {

namespace fs = std::filesystem;
using velkor::parse::Rules;

// Each test starts the built command as a child process with a document on its standard input,
// then compares the exit status, standard output and standard error. What is expected comes from a
// run of the reference tool on the same input, from the fixtures' expected files, or from literals
// in the test. Two tests walk the fixture folders under this source path; the others make their
// own input in the scratch folder. The helpers below build the command line and list the
// documents.
const fs::path source(VELKOR_SOURCE_DIR);

// Puts the program name and the subcommand before `args`, so the options under test start at
// argv[2]. `input` is the path of a file to attach as standard input, not its text.
tests::CommandOutcome decode(const std::vector<std::string>& args, const fs::path& input) {
  std::vector<std::string> argv = {"velkor", "decode"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tests::RunCommandWithFiles(VELKOR_COMMAND, argv, input.string());
}

// A directory iterator gives entries in no fixed order, so the sort keeps the order of runs and of
// failure messages stable. A folder that does not exist makes the iterator throw, so it can't pass
// for an empty one.
std::vector<fs::path> documentsUnder(const fs::path& folder) {
  std::vector<fs::path> documents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".toml") documents.push_back(entry.path());
  }
  std::sort(documents.begin(), documents.end());
  return documents;
}

// Under the classic rules with the classic JSON (given, or the default for classic), every
// document of the fixtures, valid or not, gives harnwick-tester's streams and status exactly.
TEST(VelkorDecode, ClassicIsHarnwickTesterByteForByte) {
  std::size_t count = 0;
  for (const fs::path& folder :
       {source / "velkor/parse/testdata", source / "velkor/parse/testdata-toml"}) {
    for (const fs::path& document : documentsUnder(folder)) {
      SCOPED_TRACE(document.string());
      // The reference runs once per document, and both command lines below are held against that
      // one outcome.
      const tests::CommandOutcome want =
          tests::RunCommandWithFiles(HARNWICK_TESTER, {"harnwick-tester"}, document.string());
      // The second command line also gives the rule set as a separate argument, so both ways of
      // passing an option's value are run over every document.
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{"--toml=classic", "--json=classic"},
            std::vector<std::string>{"--toml", "classic"}}) {
        const tests::CommandOutcome got = decode(args, document);
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.out, want.out);
        EXPECT_EQ(got.err, want.err);
      }
      ++count;
    }
  }
  // The loops pass when they find no documents, so this floor catches fixtures that went missing.
  // A document counts once, though it is decoded twice.
  EXPECT_GT(count, 400u);
}

// Every rule set's fixtures: the expected conformance JSON line (--json=classic) or error line,
// and in the harness form (the default for 1.0 and 1.1) the same document, as the tests' own
// harness renderer writes it and as the tagged JSON reader reads it back.
TEST(VelkorDecode, EveryRuleSetGivesItsFixtureOutcomes) {
  std::size_t count = 0;
  for (const Rules rules : {Rules::Classic, Rules::Toml100, Rules::Toml110}) {
    // The name is pasted into the option, so RulesName has to give a spelling that --toml takes.
    const std::string option = "--toml=" + std::string(velkor::parse::RulesName(rules));
    for (const velkor::parse::testing::Fixture& fixture : velkor::parse::testing::FixturesOf(
             rules, {source / "velkor/parse/testdata", source / "velkor/parse/testdata-toml"})) {
      SCOPED_TRACE(option + " " + fixture.Expected.string());
      const std::string expected          = tests::ReadFile(fixture.Expected);
      const tests::CommandOutcome classic = decode({option, "--json=classic"}, fixture.Document);
      const tests::CommandOutcome harness = decode({option, "--json=harness"}, fixture.Document);
      // A refused document gives the same error line in both forms, because Decode tests for the
      // decoder's error before it writes any JSON. For the same reason standard output has to stay
      // empty.
      if (!fixture.Valid()) {
        EXPECT_EQ(classic.status, 1);
        EXPECT_EQ(classic.out, "");
        EXPECT_EQ(classic.err, expected);
        EXPECT_EQ(harness.status, 1);
        EXPECT_EQ(harness.out, "");
        EXPECT_EQ(harness.err, expected);
        // Counted here as well, since the continue skips the increment at the end of the loop.
        ++count;
        continue;
      }
      EXPECT_EQ(classic.status, 0) << classic.err;
      EXPECT_EQ(classic.out, expected);
      EXPECT_EQ(classic.err, "");
      EXPECT_EQ(harness.status, 0) << harness.err;
      EXPECT_EQ(harness.err, "");
      // The document is parsed again inside the test process by the same rules, which gives a tree
      // to render without going through the command.
      const velkor::toml::Expected<velkor::toml::Document, velkor::toml::ParseError> doc =
          velkor::toml::ParseFile(fixture.Document, {.rules = rules});
      // An ASSERT rather than an EXPECT, as doc is dereferenced next. It leaves the whole test, so
      // the fixtures after a failing one are not run.
      ASSERT_TRUE(doc);
      // Decode writes a line feed after the JSON and the renderer's text has none, hence the one
      // added here.
      EXPECT_EQ(harness.out, velkor::testing::HarnessJSON(doc->Ptr()) + "\n");
      const velkor::toml::Expected<velkor::ast::TablePtr> back =
          velkor::toml::ReadTaggedJSON(harness.out);
      ASSERT_TRUE(back) << back.error().Message();
      // Closes the circle: harness JSON read back into a tree and written in the classic form has
      // to equal the fixture's expected line. A type or value lost in the harness form would show
      // up here.
      EXPECT_EQ((*back)->MakeHarnwick() + "\n", expected);
      // Without --json the classic rules give the classic form, so only the other two rule sets
      // can be compared with the harness output.
      if (rules != Rules::Classic) {
        EXPECT_EQ(decode({option}, fixture.Document).out, harness.out);
      }
      ++count;
    }
  }
  // Counts pairs of rule set and fixture, so one document can count more than once.
  EXPECT_GT(count, 700u);
}

TEST(VelkorDecode, DefaultsAndForms) {
  const fs::path doc = tests::ScratchDir() / "decode-forms.toml";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the command opens it. Binary mode keeps the line feeds as written.
  std::ofstream(doc, std::ios::binary)
      << "a = [1, 2]\nd = 1979-05-27T07:32:00\nn = -inf\n[[t]]\nx = 07:32:00.5\n";
  const std::string harness =
      R"({"a": [{"type": "integer", "value": "1"}, {"type": "integer", "value": "2"}], )"
      R"("d": {"type": "datetime-local", "value": "1979-05-27T07:32:00"}, )"
      R"("n": {"type": "float", "value": "-inf"}, )"
      R"("t": [{"x": {"type": "time-local", "value": "07:32:00.5"}}]})"
      "\n";
  // The same document differs here in the wrapper around the array a, in the type names of dates
  // and times, in the space instead of T between date and time, and in -Inf. The array of tables t
  // is a bare JSON array in both forms.
  const std::string classic =
      R"({"a": {"type": "array", "value": [{"type": "integer", "value": "1"}, {"type": "integer", "value": "2"}]}, )"
      R"("d": {"type": "local_datetime", "value": "1979-05-27 07:32:00"}, )"
      R"("n": {"type": "float", "value": "-Inf"}, )"
      R"("t": [{"x": {"type": "local_time", "value": "07:32:00.5"}}]})"
      "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Covers the default of each rule set, then --json overriding that default in both directions.
  // In the last case two --json settings disagree and the later one, harness, wins.
  const Case cases[] = {
      {{}, harness},
      {{"--toml=1.0"}, harness},
      {{"--toml=1.1", "--json=classic"}, classic},
      {{"--toml=classic"}, classic},
      {{"--toml=classic", "--json=harness"}, harness},
      {{"--json", "classic", "--json=harness"}, harness},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.args));
    const tests::CommandOutcome got = decode(tc.args, doc);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, tc.out);
    EXPECT_EQ(got.err, "");
  }
}

TEST(VelkorDecode, CommandLineAndFailures) {
  const fs::path valid = tests::ScratchDir() / "decode-valid.toml";
  const fs::path mixed = tests::ScratchDir() / "decode-mixed.toml";
  std::ofstream(valid, std::ios::binary) << "a = 1\n";
  // The string item fills columns 9 to 11, so the column 12 in the classic rules' error is the
  // closing bracket just after the item, not the item's start.
  std::ofstream(mixed, std::ios::binary) << "a = [1, \"x\"]\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path input;
    int status;
    // Both are beginnings of the expected text, not the whole of it; an empty one means that the
    // stream has to stay empty.
    std::string out, errStart;
  };
  // The cases with a wrong command line still get a valid document, so their status 2 can't come
  // from the input.
  const Case cases[] = {
      {"help", {"--help"}, valid, 0, "Reads a TOML document on standard input", ""},
      {"unknown JSON form",
       {"--json=tagged"},
       valid,
       2,
       "",
       "velkor decode: unknown JSON form \"tagged\" (expected harness or classic)\n"
       "usage: velkor decode [--toml=1.0|1.1|classic] [--json=harness|classic] < document.toml\n"},
      {"JSON form missing", {"--json"}, valid, 2, "", "velkor decode: --json needs a value\n"},
      {"unknown rules", {"--toml=2"}, valid, 2, "", "velkor decode: unknown TOML version \"2\""},
      {"unknown option", {"--pretty"}, valid, 2, "", "velkor decode: unknown option --pretty\n"},
      {"a file argument",
       {"doc.toml"},
       valid,
       2,
       "",
       "velkor decode: unexpected argument \"doc.toml\"\n"},
      {"mixed array by 1.1",
       {},
       mixed,
       0,
       R"({"a": [{"type": "integer", "value": "1"}, {"type": "string", "value": "x"}]})"
       "\n",
       ""},
      {"mixed array by classic",
       {"--toml=classic"},
       mixed,
       1,
       "",
       "Error decoding TOML: type mismatch in array of integers: found an item of type string "
       "at line 1, column 12\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const tests::CommandOutcome got = decode(tc.args, tc.input);
    EXPECT_EQ(got.status, tc.status);
    EXPECT_TRUE(got.out.starts_with(tc.out)) << got.out;
    // Every text starts with the empty string, so the prefix check alone would accept any output
    // here.
    if (tc.out.empty()) {
      EXPECT_EQ(got.out, "");
    }
    EXPECT_TRUE(got.err.starts_with(tc.errStart)) << got.err;
    if (tc.errStart.empty()) {
      EXPECT_EQ(got.err, "");
    }
  }
}

// Output that can't be written: status 1 and harnwick-tester's error line.
TEST(VelkorDecode, UnwritableOutputIsAnError) {
  const fs::path valid = tests::ScratchDir() / "decode-full.toml";
  std::ofstream(valid, std::ios::binary) << "a = 1\n";
  // On Linux every write to /dev/full fails for lack of space, which gives a failing output
  // without filling a disk.
  const tests::CommandOutcome want =
      tests::RunCommandWithFiles(HARNWICK_TESTER, {"harnwick-tester"}, valid.string(), "/dev/full");
  const tests::CommandOutcome got = tests::RunCommandWithFiles(
      VELKOR_COMMAND, {"velkor", "decode", "--toml=classic"}, valid.string(), "/dev/full");
  // Pins the reference to a failure first; otherwise two runs that both succeeded would compare as
  // equal.
  EXPECT_EQ(want.status, 1);
  EXPECT_EQ(got.status, want.status);
  // The line ends in the system's words for errno, which Decode clears before writing and reads
  // after the flush.
  EXPECT_EQ(got.err, want.err);
}

}  // namespace

namespace {

// Input that can't be read (a folder on standard input): harnwick-tester's error line.
TEST(VelkorDecode, UnreadableInputIsHarnwickTestersError) {
  const std::string folder = tests::ScratchDir().string();
  const tests::CommandOutcome want =
      tests::RunCommandWithFiles(HARNWICK_TESTER, {"harnwick-tester"}, folder);
  // A folder can be opened for reading, but reading from it fails, so the error arises in the
  // decoder's input step and not when the process starts.
  const tests::CommandOutcome got =
      tests::RunCommandWithFiles(VELKOR_COMMAND, {"velkor", "decode", "--toml=classic"}, folder);
  EXPECT_EQ(want.status, 1);
  // Status 1 would also fit a document that does not decode, so the text is checked to make sure
  // that reading was what failed.
  EXPECT_NE(want.err.find("is a directory"), std::string::npos) << want.err;
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, want.err);
}

}  // namespace

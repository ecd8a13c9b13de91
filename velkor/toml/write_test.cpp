#include "velkor/toml/write.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "velkor/ast/ast.hpp"
#include "velkor/parse/fixtures.hpp"
#include "velkor/parse/parse.hpp"
#include "velkor/toml/build.hpp"
#include "velkor/toml/parse.hpp"

#include "tests/roundtrip.hpp"

namespace velkor::toml {
namespace {

namespace fs = std::filesystem;
using parse::Rules;

std::string written(std::string_view document, const WriteOptions& options = {}) {
  const Expected<ast::TablePtr> doc = ParseString(document, {.rules = Rules::Classic});
  EXPECT_TRUE(doc) << doc.Err().Message();
  if (!doc) return "";
  const Expected<std::string> text = Write(**doc, options);
  EXPECT_TRUE(text) << text.Err().Message();
  return text ? *text : "";
}

// Documents (read by the classic rules) and the text the writer makes of them by default.
struct Form {
  std::string_view document;
  std::string_view text;
};
const Form forms[] = {
    {"", ""},
    // Scalars.
    {"a = 0x1F\nb = -0\nc = 1_000\nd = -9223372036854775808\n",
     "a = 31\nb = 0\nc = 1000\nd = -9223372036854775808\n"},
    {"a = 1.0\nb = 2.5e1\nc = 1e6\nd = 0.0001\ne = 1e-7\nf = -0.0\ng = 1e22\nh = 5e-324\n",
     "a = 1.0\nb = 25.0\nc = 1000000.0\nd = 0.0001\ne = 1e-7\nf = -0.0\ng = 1e22\nh = 5e-324\n"},
    {"a = inf\nb = -inf\nc = nan\nd = +nan\n", "a = inf\nb = -inf\nc = nan\nd = nan\n"},
    {"a = 0.1\nb = 123456789.125\nc = 1.7976931348623157e308\n",
     "a = 0.1\nb = 123456789.125\nc = 1.7976931348623157e308\n"},
    {"t = true\nf = false\n", "t = true\nf = false\n"},
    {"a = 1979-05-27t07:32:00z\nb = 1979-05-27 07:32:00.500+00:00\nc = 1979-05-27T00:32:00-07:30\n",
     "a = 1979-05-27T07:32:00Z\nb = 1979-05-27T07:32:00.5Z\nc = 1979-05-27T00:32:00-07:30\n"},
    {"a = 1979-05-27 07:32:00.999999\nb = 1979-05-27\nc = 07:32:00.123456789\n",
     "a = 1979-05-27T07:32:00.999999\nb = 1979-05-27\nc = 07:32:00.123456789\n"},
    // Strings: basic, literal when that spares escapes, escapes otherwise.
    {R"(a = "plain"
b = 'say "hi"'
c = "C:\\dir"
d = "tab\tand 'quote' and \"dq\""
e = "nul\u0000 del\u007F c1\u0085 bell\u0007"
f = "é ✓ 😀"
g = ""
)",
     R"(a = "plain"
b = 'say "hi"'
c = 'C:\dir'
d = "tab\tand 'quote' and \"dq\""
e = "nul\u0000 del\u007F c1\u0085 bell\u0007"
f = "é ✓ 😀"
g = ""
)"},
    {"a = \"one\\ntwo\"\n", "a = \"one\\ntwo\"\n"},
    {"a = \"\"\"\nA long text that runs over\nmore than one line.\"\"\"\n",
     "a = \"\"\"\nA long text that runs over\nmore than one line.\"\"\"\n"},
    {"a = '''\nA long text with C:\\paths\\in it\nand \"quotes\" too.'''\n",
     "a = '''\nA long text with C:\\paths\\in it\nand \"quotes\" too.'''\n"},
    // Three quotes in a row and quotes at the end are escaped in multi-line basic strings.
    {"a = \"\"\"\nsix quotes \\\"\\\"\\\"\\\"\\\"\\\" in the middle\nand two at the "
     "end\\\"\\\"\"\"\"\n",
     "a = \"\"\"\nsix quotes \"\"\\\"\"\"\\\" in the middle\nand two at the end\\\"\\\"\"\"\"\n"},
    {"a = \"\"\"\n\n  starts with a newline, and then a CR\\r here\"\"\"\n",
     "a = \"\"\"\n\n  starts with a newline, and then a CR\\r here\"\"\"\n"},
    // Keys.
    {"bare-key_1 = 1\n\"a b\" = 2\n\"\" = 3\n'a\"b' = 4\n\"tab\\tkey\" = 5\n\"3.14\" = 6\n",
     "bare-key_1 = 1\n\"a b\" = 2\n\"\" = 3\n'a\"b' = 4\n\"tab\\tkey\" = 5\n\"3.14\" = 6\n"},
    // Arrays: one line, or one item per line when long.
    {"a = [1, 2, 3]\nb = []\nc = [[1, 2], [\"x\"], []]\n",
     "a = [1, 2, 3]\nb = []\nc = [[1, 2], [\"x\"], []]\n"},
    {"a = [\"a fairly long string\", \"another fairly long string\", \"and a third one too\"]\n",
     "a = [\n  \"a fairly long string\",\n  \"another fairly long string\",\n  \"and a third one "
     "too\",\n]\n"},
    // Tables: sections under the root, dotted keys where they were dotted keys, small tables
    // deeper down on one line, headers only where a table holds key lines.
    {"a.b = 1\na.c = 2\nx.y.z = 3\n[t]\nk = 1\n", "a.b = 1\na.c = 2\nx.y.z = 3\n\n[t]\nk = 1\n"},
    {"[a.b.c]\nk = 1\n", "[a.b.c]\nk = 1\n"},
    {"[a]\nx = 1\n[a.b.c]\nk = 1\n", "[a]\nx = 1\nb.c = { k = 1 }\n"},
    {"[servers]\n[servers.alpha]\nip = \"10.0.0.1\"\n[servers.beta]\nip = \"10.0.0.2\"\n",
     "[servers.alpha]\nip = \"10.0.0.1\"\n\n[servers.beta]\nip = \"10.0.0.2\"\n"},
    {"[servers]\nname = \"x\"\n[servers.alpha]\nip = \"10.0.0.1\"\n",
     "[servers]\nname = \"x\"\nalpha = { ip = \"10.0.0.1\" }\n"},
    {"e = {}\n[t]\n[u]\nv = {}\n", "e = {}\nt = {}\nu.v = {}\n"},
    {"t = {a = 1}\n", "[t]\na = 1\n"},
    // Key lines come before sections, whatever order the document gave.
    {"[t]\nx = 1\n[t.sub]\ny = \"a text long enough to keep this table off one line\"\n",
     "[t]\nx = 1\n\n[t.sub]\ny = \"a text long enough to keep this table off one line\"\n"},
    // Arrays of tables.
    {"[[fruit]]\nname = \"apple\"\n[fruit.physical]\ncolor = \"red\"\n[[fruit.variety]]\nname = "
     "\"red delicious\"\n[[fruit]]\nname = \"banana\"\n",
     "[[fruit]]\nname = \"apple\"\nphysical = { color = \"red\" }\nvariety = [{ name = \"red "
     "delicious\" }]\n\n[[fruit]]\nname = \"banana\"\n"},
    {"[[a]]\n[[a]]\nx = 1\n", "[[a]]\n\n[[a]]\nx = 1\n"},
    {"points = [{x = 1, y = 2}, {x = 3, y = 4}]\n",
     "[[points]]\nx = 1\ny = 2\n\n[[points]]\nx = 3\ny = 4\n"},
    {"[t]\npoints = [{x = 1, y = 2}, {x = 3, y = 4}]\n",
     "[[t.points]]\nx = 1\ny = 2\n\n[[t.points]]\nx = 3\ny = 4\n"},
    {"[t]\nk = 0\npoints = [{x = 1, y = 2}, {x = 3, y = 4}]\n",
     "[t]\nk = 0\npoints = [{ x = 1, y = 2 }, { x = 3, y = 4 }]\n"},
    {"[t]\nk = 0\nn = {a.b = 1, a.c = 2, d = {e = [1]}}\n",
     "[t]\nk = 0\nn = { a.b = 1, a.c = 2, d = { e = [1] } }\n"},
};

TEST(Write, WritesEachFormAsAPersonWould) {
  for (const Form& form : forms) {
    EXPECT_EQ(written(form.document), form.text) << "document:\n" << form.document;
  }
}

TEST(Write, WritesEachFormBackToTheSameDocument) {
  for (const Form& form : forms) {
    EXPECT_EQ(testing::CheckWriteRoundTrips(form.document, Rules::Classic), "") << "document:\n"
                                                                                << form.document;
  }
}

TEST(Write, FollowsTheLayoutOptions) {
  const std::string_view document =
      "z = 1\na = [1, 2]\n[t]\nn = {x = 1}\ns = \"\"\"\nline one\nline two\"\"\"\n";
  EXPECT_EQ(written(document),
            "z = 1\na = [1, 2]\n\n[t]\nn = { x = 1 }\ns = \"line one\\nline two\"\n");
  EXPECT_EQ(written(document, {.SortKeys = true}),
            "a = [1, 2]\nz = 1\n\n[t]\nn = { x = 1 }\ns = \"line one\\nline two\"\n");
  EXPECT_EQ(
      written(document, {.InlineTableWidth = 0, .ArrayWidth = 0, .MultiLineStringLength = 5}),
      "z = 1\na = [\n  1,\n  2,\n]\n\n[t]\ns = \"\"\"\nline one\nline two\"\"\"\n\n[t.n]\nx = 1\n");
  // Arrays in wrapped arrays wrap too, each measured from its own line.
  EXPECT_EQ(written("a = [[1, 2], [3]]\n", {.ArrayWidth = 8}), "a = [\n  [1, 2],\n  [3],\n]\n");
  EXPECT_EQ(written("a = [[1, 2], [3]]\n", {.ArrayWidth = 0}),
            "a = [\n  [\n    1,\n    2,\n  ],\n  [\n    3,\n  ],\n]\n");
}

TEST(Write, WritesToAStreamInPieces) {
  std::string document;
  for (int i = 0; i < 20000; ++i) {
    document += "[t" + std::to_string(i) + "]\nkey = \"value " + std::to_string(i) + "\"\n";
  }
  const ast::TablePtr root = ParseString(document).Value();
  std::ostringstream out;
  const Expected<std::size_t> count = Write(out, *root);
  ASSERT_TRUE(count) << count.Err().Message();
  const std::string text = Write(*root).Value();
  EXPECT_EQ(out.str(), text);
  EXPECT_EQ(*count, text.size());
}

// Documents already in the writer's layout, which it writes back byte for byte, to a string
// and to a stream (which goes through a buffer of 8 KiB, a wrapped array's trial line held in
// it, long texts past it). Each stands where that buffer's edges bite.
struct Pinned {
  std::string name;
  std::string text;
  WriteOptions options;
};

std::vector<Pinned> pinnedDocuments() {
  std::vector<Pinned> documents;
  // Key lines up to about the end of the first 8 KiB, then an array that is tried on one line
  // and wrapped, or that fits: the trial line straddles the buffer's end at every offset.
  const std::string wrapped = "w = [\n  \"" + std::string(30, 'a') + "\",\n  \"" +
                              std::string(30, 'b') + "\",\n  \"" + std::string(30, 'c') +
                              "\",\n]\n";
  const std::string fits = "f = [\"" + std::string(30, 'f') + "\", 2]\n";
  for (std::size_t pad = 0; pad < 160; ++pad) {
    std::string lines;
    for (int i = 0; lines.size() < 8192 - 200 + pad; ++i) {
      lines += "k" + std::to_string(i) + " = \"" + std::string(i % 50, 'v') + "\"\n";
    }
    lines.resize(lines.rfind("k"));  // whole lines only
    lines += "p = \"" + std::string(pad % 40, 'p') + "\"\n";
    documents.push_back({"wrapped at " + std::to_string(pad), lines + wrapped + fits, {}});
  }
  // A wrapped array whose items are longer than the buffer (the trial drops them unkept).
  const std::string big(20000, 'x');
  documents.push_back(
      {"long items", "a = [\n  \"" + big + "\",\n  \"" + big + "\",\n]\nb = 1\n", {}});
  // A width beyond the buffer: the trial line is kept whole, as long as it gets.
  std::string wide = "a = [";
  for (int i = 0; i < 3000; ++i) wide += (i ? ", " : "") + std::to_string(i);
  wide += "]\n";
  documents.push_back({"wide array", wide, {.ArrayWidth = 20000}});
  // Sections of more than 64 entries, key lines and sub-sections mixed, one-line tables among
  // them measured wider than the measuring buffer.
  std::string mixed = "[t]\n";
  std::string below;
  for (int i = 0; i < 150; ++i) {
    mixed += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    if (i % 3 == 0) {
      mixed += "i" + std::to_string(i) + " = { s = \"" + std::string(150, 'i') + "\" }\n";
    }
    if (i % 7 == 0) {
      below += "\n[t.s" + std::to_string(i) + "]\nx = \"" + std::string(300, 's') + "\"\n";
    }
    if (i % 11 == 0) {
      below += "\n[[t.a" + std::to_string(i) + "]]\nx = 1\ny = \"" + std::string(300, 'y') +
               "\"\n\n[[t.a" + std::to_string(i) + "]]\nx = 2\n";
    }
  }
  documents.push_back({"many entries", mixed + below, {.InlineTableWidth = 200}});
  // Header and dotted key paths longer than the room kept for them in place.
  std::string path = "s";
  for (int i = 0; i < 60; ++i) path += ".part" + std::to_string(i);
  documents.push_back({"long paths", "[" + path + "]\n" + path + ".x = 1\ny = 2\n", {}});
  return documents;
}

TEST(Write, WritesToAStringAndToAStreamAlike) {
  for (const Pinned& pinned : pinnedDocuments()) {
    const Expected<ast::TablePtr> doc = ParseString(pinned.text);
    ASSERT_TRUE(doc) << pinned.name << ": " << doc.Err().Message();
    const Expected<std::string> text = Write(**doc, pinned.options);
    ASSERT_TRUE(text) << pinned.name << ": " << text.Err().Message();
    EXPECT_EQ(*text, pinned.text) << pinned.name;
    std::ostringstream out;
    const Expected<std::size_t> count = Write(out, **doc, pinned.options);
    ASSERT_TRUE(count) << pinned.name << ": " << count.Err().Message();
    EXPECT_EQ(out.str(), pinned.text) << pinned.name;
    EXPECT_EQ(*count, pinned.text.size()) << pinned.name;
  }
}

// A section whose table has erased entries among more than 64 live ones, key lines and
// sub-sections mixed: the walk over it passes the gaps, in both orders.
TEST(Write, WalksPastErasedEntries) {
  const ast::MutableTablePtr root = MakeTable();
  ast::Table& t                   = SetTable(*root, "t");
  const std::string text(100, 's');
  for (int i = 0; i < 200; ++i) {
    Set(t, "v" + std::to_string(i), i);
    if (i % 10 == 0) Set(SetTable(t, "s" + std::to_string(i)), "x", text);
  }
  std::string lines, sections;
  for (int i = 0; i < 200; ++i) {
    if (i % 3 == 0) {
      EXPECT_TRUE(Erase(t, "v" + std::to_string(i)));
    } else {
      lines += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    if (i % 10 != 0) continue;
    if (i % 20 == 0) {
      EXPECT_TRUE(Erase(t, "s" + std::to_string(i)));
    } else {
      sections += "\n[t.s" + std::to_string(i) + "]\nx = \"" + text + "\"\n";
    }
  }
  const std::string want = "[t]\n" + lines + sections;
  EXPECT_EQ(Write(*root).Value(), want);
  std::ostringstream out;
  ASSERT_TRUE(Write(out, *root));
  EXPECT_EQ(out.str(), want);
  // Sorted: v1, v10, v100, ... as bytes order them, the sections after the key lines.
  const std::string sorted = Write(*root, {.SortKeys = true}).Value();
  EXPECT_TRUE(sorted.starts_with("[t]\nv1 = 1\nv10 = 10\nv100 = 100\nv101 = 101\n")) << sorted;
  EXPECT_TRUE(sorted.ends_with("\n\n[t.s90]\nx = \"" + text + "\"\n")) << sorted;
  EXPECT_EQ(sorted.size(), want.size());
}

// Hand-made arrays of mixed item types, as rule sets newer than classic read them.
ast::ValuePtr mixedArray(std::vector<ast::ValuePtr> items) {
  ast::MutableArrayPtr array = ast::NewArray();
  for (ast::ValuePtr& item : items) array->AppendMixed(std::move(item));
  return MakeValue(array);
}

TEST(Write, RefusesWhatTheRulesCannotHold) {
  struct Refusal {
    const char* name;
    ast::ValuePtr value;
    Rules rules;
    std::string_view error;  // empty: writable
  };
  ast::DateTime offset{.year = 1979, .month = 5, .day = 27};
  ast::DateTime far  = offset;
  far.offsetSeconds  = 24 * 3600;  // +24:00
  ast::DateTime east = offset;
  east.offsetSeconds = -(23 * 60 + 59) * 60;
  ast::DateTime odd  = offset;
  odd.offsetSeconds  = 30;
  ast::DateTime feb  = offset;
  feb.month = 2, feb.day = 30;
  ast::DateTime leap       = offset;
  leap.second              = 60;
  const Refusal refusals[] = {
      {"mixed", mixedArray({MakeValue(1), MakeValue("x")}), Rules::Classic,
       "cannot write key t.mixed[1] in TOML classic: an array of integers also holds a string"},
      {"mixed", mixedArray({MakeValue(1), MakeValue(2.5)}), Rules::Toml100, ""},
      {"nested", mixedArray({MakeValue(MakeArray()), MakeValue(MakeTable())}), Rules::Classic,
       "cannot write key t.nested[1] in TOML classic: an array of arrays also holds a table"},
      {"east", MakeDateTime(east), Rules::Classic, ""},
      {"far", MakeDateTime(far), Rules::Classic,
       "cannot write key t.far in TOML classic: a UTC offset of 1440 minutes is out of range (at "
       "most 23:59)"},
      {"odd", MakeDateTime(odd), Rules::Toml110,
       "cannot write key t.odd in TOML 1.1: a UTC offset of 30 seconds is not whole minutes"},
      {"feb", MakeLocalDateTime(feb), Rules::Toml100,
       "cannot write key t.feb in TOML 1.0: day 30 is not in 1979-02"},
      {"leap", MakeLocalDateTime(leap), Rules::Classic,
       "cannot write key t.leap in TOML classic: second 60 is not 0 to 59"},
      {"leap", MakeLocalDateTime(leap), Rules::Toml110, ""},
      {"year", MakeLocalDate(10000, 1, 1), Rules::Toml110,
       "cannot write key t.year in TOML 1.1: year 10000 is not 0 to 9999"},
      {"hour", MakeLocalTime(24, 0, 0), Rules::Toml110,
       "cannot write key t.hour in TOML 1.1: hour 24 is not 0 to 23"},
      {"bytes", MakeValue("\xff"), Rules::Toml110,
       "cannot write key t.bytes in TOML 1.1: a string that is not valid UTF-8"},
      {"\xc3", MakeValue(1), Rules::Toml110,
       "cannot write key t.\"\\xc3\" in TOML 1.1: a key that is not valid UTF-8"},
  };
  for (const Refusal& refusal : refusals) {
    const ast::MutableTablePtr root = MakeTable();
    Set(SetTable(*root, "t"), refusal.name, refusal.value);
    const Expected<std::string> text = Write(*root, {.Rules = refusal.rules});
    if (refusal.error.empty()) {
      EXPECT_TRUE(text) << refusal.name << ": " << text.Err().Message();
    } else {
      EXPECT_EQ(text.Err().Message(), refusal.error) << refusal.name;
    }
  }
}

TEST(Write, WritesDeepDocumentsWithinTheReadersLimits) {
  // Headers of any depth: sections are walked without recursion.
  std::string header = "[a";
  for (int i = 0; i < 100000; ++i) header += ".a";
  const std::string document       = header + "]\nx = \"" + std::string(80, 'x') + "\"\n";
  const Expected<std::string> text = Write(*ParseString(document).value().Ptr());
  ASSERT_TRUE(text) << text.Err().Message();
  EXPECT_EQ(*text, document);

  // Dotted keys of any depth inside one-line tables.
  std::string dotted = "[t]\nv = {a";
  for (int i = 0; i < 5000; ++i) dotted += ".a";
  dotted += " = 1}\n";
  EXPECT_EQ(testing::CheckWriteRoundTrips(dotted, Rules::Classic), "");

  // Arrays nested as deep as the reader takes them, and one level more refused.
  std::string nested = "a = " + std::string(parse::MaxNestingDepth, '[') +
                       std::string(parse::MaxNestingDepth, ']') + "\n";
  EXPECT_EQ(testing::CheckWriteRoundTrips(nested, Rules::Classic), "");
  ast::ValuePtr deep = MakeValue(MakeArray());
  for (int i = 0; i < parse::MaxNestingDepth; ++i) {
    ast::MutableArrayPtr outer = MakeArray();
    EXPECT_FALSE(outer->Append(deep));
    deep = MakeValue(outer);
  }
  const ast::MutableTablePtr root = MakeTable();
  Set(*root, "a", deep);
  const std::string message = Write(*root).Err().Message();
  EXPECT_TRUE(message.starts_with("cannot write key a[0][0][0]")) << message;
  EXPECT_TRUE(message.ends_with(
      "[0] in TOML 1.1: arrays and inline tables nest more than 1000 levels deep"))
      << message;
}

TEST(Write, HandBuiltValuesOfNoKnownTypeAreMisuse) {
  const ast::MutableTablePtr root = MakeTable();
  root->Set("a", ast::NewValue("number", std::int64_t{1}));
  EXPECT_THROW((void)Write(*root), quarnel::format::Fatal);
  root->Set("a", ast::NewValue(ast::TypeInteger, std::string("1")));
  EXPECT_THROW((void)Write(*root), quarnel::format::Fatal);
}

TEST(FormatKey, QuotesOnlyWhereItMust) {
  EXPECT_EQ(FormatKey("port").Value(), "port");
  EXPECT_EQ(FormatKey("a b").Value(), "\"a b\"");
  EXPECT_EQ(FormatKey("").Value(), "\"\"");
  EXPECT_EQ(FormatKey("C:\\x").Value(), "'C:\\x'");
  EXPECT_EQ(FormatKey("\xef\xbf\xbd").Value(), "\"\\uFFFD\"");
  EXPECT_FALSE(FormatKey("\x80"));
}

// Every valid fixture of every rule set (velkor/parse/fixtures.hpp), and the valid lines of the
// classic forms tables.
struct Fixture {
  std::string name;
  std::string text;
  Rules rules;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string unescapeForm(std::string_view form) {
  std::string text;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '\\' && i + 1 < form.size()) {
      const char c = form[++i];
      text.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
    } else {
      text.push_back(form[i]);
    }
  }
  return text;
}

std::vector<Fixture> validFixtures() {
  const fs::path classicFolder = fs::path(VELKOR_DIR) / "parse/testdata";
  std::vector<Fixture> fixtures;
  for (const Rules rules : {Rules::Classic, Rules::Toml100, Rules::Toml110}) {
    for (const parse::testing::Fixture& fixture : parse::testing::FixturesOf(
             rules, {classicFolder, fs::path(VELKOR_DIR) / "parse/testdata-toml"})) {
      if (fixture.Valid()) {
        fixtures.push_back({fixture.Expected.string(), readFile(fixture.Document), rules});
      }
    }
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(classicFolder)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".tsv") continue;
    const bool whole = path.filename() == "lines.tsv";
    std::stringstream text(readFile(path));
    std::string line;
    while (std::getline(text, line)) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos || line.compare(tab + 1, 7, "error: ") == 0) continue;
      const std::string form = unescapeForm(line.substr(0, tab));
      fixtures.push_back({path.string() + ": " + line.substr(0, tab), whole ? form : "a = " + form,
                          Rules::Classic});
    }
  }
  return fixtures;
}

TEST(WriteRoundTrip, EveryValidFixtureReadsBackAndIsAFixedPoint) {
  const std::vector<Fixture> fixtures = validFixtures();
  EXPECT_GT(fixtures.size(), 600u);
  for (const Fixture& fixture : fixtures) {
    ASSERT_TRUE(ParseString(fixture.text, {.rules = fixture.rules})) << fixture.name;
    EXPECT_EQ(testing::CheckWriteRoundTrips(fixture.text, fixture.rules), "") << fixture.name;
  }
}

}  // namespace
}  // namespace velkor::toml

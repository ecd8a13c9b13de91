// Typed access as a C++ user meets it: Get<T> of every supported type, with ranges, kinds and
// paths in its errors; the std::expected names; ranges over tables and arrays; and the
// document that can't be read through once it is gone.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velkor/toml/access.hpp"
#include "velkor/toml/parse.hpp"

namespace velkor::toml {
namespace {

using namespace std::chrono_literals;

// Reading through a temporary Document does not compile; through a variable it does.
template <class D>
concept Dereferenceable = requires(D&& d) {
  *std::forward<D>(d);
};
// These concepts forward their operand with the value category of D: a plain D makes it a
// temporary, a D of const Document& makes it a named document.
template <class D>
concept Arrowable = requires(D&& d) {
  std::forward<D>(d).operator->();
};
template <class D>
concept HasRoot = requires(D&& d) {
  std::forward<D>(d).Root();
};
// Calls a function taking const ast::Table&, so this covers the implicit conversion to the root
// table, which the operator and Root() checks do not reach.
template <class D>
concept BindsTable = requires(D&& d) {
  [](const ast::Table&) {}(std::forward<D>(d));
};
static_assert(!Dereferenceable<Document>);
static_assert(!Dereferenceable<Document&&>);
// A const temporary needs its own check, because it would bind to an ordinary const& overload even
// where the overload for non-const temporaries is refused.
static_assert(!Dereferenceable<const Document&&>);
static_assert(!Arrowable<Document>);
static_assert(!HasRoot<Document>);
static_assert(!BindsTable<Document>);
// The counterparts on a named document show that the refusals above come from the temporary, and
// not from a concept that is false for every type.
static_assert(Dereferenceable<const Document&>);
static_assert(Arrowable<const Document&>);
static_assert(HasRoot<const Document&>);
static_assert(BindsTable<const Document&>);
// ParseString(text).value() is such a temporary, so *ParseString(text).value() is refused.
static_assert(std::is_same_v<decltype(ParseString("").value()), Document>);
// value() of a temporary Expected hands the value out by value.
static_assert(std::is_same_v<decltype(Expected<std::string>("x").value()), std::string>);
// On a named Expected value() gives a reference and copies nothing. std::declval supplies the
// operand type without making an object.
static_assert(std::is_same_v<decltype(std::declval<const Expected<std::string>&>().value()),
                             const std::string&>);

const char* const kText = R"(
title = "Harbour"
port = 8443
big = 70000
negative = -1
huge = 9223372036854775807
exact = 9007199254740992
inexact = 9007199254740993
ratio = 0.5
vast = 1e300
flag = true
ports = [80, 443]
mixed = [1, "two"]
names = ["a", "b"]
quota = { staff = 500, guests = 20 }
"a.b" = { c = 1 }
odt = 1979-05-27T07:32:00.5-07:00
ldt = 1979-05-27T07:32:00
ld = 1979-05-27
lt = 07:32:01.25
[[servers]]
name = "alpha"
[[servers]]
name = "beta"
)";

// Parses kText afresh for each test and keeps the Document as a member, since the tables and
// values read through root() live only as long as it does.
class GetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto parsed = ParseString(kText);
    // A failed assertion here leaves SetUp before value() could throw, and the test body is then
    // not run. The message carries the parser's own reason.
    ASSERT_TRUE(parsed) << parsed.error().String();
    doc_ = std::move(parsed).value();
  }
  const ast::Table& root() const { return *doc_; }
  // The error message of Get<T>(root, path), or "" when it succeeds, without the place of the
  // value in front (PlacesInErrors checks those).
  template <class T>
  std::string err(std::string_view path) const {
    const auto got = Get<T>(root(), path);
    if (got) return "";
    const std::string& message = got.error().Message();
    // A place such as "3:8: " is recognised by its characters: the first ": " is at index 3, and
    // the first character that is neither a digit nor a colon is the space at index 4, one past
    // it. In "key port: expected ..." the first such character is the "k" at index 0, so the
    // message is returned whole. A message without ": " has nothing to strip.
    const std::size_t colon    = message.find(": ");
    const bool placed =
        colon != std::string::npos && message.find_first_not_of("0123456789:") == colon + 1;
    return placed ? message.substr(colon + 2) : message;
  }

  Document doc_;
};

TEST_F(GetTest, IntegersByRange) {
  EXPECT_EQ(Get<std::uint16_t>(root(), "port").value(), 8443);
  EXPECT_EQ(Get<int>(root(), "big").value(), 70000);
  EXPECT_EQ(Get<std::int8_t>(root(), "negative").value(), -1);
  // 9223372036854775807 is 2^63 - 1, so it is the upper limit of long long and still fits an
  // unsigned 64-bit integer.
  EXPECT_EQ(Get<std::uint64_t>(root(), "huge").value(), 9223372036854775807u);
  EXPECT_EQ(Get<long long>(root(), "huge").value(), std::numeric_limits<long long>::max());
  struct Case {
    std::string message;
    std::string want;
  };
  // The limits in a message are those of the requested type, and the type is named by its width,
  // so unsigned is reported as uint32. The negative cases matter most for uint64: converting -1
  // before the range check would give 18446744073709551615, which is in range, and the error would
  // be lost.
  const Case cases[] = {
      {err<std::uint16_t>("big"), "key big: 70000 out of range for uint16 (0 to 65535)"},
      {err<std::int16_t>("big"), "key big: 70000 out of range for int16 (-32768 to 32767)"},
      {err<std::uint8_t>("port"), "key port: 8443 out of range for uint8 (0 to 255)"},
      {err<unsigned>("negative"), "key negative: -1 out of range for uint32 (0 to 4294967295)"},
      {err<std::uint64_t>("negative"),
       "key negative: -1 out of range for uint64 (0 to 18446744073709551615)"},
      {err<std::int32_t>("huge"),
       "key huge: 9223372036854775807 out of range for int32 (-2147483648 to 2147483647)"},
      {err<int>("title"), "key title: expected integer, found string"},
      {err<int>("ratio"), "key ratio: expected integer, found float"},
      {err<int>("nope"), "key nope not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.want);
}

TEST_F(GetTest, FloatsAndExactIntegers) {
  EXPECT_EQ(Get<double>(root(), "ratio").value(), 0.5);
  EXPECT_EQ(Get<float>(root(), "ratio").value(), 0.5f);
  EXPECT_EQ(Get<double>(root(), "port").value(), 8443.0);
  EXPECT_EQ(Get<float>(root(), "port").value(), 8443.0f);
  EXPECT_EQ(Get<double>(root(), "exact").value(), 9007199254740992.0);
  // An integer is read as a floating-point number only when nothing is lost. 2^53 + 1 lies halfway
  // between two doubles and would round to 9007199254740992, a different number. huge would round
  // up to 2^63, which no longer fits a signed 64-bit integer.
  EXPECT_EQ(err<double>("inexact"),
            "key inexact: integer 9007199254740993 has no exact double value");
  EXPECT_EQ(err<double>("huge"), "key huge: integer 9223372036854775807 has no exact double value");
  EXPECT_EQ(err<float>("big"), "");  // 70000 is exact in a float
  EXPECT_EQ(err<float>("inexact"),
            "key inexact: integer 9007199254740993 has no exact float value");
  // The largest float is about 3.4e38, so the value is refused instead of becoming infinity.
  EXPECT_EQ(err<float>("vast"), "key vast: 1e+300 out of range for float");
  EXPECT_EQ(err<double>("flag"), "key flag: expected float, found bool");
}

TEST_F(GetTest, TextsAndBools) {
  EXPECT_EQ(Get<std::string>(root(), "title").value(), "Harbour");
  EXPECT_EQ(Get<std::string_view>(root(), "title").value(), "Harbour");
  EXPECT_TRUE(Get<bool>(root(), "flag").value());
  EXPECT_EQ(err<bool>("title"), "key title: expected bool, found string");
  EXPECT_EQ(err<std::string>("port"), "key port: expected string, found integer");
}

TEST_F(GetTest, ContainersOfValues) {
  EXPECT_EQ(Get<std::vector<int>>(root(), "ports").value(), (std::vector<int>{80, 443}));
  EXPECT_EQ(Get<std::vector<std::string>>(root(), "names").value(),
            (std::vector<std::string>{"a", "b"}));
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments. A std::map sorts its keys, so guests comes before staff here although the document
  // writes staff first.
  EXPECT_EQ((Get<std::map<std::string, int>>(root(), "quota").value()),
            (std::map<std::string, int>{{"guests", 20}, {"staff", 500}}));
  EXPECT_EQ((Get<std::unordered_map<std::string, std::uint16_t>>(root(), "quota").value()),
            (std::unordered_map<std::string, std::uint16_t>{{"guests", 20}, {"staff", 500}}));
  EXPECT_EQ(
      (Get<std::vector<std::map<std::string, std::string>>>(root(), "servers").value()),
      (std::vector<std::map<std::string, std::string>>{{{"name", "alpha"}}, {{"name", "beta"}}}));
  // The message leads to the item that failed and not just to the container: indices count from 0,
  // and nested containers add their parts in turn, as in servers[0].name below. In ports, 80 fits
  // a uint8 and 443 does not, so the index named is 1.
  EXPECT_EQ(err<std::vector<int>>("mixed"), "key mixed[1]: expected integer, found string");
  EXPECT_EQ(err<std::vector<std::uint8_t>>("ports"),
            "key ports[1]: 443 out of range for uint8 (0 to 255)");
  EXPECT_EQ((err<std::map<std::string, std::uint8_t>>("quota")),
            "key quota.staff: 500 out of range for uint8 (0 to 255)");
  EXPECT_EQ((err<std::vector<std::map<std::string, int>>>("servers")),
            "key servers[0].name: expected integer, found string");
  EXPECT_EQ(err<std::vector<int>>("quota"), "key quota: expected array, found table");
  EXPECT_EQ((err<std::map<std::string, int>>("ports")), "key ports: expected table, found array");
  // As<T> on a value gives the item's place without a key.
  EXPECT_EQ(As<std::vector<int>>(*Find(root(), "mixed")).error().Message(),
            "[1]: expected integer, found string");
}

TEST_F(GetTest, OptionalKeys) {
  // With std::optional a missing key is a success holding std::nullopt, so value() does not throw.
  // This holds wherever the walk ends: at the first part, as for nope.deeper, or at an index past
  // the end, as for servers[5] in an array of two.
  EXPECT_EQ(Get<std::optional<int>>(root(), "port").value(), 8443);
  EXPECT_EQ(Get<std::optional<int>>(root(), "nope").value(), std::nullopt);
  EXPECT_EQ(Get<std::optional<int>>(root(), "nope.deeper").value(), std::nullopt);
  EXPECT_EQ(Get<std::optional<std::string>>(root(), "servers[5].name").value(), std::nullopt);
  EXPECT_EQ(Get<std::optional<int>>(root(), {"server", "missing"}).value(), std::nullopt);
  // Present but mistyped, or a walk through a value of the wrong kind, stays an error.
  EXPECT_EQ(err<std::optional<int>>("title"), "key title: expected integer, found string");
  EXPECT_EQ(err<std::optional<std::uint8_t>>("big"),
            "key big: 70000 out of range for uint8 (0 to 255)");
  // The walk stops at title, which is a string and has no keys, so the message names that part and
  // not the whole path.
  EXPECT_EQ(err<std::optional<int>>("title.x"), "key title: expected table, found string");
  // A malformed path is an error of the path itself and is not taken for a missing key. The column
  // counts within the path: the second dot of "a..b" stands where a key should start, at column 3.
  EXPECT_EQ(err<std::optional<int>>("a..b"), "key path a..b: expected a key at line 1, column 3");
}

TEST_F(GetTest, DatesAndTimesKeepTheirKind) {
  using namespace std::chrono;
  // 07:32:00.5 at -07:00 is 14:32:00.5 UTC.
  EXPECT_EQ(Get<sys_time<milliseconds>>(root(), "odt").value(),
            sys_days(1979y / May / 27) + 14h + 32min + 500ms);
  // Asking for whole seconds drops the half second: 14:32:00.5 reads as 14:32:00.
  EXPECT_EQ(Get<sys_seconds>(root(), "odt").value(), sys_days(1979y / May / 27) + 14h + 32min);
  // A local date-time has no offset, so its clock reading comes back unshifted as local_time, a
  // type that does not mix with sys_time.
  EXPECT_EQ(Get<local_seconds>(root(), "ldt").value(), local_days(1979y / May / 27) + 7h + 32min);
  EXPECT_EQ(Get<year_month_day>(root(), "ld").value(), 1979y / May / 27);
  const hh_mm_ss<milliseconds> lt = Get<hh_mm_ss<milliseconds>>(root(), "lt").value();
  // hh_mm_ss has no equality operator, so the durations since midnight are compared.
  EXPECT_EQ(lt.to_duration(), 7h + 32min + 1s + 250ms);
  struct Case {
    std::string message;
    std::string want;
  };
  // The four kinds are not converted into one another, even where a part could be taken: a local
  // date-time is not cut down to its date, and one without an offset is not assumed to be UTC.
  const Case cases[] = {
      {err<year_month_day>("lt"), "key lt: expected date, found time"},
      {err<year_month_day>("ldt"), "key ldt: expected date, found datetime-local"},
      {err<sys_seconds>("ldt"), "key ldt: expected datetime, found datetime-local"},
      {err<local_seconds>("odt"), "key odt: expected datetime-local, found datetime"},
      {err<hh_mm_ss<seconds>>("ld"), "key ld: expected time, found date"},
      {err<sys_seconds>("title"), "key title: expected datetime, found string"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.want);
}

TEST_F(GetTest, PathsWithIndicesAndQuotedParts) {
  EXPECT_EQ(Get<std::string>(root(), "servers[0].name").value(), "alpha");
  EXPECT_EQ(Get<std::string>(root(), "servers[1].name").value(), "beta");
  // Quotes of either sort make a.b a single part. Without them, as in the last check of this test,
  // the path has three parts and fails at the first, since the root has no key a.
  EXPECT_EQ(Get<int>(root(), "\"a.b\".c").value(), 1);
  EXPECT_EQ(Get<int>(root(), "'a.b'.c").value(), 1);
  EXPECT_EQ(Get<int>(root(), "ports[1]").value(), 443);
  EXPECT_EQ(Get<int>(root(), std::string("ports[0]")).value(), 80);
  // The path in the message ends at the index that failed; .name was never looked up.
  EXPECT_EQ(err<std::string>("servers[2].name"),
            "key servers[2]: index 2 out of range (array of 2)");
  EXPECT_EQ(err<int>("servers[0].name"), "key servers[0].name: expected integer, found string");
  EXPECT_EQ(err<int>("a.b.c"), "key a not found");
}

// A value read from a document names the line and column it was written at; one read from a
// file names the file too.
TEST_F(GetTest, PlacesInErrors) {
  EXPECT_EQ(Get<std::string>(root(), "port").error().Message(),
            "3:8: key port: expected string, found integer");
  EXPECT_EQ(Get<std::uint8_t>(root(), "ports[1]").error().Message(),
            "12:14: key ports[1]: 443 out of range for uint8 (0 to 255)");
  EXPECT_EQ(Get<int>(root(), "servers[1].name").error().Message(),
            "24:8: key servers[1].name: expected integer, found string");
  // A list of keys is taken part by part with no path syntax, so "a.b" needs no inner quotes. The
  // message writes the path with them, in the form a path string would need.
  EXPECT_EQ(Get<std::string>(root(), {"a.b", "c"}).error().Message(),
            "16:15: key \"a.b\".c: expected string, found integer");
  // Not found: there is no value to place.
  EXPECT_EQ(Get<int>(root(), "nope").error().Message(), "key nope not found");
  // Through the document: the same, as it came from text.
  EXPECT_EQ(Get<std::string>(doc_, "port").error().Message(),
            "3:8: key port: expected string, found integer");
}

TEST(Positions, ErrorsNameTheFileOfTheDocument) {
  const std::string path = ::testing::TempDir() + "/velkor_get_places.toml";
  {
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("title = 'x'\n[server]\nhost = 'h'\n\n\n\nport = \"8080\"\n", out);
    // Closing the file writes out what is still buffered, so it has to happen before ParseFile
    // reads the path.
    std::fclose(out);
  }
  const Expected<Document, ParseError> doc = ParseFile(path);
  ASSERT_TRUE(doc) << doc.error().String();
  EXPECT_EQ(Get<std::int64_t>(*doc, "server.port").error().Message(),
            path + ":7:8: key server.port: expected integer, found string");
  EXPECT_EQ(Get<std::int64_t>(*doc, {"server", "port"}).error().Message(),
            path + ":7:8: key server.port: expected integer, found string");
  // A missing key has no line or column, but the document still knows its file, so the message
  // begins with the path alone.
  EXPECT_EQ(Get<std::int64_t>(*doc, "server.nope").error().Message(),
            path + ": key server.nope not found");
  EXPECT_EQ(Get<std::string>(*doc, "server.port").value(), "8080");
  // Through the root table alone the file is not known; the place still is.
  EXPECT_EQ(Get<std::int64_t>(**doc, "server.port").error().Message(),
            "7:8: key server.port: expected integer, found string");
  std::remove(path.c_str());
}

TEST_F(GetTest, ExpectedNamesAsInTheStandard) {
  // The object is const and named, so the calls below take the const& overloads, which leave the
  // stored value in place. That is why it can be read again and again.
  const Expected<int> port = Get<int>(root(), "port");
  ASSERT_TRUE(port.has_value());
  EXPECT_EQ(*port, 8443);
  EXPECT_EQ(port.value(), 8443);
  EXPECT_EQ(port.value_or(1), 8443);
  const Expected<std::string> missing = Get<std::string>(root(), "nope");
  EXPECT_FALSE(missing.has_value());
  EXPECT_EQ(missing.value_or("dflt"), "dflt");
  EXPECT_EQ(missing.error().Message(), "key nope not found");
  EXPECT_THROW((void)missing.value(), BadAccess);
  // The arrow points into the temporary Expected, which lives until the end of the full
  // expression, long enough for size().
  EXPECT_EQ(Get<std::string>(root(), "title")->size(), 7u);
  // The older spellings still answer the same.
  EXPECT_TRUE(port.HasValue());
  EXPECT_EQ(port.Value(), 8443);
  EXPECT_EQ(missing.ValueOr("x"), "x");
  EXPECT_EQ(missing.Err().Message(), "key nope not found");
}

TEST_F(GetTest, RangesOverTablesAndArrays) {
  std::vector<std::string> keys;
  for (const ast::Table::Entry& entry : *Get<ast::Table>(root(), "quota"))
    keys.push_back(entry.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"staff", "guests"}));  // the order they were added
  std::int64_t sum = 0;
  for (const ast::Value& item : *Get<ast::Array>(root(), "ports")) sum += AsInteger(item).value();
  EXPECT_EQ(sum, 523);
  EXPECT_EQ(Get<ast::Array>(root(), "ports")->size(), 2u);
  EXPECT_EQ(Get<ast::Table>(root(), "quota")->size(), 2u);
  std::size_t top = 0;
  // The condition groups as (key.empty() || where.KeyLine == 0) ? 0 : 1, so an entry counts only
  // if it has a key and a recorded place. Each top-level key of kText is written out, so the count
  // equals the size. A table made on the way by a dotted key would have KeyLine 0 and be left out.
  for (const auto& [key, value, where] : doc_) top += key.empty() || where.KeyLine == 0 ? 0 : 1;
  EXPECT_EQ(top, doc_.size());
  EXPECT_EQ(top, root().size());
}

}  // namespace
}  // namespace velkor::toml

namespace velkor::toml {
namespace {

// Where each entry and item was written: key and value, for pairs, dotted keys, inline tables,
// headers and array items, under every rule set.
TEST(Positions, EntriesAndItemsRememberWhereTheyWereWritten) {
  // The line break in the inline table falls inside the array, where each of the rule sets allows
  // it. Directly between the braces it would be refused by TOML 1.0. The numbers beside the lines
  // are those expected below.
  const std::string text =
      "title = 'x'\n"                // 1
      "  a.b  =  1\n"                // 2
      "t = { k = 2, \"q\" = [10,\n"  // 3
      "  20] }\n"                    // 4
      "[srv]\n"                      // 5
      "\tport = 8\n"                 // 6
      "[[list]]\n"                   // 7
      "[[list]]\n";                  // 8
  for (const Rules rules : {Rules::Classic, Rules::Toml100, Rules::Toml110}) {
    SCOPED_TRACE(static_cast<int>(rules));
    const auto parsed = ParseString(text, {.rules = rules});
    ASSERT_TRUE(parsed) << parsed.error().String();
    // The first star opens the Expected and the second the Document. Both are named, so the
    // reference stays valid while parsed does.
    const ast::Table& root = **parsed;
    const auto where       = [](const ast::Table& table, std::string_view key) {
      const ast::Table::Entry* entry = table.FindEntry(key);
      // A missing key gives the same empty position as an entry without a recorded place. For a,
      // the next check tells them apart, because it reads the table a itself.
      return entry == nullptr ? ast::Position{} : entry->Where;
    };
    EXPECT_EQ(where(root, "title"), (ast::Position{1, 1, 1, 9}));
    EXPECT_EQ(where(root, "a"), ast::Position{});  // made on the way by a dotted key
    // The four numbers are the key's line and column, then the value's. The key column of a dotted
    // key is where the whole key starts, so b has column 3, that of the a, and not 5.
    EXPECT_EQ(where(*Get<ast::Table>(root, "a"), "b"), (ast::Position{2, 3, 2, 11}));
    const ast::Table& t = *Get<ast::Table>(root, "t");
    EXPECT_EQ(where(root, "t"), (ast::Position{3, 1, 3, 5}));
    EXPECT_EQ(where(t, "k"), (ast::Position{3, 7, 3, 11}));
    // A quoted key starts at its opening quote, column 14, and an array at its bracket, column 20.
    EXPECT_EQ(where(t, "q"), (ast::Position{3, 14, 3, 20}));
    const ast::Array& q = *Get<ast::Array>(t, "q");
    EXPECT_EQ(q.First()->Where(), (ast::Position{0, 0, 3, 21}));
    EXPECT_EQ(q.First()->Next()->Where(), (ast::Position{0, 0, 4, 3}));
    // A table opened by a header has no separate value text, so key and value share the place of
    // the opening bracket.
    EXPECT_EQ(where(root, "srv"), (ast::Position{5, 1, 5, 1}));
    EXPECT_EQ(where(*Get<ast::Table>(root, "srv"), "port"), (ast::Position{6, 2, 6, 9}));
    const ast::Array& list = *Get<ast::Array>(root, "list");
    EXPECT_EQ(where(root, "list"), (ast::Position{7, 1, 7, 1}));
    EXPECT_EQ(list.First()->Where(), (ast::Position{7, 1, 7, 1}));
    EXPECT_EQ(list.First()->Next()->Where(), (ast::Position{8, 1, 8, 1}));
  }
}

}  // namespace
}  // namespace velkor::toml

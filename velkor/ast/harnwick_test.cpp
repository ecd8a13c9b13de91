/*
 * Checks the tagged JSON text of values, tables and whole documents, where a leaf becomes an
 * object with a type name and a value string, and a table becomes a plain JSON object. Most tests
 * build values by hand with the small helpers, run through a list of cases and compare the exact
 * text. The others check one route against another: MakeHarnwick against AppendHarnwick and
 * WriteHarnwick, float text against FormatFloat, and escaped text against toJSON. The last group
 * covers values that cannot be written, which end in a Fatal with a fixed message.
 */
#include "velkor/ast/harnwick.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "velkor/ast/testing.hpp"

namespace velkor::ast {
namespace {

using testing::ArrayOf;
using testing::Int;
using testing::Str;

// Leaves the time fields at their defaults and checks no range, so cases can ask for month 100 or
// day -1.
DateTime Date(int y, int m, int d) {
  DateTime dt;
  dt.year  = y;
  dt.month = m;
  dt.day   = d;
  return dt;
}

// Takes `dt` by value, so the `day` shared by many cases keeps its own fields. `offset` is in
// seconds, positive to the east: -7 * 3600 is written as -07:00.
DateTime At(DateTime dt, int h, int m, int s, int ns = 0, std::int64_t offset = 0) {
  dt.hour          = h;
  dt.minute        = m;
  dt.second        = s;
  dt.nanosecond    = ns;
  dt.offsetSeconds = offset;
  return dt;
}

// title = "say \"hi\" <b>" / size = 1e6 / day = 1979-05-27 / grid = [[1, 2], ["x"]] /
// [owner.name] / first = "Tom" / [[item]] / id = 1 / [[item]] / id = 2
TEST(MakeHarnwick, WholeDocument) {
  // The order of calls matters: a pair goes into the table opened last, so the top-level keys are
  // set before the first OpenTable. Each result must test false, and ASSERT stops the test at the
  // first that does not, as the later steps build on it.
  Document doc = NewDocument();
  ASSERT_FALSE(doc.SetKeyValuePair({"title"}, Str("say \"hi\" <b>")));
  ASSERT_FALSE(doc.SetKeyValuePair({"size"}, NewValue(TypeFloat, 1e6)));
  ASSERT_FALSE(doc.SetKeyValuePair({"day"}, NewValue(TypeDate, Date(1979, 5, 27))));
  ASSERT_FALSE(
      doc.SetKeyValuePair({"grid"}, ArrayOf({ArrayOf({Int(1), Int(2)}), ArrayOf({Str("x")})})));
  ASSERT_FALSE(doc.OpenTable({"owner", "name"}));
  ASSERT_FALSE(doc.SetKeyValuePair({"first"}, Str("Tom")));
  // Opening the same name twice starts a second element, so the two `id` keys land in different
  // tables and do not clash.
  ASSERT_FALSE(doc.OpenArrayOfTables({"item"}));
  ASSERT_FALSE(doc.SetKeyValuePair({"id"}, Int(1)));
  ASSERT_FALSE(doc.OpenArrayOfTables({"item"}));
  ASSERT_FALSE(doc.SetKeyValuePair({"id"}, Int(2)));

  // The keys are sorted, not in the order they were set: "day" comes first although "title" was
  // set first. The array of tables is a bare JSON list, while `grid` and its inner arrays carry a
  // type and a value.
  const std::string want =
      R"({"day": {"type": "local_date", "value": "1979-05-27"}, "grid": {"type": "array", "value": [{"type": "array", "value": [{"type": "integer", "value": "1"}, {"type": "integer", "value": "2"}]}, {"type": "array", "value": [{"type": "string", "value": "x"}]}]}, "item": [{"id": {"type": "integer", "value": "1"}}, {"id": {"type": "integer", "value": "2"}}], "owner": {"name": {"first": {"type": "string", "value": "Tom"}}}, "size": {"type": "float", "value": "1e+06"}, "title": {"type": "string", "value": "say \"hi\" \u003cb\u003e"}})";
  EXPECT_EQ(doc.Root()->MakeHarnwick(), want);
  // The member function, the free function on a wrapped table and the appending form must agree,
  // and the appending form must leave the text already in `out` alone.
  EXPECT_EQ(MakeHarnwick(*NewValue(TypeTable, doc.Root())), want);
  std::string out = "prefix ";
  AppendHarnwick(out, *doc.Root());
  EXPECT_EQ(out, "prefix " + want);
}

// An array's shape depends on its items: one made of tables is written as a bare list, while an
// empty one or one of leaves gets the object with type "array". The two kinds of table, explicit
// and implicit, are both plain objects.
TEST(MakeHarnwick, Shapes) {
  struct Case {
    const char* name;
    ValuePtr value;
    std::string want;
  };
  MutableTablePtr keys = NewTable();
  // The keys are set out of order on purpose. The expected order is by byte value: B (0x42), _
  // (0x5F), a (0x61), and "a" before "ab" because a prefix sorts before the longer key.
  for (const char* key : {"ab", "a", "_", "B"}) keys->Set(key, Int(0));
  MutableTablePtr inner = NewTable();
  inner->Set("x", Int(1));
  // The integers include both ends of the 64-bit range, where negating the smallest value would
  // overflow.
  const Case cases[] = {
      {"empty table", NewValue(TypeTable, NewTable()), "{}"},
      {"implicit table", NewValue(TypeImplicitTable, inner),
       R"({"x": {"type": "integer", "value": "1"}})"},
      {"empty array", ArrayOf({}), R"({"type": "array", "value": []})"},
      {"array of inline tables",
       ArrayOf({NewValue(TypeTable, inner), NewValue(TypeTable, NewTable())}),
       R"([{"x": {"type": "integer", "value": "1"}}, {}])"},
      {"key order", NewValue(TypeTable, keys),
       R"({"B": {"type": "integer", "value": "0"}, "_": {"type": "integer", "value": "0"}, )"
       R"("a": {"type": "integer", "value": "0"}, "ab": {"type": "integer", "value": "0"}})"},
      {"bools", ArrayOf({NewValue(TypeBool, true), NewValue(TypeBool, false)}),
       R"({"type": "array", "value": [{"type": "bool", "value": "true"}, {"type": "bool", "value": "false"}]})"},
      {"integers",
       ArrayOf({Int(-42), Int(31), Int(0), Int(std::numeric_limits<std::int64_t>::min()),
                Int(std::numeric_limits<std::int64_t>::max())}),
       R"({"type": "array", "value": [{"type": "integer", "value": "-42"}, {"type": "integer", "value": "31"}, )"
       R"({"type": "integer", "value": "0"}, {"type": "integer", "value": "-9223372036854775808"}, )"
       R"({"type": "integer", "value": "9223372036854775807"}]})"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(MakeHarnwick(*tc.value), tc.want);
  }
}

TEST(MakeHarnwick, EscapesInKeysAndStrings) {
  MutableTablePtr table = NewTable();
  table->Set("k\"<>&\x01", Str(std::string("v\"<>&\x01\0", 7)));
  EXPECT_EQ(
      table->MakeHarnwick(),
      R"({"k\"\u003c\u003e\u0026\u0001": {"type": "string", "value": "v\"\u003c\u003e\u0026\u0001\u0000"}})");
}

TEST(ToJSON, Escapes) {
  struct Case {
    const char* name;
    std::string text, want;
  };
  const Case cases[] = {
      {"plain", "abc", R"("abc")"},
      {"empty", "", R"("")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"line feed, return, tab", "\n\r\t", R"("\n\r\t")"},
      {"backspace and form feed", "\b\f", R"("\u0008\u000c")"},
      {"other controls", std::string("\0\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
      {"HTML characters", "<a href='x'>&", R"("\u003ca href='x'\u003e\u0026")"},
      {"delete stays", "\x7f", "\"\x7f\""},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"other non-ASCII stays", "\u00e9\u20ac\U0001F600\u2027\u202a",
       "\"\u00e9\u20ac\U0001F600\u2027\u202a\""},
      {"valid U+FFFD stays", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"invalid byte",
       "a\xff"
       "b",
       R"("a\ufffdb")"},
      {"lone continuation", "\x80", R"("\ufffd")"},
      {"cut-off sequence", "\xe2\x82", R"("\ufffd\ufffd")"},
      {"cut-off before ASCII", "\xe2\x82x", R"("\ufffd\ufffdx")"},
      {"over-long form", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above 10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(toJSON(tc.text), tc.want);
  }
}

// Long texts are scanned several bytes at a time: every kind of byte that is not copied as it
// is must be found wherever it sits in a run of plain text.
TEST(ToJSON, EscapesAnywhereInLongText) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"\"", R"(\")"},
      {"\\", R"(\\)"},
      {"\n", R"(\n)"},
      {std::string(1, '\0'), R"(\u0000)"},
      {"\x1f", R"(\u001f)"},
      {"<", R"(\u003c)"},
      {">", R"(\u003e)"},
      {"&", R"(\u0026)"},
      {"\xff", R"(\ufffd)"},
      {"\u00e9", "\u00e9"},
      {"\u2028", R"(\u2028)"},
      {"\U0001F600", "\U0001F600"},
      {"\xe2\x82", R"(\ufffd\ufffd)"},
  };
  // Bytes next to those above that are copied: ! # % ' ; = ? [ ] DEL space.
  const std::string plain = "!#%';=?[]\x7f ";
  for (const Case& tc : cases) {
    // The padding is always 24 bytes in total, so the special text starts at each offset from 0 to
    // 24, and at 24 it ends the string with nothing after it.
    for (std::size_t at = 0; at <= 24; ++at) {
      // `before` repeats a single character chosen by the offset: at 3 it is three apostrophes,
      // followed by the special text and 21 x's. `plain` has 11 characters, so the offsets 1 to 24
      // use each of them at least once.
      const std::string before(at, plain[at % plain.size()]), after(24 - at, 'x');
      SCOPED_TRACE(::testing::PrintToString(tc.text) + " at " + std::to_string(at));
      EXPECT_EQ(toJSON(before + tc.text + after), "\"" + before + tc.want + after + "\"");
    }
  }
  // Has 47 characters, none of which needs an escape. Taking each prefix, the empty one included,
  // tries every length of leftover tail up to that size.
  const std::string clean = "abcdefghijklmnopqrstuvwxyz0123456789" + plain;
  for (std::size_t n = 0; n <= clean.size(); ++n) {
    EXPECT_EQ(toJSON(clean.substr(0, n)), "\"" + clean.substr(0, n) + "\"");
  }
}

TEST(MakeHarnwick, Floats) {
  struct Case {
    double value;
    std::string want;
  };
  // The pairs fix where the exponent form begins: 100000 and 123456.5 are written out but 1e6 is
  // not, and 0.0001 is written out but 0.00001 is not. Negative zero keeps its sign, while NaN has
  // none even when negated.
  const Case cases[] = {
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {123456.5, "123456.5"},
      {100000, "100000"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {5e22, "5e+22"},
      {1e100, "1e+100"},
      {3.14, "3.14"},
      {1.0, "1"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.want);
    EXPECT_EQ(MakeHarnwick(*NewValue(TypeFloat, tc.value)),
              R"({"type": "float", "value": ")" + tc.want + "\"}");
  }
}

// Every float is written as quarnel::format::FormatFloat writes it: decimals of every length
// and every magnitude, values a bit off a short decimal, and every bit pattern of chance.
TEST(MakeHarnwick, FloatsReadAsFormatFloatWritesThem) {
  // Hand-picked values near the edges 1e-3 and 1e5, and some that need many digits. 2 to the power
  // -10 is 0.0009765625, just below 1e-3. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, so it is rounded before the division.
  std::vector<double> values = {1e-3,
                                std::nextafter(1e-3, 0.0),
                                std::nextafter(1e-3, 1.0),
                                1e5,
                                std::nextafter(1e5, 0.0),
                                99999.99999999999,
                                99999.9999999999,
                                0.1 + 0.2,
                                1.0 / 3,
                                2.0 / 3,
                                0.001000000000000001,
                                12345.678901234567,
                                1234.5678901234,
                                0.0012345678901234,
                                std::ldexp(1.0, -10),
                                9007199254740993.0 / 1e12};
  // The seed is fixed and the standard defines this generator's output, so each run tries the same
  // values and a failure can be repeated.
  std::mt19937_64 random(19);
  // Each scale is the upper bound for a fraction below 1, so the scaled values spread from under a
  // thousandth up to a million.
  const double scales[] = {1e-3, 1e-2, 0.1, 1, 10, 1e2, 1e3, 1e4, 1e5, 1e6};
  for (int i = 0; i < 100000; ++i) {
    // A decimal of up to 17 digits at a magnitude around the fast form's range, as text.
    const int digits   = 1 + static_cast<int>(random() % 17);
    // The decimals become a negative exponent in the text: the digits 12345 with 3 decimals and a
    // minus sign give "-12345e-3", which strtod reads as -12.345.
    const int decimals = static_cast<int>(random() % 20);
    std::string text   = (random() % 2 == 0) ? "-" : "";
    for (int d = 0; d < digits; ++d) text.push_back(static_cast<char>('0' + random() % 10));
    text += "e-" + std::to_string(decimals);
    values.push_back(std::strtod(text.c_str(), nullptr));
    // A double of any bits, brought into that range, and its neighbours.
    std::uint64_t bits = random();
    double any;
    // Copying the bytes is the defined way to read an integer's bits as a double; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&any, &bits, sizeof any);
    // Infinities and NaN are left out, since fmod of an infinity is NaN and gives no number to
    // scale.
    if (std::isfinite(any)) {
      // fmod keeps only the fraction, so huge values, which have none, become 0 and very small
      // ones stay small before scaling.
      const double near = std::fmod(std::fabs(any), 1.0) * scales[random() % std::size(scales)];
      values.push_back(near);
      // The neighbours on both sides are tried: one step towards zero, then one step up with the
      // sign turned. 1e9 lies above every scale, so that second step goes upwards.
      values.push_back(std::nextafter(near, 0.0));
      values.push_back(-std::nextafter(near, 1e9));
    }
  }
  for (const double value : values) {
    const std::string want =
        R"({"type": "float", "value": ")" + quarnel::format::FormatFloat(value) + "\"}";
    const std::string got = MakeHarnwick(*NewValue(TypeFloat, value));
    // Compared by hand so that the test can stop at the first difference rather than report a
    // flood of them. The hexfloat form shows the exact double, which a rounded decimal might hide.
    if (got != want) {
      ADD_FAILURE() << "value " << std::hexfloat << value << ": " << got << " != " << want;
      return;
    }
  }
}

// Offsets are split into hours and minutes afresh: 99 * 3600 + 99 * 60 is 362340 seconds, which is
// 100 hours and 39 minutes, hence +100:39. The sign is written apart from the hours, so half an
// hour west is -00:30 and not 00:30.
TEST(MakeHarnwick, DatesTimesAndZones) {
  const DateTime day = Date(1979, 5, 27);
  struct Case {
    const char* name;
    ValueType type;
    DateTime dt;
    std::string typeName, text;
  };
  // Widths are minimums, so year 1 becomes 0001 and month 100 keeps its three digits. A minus sign
  // goes before the padded digits: day -1 is -01, which after the separator reads 2000-01--01. A
  // fraction loses its trailing zeros and disappears when it is zero: 500000000 ns gives .5, and 1
  // ns gives all nine places. A local date-time has a space in the middle, one with an offset has
  // a T.
  const Case cases[] = {
      {"date", TypeDate, day, "local_date", "1979-05-27"},
      {"small year", TypeDate, Date(1, 2, 3), "local_date", "0001-02-03"},
      // Fields no TOML document gives, as code may make them, are written in full.
      {"year 9999", TypeDate, Date(9999, 12, 31), "local_date", "9999-12-31"},
      {"year 10000", TypeDate, Date(10000, 1, 1), "local_date", "10000-01-01"},
      {"negative year", TypeDate, Date(-5, 1, 1), "local_date", "-0005-01-01"},
      {"month 100", TypeDate, Date(2000, 100, 1), "local_date", "2000-100-01"},
      {"negative day", TypeDate, Date(2000, 1, -1), "local_date", "2000-01--01"},
      {"hour 100", TypeTime, At(day, 100, 0, 0), "local_time", "100:00:00"},
      {"negative second", TypeTime, At(day, 1, 2, -3), "local_time", "01:02:-03"},
      {"time", TypeTime, At(day, 7, 32, 0), "local_time", "07:32:00"},
      {"microseconds", TypeTime, At(day, 7, 32, 0, 999999000), "local_time", "07:32:00.999999"},
      {"half second", TypeTime, At(day, 23, 59, 59, 500000000), "local_time", "23:59:59.5"},
      {"nanosecond", TypeTime, At(day, 0, 0, 0, 1), "local_time", "00:00:00.000000001"},
      {"local date-time", TypeDateTimeLocal, At(day, 7, 32, 0), "local_datetime",
       "1979-05-27 07:32:00"},
      {"local date-time, fraction", TypeDateTimeLocal, At(day, 0, 32, 0, 123456000),
       "local_datetime", "1979-05-27 00:32:00.123456"},
      {"UTC", TypeDateTime, At(day, 7, 32, 0), "datetime", "1979-05-27T07:32:00Z"},
      {"west", TypeDateTime, At(day, 7, 32, 0, 0, -7 * 3600), "datetime",
       "1979-05-27T07:32:00-07:00"},
      {"east with minutes", TypeDateTime, At(day, 7, 32, 0, 0, 5 * 3600 + 45 * 60), "datetime",
       "1979-05-27T07:32:00+05:45"},
      {"half an hour west", TypeDateTime, At(day, 7, 32, 0, 0, -30 * 60), "datetime",
       "1979-05-27T07:32:00-00:30"},
      {"offset of +99:99", TypeDateTime, At(day, 7, 32, 0, 5000, 99 * 3600 + 99 * 60), "datetime",
       "1979-05-27T07:32:00.000005+100:39"},
      {"offset of -99:99", TypeDateTime, At(day, 7, 32, 0, 0, -(99 * 3600 + 99 * 60)), "datetime",
       "1979-05-27T07:32:00-100:39"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(MakeHarnwick(*NewValue(tc.type, tc.dt)),
              R"({"type": ")" + tc.typeName + R"(", "value": ")" + tc.text + "\"}");
  }
}

// Keys and string values are escaped as toJSON escapes them, whatever their length: texts of
// every short length (copied in words), texts with an escape at every place, and texts longer
// than the writer escapes in place, in one buffer and in pieces.
TEST(MakeHarnwick, KeysAndStringsOfAnyLengthEscapeAsToJSON) {
  std::vector<std::string> texts;
  // Has 46 characters, so the prefixes below cover each length from 0 to 46.
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  for (std::size_t n = 0; n <= plain.size(); ++n) texts.push_back(plain.substr(0, n));
  // The last entry is a sequence cut off by the "xyz" that follows it, so its bytes must be
  // escaped without swallowing the x.
  for (const std::string& special : std::vector<std::string>{
           "\"", "<", "\n", std::string(1, '\0'), "\xff", "\u2028", "\u00e9", "\xe2\x82"}) {
    for (std::size_t at = 0; at <= 20; ++at) texts.push_back(plain.substr(0, at) + special + "xyz");
  }
  // Grows until it has at least 204800 bytes, mixing plain text with HTML characters, a line
  // separator, an invalid byte and short escapes.
  std::string huge;
  while (huge.size() < 200 * 1024) huge += "plain text <&> \u00e9\u2029 \xff\"\\\t";
  texts.push_back(huge);
  for (const std::string& text : texts) {
    // Shows at most the first 40 bytes and the length, as the trace for the longest text would
    // otherwise be unreadable.
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 40)) + " of " +
                 std::to_string(text.size()));
    MutableTablePtr table = NewTable();
    table->Set(text, Str(text));
    // The second key is the first with "!" added, so it sorts after it for each text, even the
    // empty one. That lets `want` list the two in a fixed order.
    table->Set(text + "!", Int(1));
    // The same literal serves as key and as value, because both must be escaped in the same way.
    const std::string key = toJSON(text), value = R"({"type": "string", "value": )" + key + "}";
    const std::string keyed = toJSON(text + "!") + R"(: {"type": "integer", "value": "1"})";
    const std::string want  = "{" + key + ": " + value + ", " + keyed + "}";
    EXPECT_EQ(table->MakeHarnwick(), want);
    std::string appended = "before ";
    AppendHarnwick(appended, *table);
    EXPECT_EQ(appended, "before " + want);
    std::string joined;
    // A piece size of 16 makes the writer hand over text many times, so cuts fall at many
    // different places.
    WriteHarnwick(
        *table, [&joined](std::string_view piece) { joined += piece; }, 16);
    EXPECT_EQ(joined, want);
  }
}

// A Fatal ends the writing: the buffer keeps the text written before it, and nothing more.
TEST(AppendHarnwick, TextBeforeAFatalStaysWithNothingAfterIt) {
  // "a" sorts before "b", so it is complete when the second value fails. The key "b" and its colon
  // are written before the value's type is looked at, which is why the kept text ends there.
  MutableTablePtr table = NewTable();
  table->Set("a", Str("x"));
  table->Set("b", NewValue("unknown", std::int64_t{1}));
  std::string out = "kept ";
  EXPECT_THROW(AppendHarnwick(out, *table), quarnel::format::Fatal);
  EXPECT_EQ(out, R"(kept {"a": {"type": "string", "value": "x"}, "b": )");
}

// The pieces join to MakeHarnwick's text; every piece but the last holds at least pieceSize
// bytes, and no piece is empty.
TEST(WriteHarnwick, PiecesJoinToTheWholeText) {
  Document doc = NewDocument();
  for (int i = 0; i < 200; ++i) {
    const std::string key = "k" + std::to_string(i);
    // The two-part key puts the arrays into a table "t", while the strings stay at the top level,
    // so pieces end both inside and outside a nested table.
    ASSERT_FALSE(doc.SetKeyValuePair({"t", key}, ArrayOf({Int(i), Int(-i)})));
    ASSERT_FALSE(doc.SetKeyValuePair({key}, Str("<" + key + ">")));
  }
  const MutableTablePtr empty = NewTable();
  struct Case {
    const char* name;
    // Plain pointers that own nothing: `doc` and `empty` must outlive the cases.
    const Table* table;
    std::size_t pieceSize;
  };
  const Case cases[] = {
      {"one byte", doc.Root().get(), 1},        {"small", doc.Root().get(), 100},
      {"default", doc.Root().get(), 64 * 1024}, {"larger than the text", doc.Root().get(), 1 << 30},
      {"empty table", empty.get(), 1},          {"empty table, default", empty.get(), 64 * 1024},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<std::string> pieces;
    // Each piece is copied into a string, so the checks below do not depend on how long the view
    // stays valid.
    WriteHarnwick(
        *tc.table, [&pieces](std::string_view piece) { pieces.emplace_back(piece); }, tc.pieceSize);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_FALSE(pieces[i].empty());
      // The last piece is whatever remains and may be shorter, so it only has to be non-empty.
      if (i + 1 < pieces.size()) {
        EXPECT_GE(pieces[i].size(), tc.pieceSize);
      }
      joined += pieces[i];
    }
    EXPECT_EQ(joined, tc.table->MakeHarnwick());
  }
}

TEST(MakeHarnwick, UnhandledTypeIsFatal) {
  struct Case {
    const char* name;
    ValuePtr value;
    std::string message;
  };
  // Type names are matched exactly: "Table" with a capital is not the name of the table type, and
  // the failure must name this inner value and not the table that holds it.
  MutableTablePtr holder = NewTable();
  holder->Set("x", NewValue("Table", NewTable()));
  // There are two kinds of failure: a name that is not handled, quoted as given even when empty,
  // and a handled name whose datum has another type or is missing.
  const Case cases[] = {
      {"unknown leaf", NewValue("integer64", std::int64_t{1}), "Unhandled data type: integer64"},
      {"empty name", NewValue("", std::string("x")), "Unhandled data type: "},
      {"nested", NewValue(TypeTable, holder), "Unhandled data type: Table"},
      {"in an array", ArrayOf({NewValue("float32", 1.0)}), "Unhandled data type: float32"},
      {"datum of the wrong kind", NewValue(TypeInteger, std::string("1")),
       "integer value holds no fitting datum"},
      {"no datum", NewValue(TypeTable, std::monostate{}), "table value holds no fitting datum"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Caught by hand because EXPECT_THROW would check only the type and not the message.
    try {
      (void)MakeHarnwick(*tc.value);
      ADD_FAILURE() << "no failure";
    } catch (const quarnel::format::Fatal& fatal) {
      EXPECT_EQ(std::string(fatal.what()), tc.message);
    }
  }
}

}  // namespace
}  // namespace velkor::ast

/*
 * Checks the text form against exact expected strings, then the misuse failures. Values are built
 * with the makers from testing.hpp, with NewValue directly where the type name and the datum
 * should disagree, and through a Document for an array of tables. The tables of cases go through
 * the member String and the free String, while the first test also covers operator<< and the "%v"
 * format.
 */
#include "velkor/ast/string.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "velkor/ast/testing.hpp"

#include "tests/testing.hpp"

namespace velkor::ast {
namespace {

using testing::ArrayOf;
using testing::Int;
using testing::Str;

// The keys go in as d, c, b, a and must come out as a, b, c, d, so insertion order has no
// influence on the text. All three ways of printing must agree on the same string.
TEST(String, TableExample) {
  MutableTablePtr d = NewTable();
  d->Set("e", NewValue(TypeBool, true));
  Table table;
  table.Set("d", NewValue(TypeTable, d));
  table.Set("c", ArrayOf({Int(1), Int(2)}));
  table.Set("b", Str("x"));
  table.Set("a", Int(1));
  const std::string want = R"({"a": 1, "b": "x", "c": [1, 2], "d": {"e": true}})";
  EXPECT_EQ(table.String(), want);
  std::ostringstream os;
  os << table;
  EXPECT_EQ(os.str(), want);
  EXPECT_EQ(quarnel::format::Sprintf("%v", table), want);
}

TEST(String, Values) {
  DateTime dt;
  dt.year               = 1979;
  dt.month              = 5;
  dt.day                = 27;
  dt.hour               = 7;
  dt.minute             = 32;
  dt.nanosecond         = 500000000;
  // Minus 1800 seconds prints as -00:30: the sign has to survive although the hour part is zero.
  // The 500000000 nanoseconds above print as .5, without trailing zeros.
  dt.offsetSeconds      = -30 * 60;
  DateTime utc          = dt;
  // The copy differs only in its offset, and zero is written as Z rather than +00:00.
  utc.offsetSeconds     = 0;
  MutableTablePtr keyed = NewTable();
  keyed->Set("a b", Int(1));
  // The length is passed because a constructor taking only the pointer would stop at the NUL and
  // give an empty string, the same key as the one set below.
  keyed->Set(std::string("\0", 1), Int(2));
  keyed->Set("", Int(3));

  Document doc = NewDocument();
  // These calls return something that tests true on failure, hence EXPECT_FALSE. Their order
  // matters: the first opens a table under t, the second puts a = 1 into it, and the third adds
  // another table that stays empty, giving [{"a": 1}, {}].
  EXPECT_FALSE(doc.OpenArrayOfTables({"t"}));
  EXPECT_FALSE(doc.SetKeyValuePair({"a"}, Int(1)));
  EXPECT_FALSE(doc.OpenArrayOfTables({"t"}));

  struct Case {
    const char* name;
    ValuePtr value;
    std::string want;
  };
  const Case cases[] = {
      {"line feed", Str("a\nb"), R"("a\nb")"},
      {"quote and less-than", Str("say \"hi\" <b>"), R"("say \"hi\" <b>")"},
      {"NUL and delete", Str(std::string("\0\x7f", 2)), R"("\x00\u007f")"},
      {"integer", Int(-42), "-42"},
      {"smallest integer", Int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"float", NewValue(TypeFloat, 1e6), "1e+06"},
      {"negative zero", NewValue(TypeFloat, -0.0), "-0"},
      {"infinity", NewValue(TypeFloat, -std::numeric_limits<double>::infinity()), "-Inf"},
      {"bool", NewValue(TypeBool, false), "false"},
      {"date", NewValue(TypeDate, dt), "1979-05-27"},
      {"time", NewValue(TypeTime, dt), "07:32:00.5"},
      {"date-time", NewValue(TypeDateTime, dt), "1979-05-27T07:32:00.5-00:30"},
      {"date-time UTC", NewValue(TypeDateTime, utc), "1979-05-27T07:32:00.5Z"},
      {"local date-time", NewValue(TypeDateTimeLocal, dt), "1979-05-27 07:32:00.5"},
      {"empty array", ArrayOf({}), "[]"},
      {"nested arrays", ArrayOf({ArrayOf({Int(1)}), ArrayOf({Str("x"), Str("y")})}),
       R"([[1], ["x", "y"]])"},
      {"empty table", NewValue(TypeImplicitTable, NewTable()), "{}"},
      {"quoted keys", NewValue(TypeTable, keyed), R"({"": 3, "\x00": 2, "a b": 1})"},
      {"array of tables", NewValue(TypeTable, doc.Root()), R"({"t": [{"a": 1}, {}]})"},
      {"inline array of inline tables",
       ArrayOf(
           {NewValue(TypeTable,
                     std::get<TablePtr>(
                         std::get<ArrayPtr>(doc.Root()->Get("t")->Data)->First()->Value()->Data)),
            NewValue(TypeTable, NewTable())}),
       R"([{"a": 1}, {}])"},
      {"other type name, by its datum", NewValue("custom", std::string("raw <text>")),
       "raw <text>"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(tc.value->String(), tc.want);
    EXPECT_EQ(String(tc.value), tc.want);
  }
}

// The types written with their datum's default text take whatever datum they hold; a value
// without a datum still cannot be written.
TEST(String, DefaultTextTypesWriteAnyDatum) {
  // The text comes out without quotes because the type name is integer: only the string kind
  // quotes, while this one falls through to the datum's own text.
  EXPECT_EQ(NewValue(TypeInteger, std::string("x"))->String(), "x");
  EXPECT_EQ(NewValue(TypeBool, std::int64_t{1})->String(), "1");
  EXPECT_EQ(NewValue(TypeFloat, true)->String(), "true");
}

TEST(String, MisuseIsFatal) {
  struct Case {
    const char* name;
    std::function<void()> fn;
    std::string message;
  };
  // clang-format off
  const std::string null = "ast.String(): called through a null reference at ";
  // In the two null cases the call and __LINE__ must stay on one source line, because the message
  // carries the position of the call; this is why the formatter is switched off here. The
  // remaining cases expect the bare message, which starts with the value's type name.
  const Case cases[] = {
    {"null value", [] { (void)String(ValuePtr()); }, null + tests::At(__LINE__)},
    {"null table", [] { (void)String(TablePtr()); }, null + tests::At(__LINE__)},
    {"no datum", [] { (void)NewValue(TypeInteger, std::monostate{})->String(); }, "integer value holds no fitting datum"},
    {"date without a date-time", [] { (void)NewValue(TypeDate, std::int64_t{1})->String(); }, "date value holds no fitting datum"},
    {"string without a text", [] { (void)NewValue(TypeString, std::int64_t{1})->String(); }, "string value holds no fitting datum"},
    {"array without an array", [] { (void)NewValue(TypeArray, true)->String(); }, "array value holds no fitting datum"},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(tests::MisuseMessage(tc.fn), tc.message);
  }
}

}  // namespace
}  // namespace velkor::ast

/*
 * Checks the JSON text made from document values, and the failures raised for values it cannot
 * render. Inputs are built in two ways: through a Document, whose calls must run in order because
 * a key lands in the table opened last, or directly from values, tables and arrays. The result is
 * then compared as exact text, so spacing, key order and escapes all count. Most tests loop over a
 * table of cases, with a scoped trace naming the case that failed. The last tests cover great
 * depth, output in pieces and the exception for misuse.
 */
#include "velkor/ast/harness.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "velkor/ast/testing.hpp"

namespace velkor::ast {
namespace {

using testing::ArrayOf;
using testing::Int;
using testing::Str;

// The defaults give no fraction and a zero offset, so only cases about those pass them. The offset
// is in seconds east of UTC: -7 * 3600 stands for -07:00.
DateTime At(int y, int mo, int d, int h, int mi, int s, int ns = 0, std::int64_t offset = 0) {
  DateTime dt;
  dt.year          = y;
  dt.month         = mo;
  dt.day           = d;
  dt.hour          = h;
  dt.minute        = mi;
  dt.second        = s;
  dt.nanosecond    = ns;
  dt.offsetSeconds = offset;
  return dt;
}

// title = "say \"hi\" <b>" / size = 1e6 / day = 1979-05-27 / grid = [[1, 2], ["x"]] /
// [owner.name] / first = "Tom" / [[item]] / id = 1 / [[item]] / id = 2
TEST(MakeHarnessJSON, WholeDocument) {
  Document doc = NewDocument();
  // These setters return something that tests false on success, hence ASSERT_FALSE; a failed step
  // stops the test before a half-built document is compared.
  ASSERT_FALSE(doc.SetKeyValuePair({"title"}, Str("say \"hi\" <b>")));
  ASSERT_FALSE(doc.SetKeyValuePair({"size"}, NewValue(TypeFloat, 1e6)));
  ASSERT_FALSE(doc.SetKeyValuePair({"day"}, NewValue(TypeDate, At(1979, 5, 27, 0, 0, 0))));
  ASSERT_FALSE(
      doc.SetKeyValuePair({"grid"}, ArrayOf({ArrayOf({Int(1), Int(2)}), ArrayOf({Str("x")})})));
  ASSERT_FALSE(doc.OpenTable({"owner", "name"}));
  ASSERT_FALSE(doc.SetKeyValuePair({"first"}, Str("Tom")));
  ASSERT_FALSE(doc.OpenArrayOfTables({"item"}));
  ASSERT_FALSE(doc.SetKeyValuePair({"id"}, Int(1)));
  // Opening the same name again adds a second element rather than reopening the first, so the two
  // ids do not clash.
  ASSERT_FALSE(doc.OpenArrayOfTables({"item"}));
  ASSERT_FALSE(doc.SetKeyValuePair({"id"}, Int(2)));

  // Keys come out sorted, not in the order they were set: "title" is set first but written last.
  // The dotted header owner.name becomes two nested objects.
  const std::string want =
      R"({"day": {"type": "date-local", "value": "1979-05-27"}, "grid": [[{"type": "integer", "value": "1"}, {"type": "integer", "value": "2"}], [{"type": "string", "value": "x"}]], "item": [{"id": {"type": "integer", "value": "1"}}, {"id": {"type": "integer", "value": "2"}}], "owner": {"name": {"first": {"type": "string", "value": "Tom"}}}, "size": {"type": "float", "value": "1e+06"}, "title": {"type": "string", "value": "say \"hi\" \u003cb\u003e"}})";
  EXPECT_EQ(MakeHarnessJSON(*NewValue(TypeTable, doc.Root())), want);
  // The text already in the buffer must survive, since appending adds after it.
  std::string out = "prefix ";
  AppendHarnessJSON(out, *doc.Root());
  EXPECT_EQ(out, "prefix " + want);
}

TEST(MakeHarnessJSON, Shapes) {
  struct Case {
    const char* name;
    ValuePtr value;
    std::string want;
  };
  MutableTablePtr keys = NewTable();
  // Inserted out of order on purpose. Byte order puts "B" (0x42) before "_" (0x5F) and "a" (0x61),
  // and "a" before the longer "ab".
  for (const char* key : {"ab", "a", "_", "B"}) keys->Set(key, Int(0));
  // Several cases below share this one table, so changing it alters the expected text of each of
  // them.
  MutableTablePtr inner = NewTable();
  inner->Set("x", Int(1));
  MutableArrayPtr mixed = NewArray();
  // The items differ in type, so they go in through AppendMixed, whereas the array of tables below
  // uses Append and checks its result.
  mixed->AppendMixed(Int(1));
  mixed->AppendMixed(Str("two"));
  mixed->AppendMixed(NewValue(TypeTable, inner));
  mixed->AppendMixed(ArrayOf({}));
  MutableArrayPtr tables = NewArray();
  ASSERT_FALSE(tables->Append(NewValue(TypeTable, inner)));
  const Case cases[] = {
      {"empty table", NewValue(TypeTable, NewTable()), "{}"},
      {"implicit table", NewValue(TypeImplicitTable, inner),
       R"({"x": {"type": "integer", "value": "1"}})"},
      {"empty array", ArrayOf({}), "[]"},
      {"array of values", ArrayOf({NewValue(TypeBool, true), NewValue(TypeBool, false)}),
       R"([{"type": "bool", "value": "true"}, {"type": "bool", "value": "false"}])"},
      {"array of inline tables",
       ArrayOf({NewValue(TypeTable, inner), NewValue(TypeTable, NewTable())}),
       R"([{"x": {"type": "integer", "value": "1"}}, {}])"},
      {"array of tables", NewValue(TypeArrayOfTables, tables),
       R"([{"x": {"type": "integer", "value": "1"}}])"},
      {"mixed array", NewValue(TypeArray, mixed),
       R"([{"type": "integer", "value": "1"}, {"type": "string", "value": "two"}, )"
       R"({"x": {"type": "integer", "value": "1"}}, []])"},
      {"nested empty arrays", ArrayOf({ArrayOf({}), ArrayOf({ArrayOf({})})}), "[[], [[]]]"},
      {"key order", NewValue(TypeTable, keys),
       R"({"B": {"type": "integer", "value": "0"}, "_": {"type": "integer", "value": "0"}, )"
       R"("a": {"type": "integer", "value": "0"}, "ab": {"type": "integer", "value": "0"}})"},
      {"integers",
       ArrayOf({Int(-42), Int(0), Int(std::numeric_limits<std::int64_t>::min()),
                Int(std::numeric_limits<std::int64_t>::max())}),
       R"([{"type": "integer", "value": "-42"}, {"type": "integer", "value": "0"}, )"
       R"({"type": "integer", "value": "-9223372036854775808"}, )"
       R"({"type": "integer", "value": "9223372036854775807"}])"},
      {"escapes in keys and strings",
       NewValue(TypeTable,
                [] {
                  MutableTablePtr t = NewTable();
                  t->Set("k\"<\n", Str(std::string("v\\&\x01\0\xff", 6)));
                  return t;
                }()),
       R"({"k\"\u003c\n": {"type": "string", "value": "v\\\u0026\u0001\u0000\ufffd"}})"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(MakeHarnessJSON(*tc.value), tc.want);
  }
}

TEST(MakeHarnessJSON, Floats) {
  struct Case {
    double value;
    std::string want;
  };
  // The texts are the shortest that read back as the same double, with an exponent of at least two
  // digits for 1e6. The sign of zero is kept, while that of NaN is dropped.
  const Case cases[] = {
      {1e6, "1e+06"},
      {123456.5, "123456.5"},
      {0.1, "0.1"},
      {1.0, "1"},
      {-0.0, "-0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.want);
    EXPECT_EQ(MakeHarnessJSON(*NewValue(TypeFloat, tc.value)),
              R"({"type": "float", "value": ")" + tc.want + "\"}");
  }
}

TEST(MakeHarnessJSON, DatesAndTimes) {
  struct Case {
    const char* name;
    ValueType type;
    DateTime dt;
    std::string typeName, text;
  };
  // The type picks which fields are written, so the filler date 1, 1, 1 never shows in a time.
  // Fractions are nine digits less their trailing zeros: 5000 ns is 000005000, written .000005. An
  // offset of 5 * 3600 + 45 * 60 = 20700 seconds gives 5 hours and 2700 seconds left, hence
  // +05:45.
  const Case cases[] = {
      {"date", TypeDate, At(1979, 5, 27, 0, 0, 0), "date-local", "1979-05-27"},
      {"time", TypeTime, At(1, 1, 1, 7, 32, 0), "time-local", "07:32:00"},
      {"time, fraction", TypeTime, At(1, 1, 1, 7, 32, 0, 999999000), "time-local",
       "07:32:00.999999"},
      {"local date-time", TypeDateTimeLocal, At(1979, 5, 27, 7, 32, 0), "datetime-local",
       "1979-05-27T07:32:00"},
      {"UTC", TypeDateTime, At(1979, 5, 27, 7, 32, 0), "datetime", "1979-05-27T07:32:00Z"},
      {"west, fraction", TypeDateTime, At(1979, 5, 27, 0, 32, 0, 5000, -7 * 3600), "datetime",
       "1979-05-27T00:32:00.000005-07:00"},
      {"east with minutes", TypeDateTime, At(1979, 5, 27, 7, 32, 0, 0, 5 * 3600 + 45 * 60),
       "datetime", "1979-05-27T07:32:00+05:45"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(MakeHarnessJSON(*NewValue(tc.type, tc.dt)),
              R"({"type": ")" + tc.typeName + R"(", "value": ")" + tc.text + "\"}");
  }
}

// Nesting far deeper than the call stack could hold is written without recursion.
TEST(MakeHarnessJSON, DeepNesting) {
  constexpr int depth = 200000;
  ValuePtr arrays     = ArrayOf({});
  ValuePtr tables     = NewValue(TypeTable, NewTable());
  // Starts at 1 because the innermost empty array and table already count as one level, making
  // exactly `depth` levels.
  for (int i = 1; i < depth; ++i) {
    arrays                = ArrayOf({arrays});
    MutableTablePtr outer = NewTable();
    outer->Set("k", tables);
    tables = NewValue(TypeTable, outer);
  }
  EXPECT_EQ(MakeHarnessJSON(*arrays), std::string(depth, '[') + std::string(depth, ']'));
  std::string want;
  // Only the depth - 1 outer tables have a key; the innermost is the "{}" added next, followed by
  // one closing brace for each outer table.
  for (int i = 1; i < depth; ++i) want += R"({"k": )";
  want += "{}" + std::string(depth - 1, '}');
  EXPECT_EQ(MakeHarnessJSON(*tables), want);
}

// The pieces join to MakeHarnessJSON's text; every piece but the last holds at least pieceSize
// bytes, and no piece is empty.
TEST(WriteHarnessJSON, PiecesJoinToTheWholeText) {
  Document doc = NewDocument();
  for (int i = 0; i < 200; ++i) {
    const std::string key = "k" + std::to_string(i);
    // The path {"t", key} puts the array inside table "t", while the next line sets the same key
    // at the top level, so the two do not collide.
    ASSERT_FALSE(doc.SetKeyValuePair({"t", key}, ArrayOf({Int(i), Int(-i)})));
    ASSERT_FALSE(doc.SetKeyValuePair({key}, Str("<" + key + ">")));
  }
  const MutableTablePtr empty = NewTable();
  const std::string whole     = MakeHarnessJSON(*NewValue(TypeTable, doc.Root()));
  // Size 1 forces frequent handovers, 100 cuts at uneven places, and 2^30 far exceeds the text, so
  // everything must arrive as one final piece.
  for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 30}) {
    SCOPED_TRACE(pieceSize);
    std::vector<std::string> pieces;
    // Each piece is copied into a string, because a string_view does not own its bytes and must
    // not be relied on after the callback returns.
    WriteHarnessJSON(
        *doc.Root(), [&pieces](std::string_view piece) { pieces.emplace_back(piece); }, pieceSize);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_FALSE(pieces[i].empty());
      // Written as i + 1 < size so that the last piece, which may be shorter, is exempt.
      if (i + 1 < pieces.size()) {
        EXPECT_GE(pieces[i].size(), pieceSize);
      }
      joined += pieces[i];
    }
    EXPECT_EQ(joined, whole);
  }
  std::string joined;
  // Uses the default piece size; even an empty table must yield its two braces through the
  // callback.
  WriteHarnessJSON(*empty, [&joined](std::string_view piece) { joined += piece; });
  EXPECT_EQ(joined, "{}");
}

TEST(MakeHarnessJSON, UnhandledTypeIsFatal) {
  struct Case {
    const char* name;
    ValuePtr value;
    std::string message;
  };
  MutableTablePtr holder = NewTable();
  // Type names match exactly, so "Table" with a capital is unknown. Sitting under a key, it shows
  // that the failure also surfaces from inside a container.
  holder->Set("x", NewValue("Table", NewTable()));
  // The last case has a known type but a string datum: "1" is not converted to an integer, and the
  // message differs from that for an unknown type.
  const Case cases[] = {
      {"unknown leaf", NewValue("integer64", std::int64_t{1}), "Unhandled data type: integer64"},
      {"nested", NewValue(TypeTable, holder), "Unhandled data type: Table"},
      {"in an array", ArrayOf({NewValue("float32", 1.0)}), "Unhandled data type: float32"},
      {"datum of the wrong kind", NewValue(TypeInteger, std::string("1")),
       "integer value holds no fitting datum"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    try {
      MakeHarnessJSON(*tc.value);
      // Reached only if the call returned normally. It records a failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "no misuse failure";
    } catch (const quarnel::format::Fatal& fatal) {
      EXPECT_EQ(std::string(fatal.what()), tc.message);
    }
  }
}

}  // namespace
}  // namespace velkor::ast

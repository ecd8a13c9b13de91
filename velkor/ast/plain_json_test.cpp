/*
 * Checks the plain JSON writer by comparing exact text for leaves, strings and nested containers,
 * both on one line and with an indent of 2. Values are built directly with small helpers, without
 * parsing a document. Further tests go through nesting too deep for recursion, the form that
 * writes in pieces, and the failure for an unhandled type name.
 */
#include "velkor/ast/plain_json.hpp"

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

// Takes all fields at once, with `offset` in seconds as in -7 * 3600 for -07:00. Kinds that write
// only a date or only a time ignore the other fields, so their cases fill those with arbitrary
// values.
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

// Sets the entries in the order given, which is the order the writer must keep.
ValuePtr TableOf(std::vector<std::pair<std::string, ValuePtr>> entries) {
  MutableTablePtr table = NewTable();
  for (auto& [key, value] : entries) table->Set(key, value);
  return NewValue(TypeTable, table);
}

TEST(MakePlainJSON, Leaves) {
  struct Case {
    const char* name;
    ValuePtr value;
    std::string want;
  };
  const double inf   = std::numeric_limits<double>::infinity();
  // A whole float loses its fraction, so 3.0 becomes 3 and looks like an integer. 5e-324 is the
  // smallest positive double. The infinities and NaN are expected in quotes, since JSON has no
  // numbers for them.
  const Case cases[] = {
      {"integer", Int(-42), "-42"},
      {"smallest integer", Int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"float", NewValue(TypeFloat, 0.5), "0.5"},
      {"whole float", NewValue(TypeFloat, 3.0), "3"},
      {"large float", NewValue(TypeFloat, 1e6), "1e+06"},
      {"tiny float", NewValue(TypeFloat, 5e-324), "5e-324"},
      {"shortest round trip", NewValue(TypeFloat, 0.1), "0.1"},
      {"negative zero", NewValue(TypeFloat, -0.0), "-0"},
      {"infinity", NewValue(TypeFloat, inf), R"("inf")"},
      {"negative infinity", NewValue(TypeFloat, -inf), R"("-inf")"},
      {"nan", NewValue(TypeFloat, std::numeric_limits<double>::quiet_NaN()), R"("nan")"},
      {"true", NewValue(TypeBool, true), "true"},
      {"false", NewValue(TypeBool, false), "false"},
      {"offset date-time", NewValue(TypeDateTime, At(1979, 5, 27, 7, 32, 0, 0, -7 * 3600)),
       R"("1979-05-27T07:32:00-07:00")"},
      {"UTC date-time", NewValue(TypeDateTime, At(1979, 5, 27, 7, 32, 0)),
       R"("1979-05-27T07:32:00Z")"},
      {"local date-time", NewValue(TypeDateTimeLocal, At(1979, 5, 27, 7, 32, 0, 500000000)),
       R"("1979-05-27T07:32:00.5")"},
      {"local date", NewValue(TypeDate, At(1979, 5, 27, 0, 0, 0)), R"("1979-05-27")"},
      {"local time", NewValue(TypeTime, At(1, 1, 1, 7, 32, 1)), R"("07:32:01")"},
      {"string", Str("a<b>&c"), R"("a<b>&c")"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(MakePlainJSON(*tc.value), tc.want);
    // A leaf at the top has no member or item around it, so the indent must change nothing.
    EXPECT_EQ(MakePlainJSON(*tc.value, {.Indent = 2}), tc.want);
  }
}

TEST(AppendPlainJSONString, Escapes) {
  struct Case {
    const char* name;
    std::string text, want;
  };
  const Case cases[] = {
      {"plain", "abc", R"("abc")"},
      {"empty", "", R"("")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls and delete", std::string("\0\x01\x1f\x7f", 4),
       R"("\u0000\u0001\u001f\u007f")"},
      {"HTML characters stay", "<a>&", R"("<a>&")"},
      {"non-ASCII stays", "\u00e9\u2028\U0001F600", "\"\u00e9\u2028\U0001F600\""},
      {"invalid bytes", "a\xff\xe2\x82", R"("a\ufffd\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::string out;
    AppendPlainJSONString(out, tc.text);
    EXPECT_EQ(out, tc.want);
  }
}

TEST(MakePlainJSON, ContainersCompactAndPretty) {
  struct Case {
    const char* name;
    ValuePtr value;
    std::string compact, pretty;
  };
  // Filled through AppendMixed because the items have different types, an integer and a string.
  MutableArrayPtr mixed = NewArray();
  mixed->AppendMixed(Int(1));
  mixed->AppendMixed(Str("x"));
  // Empty containers stay {} and [] even when indented. In the nested case the 1 is inside four
  // containers, the root, "t", "a" and the inner array, so it stands after eight spaces.
  const Case cases[] = {
      {"empty table", TableOf({}), "{}", "{}"},
      {"empty array", ArrayOf({}), "[]", "[]"},
      {"keys in the document's order", TableOf({{"b", Int(1)}, {"a", Int(2)}}), R"({"b":1,"a":2})",
       "{\n  \"b\": 1,\n  \"a\": 2\n}"},
      {"mixed array", NewValue(TypeArray, mixed), R"([1,"x"])", "[\n  1,\n  \"x\"\n]"},
      {"nested",
       TableOf(
           {{"t", TableOf({{"e", TableOf({})}, {"a", ArrayOf({ArrayOf({}), ArrayOf({Int(1)})})}})},
            {"k", Str("v")}}),
       R"({"t":{"e":{},"a":[[],[1]]},"k":"v"})",
       "{\n"
       "  \"t\": {\n"
       "    \"e\": {},\n"
       "    \"a\": [\n"
       "      [],\n"
       "      [\n"
       "        1\n"
       "      ]\n"
       "    ]\n"
       "  },\n"
       "  \"k\": \"v\"\n"
       "}"},
      {"escaped key", TableOf({{"a\"\n", Int(1)}}), R"({"a\"\n":1})", "{\n  \"a\\\"\\n\": 1\n}"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(MakePlainJSON(*tc.value), tc.compact);
    EXPECT_EQ(MakePlainJSON(*tc.value, {.Indent = 2}), tc.pretty);
  }
}

// Nesting far deeper than the call stack could hold is written without recursion.
TEST(MakePlainJSON, DeepNesting) {
  constexpr int depth = 200000;
  ValuePtr arrays     = ArrayOf({});
  ValuePtr tables     = TableOf({});
  // Starts at 1 because the empty array and the empty table made above already count as one level
  // each.
  for (int i = 1; i < depth; ++i) {
    arrays = ArrayOf({arrays});
    tables = TableOf({{"k", tables}});
  }
  // Each level is an array whose only item is the next, so the text is 200000 opening brackets
  // followed by as many closing ones, with no commas.
  EXPECT_EQ(MakePlainJSON(*arrays), std::string(depth, '[') + std::string(depth, ']'));
  std::string want;
  for (int i = 1; i < depth; ++i) want += R"({"k":)";
  // The innermost table is the {}, and the other 199999 levels each add one closing brace.
  want += "{}" + std::string(depth - 1, '}');
  EXPECT_EQ(MakePlainJSON(*tables), want);
}

TEST(WritePlainJSON, PiecesJoinToTheWholeText) {
  MutableTablePtr root = NewTable();
  for (int i = 0; i < 200; ++i) {
    root->Set("k" + std::to_string(i), ArrayOf({Int(i), Int(-i)}));
  }
  for (const int indent : {0, 2}) {
    // The text made in one go is the reference, so this test checks only the cutting into pieces,
    // in both layouts.
    const std::string whole = MakePlainJSON(*NewValue(TypeTable, root), {.Indent = indent});
    // A size of 1 makes the writer hand over text after nearly every step, while 2^30 is far above
    // the length of the text, so all of it comes as the final piece.
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 30}) {
      SCOPED_TRACE(std::to_string(indent) + " " + std::to_string(pieceSize));
      std::vector<std::string> pieces;
      // The pieces are copied in the callback, because the writer clears its buffer as soon as the
      // call returns.
      WritePlainJSON(
          *root, [&pieces](std::string_view piece) { pieces.emplace_back(piece); },
          {.Indent = indent}, pieceSize);
      std::string joined;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_FALSE(pieces[i].empty());
        // The last piece holds the remainder, so it may be shorter than `pieceSize` but not empty.
        if (i + 1 < pieces.size()) {
          EXPECT_GE(pieces[i].size(), pieceSize);
        }
        joined += pieces[i];
      }
      EXPECT_EQ(joined, whole);
    }
  }
}

TEST(MakePlainJSON, UnhandledTypeIsFatal) {
  try {
    // The bad value sits inside a table, so the failure comes from the loop after the root has
    // been opened, and the message must name the inner type.
    MakePlainJSON(*TableOf({{"x", NewValue("float32", 1.0)}}));
    // Reached only when nothing was thrown; without it a missing failure would let the test pass.
    ADD_FAILURE() << "no misuse failure";
  } catch (const quarnel::format::Fatal& fatal) {
    EXPECT_EQ(std::string(fatal.what()), "Unhandled data type: float32");
  }
}

}  // namespace
}  // namespace velkor::ast

/*
 * Checks the accessors against hand-built values rather than parsed documents, so that every type
 * name and even broken values can be reached. Small helpers build single values, arrays and
 * tables; one list of samples pairs each type name with its expected kind, and one small document
 * serves the lookup and Get tests. Most tests run over a table of cases, tracing the current case
 * so a failure names it, and compare complete error messages, which makes the wording part of what
 * is pinned down. The last test covers the result type that the accessors return, with and without
 * a value. What must stay read-only is checked at compile time.
 */
#include "velkor/toml/access.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "velkor/ast/ast.hpp"
#include "velkor/toml/expected.hpp"
#include "velkor/toml/parse.hpp"

namespace velkor::toml {
namespace {

using ast::NewValue;

// What the accessors hand out is read-only: a value reached through them may be shared with
// other documents (every true of the process is one value).
template <class V>
concept DataWritable = requires(V&& v) {
  // The assignment is only checked for whether it compiles, never run. It fails to compile when v
  // is const, which is the property the assertions below rely on.
  v.Data = ast::Datum();
};
// The calls sit inside decltype, so nothing is looked up or parsed at run time. The empty keys and
// the empty document therefore need not lead to a value; only the constness of the resulting type
// counts.
static_assert(!DataWritable<decltype(Lookup(std::declval<const ast::Table&>(), "").value())>);
static_assert(!DataWritable<decltype(std::declval<Entry>().Value)>);
static_assert(!DataWritable<decltype(*Items(std::declval<const ast::Array&>()).begin())>);
static_assert(!DataWritable<decltype(**ParseString("").value().Ptr()->Find(""))>);

// The parameter type fixes the datum as std::int64_t even when a test passes a plain int literal
// such as 1.
ast::ValuePtr integer(std::int64_t v) { return NewValue(ast::TypeInteger, v); }
ast::ValuePtr text(std::string v) { return NewValue(ast::TypeString, std::move(v)); }

// The type name is passed separately from the items, so the same helper makes inline arrays and
// arrays of tables. A refused Append records a test failure but does not stop the building.
ast::ValuePtr arrayOf(const ast::ValueType& type, std::vector<ast::ValuePtr> items) {
  ast::MutableArrayPtr array = ast::NewArray();
  for (ast::ValuePtr& item : items) EXPECT_FALSE(array->Append(std::move(item)));
  return NewValue(type, array);
}

// The entries are taken by value, so each value pointer can be moved into the table while its key
// is copied. Passing the type name lets a caller make a header table or an implicit one.
ast::ValuePtr tableOf(const ast::ValueType& type,
                      std::vector<std::pair<std::string, ast::ValuePtr>> entries) {
  ast::MutableTablePtr table = ast::NewTable();
  for (auto& [key, value] : entries) table->Set(key, std::move(value));
  return NewValue(type, table);
}

// One value of every type name the document model makes.
struct Sample {
  // Used in trace messages only; the expected error text comes from kind, since two type names can
  // share one kind.
  std::string_view name;
  ast::ValuePtr value;
  Kind kind;
};

// The order matters: GivesTheDatum picks samples by position, so a new one belongs at the end. All
// four date and time values share the same fields, so KindOf can tell them apart only by their
// type name.
std::vector<Sample> samples() {
  ast::DateTime when;
  when.year = 1979, when.month = 5, when.day = 27, when.hour = 7, when.minute = 32;
  return {
      {"string", text("hi"), Kind::String},
      {"integer", integer(-42), Kind::Integer},
      {"float", NewValue(ast::TypeFloat, 2.5), Kind::Float},
      {"bool", NewValue(ast::TypeBool, true), Kind::Bool},
      {"datetime", NewValue(ast::TypeDateTime, when), Kind::DateTime},
      {"datetime-local", NewValue(ast::TypeDateTimeLocal, when), Kind::LocalDateTime},
      {"date", NewValue(ast::TypeDate, when), Kind::LocalDate},
      {"time", NewValue(ast::TypeTime, when), Kind::LocalTime},
      {"array", arrayOf(ast::TypeArray, {integer(1), integer(2)}), Kind::Array},
      {"array-of-tables", arrayOf(ast::TypeArrayOfTables, {tableOf(ast::TypeTable, {})}),
       Kind::Array},
      {"table", tableOf(ast::TypeTable, {{"k", integer(1)}}), Kind::Table},
      {"implicit-table", tableOf(ast::TypeImplicitTable, {}), Kind::Table},
  };
}

TEST(KindOf, EveryTypeName) {
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.name);
    EXPECT_EQ(KindOf(*sample.value), sample.kind);
  }
  // The second half checks the names alone, one row per enumerator of Kind; the expected errors of
  // the next test are put together from these names.
  const std::vector<std::pair<Kind, std::string_view>> names = {
      {Kind::String, "string"},     {Kind::Integer, "integer"},
      {Kind::Float, "float"},       {Kind::Bool, "bool"},
      {Kind::DateTime, "datetime"}, {Kind::LocalDateTime, "datetime-local"},
      {Kind::LocalDate, "date"},    {Kind::LocalTime, "time"},
      {Kind::Array, "array"},       {Kind::Table, "table"},
  };
  for (const auto& [kind, name] : names) EXPECT_EQ(KindName(kind), name);
}

// Every accessor on every kind of value: the matching kinds give the datum, all others the
// error naming both kinds.
TEST(As, AcceptsItsKindsOnly) {
  struct Accessor {
    std::string_view expected;  // as the error writes it
    std::vector<Kind> accepts;
    // The accessors return different types, so each lambda reduces its result to the error, which
    // tests false when the accessor accepted the value.
    std::function<quarnel::Error(const ast::Value&)> run;
  };
  const Accessor accessors[] = {
      {"integer", {Kind::Integer}, [](const ast::Value& v) { return AsInteger(v).error(); }},
      {"float", {Kind::Float}, [](const ast::Value& v) { return AsFloat(v).error(); }},
      {"bool", {Kind::Bool}, [](const ast::Value& v) { return AsBool(v).error(); }},
      {"string", {Kind::String}, [](const ast::Value& v) { return AsString(v).error(); }},
      {"datetime, datetime-local, date or time",
       {Kind::DateTime, Kind::LocalDateTime, Kind::LocalDate, Kind::LocalTime},
       [](const ast::Value& v) { return AsDateTime(v).error(); }},
      {"array", {Kind::Array}, [](const ast::Value& v) { return AsArray(v).error(); }},
      {"table", {Kind::Table}, [](const ast::Value& v) { return AsTable(v).error(); }},
  };
  // Seven accessors meet twelve samples, 84 pairs in all. AsFloat on the integer sample is among
  // the refused ones: the conversion from integer belongs to As and Get, not to the plain
  // accessor.
  for (const Accessor& accessor : accessors) {
    for (const Sample& sample : samples()) {
      SCOPED_TRACE(std::string(accessor.expected) + " on " + std::string(sample.name));
      const quarnel::Error err = accessor.run(*sample.value);
      bool accepted            = false;
      for (const Kind kind : accessor.accepts) accepted = accepted || kind == sample.kind;
      if (accepted) {
        EXPECT_FALSE(err) << err.Message();
      } else {
        // The found part is the kind's name, not the sample's: AsInteger on the array-of-tables
        // sample must say "expected integer, found array".
        EXPECT_EQ(err.Message(), "expected " + std::string(accessor.expected) + ", found " +
                                     std::string(KindName(sample.kind)));
      }
    }
  }
}

TEST(As, GivesTheDatum) {
  // Kept in a variable for the whole test because the views and references handed out below point
  // into these values. Positions: 0 string, 1 integer, 2 float, 3 bool, 6 date, 8 array, 10 table.
  const std::vector<Sample> all = samples();
  EXPECT_EQ(AsString(*all[0].value).value(), "hi");
  EXPECT_EQ(AsInteger(*all[1].value).value(), -42);
  EXPECT_EQ(AsFloat(*all[2].value).value(), 2.5);
  EXPECT_TRUE(AsBool(*all[3].value).value());
  EXPECT_EQ(AsDateTime(*all[6].value)->year, 1979);
  EXPECT_EQ(AsArray(*all[8].value)->Length(), 2);
  EXPECT_EQ(AsTable(*all[10].value)->size(), 1u);
  // References point into the document.
  EXPECT_EQ(&AsTable(*all[10].value).value(), std::get<ast::TablePtr>(all[10].value->Data).get());
  EXPECT_EQ(As<std::string>(*all[0].value).value(), "hi");
  EXPECT_EQ(As<std::string>(*all[1].value).error().Message(), "expected string, found integer");
  EXPECT_TRUE(std::isinf(AsFloat(*NewValue(ast::TypeFloat, -INFINITY)).value()));
}

TEST(As, HandBuiltValuesThatBreakTheModelAreMisuse) {
  struct Case {
    ast::ValuePtr value;
    std::string_view message;
  };
  // Each value passes through the three accessors in turn until one throws. The first two cases
  // throw in AsInteger. The null table gets an ordinary mismatch error there and throws in
  // AsTable; the date without a datum is refused by both and throws in AsDateTime.
  const Case cases[] = {
      {NewValue("number", std::int64_t{1}), "Unhandled data type: number"},
      {NewValue(ast::TypeInteger, std::string("1")), "integer value holds no fitting datum"},
      {NewValue(ast::TypeTable, ast::TablePtr()), "table value holds no fitting datum"},
      {NewValue(ast::TypeDate, ast::Datum()), "date value holds no fitting datum"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.message);
    try {
      (void)AsInteger(*tc.value);
      (void)AsTable(*tc.value);
      (void)AsDateTime(*tc.value);
      // Reached only when none of the three calls threw; without it such a case would pass
      // unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const quarnel::format::Fatal& fatal) {
      EXPECT_EQ(std::string_view(fatal.what()), tc.message);
    }
  }
}

// root:
//   title = "Harbour"
//   [server] port = 8080, tls.enabled = true (tls an implicit table)
//   ["a b"] "" = 1
//   ports = [1, 2]    [[folders]] name = "x"
ast::TablePtr document() {
  ast::MutableTablePtr root = ast::NewTable();
  root->Set("title", text("Harbour"));
  // The nested implicit table lets a path such as server.tls.enabled cross both kinds of tables.
  root->Set("server", tableOf(ast::TypeTable,
                              {{"port", integer(8080)},
                               {"tls", tableOf(ast::TypeImplicitTable,
                                               {{"enabled", NewValue(ast::TypeBool, true)}})}}));
  root->Set("a b", tableOf(ast::TypeTable, {{"", integer(1)}}));
  root->Set("ports", arrayOf(ast::TypeArray, {integer(1), integer(2)}));
  root->Set("folders",
            arrayOf(ast::TypeArrayOfTables, {tableOf(ast::TypeTable, {{"name", text("x")}})}));
  return root;
}

TEST(LookupPath, WalksTablesOfBothKinds) {
  struct Case {
    std::vector<std::string> path;
    std::string_view found;  // the value's text form, or empty for an error
    std::string_view error;
  };
  // An error names the path only as far as the walk came: server.nope.deeper stops at server.nope.
  // A part that exists but is no table gives the other message, so "a b"."" followed by x reports
  // the integer found there. The part "0" does not index into ports, since a KeyPath does not
  // enter arrays.
  const Case cases[] = {
      {{"title"}, R"("Harbour")", ""},
      {{"server", "port"}, "8080", ""},
      {{"server", "tls", "enabled"}, "true", ""},
      {{"a b", ""}, "1", ""},
      {{"server"}, R"({"port": 8080, "tls": {"enabled": true}})", ""},
      {{}, "", "empty key path"},
      {{"missing"}, "", "key missing not found"},
      {{"server", "host"}, "", "key server.host not found"},
      {{"server", "nope", "deeper"}, "", "key server.nope not found"},
      {{"a b", "c"}, "", R"(key "a b".c not found)"},
      {{"a b", "", "x"}, "", R"(key "a b"."": expected table, found integer)"},
      {{"title", "x"}, "", "key title: expected table, found string"},
      {{"ports", "0"}, "", "key ports: expected table, found array"},
      {{"folders", "name"}, "", "key folders: expected table, found array"},
      {{"server-1", "a_b"}, "", "key server-1 not found"},
  };
  const ast::TablePtr root = document();
  for (const Case& tc : cases) {
    SCOPED_TRACE(KeyPath(tc.path).String());
    // The temporary KeyPath holds views of the strings in tc.path, which outlive it. The value
    // found belongs to root, so it stays usable after the path is gone.
    const Expected<const ast::Value&> got = LookupPath(*root, KeyPath(tc.path));
    if (tc.error.empty()) {
      // The assertion ends the test at once, so the next line never dereferences a result that
      // holds an error.
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(got->String(), tc.found);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), tc.error);
    }
  }
}

TEST(Lookup, OneKey) {
  const ast::TablePtr root = document();
  EXPECT_EQ(Lookup(*root, "title")->String(), R"("Harbour")");
  // The key port exists, but inside server; Lookup does not descend into nested tables.
  EXPECT_EQ(Lookup(*root, "port").error().Message(), "key port not found");
  EXPECT_EQ(Lookup(*root, "").error().Message(), R"(key "" not found)");
  EXPECT_EQ(Lookup(*root, "tab\there").error().Message(), R"(key "tab\there" not found)");
  // Written as TOML writes the key, so the text can be pasted into a document.
  EXPECT_EQ(Lookup(*root, "bell\a").error().Message(), R"(key "bell\u0007" not found)");
  EXPECT_EQ(Lookup(*root, "a-b").error().Message(), "key a-b not found");
  // The walk stops at the first absent part, so y does not appear in the message.
  EXPECT_EQ(Get<std::int64_t>(*root, {"x\x7f", "y"}).error().Message(),
            R"(key "x\u007F" not found)");
}

TEST(Get, TypedValuesWithTheirPaths) {
  const ast::TablePtr root = document();
  EXPECT_EQ(Get<std::int64_t>(*root, {"server", "port"}).value(), 8080);
  EXPECT_TRUE(Get<bool>(*root, {"server", "tls", "enabled"}).value());
  EXPECT_EQ(Get<std::string_view>(*root, {"title"}).value(), "Harbour");
  EXPECT_EQ(Get<ast::Table>(*root, {"server"})->size(), 2u);
  EXPECT_EQ(Get<ast::Array>(*root, {"ports"})->Length(), 2);
  EXPECT_EQ(Get<ast::Value>(*root, {"ports"})->Type, ast::TypeArray);
  // An integer reads as a float where the float holds it exactly (AsFloat alone refuses it).
  EXPECT_EQ(Get<double>(*root, {"server", "port"}).value(), 8080.0);

  struct Case {
    // Wrapping the call reduces the differing result types of Get to one error type, and delays
    // the call until the loop has set its trace.
    std::function<quarnel::Error()> run;
    std::string_view error;
  };
  // These values were not read from a document, so the messages start with the key and carry no
  // line and column. The empty braces in the last case make a KeyPath without parts.
  const Case cases[] = {
      {[&] {
         return Get<std::string>(*root, {"server", "port"}).error();
       },
       "key server.port: expected string, found integer"},
      {[&] { return Get<double>(*root, {"title"}).error(); },
       "key title: expected float, found string"},
      {[&] { return Get<ast::Table>(*root, {"ports"}).error(); },
       "key ports: expected table, found array"},
      {[&] { return Get<ast::DateTime>(*root, {"title"}).error(); },
       "key title: expected datetime, datetime-local, date or time, found string"},
      {[&] {
         return Get<std::int64_t>(*root, {"server", "timeout"}).error();
       },
       "key server.timeout not found"},
      {[&] { return Get<std::int64_t>(*root, {}).error(); }, "empty key path"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.error);
    EXPECT_EQ(tc.run().Message(), tc.error);
  }
  // A value read from a temporary Expected is its own copy: it outlives the Expected.
  const std::string& title = Get<std::string>(*root, {"title"}).value();
  // A const reference prolongs the life of a returned object, not of something inside a temporary.
  // If value() or * gave a reference into the Expected, both names would dangle on the next line.
  const std::string& again = *Get<std::string>(*root, {"title"});
  EXPECT_EQ(title + again, "HarbourHarbour");

  EXPECT_EQ(Get<std::int64_t>(*root, {"server", "timeout"}).value_or(30), 30);
  EXPECT_EQ(Get<std::int64_t>(*root, {"server", "port"}).value_or(30), 8080);
}

TEST(SortedEntries, AscendingByteOrder) {
  ast::MutableTablePtr table = ast::NewTable();
  // Inserted out of order on purpose. The last key starts with byte 0xC3, which must sort after
  // all the ASCII keys; comparing as signed char would put it before them.
  for (const char* key : {"b", "ab", "a", "_", "B", "", "\xc3\xa9"}) table->Set(key, integer(1));
  std::vector<std::string> keys;
  for (const Entry& entry : SortedEntries(*table)) {
    // Key is a view into the table, so the text is copied into a string here.
    keys.emplace_back(entry.Key);
    EXPECT_EQ(entry.Value.String(), "1");
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "_", "a", "ab", "b", "\xc3\xa9"}));
  EXPECT_TRUE(SortedEntries(*ast::NewTable()).empty());
}

TEST(Items, InOrderWithoutCopies) {
  const ast::ValuePtr list = arrayOf(ast::TypeArray, {integer(3), integer(1), integer(2)});
  const ast::Array& array  = AsArray(*list).value();
  std::vector<std::int64_t> got;
  for (const ast::Value& item : Items(array)) got.push_back(AsInteger(item).value());
  EXPECT_EQ(got, (std::vector<std::int64_t>{3, 1, 2}));
  EXPECT_EQ(Items(array).size(), 3u);
  // Comparing addresses shows that the range yields the stored item itself, not an equal copy.
  EXPECT_EQ(&*Items(array).begin(), array.First()->Value().get());
  EXPECT_EQ(std::distance(Items(array).begin(), Items(array).end()), 3);

  const ast::MutableArrayPtr empty = ast::NewArray();
  EXPECT_TRUE(Items(*empty).empty());
  // begin() is built from First() and end() is a default iterator, so on an empty array the two
  // must compare equal for a loop to run zero times.
  EXPECT_EQ(Items(*empty).begin(), Items(*empty).end());
}

TEST(Expected, ValueFallbackAndError) {
  const Expected<std::int64_t> good = std::int64_t{7};
  EXPECT_TRUE(good);
  EXPECT_EQ(*good, 7);
  EXPECT_EQ(good.value_or(1), 7);
  // error() may be asked of a result that holds a value; it then gives an error that tests false,
  // which the accessor table above depends on.
  EXPECT_FALSE(good.error());

  const Expected<std::int64_t> bad = quarnel::Error("key port not found");
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.value_or(1), 1);
  EXPECT_EQ(bad.error().Message(), "key port not found");
  // The Fatal handler stands first, so BadAccess would land there and fail the test if it were
  // derived from Fatal.
  try {
    (void)bad.value();
    ADD_FAILURE() << "no exception";
  } catch (const quarnel::format::Fatal&) {
    ADD_FAILURE() << "a missing value is not a misuse failure";
  } catch (const BadAccess& failure) {
    EXPECT_EQ(std::string_view(failure.what()), "key port not found");
    EXPECT_EQ(failure.error(), bad.error());
  }
  // Dereferencing is checked just like value().
  EXPECT_THROW((void)*bad, BadAccess);

  try {
    // An empty error would leave the result with neither a value nor a reason, so construction
    // itself throws, and as misuse rather than as BadAccess.
    const Expected<bool> none = quarnel::Error();
    (void)none;
    ADD_FAILURE() << "made from no error";
  } catch (const quarnel::format::Fatal& fatal) {
    EXPECT_EQ(std::string_view(fatal.what()), "velkor.toml.Expected: made from no error");
  }
}

}  // namespace
}  // namespace velkor::toml

#include "velkor/ast/ast.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "velkor/ast/detail/pool.hpp"
#include "velkor/ast/detail/siphash.hpp"
#include "velkor/ast/testing.hpp"

#include "tests/testing.hpp"

namespace velkor::ast {
namespace {

using quarnel::Error;
using quarnel::format::Fatal;
using testing::ArrayOf;
using testing::Int;
using testing::Str;

ValuePtr Flt(double v) { return NewValue(TypeFloat, v); }

using tests::At;
using tests::MisuseMessage;

// ---------------------------------------------------------------------------------------------
// Read-only access
//
// One value may sit in many documents (every true the grammar reads is one value), so nothing
// reached through a table, an array or a value may change a value, and what is reached through
// const access is const all the way down. Each pair below checks that a change does not compile
// where it must not, and does where the maker holds the object.

template <class V>
concept DataWritable = requires(V&& v) {
  v.Data = Datum();
};
template <class V>
concept TypeWritable = requires(V&& v) {
  v.Type = ValueType();
};
template <class T>
concept Fillable = requires(T&& t) {
  t.Set(std::string(), ValuePtr());
};
template <class A>
concept Appendable = requires(A&& a) {
  (void)a.Append(ValuePtr());
};
template <class A>
concept ArrayFieldsWritable = requires(A&& a) {
  a.Length = 0;
};
template <class I>
concept LinkWritable = requires(I&& i) {
  i.Next = nullptr;
};
template <class D>
concept CurrentWritable = requires(D&& d) {
  d.Current = MutableTablePtr();
};

static_assert(DataWritable<Value&> && TypeWritable<Value&>);
static_assert(Fillable<Table&> && Appendable<Array&>);
// Values in tables: through Get, Find, iteration and the sorted entries.
static_assert(!DataWritable<decltype(*std::declval<Table&>().Get(""))>);
static_assert(!TypeWritable<decltype(*std::declval<const Table&>().Get(""))>);
static_assert(!DataWritable<decltype(**std::declval<const Table&>().Find(""))>);
static_assert(!DataWritable<decltype(*std::declval<const Table&>().begin()->Value)>);
static_assert(!DataWritable<decltype(*std::declval<const Table&>().Sorted()[0]->Value)>);
// Values in arrays, and the links and counts of arrays.
static_assert(!DataWritable<decltype(*std::declval<const Array&>().First()->Value())>);
static_assert(!LinkWritable<decltype(*std::declval<const Array&>().First())>);
static_assert(!ArrayFieldsWritable<Array&>);
// The tables and arrays values hold, and what a document hands out.
static_assert(!Fillable<decltype(*std::get<TablePtr>(std::declval<const Value&>().Data))>);
static_assert(!Appendable<decltype(*std::get<ArrayPtr>(std::declval<const Value&>().Data))>);
static_assert(!Fillable<decltype(*std::declval<const Document&>().Root())>);
static_assert(!CurrentWritable<Document&>);
// Shared values, as NewValue makes them.
static_assert(!DataWritable<decltype(*NewValue(TypeBool, true))>);

// An implicit table that a header opens keeps its contents and is retyped without changing the
// value it was: that value may be held elsewhere.
TEST(Document, RetypingLeavesTheImplicitValueAlone) {
  Document doc = NewDocument();
  ASSERT_FALSE(doc.OpenTable({"a", "b"}));
  const ValuePtr implicit = *doc.Root()->Find("a");
  ASSERT_FALSE(doc.OpenTable({"a"}));
  EXPECT_EQ(implicit->Type, TypeImplicitTable);
  EXPECT_EQ(doc.Root()->Get("a")->Type, TypeTable);
  EXPECT_EQ(std::get<TablePtr>(doc.Root()->Get("a")->Data), std::get<TablePtr>(implicit->Data));
  EXPECT_EQ(doc.Current(), std::get<TablePtr>(implicit->Data));
  EXPECT_EQ(doc.Root()->String(), R"({"a": {"b": {}}})");
}

// ---------------------------------------------------------------------------------------------
// Arrays

// A type name is one pointer to text kept once per process: names of equal text must be equal
// however they were made (the constants, a literal, a std::string, a text made at run time),
// names of different text must differ, and each reads back its own text and number.
TEST(ValueType, NamesAreEqualExactlyWhenTheirTextIs) {
  static_assert(sizeof(ValueType) == sizeof(void*));
  struct Case {
    ValueType constant;
    std::string text;
    detail::Kind kind;
  };
  const std::vector<Case> cases = {
      {TypeString, "string", detail::Kind::String},
      {TypeInteger, "integer", detail::Kind::Integer},
      {TypeFloat, "float", detail::Kind::Float},
      {TypeBool, "bool", detail::Kind::Bool},
      {TypeDateTime, "datetime", detail::Kind::DateTime},
      {TypeDateTimeLocal, "datetime-local", detail::Kind::DateTimeLocal},
      {TypeDate, "date", detail::Kind::Date},
      {TypeTime, "time", detail::Kind::Time},
      {TypeArray, "array", detail::Kind::Array},
      {TypeArrayOfTables, "array-of-tables", detail::Kind::ArrayOfTables},
      {TypeTable, "table", detail::Kind::Table},
      {TypeImplicitTable, "implicit-table", detail::Kind::ImplicitTable},
      {MixedItems, "mixed", detail::Kind::Unknown},
      {ValueType(), "", detail::Kind::Unknown},
      {ValueType("Table"), "Table", detail::Kind::Unknown},
      {ValueType(std::string("table\0x", 7)), std::string("table\0x", 7), detail::Kind::Unknown},
      {ValueType("a name of some length, made at run time"),
       "a name of some length, made at run time", detail::Kind::Unknown},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    const std::string built = std::string(tc.text.begin(), tc.text.end());  // fresh text
    EXPECT_EQ(ValueType(built), tc.constant);
    EXPECT_EQ(tc.constant, built);
    EXPECT_EQ(std::string_view(tc.constant), tc.text);
    EXPECT_EQ(static_cast<const std::string&>(tc.constant), tc.text);
    EXPECT_EQ(tc.constant.size(), tc.text.size());
    EXPECT_EQ(tc.constant.kind(), tc.kind);
    EXPECT_EQ(detail::kindOf(tc.constant), detail::kindOf(std::string_view(tc.text)));
    for (const Case& other : cases) {
      if (&other == &tc) continue;
      EXPECT_NE(tc.constant, other.constant) << other.text;
      EXPECT_NE(tc.constant, other.text);
      EXPECT_EQ(tc.constant < other.constant, tc.text < other.text) << other.text;
    }
  }
  // Messages print the text.
  EXPECT_EQ(quarnel::format::Sprintf("[%s]", ValueType("x y")), "[x y]");
}

// Nodes are cut from shared blocks and may be freed on any thread, in any order: every node
// must keep its own bytes while others are made and freed around it, and a document made on
// one thread must read and free cleanly on another.
TEST(NodePool, NodesKeepTheirBytesAcrossThreadsAndOrders) {
  struct Case {
    std::size_t size;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {8, 100000}, {24, 50000}, {72, 30000}, {detail::maxPooledNode, 3000}, {1000, 500}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.size);
    std::vector<unsigned char*> nodes;
    for (std::size_t i = 0; i < tc.count; ++i) {
      auto* node = static_cast<unsigned char*>(detail::allocateNode(tc.size));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(node) % 8, 0u);
      std::memset(node, static_cast<int>(i & 0xFF), tc.size);
      nodes.push_back(node);
    }
    // Free every other node here, the rest on another thread, checking each node's bytes.
    const auto check = [&](std::size_t i) {
      const unsigned char* node = nodes[i];
      for (std::size_t b = 0; b < tc.size; ++b) {
        if (node[b] != static_cast<unsigned char>(i & 0xFF)) return false;
      }
      return true;
    };
    for (std::size_t i = 0; i < nodes.size(); i += 2) {
      ASSERT_TRUE(check(i)) << i;
      detail::releaseNode(nodes[i], tc.size);
    }
    bool intact = true;
    std::thread other([&] {
      for (std::size_t i = 1; i < nodes.size(); i += 2) {
        intact = intact && check(i);
        detail::releaseNode(nodes[i], tc.size);
      }
    });
    other.join();
    EXPECT_TRUE(intact);
  }
  // A document built on one thread is read and freed on another.
  TablePtr root;
  {
    Document doc;
    for (int i = 0; i < 20000; ++i) {
      ASSERT_FALSE(doc.SetKeyValuePair({"t" + std::to_string(i % 50), "k" + std::to_string(i)},
                                       ArrayOf({Int(i), Int(i + 1)})));
    }
    root = doc.Root();
  }
  std::size_t found = 0;
  std::thread reader([&] {
    for (int i = 0; i < 20000; i += 997) {
      const Value* t = root->Get("t" + std::to_string(i % 50));
      if (t == nullptr) continue;
      const Value* v = detail::tableOf(*t)->Get("k" + std::to_string(i));
      if (v != nullptr && detail::arrayOf(*v)->First()->Value()->Data == Datum(std::int64_t{i})) {
        ++found;
      }
    }
    root.reset();
  });
  reader.join();
  EXPECT_EQ(found, 21u);
}

// Threads cutting and freeing nodes at once never share a block: the first block, which goes
// back to be taken again when it is empty, is cut by one thread at a time.
TEST(NodePool, ThreadsCuttingAtOnceNeverShareABlock) {
  constexpr std::size_t size   = 64;
  constexpr std::size_t count  = 12000;  // about three blocks
  constexpr int threads        = 4;
  constexpr int roundsOfThread = 8;
  bool intact[threads]         = {};
  std::vector<std::thread> cutters;
  for (int id = 0; id < threads; ++id) {
    cutters.emplace_back([&intact, id] {
      bool same = true;
      std::vector<unsigned char*> nodes(count);
      for (int round = 0; round < roundsOfThread; ++round) {
        const auto mark = static_cast<unsigned char>(id * roundsOfThread + round + 1);
        for (unsigned char*& node : nodes) {
          node = static_cast<unsigned char*>(detail::allocateNode(size));
          std::memset(node, mark, size);
        }
        for (unsigned char* node : nodes) {
          same =
              same && std::all_of(node, node + size, [mark](unsigned char b) { return b == mark; });
          detail::releaseNode(node, size);
        }
      }
      intact[id] = same;
    });
  }
  for (std::thread& cutter : cutters) cutter.join();
  for (int id = 0; id < threads; ++id) EXPECT_TRUE(intact[id]) << id;
}

// Values share their chunk's reference count: a value kept alone keeps its datum while every
// other value of its chunk goes, values made on two threads at once do not mix, and values made
// on one thread are read and freed on another.
TEST(ValueChunks, ValuesLiveAsLongAsTheirOwnReferences) {
  std::vector<ValuePtr> made;
  for (int i = 0; i < 5000; ++i) {
    made.push_back(i % 2 == 0 ? Int(i) : Str("text number " + std::to_string(i) + " of many"));
  }
  const std::vector<std::size_t> keep = {0, 1, 1023, 1024, 2049, 4999};
  std::vector<ValuePtr> kept;
  for (const std::size_t i : keep) kept.push_back(made[i]);
  made.clear();
  for (int i = 0; i < 3000; ++i) made.push_back(Flt(i));  // may reuse what went
  for (std::size_t k = 0; k < keep.size(); ++k) {
    const auto i = static_cast<int>(keep[k]);
    if (i % 2 == 0) {
      EXPECT_EQ(kept[k]->Data, Datum(std::int64_t{i})) << i;
    } else {
      EXPECT_EQ(kept[k]->Data, Datum("text number " + std::to_string(i) + " of many")) << i;
    }
  }
  std::vector<ValuePtr> mine, theirs;
  std::thread other([&] {
    for (int i = 0; i < 4000; ++i) theirs.push_back(Int(-i));
  });
  for (int i = 0; i < 4000; ++i) mine.push_back(Int(i + 100000));
  other.join();
  for (int i = 0; i < 4000; ++i) {
    ASSERT_EQ(mine[static_cast<std::size_t>(i)]->Data, Datum(std::int64_t{i + 100000}));
    ASSERT_EQ(theirs[static_cast<std::size_t>(i)]->Data, Datum(std::int64_t{-i}));
  }
  std::thread freer([&] { mine.clear(); });
  theirs.clear();
  freer.join();
  EXPECT_EQ(kept.front()->Data, Datum(std::int64_t{0}));
}

TEST(Array, AppendKeepsOneItemType) {
  struct Case {
    const char* name;
    ValuePtr first, second;
    std::string message;  // "" when the second item is accepted
  };
  const DateTime dt;
  const Case cases[] = {
      {"float then integer", Flt(1), Int(1),
       "type mismatch in array of floats: found an item of type integer"},
      {"integer then float", Int(1), Flt(1),
       "type mismatch in array of integers: found an item of type float"},
      {"string then integer", Str("x"), Int(1),
       "type mismatch in array of strings: found an item of type integer"},
      {"date-time kinds", NewValue(TypeDateTimeLocal, dt), NewValue(TypeDate, dt),
       "type mismatch in array of datetime-locals: found an item of type date"},
      {"arrays of different items", ArrayOf({Int(1)}), ArrayOf({Str("x")}), ""},
      {"tables of any content", NewValue(TypeTable, NewTable()), NewValue(TypeTable, NewTable()),
       ""},
      {"table then implicit table", NewValue(TypeTable, NewTable()),
       NewValue(TypeImplicitTable, NewTable()),
       "type mismatch in array of tables: found an item of type implicit-table"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    MutableArrayPtr array = NewArray();
    ASSERT_FALSE(array->Append(tc.first));
    EXPECT_EQ(array->ItemType(), tc.first->Type);
    const Error err = array->Append(tc.second);
    EXPECT_EQ(err.Message(), tc.message);
    if (tc.message.empty()) {
      EXPECT_EQ(array->Length(), 2);
      EXPECT_EQ(array->First()->Next(), array->Last());
      EXPECT_EQ(array->Last()->Value(), tc.second);
    } else {  // left exactly as it was
      EXPECT_EQ(array->Length(), 1);
      EXPECT_EQ(array->First(), array->Last());
      EXPECT_EQ(array->First()->Next(), nullptr);
      EXPECT_EQ(array->First()->Value(), tc.first);
      EXPECT_EQ(array->ItemType(), tc.first->Type);
    }
  }
}

TEST(Array, EmptyAndSharedItems) {
  MutableArrayPtr array = NewArray();
  EXPECT_EQ(array->Length(), 0);
  EXPECT_EQ(array->ItemType(), "");
  EXPECT_EQ(array->First(), nullptr);
  EXPECT_EQ(array->Last(), nullptr);

  const ValuePtr shared = NewValue(TypeBool, true);
  const long before     = shared.use_count();
  ASSERT_FALSE(array->Append(shared));
  ASSERT_FALSE(array->Append(shared));
  EXPECT_EQ(array->Length(), 2);
  EXPECT_EQ(array->First()->Value().get(), array->Last()->Value().get());
  EXPECT_EQ(shared.use_count(), before + 2);  // two more references, to the one value
}

TEST(Array, NullValueIsMisuse) {
  MutableArrayPtr array = NewArray();
  // clang-format off
  const std::string message = MisuseMessage([&] { (void)array->Append(nullptr); }); const int line = __LINE__;
  // clang-format on
  EXPECT_EQ(message, "ast.Array.Append(): null value provided at " + At(line));
  EXPECT_EQ(array->Length(), 0);
}

// The dispatch on type names: each of the twelve names is its kind; a name of the same length
// that differs in any byte, in case or by a trailing NUL, is none.
TEST(Kind, EveryTypeNameAndNoOther) {
  const std::pair<const ValueType*, detail::Kind> names[] = {
      {&TypeString, detail::Kind::String},     {&TypeInteger, detail::Kind::Integer},
      {&TypeFloat, detail::Kind::Float},       {&TypeBool, detail::Kind::Bool},
      {&TypeDateTime, detail::Kind::DateTime}, {&TypeDateTimeLocal, detail::Kind::DateTimeLocal},
      {&TypeDate, detail::Kind::Date},         {&TypeTime, detail::Kind::Time},
      {&TypeArray, detail::Kind::Array},       {&TypeArrayOfTables, detail::Kind::ArrayOfTables},
      {&TypeTable, detail::Kind::Table},       {&TypeImplicitTable, detail::Kind::ImplicitTable},
  };
  for (const auto& [name, kind] : names) {
    EXPECT_EQ(detail::kindOf(*name), kind) << *name;
    for (std::size_t i = 0; i < name->size(); ++i) {
      std::string near = *name;
      near[i] ^= 0x20;  // a letter's case, or '-' to '\r'
      EXPECT_EQ(detail::kindOf(near), detail::Kind::Unknown) << near;
    }
    EXPECT_EQ(detail::kindOf(name->String() + std::string(1, '\0')), detail::Kind::Unknown)
        << *name;
    EXPECT_EQ(detail::kindOf(name->String().substr(1)), detail::Kind::Unknown) << *name;
  }
  EXPECT_EQ(detail::kindOf(""), detail::Kind::Unknown);
  EXPECT_EQ(detail::kindOf(MixedItems), detail::Kind::Unknown);
}

// ---------------------------------------------------------------------------------------------
// Tables

TEST(Table, GetSetInsertAcrossTheIndexThreshold) {
  Table table;
  const int count = 1000;  // well past the size at which the hash index is built
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(table.Insert("k" + std::to_string(i), Int(i)));
    ASSERT_EQ(table.Size(), static_cast<std::size_t>(i + 1));
    // Every key added so far is still found, through each rebuild of the index.
    for (int j = 0; j <= i; j += (i / 7) + 1) {
      const Value* v = table.Get("k" + std::to_string(j));
      ASSERT_NE(v, nullptr) << i << " " << j;
      EXPECT_EQ(std::get<std::int64_t>(v->Data), j);
    }
  }
  EXPECT_EQ(table.Get("k1000"), nullptr);
  EXPECT_EQ(table.Get("k"), nullptr);
  EXPECT_FALSE(table.Insert("k5", Int(-1)));
  EXPECT_EQ(std::get<std::int64_t>(table.Get("k5")->Data), 5);
  table.Set("k5", Int(-5));
  table.Set("new", Int(7));
  EXPECT_EQ(table.Size(), static_cast<std::size_t>(count + 1));
  EXPECT_EQ(std::get<std::int64_t>(table.Get("k5")->Data), -5);
  EXPECT_EQ(std::get<std::int64_t>(table.Find("new")->get()->Data), 7);
}

// Shrinking moves the entries to a buffer of their exact size: the index, which points at
// entries by their place, must still find every key, the order must stay, and the table must
// grow again, on both sides of the size at which the index is built and at the ordered index.
TEST(Table, ShrinkToFitKeepsEntriesOrderAndIndex) {
  for (const int count : {0, 1, 5, 8, 9, 40, 300}) {
    for (const bool ordered : {false, true}) {
      SCOPED_TRACE(::testing::Message() << count << (ordered ? " ordered" : ""));
      Table table;
      const auto key = [](int i) { return "key-" + std::to_string(i * 7919 % 1009); };
      for (int i = 0; i < count; ++i)
        ASSERT_TRUE(table.Insert(key(i), Int(i), Position{1, 2, 3, 4}));
      if (ordered && table.Size() > 8) {
        // Keys whose hashes share their low bits force the ordered index.
        std::vector<std::string> colliding;
        for (int i = 0; colliding.size() < 200; ++i) {
          const std::string k = "c" + std::to_string(i);
          if ((detail::keyHash(k) & 0xFFF) == 0) colliding.push_back(k);
        }
        for (const std::string& k : colliding) (void)table.Insert(k, Int(-1));
        ASSERT_TRUE(detail::usesOrderedIndex(table));
      }
      const std::size_t size = table.Size();
      table.ShrinkToFit();
      ASSERT_EQ(table.Size(), size);
      int i = 0;
      for (const Table::Entry& entry : table) {
        if (i < count) {
          EXPECT_EQ(entry.Key, key(i));
          EXPECT_EQ(entry.Where, (Position{1, 2, 3, 4}));
        }
        const Table::Entry* found = table.FindEntry(entry.Key);
        ASSERT_EQ(found, &entry) << entry.Key;
        ++i;
      }
      EXPECT_EQ(table.Get("absent"), nullptr);
      for (int j = 0; j < 20; ++j) ASSERT_TRUE(table.Insert("more-" + std::to_string(j), Int(j)));
      for (int j = 0; j < count; ++j) {
        ASSERT_NE(table.Get(key(j)), nullptr) << key(j);
        EXPECT_EQ(std::get<std::int64_t>(table.Get(key(j))->Data), j);
      }
      EXPECT_EQ(std::get<std::int64_t>(table.Get("more-19")->Data), 19);
    }
  }
}

// The reference vectors of SipHash-2-4 (key 00 01 ... 0f), which shares everything but its
// round counts with the SipHash-1-3 of the tables' index.
TEST(Table, SipHashMatchesTheReference) {
  const std::uint64_t k0 = 0x0706050403020100u, k1 = 0x0f0e0d0c0b0a0908u;
  std::string message;
  for (char c = 0; c < 15; ++c) message.push_back(c);
  // The messages 00, 00 01, ... of every length of last block.
  const std::uint64_t want[] = {
      0x726fdb47dd0e0e31u, 0x74f839c593dc67fdu, 0x0d6c8009d9a94f5au,
      0x85676696d7fb7e2du, 0xcf2794e0277187b7u, 0x18765564cd99a68du,
      0xcbc9466e58fee3ceu, 0xab0200f58b01d137u, 0x93f5f5799a932462u,
  };
  for (std::size_t n = 0; n < std::size(want); ++n) {
    EXPECT_EQ((detail::sipHash<2, 4>(k0, k1, message.substr(0, n))), want[n]) << n;
  }
  EXPECT_EQ((detail::sipHash<2, 4>(k0, k1, message)), 0xa129ca6149be45e5u);
}

// The keys of testdata/colliding_keys.txt (tools/gen_colliding_keys.cpp) all have one home slot
// in an index keyed by the low bits of std::hash; under the keyed hash they spread out.
TEST(Table, ChosenKeysDoNotPileUp) {
  std::ifstream in(VELKOR_AST_TESTDATA "/colliding_keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) keys.push_back(line);
  ASSERT_EQ(keys.size(), 1000u);
  for (const std::string& key : keys) {  // the fixture is what it claims to be
    ASSERT_EQ(std::hash<std::string_view>{}(key)&0xFFFF, 0u) << key;
  }
  Table table;
  for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(table.Insert(keys[i], Int(0)));
  EXPECT_FALSE(detail::usesOrderedIndex(table));
  // Under the old hash every lookup of an absent key walked all 1000.
  EXPECT_LE(detail::longestProbeRun(table), 128u);
  for (const std::string& key : keys) EXPECT_NE(table.Get(key), nullptr);
}

// Keys that do collide under the process's own hash (found by trying) pile up in one run until
// an insertion probes past the limit; the table then switches to its ordered index and works
// the same.
TEST(Table, CollidingKeysSwitchToTheOrderedIndex) {
  std::vector<std::string> keys;
  const std::uint32_t home = detail::keyHash("k0") & 0xFFF;  // one slot in up to 4096
  for (int i = 0; keys.size() < 300; ++i) {
    std::string key = "k" + std::to_string(i);
    if ((detail::keyHash(key) & 0xFFF) == home) keys.push_back(std::move(key));
  }
  Table table;
  std::size_t switchedAt = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(table.Insert(keys[i], Int(static_cast<std::int64_t>(i))));
    if (switchedAt == 0 && detail::usesOrderedIndex(table)) switchedAt = i + 1;
    ASSERT_LE(detail::longestProbeRun(table), 130u);
  }
  EXPECT_GT(switchedAt, 100u);
  EXPECT_LT(switchedAt, 200u);
  EXPECT_EQ(detail::longestProbeRun(table), 0u);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Value* v = table.Get(keys[i]);
    ASSERT_NE(v, nullptr) << keys[i];
    EXPECT_EQ(std::get<std::int64_t>(v->Data), static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(table.Get("k"), nullptr);
  EXPECT_FALSE(table.Insert(keys[7], Int(-1)));
  table.Set(keys[7], Int(-7));
  EXPECT_EQ(std::get<std::int64_t>(table.Get(keys[7])->Data), -7);
  table.Set("new", Int(1));
  EXPECT_EQ(table.Size(), keys.size() + 1);
  // Entries keep their order of addition; sorted, they are in byte order.
  EXPECT_EQ(table.begin()->Key, keys[0]);
  const std::vector<const Table::Entry*> sorted = table.Sorted();
  ASSERT_EQ(sorted.size(), keys.size() + 1);
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_LT(sorted[i - 1]->Key, sorted[i]->Key);
}

TEST(Table, KeysAreBytesAndSortUnsigned) {
  Table table;
  const std::string nul("a\0b", 3);
  const std::vector<std::string> keys = {"ab", "a", "\xc3\xa9", "_",
                                         "B",  nul, "",         std::string(1, '\0')};
  for (const std::string& key : keys) ASSERT_TRUE(table.Insert(key, Str(key)));
  EXPECT_EQ(table.Size(), keys.size());
  EXPECT_EQ(std::get<std::string>(table.Get(nul)->Data), nul);
  EXPECT_EQ(std::get<std::string>(table.Get("")->Data), "");
  EXPECT_EQ(table.Get(std::string("a\0c", 3)), nullptr);

  std::vector<std::string> sorted;
  for (const Table::Entry* entry : table.Sorted()) sorted.push_back(entry->Key);
  const std::vector<std::string> want = {"",        std::string(1, '\0'), "B", "_", "a", nul, "ab",
                                         "\xc3\xa9"};
  EXPECT_EQ(sorted, want);
}

// Large tables sort on the keys' first bytes first: keys that share or differ within those
// bytes, NUL bytes and bytes above 0x7F must still come out in plain byte order.
TEST(Table, LargeTableSortsLikeBytes) {
  const std::string alphabet("\0a\x7f\x80\xff", 5);
  std::vector<std::string> keys;
  std::uint32_t seed = 12345;
  Table table;
  while (keys.size() < 2000) {
    seed = seed * 1103515245u + 12345u;
    std::string key(seed >> 28, ' ');  // 0 to 15 bytes
    for (char& c : key) {
      seed = seed * 1103515245u + 12345u;
      c    = alphabet[(seed >> 16) % alphabet.size()];
    }
    if (table.Insert(key, Int(0))) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> sorted;
  for (const Table::Entry* entry : table.Sorted()) sorted.push_back(entry->Key);
  EXPECT_TRUE(sorted == keys);
}

// Keys longer than the bytes sorted on first, sharing long prefixes, in tables of every size up
// to and past the small-table sort and the sort by bytes, filed in random, ascending and
// descending order.
TEST(Table, TablesOfAnyOrderSortLikeBytes) {
  const std::string alphabet("\0ab\x7f\x80\xff", 6);
  std::uint32_t seed = 777;
  const auto next    = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (std::size_t size : {0, 1, 2, 3, 8, 9, 31, 32, 33, 100, 1000, 6000}) {
    std::vector<std::string> keys;
    while (keys.size() < size) {
      std::string key = next() % 3 == 0 ? "prefix-shared-by-many-" : "";
      key.resize(next() % (key.size() + 1));
      for (std::size_t extra = next() % 24; extra > 0; --extra) {
        key.push_back(alphabet[next() % alphabet.size()]);
      }
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    std::vector<std::string> want = keys;
    std::sort(want.begin(), want.end());
    std::vector<std::string> descending(want.rbegin(), want.rend());
    for (const std::vector<std::string>* order : {&keys, &want, &descending}) {
      SCOPED_TRACE(std::to_string(size) + " keys");
      Table table;
      for (const std::string& key : *order) ASSERT_TRUE(table.Insert(key, Int(0)));
      std::vector<std::string> sorted;
      for (const Table::Entry* entry : table.Sorted()) sorted.push_back(entry->Key);
      EXPECT_TRUE(sorted == want);
      for (const std::string& key : *order) EXPECT_NE(table.Get(key), nullptr);
    }
  }
}

// The table against the model of what it should hold: the live keys in their order of addition,
// each with its value. Checks the size, the order of iteration, the sorted order, every lookup,
// and that the hash index holds no longer run than the probe limit allows.
void expectTableHolds(const Table& table,
                      const std::vector<std::pair<std::string, std::int64_t>>& model,
                      const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(table.Size(), model.size());
  EXPECT_EQ(table.Empty(), model.empty());
  std::size_t at = 0;
  for (const Table::Entry& entry : table) {
    ASSERT_LT(at, model.size());
    ASSERT_EQ(entry.Key, model[at].first) << at;
    ASSERT_EQ(std::get<std::int64_t>(entry.Value->Data), model[at].second) << at;
    ++at;
  }
  EXPECT_EQ(at, model.size());
  std::vector<std::string> want;
  for (const auto& [key, value] : model) {
    want.push_back(key);
    const Table::Entry* entry = table.FindEntry(key);
    ASSERT_NE(entry, nullptr) << key;
    ASSERT_EQ(std::get<std::int64_t>(entry->Value->Data), value) << key;
  }
  std::sort(want.begin(), want.end());
  const std::vector<const Table::Entry*> sorted = table.Sorted();
  ASSERT_EQ(sorted.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(sorted[i]->Key, want[i]) << i;
  EXPECT_LE(detail::longestProbeRun(table), 130u);
}

// Erasing marks an entry gone and closes the gaps once they outnumber the live entries, and the
// hash index moves the rest of a probe run back over the freed slot: across the small table, the
// hash index and its rebuilds, every erased key is gone, every other one still found in its
// place in the order. 50,000 erasures in a table of 100,000 keys, each of which once rebuilt the
// whole index, finish at once.
TEST(Table, EraseKeepsOrderAndLookups) {
  struct Case {
    const char* name;
    int keys;
    std::function<bool(int)> erase;  // which keys, by number, are erased
  };
  const Case cases[] = {
      {"small: every other", 6, [](int i) { return i % 2 == 0; }},
      {"small: all", 8, [](int) { return true; }},
      {"indexed: every other", 1000, [](int i) { return i % 2 == 1; }},
      {"indexed: first half", 1000, [](int i) { return i < 500; }},
      {"indexed: last half", 1000, [](int i) { return i >= 500; }},
      {"indexed: all but three", 1000, [](int i) { return i % 400 != 7; }},
      {"indexed: all", 1000, [](int) { return true; }},
      {"indexed: every third", 100000, [](int i) { return i % 3 == 0; }},
      {"indexed: every other", 100000, [](int i) { return i % 2 == 0; }},
  };
  for (const Case& c : cases) {
    Table table;
    std::vector<std::pair<std::string, std::int64_t>> model;
    for (int i = 0; i < c.keys; ++i) {
      ASSERT_TRUE(table.Insert("k" + std::to_string(i), Int(i)));
    }
    for (int i = 0; i < c.keys; ++i) {
      const std::string key = "k" + std::to_string(i);
      if (c.erase(i)) {
        ASSERT_TRUE(table.Erase(key)) << c.name << " " << key;
        ASSERT_FALSE(table.Erase(key)) << c.name << " " << key;
        ASSERT_EQ(table.Get(key), nullptr) << c.name << " " << key;
      } else {
        model.emplace_back(key, i);
      }
    }
    expectTableHolds(table, model, std::string(c.name) + ", erased");
    // An erased key comes back at the end; a kept one replaced keeps its place.
    ASSERT_TRUE(table.Insert("k0", Int(-1)) == c.erase(0)) << c.name;
    if (c.erase(0)) {
      model.emplace_back("k0", -1);
    } else {
      table.Set("k0", Int(-1));
      model.front().second = -1;
    }
    table.Set("new", Int(7));
    model.emplace_back("new", 7);
    expectTableHolds(table, model, std::string(c.name) + ", then added");
  }
}

// Tables whose entries fill the first stretch and go on past it: order, lookups and sorting
// hold at every seam, an entry past the first stretch never moves as the table grows, and
// erasing most entries or cutting the room keeps the rest.
TEST(Table, EntriesAcrossTheirStretches) {
  for (const int count : {1023, 1024, 1025, 2047, 2048, 2049, 5000}) {
    SCOPED_TRACE(count);
    Table table;
    std::vector<std::pair<std::string, std::int64_t>> model;
    const Table::Entry* late = nullptr;
    for (int i = 0; i < count; ++i) {
      const std::string key = "k" + std::to_string((i * 7919) % 100003);
      ASSERT_TRUE(table.Insert(key, Int(i)));
      model.emplace_back(key, i);
      if (i == 1030) late = table.FindEntry(key);
    }
    if (late != nullptr) {
      EXPECT_EQ(late, table.FindEntry(model[1030].first));
    }
    table.ShrinkToFit();
    expectTableHolds(table, model, "filled");
    std::vector<std::pair<std::string, std::int64_t>> kept;
    for (std::size_t i = 0; i < model.size(); ++i) {
      if (i % 5 == 3) {
        kept.push_back(model[i]);
      } else {
        ASSERT_TRUE(table.Erase(model[i].first)) << model[i].first;
      }
    }
    table.ShrinkToFit();
    expectTableHolds(table, kept, "erased");
    ASSERT_TRUE(table.Insert("again", Int(-5)));
    kept.emplace_back("again", -5);
    expectTableHolds(table, kept, "added again");
  }
}

// Where an array's items were written comes back as given, whatever the numbers: no key, a key
// at the value's place, or any other.
TEST(Array, ItemsKeepWhereTheyWereWritten) {
  const std::uint32_t big = 0x80000000u;
  const Position cases[]  = {
       {0, 0, 0, 0},         {0, 0, 3, 21},
       {7, 1, 7, 1},         {2, 5, 3, 1},
       {0, 0, big, 1},       {0, 0, 1, big},
       {big, big, big, big}, {0, 4, 0, 4},
       {9, 0, 0, 0},         {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  MutableArrayPtr array = NewArray();
  for (const Position& where : cases) ASSERT_FALSE(array->Append(Int(1), where));
  for (const Position& where : cases) array->AppendMixed(Str("x"), where);
  const ArrayItem* item = array->First();
  for (int round = 0; round < 2; ++round) {
    for (const Position& where : cases) {
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->Where(), where) << where.KeyLine << " " << where.KeyColumn << " "
                                      << where.ValueLine << " " << where.ValueColumn;
      item = item->Next();
    }
  }
  EXPECT_EQ(item, nullptr);
}

// A table on its ordered index erases the same way.
TEST(Table, EraseFromTheOrderedIndex) {
  std::vector<std::string> keys;
  const std::uint32_t home = detail::keyHash("k0") & 0xFFF;
  for (int i = 0; keys.size() < 300; ++i) {
    std::string key = "k" + std::to_string(i);
    if ((detail::keyHash(key) & 0xFFF) == home) keys.push_back(std::move(key));
  }
  Table table;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(table.Insert(keys[i], Int(static_cast<std::int64_t>(i))));
  }
  ASSERT_TRUE(detail::usesOrderedIndex(table));
  std::vector<std::pair<std::string, std::int64_t>> model;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i % 3 != 2) {
      ASSERT_TRUE(table.Erase(keys[i])) << keys[i];
      ASSERT_EQ(table.Get(keys[i]), nullptr) << keys[i];
    } else {
      model.emplace_back(keys[i], static_cast<std::int64_t>(i));
    }
  }
  EXPECT_TRUE(detail::usesOrderedIndex(table));
  expectTableHolds(table, model, "ordered, erased");
  ASSERT_TRUE(table.Insert(keys[0], Int(-1)));
  model.emplace_back(keys[0], -1);
  expectTableHolds(table, model, "ordered, then added");
}

TEST(Table, NullValueIsMisuse) {
  Table table;
  // clang-format off
  const std::string set = MisuseMessage([&] { table.Set("a", nullptr); }); const int line = __LINE__;
  // clang-format on
  EXPECT_EQ(set, "ast.Table.Set(): null value provided at " + At(line));
  EXPECT_EQ(table.Size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Documents

TEST(Document, NewDocumentSharesRootAsCurrent) {
  Document doc = NewDocument();
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Current(), doc.Root());
  EXPECT_TRUE(doc.CurrentKey().empty());
  EXPECT_EQ(doc.Root()->Size(), 0u);
}

enum class Op { Pair, Table, ArrayOfTables };

Error Apply(Document& doc, Op op, const Key& key) {
  switch (op) {
    case Op::Pair:
      return doc.SetKeyValuePair(key, Str("v"));
    case Op::Table:
      return doc.OpenTable(key);
    case Op::ArrayOfTables:
      return doc.OpenArrayOfTables(key);
  }
  return Error();
}

// What each operation does, by what is already filed under the last key part. After the
// operation a pair z = 1 is filed, so the root's text form shows where Current points.
TEST(Document, StateTable) {
  using Setup               = std::function<void(Document&)>;
  const Setup nothing       = [](Document&) {};
  const Setup implicitTable = [](Document& d) {
    ASSERT_FALSE(d.SetKeyValuePair({"a", "b"}, Int(1)));
  };
  const Setup headerTable = [](Document& d) { ASSERT_FALSE(d.OpenTable({"a"})); };
  const Setup inlineTable = [](Document& d) {
    ASSERT_FALSE(d.SetKeyValuePair({"a"}, NewValue(TypeTable, NewTable())));
  };
  const Setup arrayOfTables = [](Document& d) { ASSERT_FALSE(d.OpenArrayOfTables({"a"})); };
  const Setup leaf          = [](Document& d) { ASSERT_FALSE(d.SetKeyValuePair({"a"}, Int(1))); };
  const Setup array         = [](Document& d) {
    ASSERT_FALSE(d.SetKeyValuePair({"a"}, ArrayOf({Int(1)})));
  };

  struct Case {
    const char* found;
    const Setup* setup;
    Op op;
    std::string message;  // "" for success
    std::string aType;    // the type under "a" afterwards
    std::string root;     // the root's text form after the operation and z = 1
  };
  // clang-format off
  const Case cases[] = {
    {"nothing", &nothing, Op::Pair, "", "string", R"({"a": "v", "z": 1})"},
    {"nothing", &nothing, Op::Table, "", "table", R"({"a": {"z": 1}})"},
    {"nothing", &nothing, Op::ArrayOfTables, "", "array-of-tables", R"({"a": [{"z": 1}]})"},
    {"implicit-table", &implicitTable, Op::Pair,
     "invalid key/value pair: implicit-table value already exists at key [a]",
     "implicit-table", R"({"a": {"b": 1}, "z": 1})"},
    {"implicit-table", &implicitTable, Op::Table, "", "table", R"({"a": {"b": 1, "z": 1}})"},
    {"implicit-table", &implicitTable, Op::ArrayOfTables,
     "invalid table array: implicit-table value already exists at key [a]",
     "implicit-table", R"({"a": {"b": 1}, "z": 1})"},
    {"table (header)", &headerTable, Op::Pair,
     "invalid key/value pair: table value already exists at key [a]", "table", R"({"a": {}, "z": 1})"},
    {"table (header)", &headerTable, Op::Table,
     "invalid table: table value already exists at key [a]", "table", R"({"a": {}, "z": 1})"},
    {"table (header)", &headerTable, Op::ArrayOfTables,
     "invalid table array: table value already exists at key [a]", "table", R"({"a": {}, "z": 1})"},
    {"table (inline)", &inlineTable, Op::Pair,
     "invalid key/value pair: table value already exists at key [a]", "table", R"({"a": {}, "z": 1})"},
    {"table (inline)", &inlineTable, Op::Table,
     "invalid table: table value already exists at key [a]", "table", R"({"a": {}, "z": 1})"},
    {"table (inline)", &inlineTable, Op::ArrayOfTables,
     "invalid table array: table value already exists at key [a]", "table", R"({"a": {}, "z": 1})"},
    {"array-of-tables", &arrayOfTables, Op::Pair,
     "invalid key/value pair: array-of-tables value already exists at key [a]",
     "array-of-tables", R"({"a": [{}], "z": 1})"},
    {"array-of-tables", &arrayOfTables, Op::Table,
     "invalid table: array-of-tables value already exists at key [a]",
     "array-of-tables", R"({"a": [{}], "z": 1})"},
    {"array-of-tables", &arrayOfTables, Op::ArrayOfTables, "", "array-of-tables",
     R"({"a": [{}, {"z": 1}]})"},
    {"leaf", &leaf, Op::Pair, "invalid key/value pair: integer value already exists at key [a]",
     "integer", R"({"a": 1, "z": 1})"},
    {"leaf", &leaf, Op::Table, "invalid table: integer value already exists at key [a]",
     "integer", R"({"a": 1, "z": 1})"},
    {"leaf", &leaf, Op::ArrayOfTables,
     "invalid table array: integer value already exists at key [a]", "integer", R"({"a": 1, "z": 1})"},
    {"array", &array, Op::Pair, "invalid key/value pair: array value already exists at key [a]",
     "array", R"({"a": [1], "z": 1})"},
    {"array", &array, Op::Table, "invalid table: array value already exists at key [a]",
     "array", R"({"a": [1], "z": 1})"},
    {"array", &array, Op::ArrayOfTables,
     "invalid table array: array value already exists at key [a]", "array", R"({"a": [1], "z": 1})"},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::string(tc.found) + " / op " + std::to_string(static_cast<int>(tc.op)));
    Document doc = NewDocument();
    (*tc.setup)(doc);
    doc.ReturnToRoot();  // every operation starts from the root here
    const Error err = Apply(doc, tc.op, {"a"});
    EXPECT_EQ(err.Message(), tc.message);
    if (err) {  // after a failure the root is current
      EXPECT_EQ(doc.Current(), doc.Root());
      EXPECT_TRUE(doc.CurrentKey().empty());
    } else if (tc.op != Op::Pair) {
      EXPECT_EQ(doc.CurrentKey(), Key{"a"});
    }
    ASSERT_NE(doc.Root()->Get("a"), nullptr);
    EXPECT_EQ(doc.Root()->Get("a")->Type, tc.aType);
    ASSERT_FALSE(doc.SetKeyValuePair({"z"}, Int(1)));
    EXPECT_EQ(doc.Root()->String(), tc.root);
  }
}

// Walks through intermediate parts, and the key paths of the messages.
TEST(Document, WalkErrorsAndKeyPaths) {
  struct Step {
    Op op;
    Key key;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // all but the last succeed
    std::string message;      // of the last step
  };
  const std::string nul(1, '\0');
  // clang-format off
  const Case cases[] = {
    {"pair through a leaf", {{Op::Pair, {"a"}}, {Op::Pair, {"a", "b"}}},
     "invalid key/value pair: string value already exists at key [a]"},
    {"pair twice under a header", {{Op::Table, {"t"}}, {Op::Pair, {"a"}}, {Op::Pair, {"a"}}},
     "invalid key/value pair: string value already exists at key [t->a]"},
    {"dotted pair under a header", {{Op::Table, {"t"}}, {Op::Pair, {"b", "c"}}, {Op::Pair, {"b", "c"}}},
     "invalid key/value pair: string value already exists at key [t->b->c]"},
    {"walk error under a header", {{Op::Table, {"t"}}, {Op::Pair, {"b"}}, {Op::Pair, {"b", "c", "d"}}},
     "invalid key/value pair: string value already exists at key [t->b]"},
    {"table through a leaf", {{Op::Pair, {"a", "b"}}, {Op::Table, {"a", "b", "c"}}},
     "invalid table: string value already exists at key [a->b]"},
    {"table array through a leaf", {{Op::Pair, {"a"}}, {Op::ArrayOfTables, {"a", "b"}}},
     "invalid table array: string value already exists at key [a]"},
    {"header path drops the previous header", {{Op::Table, {"t"}}, {Op::Table, {"u"}}, {Op::Table, {"t"}}},
     "invalid table: table value already exists at key [t]"},
    {"header after a header", {{Op::Table, {"a", "b"}}, {Op::Table, {"a"}}, {Op::Table, {"a"}}},
     "invalid table: table value already exists at key [a]"},
    {"quoted part", {{Op::Pair, {"a b"}}, {Op::Pair, {"a b"}}},
     R"(invalid key/value pair: string value already exists at key ["a b"])"},
    {"empty part", {{Op::Pair, {""}}, {Op::Pair, {""}}},
     R"(invalid key/value pair: string value already exists at key [""])"},
    {"quoted header parts", {{Op::Table, {"t", "x y"}}, {Op::Pair, {""}}, {Op::Pair, {""}}},
     R"(invalid key/value pair: string value already exists at key [t->"x y"->""])"},
    {"key_1 stays bare", {{Op::Pair, {"key_1", "a-b"}}, {Op::Pair, {"key_1", "a-b"}}},
     R"(invalid key/value pair: string value already exists at key [key_1->"a-b"])"},
    {"no-break space", {{Op::Pair, {"\u00a0"}}, {Op::Pair, {"\u00a0"}}},
     R"(invalid key/value pair: string value already exists at key ["\u00a0"])"},
    {"bitcoin sign", {{Op::Pair, {"\u20bf"}}, {Op::Pair, {"\u20bf"}}},
     "invalid key/value pair: string value already exists at key [\"\u20bf\"]"},
    {"Georgian Mtavruli", {{Op::Pair, {"\u1c90"}}, {Op::Pair, {"\u1c90"}}},
     R"(invalid key/value pair: string value already exists at key ["\u1c90"])"},
    {"delete", {{Op::Pair, {"\x7f"}}, {Op::Pair, {"\x7f"}}},
     R"(invalid key/value pair: string value already exists at key ["\u007f"])"},
    {"NUL", {{Op::Pair, {nul}}, {Op::Pair, {nul}}},
     R"(invalid key/value pair: string value already exists at key ["\x00"])"},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Document doc = NewDocument();
    for (std::size_t i = 0; i + 1 < tc.steps.size(); ++i) {
      ASSERT_FALSE(Apply(doc, tc.steps[i].op, tc.steps[i].key)) << "step " << i;
    }
    const std::string before = doc.Root()->String();
    const Error err          = Apply(doc, tc.steps.back().op, tc.steps.back().key);
    EXPECT_EQ(err.Message(), tc.message);
    EXPECT_EQ(doc.Root()->String(), before);  // a failed walk leaves nothing behind
  }
}

TEST(Document, FormatKeyName) {
  struct Case {
    std::string part, want;
  };
  const Case cases[] = {
      {"key_1", "key_1"},           {"A", "A"},          {"a-b", R"("a-b")"},
      {"a b", R"("a b")"},          {"", R"("")"},       {"abc\n", R"("abc\n")"},
      {"\xc3\xa9", "\"\xc3\xa9\""}, {"a.b", R"("a.b")"}, {"q\"", R"("q\"")"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.part);
    EXPECT_EQ(formatKeyName(tc.part), tc.want);
  }
}

// Keys in every message but the Document's are written as a TOML document writes them: unlike
// formatKeyName above, "-" is bare and the escapes are TOML's.
TEST(KeyText, WritesTomlKeys) {
  struct Case {
    std::vector<std::string_view> parts;
    std::string want;
  };
  const Case cases[] = {
      {{"server", "port"}, "server.port"},
      {{"a-b", "key_1", "A9"}, "a-b.key_1.A9"},
      {{"a b", "c"}, R"("a b".c)"},
      {{"site", ""}, R"(site."")"},
      {{"a.b"}, R"("a.b")"},
      {{"q\"\\"}, R"("q\"\\")"},
      {{"\b\t\n\f\r"}, R"("\b\t\n\f\r")"},
      {{std::string_view("\0\x01\x1f\x7f", 4)}, R"("\u0000\u0001\u001F\u007F")"},
      {{"\xc3\xa9t\xc3\xa9", "\xe2\x80\xa8"}, "\"\xc3\xa9t\xc3\xa9\".\"\xe2\x80\xa8\""},
      {{"\xff", "\xc3", "\xef\xbf\xbd"}, "\"\\xff\".\"\\xc3\".\"\xef\xbf\xbd\""},
      {{}, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.want);
    EXPECT_EQ(KeyText(tc.parts), tc.want);
  }
}

// Tables are extended through deeper headers and dotted keys from the root; these orders cannot
// come from one document read top to bottom, so Current is reset by hand.
TEST(Document, ExtendingFromTheRoot) {
  {
    SCOPED_TRACE("after [a], a.y = 1 from the root");
    Document doc = NewDocument();
    ASSERT_FALSE(doc.OpenTable({"a"}));
    ASSERT_FALSE(doc.OpenTable({"a", "x"}));
    doc.ReturnToRoot();
    ASSERT_FALSE(doc.SetKeyValuePair({"a", "y"}, Int(1)));
    EXPECT_EQ(doc.Root()->String(), R"({"a": {"x": {}, "y": 1}})");
    EXPECT_EQ(doc.Root()->Get("a")->Type, TypeTable);
  }
  {
    SCOPED_TRACE("after [[a]], a.c = 1 in the root and [a.b]");
    Document doc = NewDocument();
    ASSERT_FALSE(doc.OpenArrayOfTables({"a"}));
    ASSERT_FALSE(doc.OpenArrayOfTables({"a"}));
    doc.ReturnToRoot();
    ASSERT_FALSE(doc.SetKeyValuePair({"a", "c"}, Int(1)));
    ASSERT_FALSE(doc.OpenTable({"a", "b"}));
    EXPECT_EQ(doc.Root()->String(), R"({"a": [{}, {"b": {}, "c": 1}]})");
  }
  {
    SCOPED_TRACE("t = {x = 1}, then [t.y] and t.z = 2");
    Document doc     = NewDocument();
    Document inline_ = NewDocument();
    ASSERT_FALSE(inline_.SetKeyValuePair({"x"}, Int(1)));
    ASSERT_FALSE(doc.SetKeyValuePair({"t"}, NewValue(TypeTable, inline_.Root())));
    ASSERT_FALSE(doc.OpenTable({"t", "y"}));
    doc.ReturnToRoot();
    ASSERT_FALSE(doc.SetKeyValuePair({"t", "z"}, Int(2)));
    EXPECT_EQ(doc.Root()->String(), R"({"t": {"x": 1, "y": {}, "z": 2}})");
  }
}

TEST(Document, DocumentOrderScenarios) {
  {
    SCOPED_TRACE("[a.b.c], [a], [a]");
    Document doc = NewDocument();
    ASSERT_FALSE(doc.OpenTable({"a", "b", "c"}));
    EXPECT_EQ(doc.Root()->Get("a")->Type, TypeImplicitTable);
    ASSERT_FALSE(doc.OpenTable({"a"}));
    EXPECT_EQ(doc.Root()->Get("a")->Type, TypeTable);
    EXPECT_EQ(doc.Root()->String(), R"({"a": {"b": {"c": {}}}})");
    EXPECT_EQ(doc.OpenTable({"a"}).Message(),
              "invalid table: table value already exists at key [a]");
  }
  {
    SCOPED_TRACE("[[fruit]] twice, then [fruit.variety]");
    Document doc = NewDocument();
    ASSERT_FALSE(doc.OpenArrayOfTables({"fruit"}));
    ASSERT_FALSE(doc.SetKeyValuePair({"n"}, Int(1)));
    ASSERT_FALSE(doc.OpenArrayOfTables({"fruit"}));
    ASSERT_FALSE(doc.SetKeyValuePair({"n"}, Int(2)));
    ASSERT_FALSE(doc.OpenTable({"fruit", "variety"}));
    ASSERT_FALSE(doc.SetKeyValuePair({"v"}, Int(3)));
    EXPECT_EQ(doc.Root()->String(), R"({"fruit": [{"n": 1}, {"n": 2, "variety": {"v": 3}}]})");
    const Value* fruit = doc.Root()->Get("fruit");
    EXPECT_EQ(fruit->Type, TypeArrayOfTables);
    EXPECT_EQ(std::get<ArrayPtr>(fruit->Data)->Length(), 2);
    EXPECT_EQ(doc.CurrentKey(), (Key{"fruit", "variety"}));
  }
  {
    SCOPED_TRACE("x = {a = 1, a = 2} reports paths inside the inline table");
    Document doc = NewDocument();
    ASSERT_FALSE(doc.OpenTable({"t"}));
    Document inlineTable = NewDocument();
    ASSERT_FALSE(inlineTable.SetKeyValuePair({"a"}, Int(1)));
    EXPECT_EQ(inlineTable.SetKeyValuePair({"a"}, Int(2)).Message(),
              "invalid key/value pair: integer value already exists at key [a]");
  }
}

// One document's steps, by both table rules: the classic rules accept them all, the TOML rules
// refuse the last with the message given (none: accepted too).
TEST(Document, TomlRulesRefuseWhatClassicAccepts) {
  using Step      = std::function<Error(Document&)>;
  const auto pair = [](Key key) {
    return [key](Document& d) { return d.SetKeyValuePair(key, Int(1)); };
  };
  const auto table = [](Key key) { return [key](Document& d) { return d.OpenTable(key); }; };
  const auto array = [](Key key) {
    return [key](Document& d) { return d.OpenArrayOfTables(key); };
  };
  // key = {x = 1}, the inline table filed in a document of its own.
  const auto inlineTable = [](Key key) {
    return [key](Document& d) {
      Document braces = NewDocument();
      braces.SetRules(d.Rules());
      if (Error err = braces.SetKeyValuePair({"x"}, Int(1))) return err;
      return d.SetKeyValuePair(key, NewValue(TypeTable, braces.Root()));
    };
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string toml;
  };
  const Case cases[] = {
      {"a.b = 1, [a]",
       {pair({"a", "b"}), table({"a"})},
       "invalid table: dotted-key table value already exists at key [a]"},
      {"[fruit], apple.color = 1, [fruit.apple]",
       {table({"fruit"}), pair({"apple", "color"}), table({"fruit", "apple"})},
       "invalid table: dotted-key table value already exists at key [fruit->apple]"},
      {"[a.b.c], [a], b.d = 1, [a.b]",
       {table({"a", "b", "c"}), table({"a"}), pair({"b", "d"}), table({"a", "b"})},
       "invalid table: dotted-key table value already exists at key [a->b]"},
      {"t = {x = 1}, [t.y]",
       {inlineTable({"t"}), table({"t", "y"})},
       "invalid table: inline table value already exists at key [t]"},
      {"t = {x = 1}, [[t.y]]",
       {inlineTable({"t"}), array({"t", "y"})},
       "invalid table array: inline table value already exists at key [t]"},
      {"t = {x = 1}, t.z = 1",
       {inlineTable({"t"}), pair({"t", "z"})},
       "invalid key/value pair: inline table value already exists at key [t]"},
      {"[a.b], [a], b.c = 1",
       {table({"a", "b"}), table({"a"}), pair({"b", "c"})},
       "invalid key/value pair: table value already exists at key [a->b]"},
      {"[a.b], [[a.arr]], [a], arr.x = 1",
       {table({"a", "b"}), array({"a", "arr"}), table({"a"}), pair({"arr", "x"})},
       "invalid key/value pair: array-of-tables value already exists at key [a->arr]"},
      {"[fruit], apple.color = 1, [fruit.apple.texture]",
       {table({"fruit"}), pair({"apple", "color"}), table({"fruit", "apple", "texture"})},
       ""},
      {"[a.b.c], [a], b.d = 1", {table({"a", "b", "c"}), table({"a"}), pair({"b", "d"})}, ""},
      {"a.b = 1, a.c.d = 1, a.c.e = 1",
       {pair({"a", "b"}), pair({"a", "c", "d"}), pair({"a", "c", "e"})},
       ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    for (const TableRules rules : {TableRules::Classic, TableRules::Toml}) {
      Document doc = NewDocument();
      doc.SetRules(rules);
      for (std::size_t i = 0; i + 1 < tc.steps.size(); ++i) ASSERT_FALSE(tc.steps[i](doc));
      const Error last = tc.steps.back()(doc);
      EXPECT_EQ(last.Message(), rules == TableRules::Classic ? "" : tc.toml);
    }
  }
}

TEST(Array, AppendMixedTakesAnyTypeAndSaysSo) {
  const MutableArrayPtr array = NewArray();
  array->AppendMixed(Int(1));
  array->AppendMixed(Int(2));
  EXPECT_EQ(array->ItemType(), TypeInteger);
  array->AppendMixed(Str("x"));
  EXPECT_EQ(array->ItemType(), MixedItems);
  array->AppendMixed(Int(3));
  EXPECT_EQ(array->ItemType(), MixedItems);
  EXPECT_EQ(array->Length(), 4);
  EXPECT_EQ(NewValue(TypeArray, ArrayPtr(array))->String(), R"([1, 2, "x", 3])");
  EXPECT_EQ(
      MakeHarnwick(*NewValue(TypeArray, ArrayPtr(array))),
      R"({"type": "array", "value": [{"type": "integer", "value": "1"}, {"type": "integer", "value": "2"}, {"type": "string", "value": "x"}, {"type": "integer", "value": "3"}]})");
  // clang-format off
  const std::string null = MisuseMessage([&] { array->AppendMixed(nullptr); }); const int line = __LINE__;
  // clang-format on
  EXPECT_EQ(null, "ast.Array.AppendMixed(): null value provided at " + At(line));
  EXPECT_EQ(array->Length(), 4);
}

// A key handed over takes its last part into the table when the pair is filed, and stays whole
// for the message when it is refused; a key passed by reference is only read.
TEST(Document, KeyHandedOverGivesUpItsLastPartOnlyWhenFiled) {
  Document doc = NewDocument();
  const std::string longPart(40, 'p');  // beyond any small-text buffer
  Key key{"t", longPart};
  ASSERT_FALSE(doc.SetKeyValuePair(std::move(key), Int(1)));
  EXPECT_EQ(key, (Key{"t", ""}));
  Key again{"t", longPart};
  const quarnel::Error err = doc.SetKeyValuePair(std::move(again), Int(2));
  EXPECT_EQ(err.Message(),
            "invalid key/value pair: integer value already exists at key [t->" + longPart + "]");
  EXPECT_EQ(again, (Key{"t", longPart}));
  const Key read{"t", "q"};
  ASSERT_FALSE(doc.SetKeyValuePair(read, Int(3)));
  EXPECT_EQ(read, (Key{"t", "q"}));
  const Table& t = *std::get<TablePtr>(doc.Root()->Get("t")->Data);
  EXPECT_EQ(t.Size(), 2u);
  EXPECT_EQ(std::get<std::int64_t>(t.Get(longPart)->Data), 1);
}

TEST(Document, EmptyKeyAndNullValueAreMisuse) {
  const std::string emptyKey =
      "makeTablePath(): empty key provided; a key must have at least one key part";
  Document doc = NewDocument();
  EXPECT_EQ(MisuseMessage([&] { (void)doc.SetKeyValuePair({}, Int(1)); }), emptyKey);
  EXPECT_EQ(MisuseMessage([&] { (void)doc.OpenTable({}); }), emptyKey);
  EXPECT_EQ(MisuseMessage([&] { (void)doc.OpenArrayOfTables({}); }), emptyKey);
  EXPECT_EQ(MisuseMessage([&] { (void)doc.makeTablePath({}); }), emptyKey);
  // clang-format off
  const std::string null = MisuseMessage([&] { (void)doc.SetKeyValuePair({"a"}, nullptr); }); const int line = __LINE__;
  // clang-format on
  EXPECT_EQ(null, "ast.Document.SetKeyValuePair(): null value provided at " + At(line));
  EXPECT_EQ(doc.Root()->Size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Depth and length: neither building, rendering nor freeing may recurse once per level.

TEST(Depth, DeepDottedKeyRendersAndFrees) {
  const std::size_t depth = 200000;
  Document doc            = NewDocument();
  Key key(depth, "k");
  ASSERT_FALSE(doc.SetKeyValuePair(key, Int(1)));

  const std::string json = doc.Root()->MakeHarnwick();
  std::string wantJSON;
  for (std::size_t i = 0; i < depth; ++i) wantJSON += "{\"k\": ";
  wantJSON += "{\"type\": \"integer\", \"value\": \"1\"}";
  wantJSON += std::string(depth, '}');
  EXPECT_TRUE(json == wantJSON);

  std::string wantText;
  for (std::size_t i = 0; i < depth; ++i) wantText += "{\"k\": ";
  wantText += "1" + std::string(depth, '}');
  EXPECT_TRUE(doc.Root()->String() == wantText);

  // A second, deeper walk through the same implicit tables finds the leaf in the way.
  key.push_back("x");
  std::string wantPath = "k";
  for (std::size_t i = 1; i < depth; ++i) wantPath += "->k";
  EXPECT_TRUE(doc.SetKeyValuePair(key, Int(2)).Message() ==
              "invalid key/value pair: integer value already exists at key [" + wantPath + "]");
  doc = Document();  // frees the whole tree
  SUCCEED();
}

TEST(Depth, DeepArraysAndTablesFree) {
  const int depth = 200000;
  // Arrays of arrays of tables of arrays ...: typed arrays, bare arrays and tables in turn.
  ValuePtr value = Int(1);
  for (int i = 0; i < depth; ++i) {
    if (i % 3 != 2) {
      value = ArrayOf({value});
    } else {
      MutableTablePtr table = NewTable();
      table->Set("t", value);
      value = NewValue(TypeTable, table);
    }
  }
  const std::string json = MakeHarnwick(*value);
  EXPECT_EQ(json.substr(0, 74),
            R"({"type": "array", "value": [[{"t": {"type": "array", "value": [[{"t": {"ty)");
  EXPECT_EQ(json.substr(json.size() - 12), "}]]}}]]}}]]}");
  const std::string text = value->String();
  EXPECT_EQ(text.substr(0, 20), R"([[{"t": [[{"t": [[{")");
  value.reset();
  SUCCEED();
}

TEST(Depth, LongArrayFrees) {
  MutableArrayPtr array = NewArray();
  const ValuePtr one    = Int(1);
  for (int i = 0; i < 1000000; ++i) ASSERT_FALSE(array->Append(i % 2 ? one : Int(i)));
  EXPECT_EQ(array->Length(), 1000000);
  array.reset();
  SUCCEED();
}

}  // namespace
}  // namespace velkor::ast

// The TOML document model: typed values, arrays of one item type, tables, and the Document under
// construction, which files key/value pairs and headers into nested tables by TOML's rules on
// redefinition. The grammar (velkor/parse) builds it; the renderers read it: the conformance JSON
// (harnwick.hpp) and the one-line text form (string.hpp), both brought in by this header.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/filepos.hpp"

namespace velkor::ast {

using quarnel::filepos;

namespace detail {
// The twelve type names as numbers, to dispatch on; Unknown for any other name.
enum class Kind : std::uint8_t {
  String,
  Integer,
  Float,
  Bool,
  DateTime,
  DateTimeLocal,
  Date,
  Time,
  Array,
  ArrayOfTables,
  Table,
  ImplicitTable,
  Unknown,
};
}  // namespace detail

// The name of a value's type. Exactly the twelve names below are made; they are compared as exact
// text, byte for byte. A name is one pointer wide: every distinct text is kept once for the
// life of the process (the twelve names, "mixed" and the empty name from the start, any other
// text the first time it is named), so copying a name copies a pointer, and two names are equal
// exactly when they point at the same text. It reads as a const std::string (and a
// std::string_view), and compares with any text. The constants are inline variables, so a
// global initialiser in any file that includes this header (such as the grammar's shared true
// and false) may use them.
class ValueType {
 public:
  // The empty name.
  ValueType() noexcept;
  // The name `text`.
  ValueType(std::string_view text);
  ValueType(const std::string& text) : ValueType(std::string_view(text)) {}
  ValueType(const char* text) : ValueType(std::string_view(text)) {}

  // The name's text.
  const std::string& String() const noexcept { return name_->text; }
  operator const std::string&() const noexcept { return name_->text; }
  operator std::string_view() const noexcept { return name_->text; }
  const char* data() const noexcept { return name_->text.data(); }
  const char* c_str() const noexcept { return name_->text.c_str(); }
  std::size_t size() const noexcept { return name_->text.size(); }
  bool empty() const noexcept { return name_->text.empty(); }
  // Which of the twelve names it is (Unknown for any other text).
  detail::Kind kind() const noexcept { return name_->kind; }

  // Names compare by their text; so do a name and any text.
  friend bool operator==(const ValueType& a, const ValueType& b) noexcept {
    return a.name_ == b.name_;
  }
  template <class Text>
  requires(!std::is_same_v<Text, ValueType> &&
           std::is_convertible_v<const Text&, std::string_view>) friend bool
  operator==(const ValueType& a, const Text& b) noexcept {
    return std::string_view(a.name_->text) == std::string_view(b);
  }
  friend auto operator<=>(const ValueType& a, const ValueType& b) noexcept {
    return std::string_view(a.name_->text) <=> std::string_view(b.name_->text);
  }
  // Writes the text to a stream.
  template <class Stream>
  friend auto operator<<(Stream& stream, const ValueType& type)
      -> decltype(stream << std::string_view()) {
    return stream << std::string_view(type.name_->text);
  }

  // Internal: one kept text and the number it dispatches as.
  struct Name {
    std::string text;   // the name's text
    detail::Kind kind;  // the number kindOf gives it
  };

 private:
  const Name* name_;
};

// clang-format off
inline const ValueType TypeString        = "string";           // datum: std::string (UTF-8 text)
inline const ValueType TypeInteger       = "integer";          // datum: std::int64_t
inline const ValueType TypeFloat         = "float";            // datum: double (Inf, NaN included)
inline const ValueType TypeBool          = "bool";             // datum: bool
inline const ValueType TypeDateTime      = "datetime";         // datum: DateTime, with offset
inline const ValueType TypeDateTimeLocal = "datetime-local";   // datum: DateTime, offset unused
inline const ValueType TypeDate          = "date";             // datum: DateTime, date fields
inline const ValueType TypeTime          = "time";             // datum: DateTime, time fields
inline const ValueType TypeArray         = "array";            // datum: ArrayPtr
inline const ValueType TypeArrayOfTables = "array-of-tables";  // datum: ArrayPtr (of "table"s)
inline const ValueType TypeTable         = "table";            // datum: TablePtr
inline const ValueType TypeImplicitTable = "implicit-table";   // datum: TablePtr
// clang-format on

// One date-time representation for the four date and time kinds: a calendar date, a time of day
// with nanoseconds and a fixed offset from UTC in seconds (east positive). Each kind fills and
// prints only the fields that belong to it. It is 32 bytes, no wider than a std::string, so it
// does not widen a value's datum.
struct DateTime {
  // The calendar date, the time of day, the nanoseconds and the offset from UTC in seconds.
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int nanosecond                                           = 0;
  std::int32_t offsetSeconds                               = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Table;
class Array;
struct Value;

// Values, arrays and tables are shared by reference (shared ownership), never copied: the value
// that holds a table, a Document's Root and Current and the parser's result all point at one
// Table, and one Value may sit in many places, in many documents: every true the grammar reads,
// in every document of the process, is one value, every false another, and so are the small
// integers. So a value never changes once made: every reference to one is to a const Value.
// Tables and arrays are read-only too wherever a value or a document hands them out (const all
// the way down); only their maker, holding the Mutable... reference NewTable or NewArray gave,
// fills them. The Document extends the tables it files into; it takes every table it reaches
// through a value to be one that NewTable made.
using ValuePtr        = std::shared_ptr<const Value>;
using TablePtr        = std::shared_ptr<const Table>;
using ArrayPtr        = std::shared_ptr<const Array>;
using MutableTablePtr = std::shared_ptr<Table>;
using MutableArrayPtr = std::shared_ptr<Array>;

// The one datum a value holds, of the kind its type name prescribes (see the type names above);
// std::monostate is "no datum", which no value made by the system has.
using Datum = std::variant<std::monostate, std::string, std::int64_t, double, bool, DateTime,
                           ArrayPtr, TablePtr>;

// A typed value: a type name and its datum. Values are made by NewValue and are read-only from
// then on (ValuePtr is a reference to a const Value).
struct Value {
  // The value's type name and its datum.
  ValueType Type;
  Datum Data;

  // The one-line text form (string.hpp):  {"a": 1, "b": [true, 1e+06]}
  // An "integer", "float" or "bool" is written as the default text of whatever datum it holds
  // (an "integer" holding the text x gives x). The date and time kinds, strings, arrays and
  // tables need the datum their type name prescribes: any other datum, and a value without one,
  // throws quarnel::format::Fatal "%s value holds no fitting datum".
  std::string String() const;
};

// A new value of the given type holding `datum`. Values are made in chunks, one after the other
// (a thread's values share its current chunk), and a value's references count for its chunk: a
// value's memory goes with the last reference to any value of its chunk, so use_count() counts
// them all.
//   NewValue(TypeInteger, std::int64_t{42})   NewValue(TypeTable, NewTable())
ValuePtr NewValue(ValueType type, Datum datum);

// Where a value was written in the document it was read from: the line and the column (from 1,
// the column in runes) of its key and of the value itself. Zero for what the document does not
// say: a value made in code, the key of an array item, the tables that dotted keys and headers
// make on the way. It sits on the table entry or the array item, not on the value, because one
// value may sit in many places.
struct Position {
  // The line and the column of the key, and of the value.
  std::uint32_t KeyLine = 0, KeyColumn = 0, ValueLine = 0, ValueColumn = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// One link of an Array: the item's value and the following link. Links are made and owned by
// their Array, and read-only to everyone else.
class ArrayItem {
 public:
  // The item's value.
  const ValuePtr& Value() const noexcept { return value_; }
  // The following link, or null for the last.
  const ArrayItem* Next() const noexcept { return next_; }
  // Where the item was written (ValueLine and ValueColumn; zero when made in code).
  Position Where() const noexcept {
    if ((line_ & wideBit) != 0) [[unlikely]] {
      return *reinterpret_cast<const Position*>(this + 1);
    }
    const std::uint32_t column = column_ & ~sameBit;
    if ((column_ & sameBit) != 0) return Position{line_, column, line_, column};
    return Position{0, 0, line_, column};
  }

 private:
  friend class Array;
  ArrayItem(ValuePtr value, std::uint32_t line, std::uint32_t column) noexcept
      : value_(std::move(value)), line_(line), column_(column) {}

  // A link is 32 bytes: the value's line and column, the top bit of the line marking a link
  // that keeps its whole Position right behind it (a rare place these bits cannot say), the top
  // bit of the column one whose key was written at the value's place (a header's table).
  static constexpr std::uint32_t wideBit = std::uint32_t{1} << 31;
  static constexpr std::uint32_t sameBit = std::uint32_t{1} << 31;

  ValuePtr value_;
  ArrayItem* next_ = nullptr;
  std::uint32_t line_, column_;
};

// A list of values that share one type name, as a singly linked list. It changes only through
// Append (or AppendMixed, for TOML 1.0 and later), which keep these invariants: Length counts the
// items, First and Last are null exactly when Length is 0, and every item has the type name
// ItemType (the empty text while the array is empty), unless ItemType is MixedItems. Freeing an
// array releases its links one by one, and nested arrays and tables without recursion, however long
// or deep.
class Array {
 public:
  // The first link, or null while the array is empty.
  const ArrayItem* First() const noexcept { return first_; }
  // The last link, or null while the array is empty.
  const ArrayItem* Last() const noexcept { return last_; }
  // The type name every item has (MixedItems when they differ); empty while the array is empty.
  const ValueType& ItemType() const noexcept { return itemType_; }
  // The number of items (Length() is the older spelling).
  std::int64_t Length() const noexcept { return length_; }
  std::size_t size() const noexcept { return static_cast<std::size_t>(length_); }
  bool empty() const noexcept { return length_ == 0; }

  // Walks the items in their order as const Value&, so range-for reads an array in place:
  //   for (const ast::Value& item : array) ...
  class const_iterator {
   public:
    // The iterator's standard member types.
    using iterator_category = std::forward_iterator_tag;
    using value_type        = ast::Value;
    using difference_type   = std::ptrdiff_t;
    using pointer           = const ast::Value*;
    using reference         = const ast::Value&;

    const_iterator() = default;
    // An iterator at `item`; the value it stands on.
    explicit const_iterator(const ArrayItem* item) noexcept : item_(item) {}
    reference operator*() const noexcept { return *item_->Value(); }
    pointer operator->() const noexcept { return item_->Value().get(); }
    // The link the iterator stands on (null at the end).
    const ArrayItem* Item() const noexcept { return item_; }
    const_iterator& operator++() noexcept {
      item_ = item_->Next();
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    const ArrayItem* item_ = nullptr;
  };
  // The first item, and the end.
  const_iterator begin() const noexcept { return const_iterator(first_); }
  const_iterator end() const noexcept { return const_iterator(); }

  Array()                        = default;
  Array(const Array&)            = delete;
  Array& operator=(const Array&) = delete;
  ~Array();

  // Adds `value` at the end. The first item fixes ItemType; a later item whose type name differs
  // is refused with the error "type mismatch in array of %ss: found an item of type %s" (ItemType,
  // then the item's type name), and the array is left as it was. Only type names are compared,
  // so arrays of any item types can sit side by side in an array of arrays.
  //   a float, then an integer:  "type mismatch in array of floats: found an item of type integer"
  // Misuse: a null value throws Fatal "ast.Array.Append(): null value provided at {caller}".
  [[nodiscard]] quarnel::Error Append(ValuePtr value, filepos caller = filepos::here()) {
    return Append(std::move(value), Position{}, caller);
  }
  // The same, remembering where the item was written.
  [[nodiscard]] quarnel::Error Append(ValuePtr value, const Position& where,
                                      filepos caller = filepos::here());

  // Adds `value` at the end whatever its type name: the array of TOML 1.0 and later, whose items
  // may differ in type. While every item has one type name ItemType is that name; once an item
  // differs it becomes MixedItems, for good. (A mixed array is rendered as a typed array whose
  // items each carry their own type.)
  // Misuse: a null value throws Fatal "ast.Array.AppendMixed(): null value provided at {caller}".
  void AppendMixed(ValuePtr value, filepos caller = filepos::here()) {
    AppendMixed(std::move(value), Position{}, caller);
  }
  void AppendMixed(ValuePtr value, const Position& where, filepos caller = filepos::here());

 private:
  static ArrayItem* makeItem(ValuePtr value, const Position& where);
  static void freeItem(ArrayItem* item) noexcept;

  ArrayItem* first_ = nullptr;
  ArrayItem* last_  = nullptr;
  ValueType itemType_;
  std::int64_t length_ = 0;
};

// The ItemType of an array whose items differ in type name (made by Array::AppendMixed only). It
// names no value type.
inline const ValueType MixedItems = "mixed";

// A new empty array, for its maker to fill.
MutableArrayPtr NewArray();

class Table;

namespace detail {
struct OrderedIndex;
struct TableIndex;
// Test hooks of a table's index. The hash its index keeps of a key: SipHash-1-3 under a key
// drawn from the system's randomness once per process, cut to 32 bits.
std::uint32_t keyHash(std::string_view key) noexcept;
// The most slots a lookup in `table` walks: its longest run of occupied slots, plus the free
// slot that ends it; 0 while the table has no hash index.
std::size_t longestProbeRun(const Table& table) noexcept;
// Whether `table` has switched to its ordered index.
bool usesOrderedIndex(const Table& table) noexcept;
// Starts loading the first entries of `table`, for a walk about to read them.
void prefetchEntries(const Table& table) noexcept;
}  // namespace detail

// A map from key name (any text, NUL bytes and the empty text included) to a value. It keeps the
// entries in the order they were added and a hash index over them (small tables are scanned
// instead), so adding, looking up and erasing a key cost O(1) on average; renderers ask for the
// entries sorted by key. The index hashes keys with a keyed hash whose key is secret to the
// process, so keys chosen by a document's author do not pile up; should an insertion still probe
// more than a fixed number of slots, the table switches to an ordered index (a balanced tree,
// O(log n) per operation) for good. Freeing a table releases nested tables and arrays without
// recursion, however deep.
class Table {
 public:
  // One key and its value.
  struct Entry {
    // The entry's key and its value.
    std::string Key;
    ValuePtr Value;
    Position Where;  // where the key and the value were written (zero when made in code)
  };

  Table();
  Table(const Table&)            = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  // The value under `key`, or null when the table has none.
  const Value* Get(std::string_view key) const;
  // The shared reference under `key`, or null when the table has none.
  const ValuePtr* Find(std::string_view key) const;
  // The entry under `key` (its key, value and position), or null when the table has none.
  const Entry* FindEntry(std::string_view key) const;

  // Files `value` under `key`, replacing any value already there.
  // Misuse: a null value throws Fatal "ast.Table.Set(): null value provided at {caller}".
  void Set(std::string key, ValuePtr value, filepos caller = filepos::here()) {
    Set(std::move(key), std::move(value), Position{}, caller);
  }
  // The same, remembering where the key and the value were written.
  void Set(std::string key, ValuePtr value, const Position& where,
           filepos caller = filepos::here());
  // Files `value` under `key` unless the key is taken; answers whether it was added.
  // Misuse: a null value throws Fatal "ast.Table.Insert(): null value provided at {caller}".
  bool Insert(std::string key, ValuePtr value, filepos caller = filepos::here()) {
    return Insert(std::move(key), std::move(value), Position{}, caller);
  }
  // The same, remembering where the key and the value were written.
  bool Insert(std::string key, ValuePtr value, const Position& where,
              filepos caller = filepos::here());
  // Removes the entry under `key`, keeping the order of the others; answers whether there was
  // one. Costs O(1) on average: the entry is marked gone, and the table closes the gaps once
  // they are more than its live entries.
  bool Erase(std::string_view key);

  // The number of keys (Size() and Empty() are the older spellings).
  std::size_t size() const noexcept { return count_ - gone_; }
  bool empty() const noexcept { return size() == 0; }
  std::size_t Size() const noexcept { return size(); }
  bool Empty() const noexcept { return size() == 0; }

  // Releases the room kept for entries not added yet (a table that grows again takes it back).
  // The Document calls it on every table it stops filing into.
  void ShrinkToFit();

  // Walks the entries in the order they were added, passing over erased ones, so range-for reads
  // a table in place:  for (const ast::Table::Entry& entry : table) ...
  class const_iterator {
   public:
    // The iterator's standard member types.
    using iterator_category = std::forward_iterator_tag;
    using value_type        = Entry;
    using difference_type   = std::ptrdiff_t;
    using pointer           = const Entry*;
    using reference         = const Entry&;

    const_iterator() = default;
    // The entry the iterator stands on.
    reference operator*() const noexcept { return *at_; }
    pointer operator->() const noexcept { return at_; }
    // Steps to the next entry that is not erased (or the end).
    const_iterator& operator++() noexcept {
      step();
      skipGone();
      return *this;
    }
    // The same, giving the iterator as it was.
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.at_ == b.at_;
    }

   private:
    friend class Table;
    // At the table's first entry (the end, null, when it has none).
    explicit const_iterator(const Table* table) noexcept : table_(table) {
      if (table->count_ != 0) {
        runEnd_ = std::min(table->count_, blockEntries);
        at_     = table->head_;
        stop_   = at_ + runEnd_;
        skipGone();
      }
    }
    void step() noexcept {
      if (++at_ == stop_) nextRun();
    }
    void skipGone() noexcept {
      while (at_ != nullptr && at_->Value == nullptr) step();
    }
    // Moves from the end of one stretch of entries in a row to the next, or to the end.
    void nextRun() noexcept;

    const Entry* at_    = nullptr;  // null at the end
    const Entry* stop_  = nullptr;  // the end of the stretch at_ is in
    const Table* table_ = nullptr;
    std::size_t runEnd_ = 0;  // the number of the entry at stop_
  };
  // The first entry, and the end.
  const_iterator begin() const noexcept { return const_iterator(this); }
  const_iterator end() const noexcept { return const_iterator(); }

  // Appends a pointer to every entry to `out`, sorted ascending by the keys' bytes compared as
  // unsigned (a proper prefix first; "B" < "_" < "a" < "ab"). The pointers stay valid until the
  // table changes.
  void AppendSorted(std::vector<const Entry*>& out) const;
  // The entries sorted by key (see AppendSorted).
  std::vector<const Entry*> Sorted() const;

  // The text form of the table as a value typed "table" (string.hpp): {"a": 1}
  std::string String() const;
  // The conformance JSON of the table as a value typed "table" (harnwick.hpp).
  std::string MakeHarnwick() const;

 private:
  friend std::size_t detail::longestProbeRun(const Table&) noexcept;
  friend struct detail::OrderedIndex;
  friend bool detail::usesOrderedIndex(const Table&) noexcept;
  friend void detail::prefetchEntries(const Table&) noexcept;

  static constexpr std::size_t scanLimit = 8;  // up to this many entries there is no index
  // An insertion that walks more slots than this from the key's home slot switches the table to
  // the ordered index. Random hashes at half load stay far below it, even in huge tables.
  static constexpr std::size_t probeLimit = 128;

  friend class Document;

  // Insert, taking over the text of `key` only when the entry is filed.
  bool insertTaking(std::string& key, ValuePtr&& value, const Position& where);
  std::size_t indexOf(std::string_view key, std::uint32_t hash, std::size_t& freeSlot) const;
  void add(std::string key, ValuePtr value, std::uint32_t hash, std::size_t freeSlot,
           const Position& where = Position{});
  void growIndex();
  std::size_t place(std::uint64_t slot) noexcept;
  void switchToOrderedIndex();
  void unplace(std::size_t at) noexcept;
  void closeGaps();

  // The entries, in the order they were added, are numbered from 0. The first blockEntries of
  // them sit in the head, which grows as a vector does (up to blockEntries) and is cut to its
  // size by ShrinkToFit; every further blockEntries sit in a block of their own, which the index
  // keeps. So no entry moves once the head is full, and a large table never holds its entries
  // twice while it grows.
  static constexpr std::size_t blockShift   = 10;
  static constexpr std::size_t blockEntries = std::size_t{1} << blockShift;
  // The head's room when a second entry comes: a table of one entry (many tables that dotted
  // keys and headers make on the way, which no one shrinks) takes no more than it needs.
  static constexpr std::size_t secondRoom = 4;
  const Entry& entryAt(std::size_t i) const noexcept {
    return i < blockEntries ? head_[i] : blockEntry(i);
  }
  Entry& entryAt(std::size_t i) noexcept {
    return i < blockEntries ? head_[i] : const_cast<Entry&>(blockEntry(i));
  }
  const Entry& blockEntry(std::size_t i) const noexcept;
  // A new entry numbered count_.
  void pushEntry(std::string&& key, ValuePtr&& value, const Position& where);
  // Drops the entries from number `count` on.
  void truncateEntries(std::size_t count) noexcept;
  void resizeHead(std::size_t capacity);
  // Makes the head's room for secondRoom entries before the first is added: for the tables the
  // Document shrinks once they are filled (its root and the tables headers open), which so skip
  // the head's first growth.
  void reserveHead() { resizeHead(secondRoom); }

  // An erased entry stays, without key or value (its Value null), until closeGaps drops the
  // erased ones; gone_ counts them.
  Entry* head_            = nullptr;
  std::size_t count_      = 0;  // the entries, erased ones included
  std::uint32_t headRoom_ = 0;  // the head's capacity
  std::uint32_t gone_     = 0;
  // The index over the entries, made once the table holds more than scanLimit entries; null
  // until then. Besides the entries' blocks it is one of two kinds:
  //   Open addressing over the entries with linear probing: each slot holds the key's 32 hash bits
  //   (high half) and its entry index + 1 (low half), 0 when free, so a probe compares key text
  //   only when the hash bits agree, and growing never hashes a key again. At most half full.
  //   The ordered index, once an insertion probed past probeLimit; the slots are then dropped.
  std::unique_ptr<detail::TableIndex> index_;
  // The slots of the hash index (empty when there is none), and the ordered index, or null.
  // (mutableSlots makes the index when there is none.)
  const std::vector<std::uint64_t>& slots() const noexcept;
  std::vector<std::uint64_t>& mutableSlots();
  detail::OrderedIndex* ordered() const noexcept;
};

// A new empty table, for its maker to fill.
MutableTablePtr NewTable();

// The rules by which a Document refuses redefinitions.
//   Classic: the table below; any table is entered on the way, and a dotted key or header may
//            extend a table made in any other way, an inline one included.
//   Toml:    TOML 1.0.0 and 1.1.0 (both the same here). A table made by dotted keys is defined
//            by them: no header may open it later ([a] after a.b = 1). An inline table is
//            complete: neither a header nor a dotted key may enter it. A dotted key enters
//            neither a table a header defined nor an array of tables. A header may still open a
//            table under a dotted-key table ([fruit.apple.texture] after apple.color = 1 in
//            [fruit]), and a table that only headers on the way made ([x] after [x.y]).
enum class TableRules : std::uint8_t { Classic, Toml };

// A key: its parts, outermost first. a, a.b.c and [a.b.c] give (a) and (a, b, c) twice.
using Key = std::vector<std::string>;

// The TOML document under construction. The grammar hands it every key/value pair and header in
// input order; it files them into nested tables, making intermediate "implicit-table"s on the
// way, and refuses redefinitions with an error whose message names the key path. Inline tables
// are built in a Document of their own.
//
// By the type already filed under the key's last part:
//   found            key/value pair   [table] header            [[array of tables]] header
//   nothing          stored           new table, current        new array with one table, current
//   implicit-table   error            retyped table, current    error
//   table            error            error                     error
//   array-of-tables  error            error                     new table appended, current
//   leaf or array    error            error                     error
// On the way, tables and implicit tables are entered, an array of tables through its most recent
// table; any other value stops the walk with an error.
//
// Root, Current and CurrentKey are read through accessors and change only through the operations
// below, so Current is always Root or a table filed in it, and CurrentKey its key.
class Document {
 public:
  // A document whose Root and Current are one new empty table, with an empty CurrentKey.
  Document();

  // The top-level table.
  TablePtr Root() const { return root_; }
  // Where key/value pairs go: the last header's table, or Root.
  TablePtr Current() const { return current_; }
  // The last header's key (empty before the first); used in messages only.
  const Key& CurrentKey() const noexcept { return currentKey_; }

  // Makes Root current again, with an empty CurrentKey, as every header does before it walks its
  // key: pairs filed next go into the root. The table that was current keeps no spare room
  // (Table::ShrinkToFit): every header makes a table current once, so each is shrunk once.
  void ReturnToRoot();

  // Ends the document: Current, and Root when it holds few entries, keep no spare room. The
  // grammar calls it at the end of the document and of every inline table. The document may still
  // be extended.
  void Finish();

  // The rules on redefinition the document keeps: Classic unless set, before the first pair or
  // header.
  TableRules Rules() const noexcept { return rules_; }
  void SetRules(TableRules rules) noexcept { rules_ = rules; }

  // Files `value` under `key`, relative to Current. Current and CurrentKey stay.
  // Errors: "invalid key/value pair: %s value already exists at key %s" when the last part is
  // taken (an implicit table included), "invalid key/value pair: " + the walk's error when an
  // intermediate part holds a leaf or an array. Key paths include CurrentKey:
  //   [t] then a = 1 twice:  "invalid key/value pair: integer value already exists at key [t->a]"
  // Misuse: an empty key throws Fatal "makeTablePath(): empty key provided; a key must have at
  // least one key part"; a null value "ast.Document.SetKeyValuePair(): null value provided at
  // {caller}".
  [[nodiscard]] quarnel::Error SetKeyValuePair(const Key& key, ValuePtr value,
                                               filepos caller = filepos::here()) {
    return SetKeyValuePair(key, std::move(value), Position{}, caller);
  }
  // The same, filing the entry with `where`, the place of its key and value.
  [[nodiscard]] quarnel::Error SetKeyValuePair(const Key& key, ValuePtr value,
                                               const Position& where,
                                               filepos caller = filepos::here());
  // The same two, taking over the text of the key's last part when the entry is filed (that
  // part is then left empty); on an error `key` stays as it was.
  [[nodiscard]] quarnel::Error SetKeyValuePair(Key&& key, ValuePtr value,
                                               filepos caller = filepos::here()) {
    return SetKeyValuePair(std::move(key), std::move(value), Position{}, caller);
  }
  [[nodiscard]] quarnel::Error SetKeyValuePair(Key&& key, ValuePtr value, const Position& where,
                                               filepos caller = filepos::here());

  // A [table] header: walks `key` from Root, opens the table under its last part (new, or an
  // implicit table retyped to "table" with its contents) and makes it Current.
  // Errors: "invalid table: %s value already exists at key %s", "invalid table: " + the walk's
  // error:  [a] twice:  "invalid table: table value already exists at key [a]"
  // On any outcome the walk started from Root, so after an error Current is Root and CurrentKey
  // is empty. Misuse: an empty key, as for SetKeyValuePair.
  [[nodiscard]] quarnel::Error OpenTable(const Key& key, filepos caller = filepos::here()) {
    return OpenTable(key, Position{}, caller);
  }
  // The same, filing the table with `where`, the place of its header's key.
  [[nodiscard]] quarnel::Error OpenTable(const Key& key, const Position& where,
                                         filepos caller = filepos::here());

  // A [[array of tables]] header: walks `key` from Root and appends a new table to the array
  // under its last part (making the array when the part is free); the new table becomes Current.
  // Errors: "invalid table array: %s value already exists at key %s", "invalid table array: " +
  // the walk's error:  [a] then [[a]]:  "invalid table array: table value already exists at key
  // [a]" After an error Current is Root and CurrentKey empty. Misuse: an empty key, as above.
  [[nodiscard]] quarnel::Error OpenArrayOfTables(const Key& key, filepos caller = filepos::here()) {
    return OpenArrayOfTables(key, Position{}, caller);
  }
  // The same, filing the array (when new) and its new item with `where`.
  [[nodiscard]] quarnel::Error OpenArrayOfTables(const Key& key, const Position& where,
                                                 filepos caller = filepos::here());

  // Internal. The result of walking a key: the table that holds its last part, or an error.
  struct TablePath {
    // The table that holds the key's last part, or the error.
    Table* table = nullptr;
    quarnel::Error err;
  };
  // Internal. Walks every part of `key` but the last from Current, entering tables, implicit
  // tables and the most recent table of an array of tables, and making a new "implicit-table"
  // for each absent part. Any other value there gives "%s value already exists at key %s" (its
  // type, the path up to that part); a failed walk leaves nothing new behind.
  // Misuse: an empty key throws Fatal "makeTablePath(): empty key provided; a key must have at
  // least one key part".
  // Under TableRules::Toml a dotted key's walk (`dotted`) refuses tables headers defined, inline
  // tables and arrays of tables, and marks the implicit tables it enters as made by a dotted
  // key; a header's walk refuses inline tables.
  TablePath makeTablePath(const Key& key, filepos caller = filepos::here(), bool dotted = false);
  // Internal. The name a message gives the value `found`: its type name, or under
  // TableRules::Toml "inline table" or "dotted-key table" for a marked table.
  std::string_view describe(const Value& found) const;
  // Internal. The key path for messages: "[", the parts of CurrentKey and then those of `key` up
  // to index `end`, each through formatKeyName, joined by "->", then "]".  [t->b->c]
  std::string formatKeyPath(const Key& key, std::size_t end) const;

 private:
  MutableTablePtr root_;
  MutableTablePtr current_;
  Key currentKey_;
  TableRules rules_ = TableRules::Classic;
  // TableRules::Toml only: how a table not typed by its header came to be, made or entered by a
  // dotted key, or written inline. Tables of neither kind are absent.
  enum class Made : std::uint8_t { DottedKey, Inline };
  std::unordered_map<const Table*, Made> marks_;

  // SetKeyValuePair, filing the entry under the text `last` (the key's last part, or a copy of
  // it), which it takes over when the entry is filed.
  quarnel::Error fileKeyValuePair(const Key& key, std::string& last, ValuePtr value,
                                  const Position& where, filepos caller);
};

// A document whose Root and Current are one new empty table, with an empty CurrentKey.
Document NewDocument();

// Internal. A key part as messages write it: unchanged when it is one or more ASCII letters,
// digits or underscores, else quoted (%q).  key_1 -> key_1, "a b" -> "\"a b\"", "" -> "\"\""
std::string formatKeyName(std::string_view part);

// Appends a key as a TOML document writes it, the spelling of key paths in every message but
// the Document's own: the parts joined by ".", each bare when TOML allows (one or more ASCII
// letters, digits, "_" and "-"), else as a basic string, in which the quote, the backslash and
// the control characters are escaped (\b \t \n \f \r, else \u00XX). A byte that is not
// UTF-8, which no TOML text can hold, is written as \x and two lower-case hex digits.
//   server.port   "a b".c   site.""   "tab\there"   key-1
void AppendKeyText(std::string& out, std::span<const std::string_view> parts);
// The key text of `parts` (see AppendKeyText).
std::string KeyText(std::span<const std::string_view> parts);

// Internal to velkor: the one dispatch on type names and the one way to a value's datum, which
// the document model, the renderers, velkor/toml and the grammar share.
namespace detail {

// The number of the type name `type` (Unknown for any other text); for a ValueType, read from
// the name without comparing text.
Kind kindOf(std::string_view type) noexcept;
template <class Type>
requires std::is_same_v<Type, ValueType> Kind kindOf(const Type& type)
noexcept { return type.kind(); }

// Throws Fatal "%s value holds no fitting datum" for a value whose datum does not fit its type.
[[noreturn]] void badDatum(const Value& value);
// Throws Fatal "ast: null value found in a table or array".
[[noreturn]] void nullValue();

// The datum of `value` as a `Wanted` (one of Datum's kinds). Misuse: a value holding another
// kind throws Fatal "%s value holds no fitting datum" (badDatum).
template <class Wanted>
const Wanted& datumOf(const Value& value) {
  const Wanted* got = std::get_if<Wanted>(&value.Data);
  if (got == nullptr) [[unlikely]] {
    badDatum(value);
  }
  return *got;
}

inline void prefetchEntries(const Table& table) noexcept {
  // Two cache lines: a small table's entries, or a large one's first. An empty table has none.
  if (table.head_ == nullptr) return;
  __builtin_prefetch(table.head_);
  __builtin_prefetch(table.head_ + 1);
}

// The table of a "table" or "implicit-table" value, never null; otherwise as datumOf.
inline const TablePtr& tableOf(const Value& value) {
  const TablePtr& table = datumOf<TablePtr>(value);
  if (table == nullptr) [[unlikely]] {
    badDatum(value);
  }
  return table;
}

// The array of an "array" or "array-of-tables" value, never null; otherwise as datumOf.
inline const ArrayPtr& arrayOf(const Value& value) {
  const ArrayPtr& array = datumOf<ArrayPtr>(value);
  if (array == nullptr) [[unlikely]] {
    badDatum(value);
  }
  return array;
}

}  // namespace detail

}  // namespace velkor::ast

#include "velkor/ast/harnwick.hpp"
#include "velkor/ast/string.hpp"

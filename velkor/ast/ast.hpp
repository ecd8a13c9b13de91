// The TOML document model: typed values, arrays of one item type, tables, and the Document under
// construction, which files key/value pairs and headers into nested tables by TOML's rules on
// redefinition. The grammar (velkor/parse) builds it; the renderers read it: the conformance JSON
// (harnwick.hpp) and the one-line text form (string.hpp), both brought in by this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/format/error.hpp"
#include "quarnel/format/filepos.hpp"

namespace velkor::ast {

using quarnel::format::filepos;

// The name of a value's type. Exactly the twelve names below are made; they are compared as exact
// text, byte for byte. The constants are inline variables, so a global initialiser in any file
// that includes this header (such as the grammar's shared true and false) may use them.
using ValueType = std::string;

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
// prints only the fields that belong to it.
struct DateTime {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int nanosecond                                           = 0;
  std::int64_t offsetSeconds                               = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Table;
class Array;
struct Value;

// Values, arrays and tables are shared by reference (shared ownership), never copied: the value
// that holds a table, a Document's Root and Current and the parser's result all point at one
// Table, and one Value (such as the shared true) may sit in many places. A datum must not change
// in place, except that OpenTable retypes an implicit table to "table".
using ValuePtr = std::shared_ptr<Value>;
using TablePtr = std::shared_ptr<Table>;
using ArrayPtr = std::shared_ptr<Array>;

// The one datum a value holds, of the kind its type name prescribes (see the type names above);
// std::monostate is "no datum", which no value made by the system has.
using Datum = std::variant<std::monostate, std::string, std::int64_t, double, bool, DateTime,
                           ArrayPtr, TablePtr>;

// A typed value: a type name and its datum.
struct Value {
  ValueType Type;
  Datum Data;

  // The one-line text form (string.hpp):  {"a": 1, "b": [true, 1e+06]}
  // Throws quarnel::format::Fatal when the datum does not fit the type name.
  std::string String() const;
};

// A new value of the given type holding `datum`.
//   NewValue(TypeInteger, std::int64_t{42})   NewValue(TypeTable, NewTable())
ValuePtr NewValue(ValueType type, Datum datum);

// One link of an Array: the item's value and the following link (null for the last). Links are
// owned by their Array.
struct ArrayItem {
  ValuePtr Value;
  ArrayItem* Next = nullptr;
};

// A list of values that share one type name, as a singly linked list. Read the fields freely;
// change the array only through Append, which keeps these invariants: Length counts the items,
// First and Last are null exactly when Length is 0, and every item has the type name ItemType
// (the empty text while the array is empty). Freeing an array releases its links one by one, and
// nested arrays and tables without recursion, however long or deep.
class Array {
 public:
  ArrayItem* First = nullptr;
  ArrayItem* Last  = nullptr;
  ValueType ItemType;
  std::int64_t Length = 0;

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
  [[nodiscard]] quarnel::format::Error Append(ValuePtr value, filepos caller = filepos::here());
};

// A new empty array.
ArrayPtr NewArray();

// A map from key name (any text, NUL bytes and the empty text included) to a value. It keeps the
// entries in the order they were added and a hash index over them (small tables are scanned
// instead), so adding and looking up a key cost O(1) on average; renderers ask for the entries
// sorted by key. Freeing a table releases nested tables and arrays without recursion, however
// deep.
class Table {
 public:
  // One key and its value.
  struct Entry {
    std::string Key;
    ValuePtr Value;
  };

  Table()                        = default;
  Table(const Table&)            = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  // The value under `key`, or null when the table has none.
  Value* Get(std::string_view key) const;
  // The shared reference under `key`, or null when the table has none.
  const ValuePtr* Find(std::string_view key) const;

  // Files `value` under `key`, replacing any value already there.
  // Misuse: a null value throws Fatal "ast.Table.Set(): null value provided at {caller}".
  void Set(std::string key, ValuePtr value, filepos caller = filepos::here());
  // Files `value` under `key` unless the key is taken; answers whether it was added.
  // Misuse: a null value throws Fatal "ast.Table.Insert(): null value provided at {caller}".
  bool Insert(std::string key, ValuePtr value, filepos caller = filepos::here());
  // Removes the entry under `key`, keeping the order of the others; answers whether there was
  // one. Costs O(Size()).
  bool Erase(std::string_view key);

  // The number of keys.
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

  // The entries in the order they were added.
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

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
  static constexpr std::size_t scanLimit = 8;  // up to this many entries there is no index

  std::size_t indexOf(std::string_view key, std::uint32_t hash, std::size_t& freeSlot) const;
  void add(std::string key, ValuePtr value, std::uint32_t hash, std::size_t freeSlot);
  void growIndex();
  void place(std::uint64_t slot) noexcept;

  std::vector<Entry> entries_;
  // Open addressing over entries_ with linear probing: each slot holds the key's 32 hash bits
  // (high half) and its entry index + 1 (low half), 0 when free, so a probe compares key text
  // only when the hash bits agree, and growing never hashes a key again. Empty while the table
  // holds no more than scanLimit entries; otherwise at most half full.
  std::vector<std::uint64_t> slots_;
};

// A new empty table.
TablePtr NewTable();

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
struct Document {
  TablePtr Root;     // the top-level table
  TablePtr Current;  // where key/value pairs go: the last header's table, or Root
  Key CurrentKey;    // the last header's key (empty before the first); used in messages only

  // Files `value` under `key`, relative to Current. Current and CurrentKey stay.
  // Errors: "invalid key/value pair: %s value already exists at key %s" when the last part is
  // taken (an implicit table included), "invalid key/value pair: " + the walk's error when an
  // intermediate part holds a leaf or an array. Key paths include CurrentKey:
  //   [t] then a = 1 twice:  "invalid key/value pair: integer value already exists at key [t->a]"
  // Misuse: an empty key throws Fatal "makeTablePath(): empty key provided; a key must have at
  // least one key part"; a null value "ast.Document.SetKeyValuePair(): null value provided at
  // {caller}".
  [[nodiscard]] quarnel::format::Error SetKeyValuePair(const Key& key, ValuePtr value,
                                                       filepos caller = filepos::here());

  // A [table] header: walks `key` from Root, opens the table under its last part (new, or an
  // implicit table retyped to "table" with its contents) and makes it Current.
  // Errors: "invalid table: %s value already exists at key %s", "invalid table: " + the walk's
  // error:  [a] twice:  "invalid table: table value already exists at key [a]"
  // On any outcome the walk started from Root, so after an error Current is Root and CurrentKey
  // is empty. Misuse: an empty key, as for SetKeyValuePair.
  [[nodiscard]] quarnel::format::Error OpenTable(const Key& key, filepos caller = filepos::here());

  // A [[array of tables]] header: walks `key` from Root and appends a new table to the array
  // under its last part (making the array when the part is free); the new table becomes Current.
  // Errors: "invalid table array: %s value already exists at key %s", "invalid table array: " +
  // the walk's error:  [a] then [[a]]:  "invalid table array: table value already exists at key
  // [a]" After an error Current is Root and CurrentKey empty. Misuse: an empty key, as above.
  [[nodiscard]] quarnel::format::Error OpenArrayOfTables(const Key& key,
                                                         filepos caller = filepos::here());

  // Internal. The result of walking a key: the table that holds its last part, or an error.
  struct TablePath {
    Table* table = nullptr;
    quarnel::format::Error err;
  };
  // Internal. Walks every part of `key` but the last from Current, entering tables, implicit
  // tables and the most recent table of an array of tables, and making a new "implicit-table"
  // for each absent part. Any other value there gives "%s value already exists at key %s" (its
  // type, the path up to that part); a failed walk leaves nothing new behind.
  // Misuse: an empty key throws Fatal "makeTablePath(): empty key provided; a key must have at
  // least one key part".
  TablePath makeTablePath(const Key& key, filepos caller = filepos::here());
  // Internal. The key path for messages: "[", the parts of CurrentKey and then those of `key` up
  // to index `end`, each through formatKeyName, joined by "->", then "]".  [t->b->c]
  std::string formatKeyPath(const Key& key, std::size_t end) const;
};

// A document whose Root and Current are one new empty table, with an empty CurrentKey.
Document NewDocument();

// Internal. A key part as messages write it: unchanged when it is one or more ASCII letters,
// digits or underscores, else quoted (%q).  key_1 -> key_1, "a b" -> "\"a b\"", "" -> "\"\""
std::string formatKeyName(std::string_view part);

namespace detail {

// The twelve type names as numbers, for the renderers' dispatch; Unknown for any other name.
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
Kind kindOf(std::string_view type) noexcept;

// Throws Fatal "%s value holds no fitting datum" for a value whose datum does not fit its type.
[[noreturn]] void badDatum(const Value& value);
// Throws Fatal "ast: null value found in a table or array".
[[noreturn]] void nullValue();

}  // namespace detail

}  // namespace velkor::ast

#include "velkor/ast/harnwick.hpp"
#include "velkor/ast/string.hpp"

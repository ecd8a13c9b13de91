// Typed access to a decoded TOML document: the kind of a value, its datum as a C++ type with an
// error naming the expected and the found kind, lookups by key and by key path, and iteration
// over a table in sorted key order and over an array's items. Reads the document model of
// velkor/ast; velkor/toml/parse.hpp makes the documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

// What a value is, as a user of a document sees it. Both kinds of arrays (inline arrays and
// arrays of tables) are Array; both kinds of tables (header or inline tables and the implicit
// tables that dotted keys and headers create on the way) are Table.
enum class Kind {
  String,
  Integer,
  Float,
  Bool,
  DateTime,       // date and time with a UTC offset: 1979-05-27T07:32:00-07:00
  LocalDateTime,  // date and time without offset: 1979-05-27T07:32:00
  LocalDate,      // 1979-05-27
  LocalTime,      // 07:32:00
  Array,
  Table,
};

// The kind of `value`.
// Misuse: a type name other than the document model's twelve throws quarnel::format::Fatal
// "Unhandled data type: %s" (only a hand-built value can have one).
//
//   KindOf(*ParseString("a = 1979-05-27").Value()->Get("a")) == Kind::LocalDate
Kind KindOf(const ast::Value& value);

// The name of a kind as messages write it: "string", "integer", "float", "bool", "datetime",
// "datetime-local", "date", "time", "array", "table".
std::string_view KindName(Kind kind);

// The datum of a value as a C++ type, or the error "expected <kind>, found <kind>":
//   AsInteger   an integer                      std::int64_t
//   AsFloat     a float (an integer is refused) double, infinities and NaN included
//   AsBool      a bool                          bool
//   AsString    a string                        a view of the value's text
//   AsDateTime  any of the four date and time kinds (ask KindOf which fields count; the error
//               says "expected datetime, datetime-local, date or time, found ...")
//   AsArray     an array of either kind
//   AsTable     a table of either kind
// References and views point into the value and live as long as it does.
// Misuse: a value whose datum does not fit its type name (only a hand-built value can have one)
// throws quarnel::format::Fatal "%s value holds no fitting datum"; an unknown type name as for
// KindOf.
//
//   AsInteger(*root.Get("port"))   -> 8080, or "expected integer, found string" for port = "8080"
Expected<std::int64_t> AsInteger(const ast::Value& value);
Expected<double> AsFloat(const ast::Value& value);
Expected<bool> AsBool(const ast::Value& value);
Expected<std::string_view> AsString(const ast::Value& value);
Expected<const ast::DateTime&> AsDateTime(const ast::Value& value);
Expected<const ast::Array&> AsArray(const ast::Value& value);
Expected<const ast::Table&> AsTable(const ast::Value& value);

// A key path: the key parts from the outermost table inward, as the dotted key server.port
// names ("server", "port"). Parts may be any text, the empty text included. A path made from a
// list of texts holds views of them: the texts must outlive the path (string literals do).
//
//   KeyPath{"server", "port"}     KeyPath(std::vector<std::string>{"a b", "c"})
class KeyPath {
 public:
  KeyPath(std::initializer_list<std::string_view> parts) : parts_(parts) {}
  KeyPath(std::span<const std::string_view> parts) : parts_(parts.begin(), parts.end()) {}
  KeyPath(const std::vector<std::string>& parts) : parts_(parts.begin(), parts.end()) {}

  // The parts, outermost first.
  std::span<const std::string_view> Parts() const noexcept { return parts_; }

  // The path as messages write it, as a TOML key (ast::KeyText): parts joined by ".", each
  // bare when TOML allows, else a basic string.  server.port  "a b".c  site.""
  std::string String() const;

 private:
  std::vector<std::string_view> parts_;
};

// The value under `key` in `table`, or the error "key <key> not found" (the key written as in
// KeyPath::String).
//
//   Lookup(root, "title")  ->  the value, or "key title not found"; Lookup(root, "a b") when
//   absent: "key \"a b\" not found"
Expected<const ast::Value&> Lookup(const ast::Table& table, std::string_view key);

// The value at `path`, walking from `table` through nested tables (of either kind). Errors:
//   "empty key path"                              the path has no parts;
//   "key <path> not found"                        a part is absent (the path up to that part);
//   "key <path>: expected table, found <kind>"    a part before the last is not a table (the
//                                                 path up to that part). Arrays are not
//                                                 entered, arrays of tables included: read
//                                                 them with AsArray and Items.
//
//   LookupPath(root, {"server", "port"})   on   [server] port = 8080   ->  the value 8080
//   LookupPath(root, {"server", "host"})   ->   "key server.host not found"
Expected<const ast::Value&> LookupPath(const ast::Table& table, const KeyPath& path);

namespace detail {
// The C++ type that Get<T> and As<T> give for each T they accept.
template <class T>
struct Access;
template <>
struct Access<std::int64_t> {
  using Result = std::int64_t;
  static Expected<Result> As(const ast::Value& value) { return AsInteger(value); }
};
template <>
struct Access<double> {
  using Result = double;
  static Expected<Result> As(const ast::Value& value) { return AsFloat(value); }
};
template <>
struct Access<bool> {
  using Result = bool;
  static Expected<Result> As(const ast::Value& value) { return AsBool(value); }
};
template <>
struct Access<std::string_view> {
  using Result = std::string_view;
  static Expected<Result> As(const ast::Value& value) { return AsString(value); }
};
template <>
struct Access<std::string> {
  using Result = std::string;
  static Expected<Result> As(const ast::Value& value);
};
template <>
struct Access<ast::DateTime> {
  using Result = const ast::DateTime&;
  static Expected<Result> As(const ast::Value& value) { return AsDateTime(value); }
};
template <>
struct Access<ast::Array> {
  using Result = const ast::Array&;
  static Expected<Result> As(const ast::Value& value) { return AsArray(value); }
};
template <>
struct Access<ast::Table> {
  using Result = const ast::Table&;
  static Expected<Result> As(const ast::Value& value) { return AsTable(value); }
};
template <>
struct Access<ast::Value> {
  using Result = const ast::Value&;
  static Expected<Result> As(const ast::Value& value) { return value; }
};

// Puts "key <path>: " before the message of `err`.
quarnel::Error atPath(const KeyPath& path, const quarnel::Error& err);
}  // namespace detail

// The result type of As<T> and Get<T>: std::int64_t, double, bool, std::string_view,
// std::string (a copy), const ast::DateTime&, const ast::Array&, const ast::Table& and
// const ast::Value& for T = std::int64_t, double, bool, std::string_view, std::string,
// ast::DateTime, ast::Array, ast::Table and ast::Value.
template <class T>
using Result = typename detail::Access<T>::Result;

// The datum of `value` as T (the As... function for T above; std::string gives a copy).
//
//   As<std::int64_t>(value)   As<ast::Table>(value)->Size()
template <class T>
Expected<Result<T>> As(const ast::Value& value) {
  return detail::Access<T>::As(value);
}

// The value at `path` as T: LookupPath, then As<T>. A wrong kind is reported with its path,
// "key <path>: expected <kind>, found <kind>"; the other errors are LookupPath's.
//
//   Get<std::int64_t>(root, {"server", "port"}).Value()        ->  8080
//   Get<std::string>(root, {"server", "port"}).Err().Message()
//       ->  "key server.port: expected string, found integer"
//   Get<bool>(root, {"debug"}).ValueOr(false)                  ->  false when absent
template <class T>
Expected<Result<T>> Get(const ast::Table& table, const KeyPath& path) {
  const Expected<const ast::Value&> found = LookupPath(table, path);
  if (!found) return found.Err();
  Expected<Result<T>> value = As<T>(*found);
  if (!value) return detail::atPath(path, value.Err());
  return value;
}

// One entry of a table: its key and its value.
struct Entry {
  std::string_view Key;
  const ast::Value& Value;
};

// The entries of `table` in ascending byte order of their keys ("B" < "_" < "a" < "ab"), the
// order in which the conformance JSON and the text form write them. Views and references point
// into the table and stay valid until it changes.
//
//   for (const toml::Entry& entry : toml::SortedEntries(root))
//     std::cout << entry.Key << " = " << entry.Value.String() << "\n";
std::vector<Entry> SortedEntries(const ast::Table& table);

// The items of an array in their order, as a range of const ast::Value&; it reads the array in
// place and allocates nothing.
//
//   for (const ast::Value& item : toml::Items(*toml::Get<ast::Array>(root, {"ports"})))
//     std::cout << toml::AsInteger(item).Value() << "\n";
class ItemRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type        = ast::Value;
    using difference_type   = std::ptrdiff_t;
    using pointer           = const ast::Value*;
    using reference         = const ast::Value&;

    iterator() = default;
    explicit iterator(const ast::ArrayItem* item) : item_(item) {}
    reference operator*() const { return *item_->Value(); }
    pointer operator->() const { return item_->Value().get(); }
    iterator& operator++() {
      item_ = item_->Next();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    const ast::ArrayItem* item_ = nullptr;
  };

  explicit ItemRange(const ast::Array& array) : array_(&array) {}
  iterator begin() const { return iterator(array_->First()); }
  iterator end() const { return iterator(); }
  // The number of items.
  std::size_t size() const { return static_cast<std::size_t>(array_->Length()); }
  bool empty() const { return array_->Length() == 0; }

 private:
  const ast::Array* array_;
};

// The items of `array` (see ItemRange).
inline ItemRange Items(const ast::Array& array) { return ItemRange(array); }

}  // namespace velkor::toml

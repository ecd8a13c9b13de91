// Typed access to a decoded TOML document: the kind of a value, its datum as a C++ type with an
// error naming the expected and the found kind, lookups by key and by key path, and iteration
// over a table in sorted key order and over an array's items. Reads the document model of
// velkor/ast; velkor/toml/parse.hpp makes the documents.
#pragma once

#include <chrono>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/toml/expected.hpp"
#include "velkor/toml/path.hpp"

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
//   KindOf(*ParseString("a = 1979-05-27").value().Ptr()->Get("a")) == Kind::LocalDate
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
  // A key path of these parts, outermost first.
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
template <class T>
inline constexpr bool alwaysFalse = false;

// Errors of the conversions, as their messages: "expected <kind>, found <kind>", and for a
// number that does not fit, "<value> out of range for <type> (<min> to <max>)".
quarnel::Error mismatch(std::string_view expected, const ast::Value& value);
quarnel::Error outOfRange(std::string_view value, std::string_view type, std::string_view min,
                          std::string_view max);
quarnel::Error floatOutOfRange(double value);  // "1e+300 out of range for float"
// An item's or a member's error: its place in front of the message, "[3]: ..." or ".name: ...",
// which Get joins to its key path (key ports[3]: ...).
quarnel::Error atIndex(std::size_t index, const quarnel::Error& err);
quarnel::Error atKey(std::string_view key, const quarnel::Error& err);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsMap<std::unordered_map<std::string, T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSysTime : std::false_type {};
template <class D>
struct IsSysTime<std::chrono::sys_time<D>> : std::true_type {};
template <class T>
struct IsLocalTime : std::false_type {};
template <class D>
struct IsLocalTime<std::chrono::local_time<D>> : std::true_type {};
template <class T>
struct IsTimeOfDay : std::false_type {};
template <class D>
struct IsTimeOfDay<std::chrono::hh_mm_ss<D>> : std::true_type {};

// The integer types Get reads: every standard integer type but bool and the character types.
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                  !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

// The date and time as a count of nanoseconds from 1970-01-01T00:00:00 of its own clock (UTC
// for an offset date-time, with the offset taken off; the wall clock for a local one).
std::chrono::nanoseconds sinceEpoch(const ast::DateTime& dt, bool withOffset);
// The time of day alone, from midnight.
std::chrono::nanoseconds timeOfDay(const ast::DateTime& dt);

// What Get<T> and As<T> give for each T they accept, and how.
template <class T>
struct Access {
  static_assert(
      alwaysFalse<T>,
      "velkor::toml::Get<T>/As<T>: T is not a type a TOML value converts to. Use an "
      "integer type, float, double, bool, std::string, std::string_view, "
      "std::chrono::sys_time<D>, std::chrono::local_time<D>, std::chrono::year_month_day, "
      "std::chrono::hh_mm_ss<D>, std::vector<T>, std::map<std::string, T>, "
      "std::unordered_map<std::string, T>, std::optional<T>, or ast::Value, ast::Table, "
      "ast::Array, ast::DateTime for references into the document");
  struct Unsupported {};
  using Result = Unsupported;  // keeps the static_assert the one error
  static Expected<Result> As(const ast::Value& value);
};

// Integers, range-checked: Get<std::uint16_t> of 70000 is an error, never a wrap.
template <Integer T>
struct Access<T> {
  using Result = T;
  static Expected<Result> As(const ast::Value& value) {
    const Expected<std::int64_t> v = AsInteger(value);
    if (!v) return v.error();
    if (!std::in_range<T>(*v)) {
      return outOfRange(std::to_string(*v), typeName(),
                        std::to_string(std::numeric_limits<T>::min()),
                        std::to_string(std::numeric_limits<T>::max()));
    }
    return static_cast<T>(*v);
  }
  static std::string typeName() {
    return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
  }
};

// Floats; an integer converts where the float type holds it exactly (2^53 for double).
template <std::floating_point T>
struct Access<T> {
  using Result = T;
  static Expected<Result> As(const ast::Value& value) {
    if (const Expected<std::int64_t> i = AsInteger(value)) {
      const T f = static_cast<T>(*i);
      // 2^63 rounds to a float no int64 holds: compare in the float type's own range first.
      if (f >= static_cast<T>(-0x1p63) && f < static_cast<T>(0x1p63) &&
          static_cast<std::int64_t>(f) == *i) {
        return f;
      }
      return quarnel::Error("integer " + std::to_string(*i) + " has no exact " + typeName() +
                            " value");
    }
    const Expected<double> d = AsFloat(value);
    if (!d) return mismatch("float", value);
    if constexpr (sizeof(T) < sizeof(double)) {
      if (std::isfinite(*d) && std::fabs(*d) > static_cast<double>(std::numeric_limits<T>::max())) {
        return floatOutOfRange(*d);
      }
    }
    return static_cast<T>(*d);
  }
  static std::string typeName() { return sizeof(T) < sizeof(double) ? "float" : "double"; }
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

// An offset date-time (only) as a point in UTC.
template <class T>
requires IsSysTime<T>::value struct Access<T> {
  using Result = T;
  static Expected<Result> As(const ast::Value& value) {
    if (KindOf(value) != Kind::DateTime) return mismatch("datetime", value);
    return std::chrono::floor<typename T::duration>(
        std::chrono::sys_time<std::chrono::nanoseconds>(sinceEpoch(*AsDateTime(value), true)));
  }
};
// A local date-time (only) as a wall-clock time.
template <class T>
requires IsLocalTime<T>::value struct Access<T> {
  using Result = T;
  static Expected<Result> As(const ast::Value& value) {
    if (KindOf(value) != Kind::LocalDateTime) return mismatch("datetime-local", value);
    return std::chrono::floor<typename T::duration>(
        std::chrono::local_time<std::chrono::nanoseconds>(sinceEpoch(*AsDateTime(value), false)));
  }
};
// A local date (only).
template <>
struct Access<std::chrono::year_month_day> {
  using Result = std::chrono::year_month_day;
  static Expected<Result> As(const ast::Value& value);
};
// A local time (only) as the time of day.
template <class T>
requires IsTimeOfDay<T>::value struct Access<T> {
  using Result = T;
  static Expected<Result> As(const ast::Value& value) {
    if (KindOf(value) != Kind::LocalTime) return mismatch("time", value);
    return T(std::chrono::floor<typename T::precision>(timeOfDay(*AsDateTime(value))));
  }
};

template <class T>
concept ValueResult = !std::is_reference_v<typename Access<T>::Result>;

// An array whose every item converts to T.
template <class T>
struct Access<std::vector<T>> {
  static_assert(ValueResult<T>,
                "velkor::toml: std::vector<T> needs a T read by value (not "
                "ast::Value, ast::Table, ast::Array or ast::DateTime)");
  using Result = std::vector<typename Access<T>::Result>;
  static Expected<Result> As(const ast::Value& value) {
    const Expected<const ast::Array&> array = AsArray(value);
    if (!array) return array.error();
    Result out;
    out.reserve(array->size());
    std::size_t index = 0;
    for (const ast::Value& item : *array) {
      Expected<typename Access<T>::Result> converted = Access<T>::As(item);
      if (!converted) return atIndex(index, converted.error());
      out.push_back(std::move(converted).value());
      ++index;
    }
    return out;
  }
};

// A table whose every value converts to T.
template <class M>
requires IsMap<M>::value struct Access<M> {
  using Item = typename M::mapped_type;
  static_assert(ValueResult<Item>,
                "velkor::toml: a map needs a T read by value (not "
                "ast::Value, ast::Table, ast::Array or ast::DateTime)");
  using Result = std::conditional_t<std::is_same_v<M, std::map<std::string, Item>>,
                                    std::map<std::string, typename Access<Item>::Result>,
                                    std::unordered_map<std::string, typename Access<Item>::Result>>;
  static Expected<Result> As(const ast::Value& value) {
    const Expected<const ast::Table&> table = AsTable(value);
    if (!table) return table.error();
    Result out;
    for (const ast::Table::Entry& entry : *table) {
      Expected<typename Access<Item>::Result> converted = Access<Item>::As(*entry.Value);
      if (!converted) return atKey(entry.Key, converted.error());
      out.emplace(entry.Key, std::move(converted).value());
    }
    return out;
  }
};

// A value that may be absent: As<std::optional<T>> of a present value is As<T>; Get gives
// std::nullopt when the path leads nowhere.
template <class T>
struct Access<std::optional<T>> {
  static_assert(ValueResult<T>,
                "velkor::toml: std::optional<T> needs a T read by value (not "
                "ast::Value, ast::Table, ast::Array or ast::DateTime)");
  using Result = std::optional<typename Access<T>::Result>;
  static Expected<Result> As(const ast::Value& value) {
    Expected<typename Access<T>::Result> converted = Access<T>::As(value);
    if (!converted) return converted.error();
    return Result(std::move(converted).value());
  }
};

// Puts "key <path>: " before the message of `err` ("key <path>" and the message when it starts
// with an item's or a member's place).
quarnel::Error atPath(std::string_view path, const quarnel::Error& err);
quarnel::Error atPath(const KeyPath& path, const quarnel::Error& err);

// What a walk by a path found: the value, or the error and whether the path leads nowhere (a
// key absent or an index past the end) rather than through a value of the wrong kind.
struct Found {
  const ast::Value* value = nullptr;
  quarnel::Error err;
  bool absent = false;
  ast::Position where{};  // where the value was written (zero when not known)
};
// "<line>:<column>: " before the message of `err`, when `where` has a place.
quarnel::Error atPlace(const ast::Position& where, const quarnel::Error& err);
Found find(const ast::Table& table, const Path& path);
Found find(const ast::Table& table, const KeyPath& path);

template <class T>
Expected<typename Access<T>::Result> getFound(const Found& found, std::string_view pathText) {
  using R = typename Access<T>::Result;
  if (found.value == nullptr) {
    if constexpr (IsOptional<T>::value) {
      if (found.absent) return R(std::nullopt);
    }
    return found.err;
  }
  Expected<R> value = Access<T>::As(*found.value);
  if (!value) return atPlace(found.where, atPath(pathText, value.error()));
  return value;
}
}  // namespace detail

// The result type of As<T> and Get<T>: T itself for the value types (integers, floats, bool,
// std::string_view, std::string, the std::chrono types, std::vector, the maps and
// std::optional of those), and const T& for ast::DateTime, ast::Array, ast::Table, ast::Value.
template <class T>
using Result = typename detail::Access<T>::Result;

// The datum of `value` as T. Per T:
//   integer types      an integer within T's range: As<std::uint16_t> of 70000 is the error
//                      "70000 out of range for uint16 (0 to 65535)"
//   float, double      a float, or an integer the type holds exactly ("integer 9007199254740993
//                      has no exact double value"); a float past float's range is an error
//   bool, std::string_view, std::string (a copy), ast::DateTime, ast::Array, ast::Table,
//   ast::Value         as AsBool, AsString, AsDateTime, AsArray, AsTable, the value itself
//   std::chrono::sys_time<D>         an offset date-time, as UTC
//   std::chrono::local_time<D>       a local date-time
//   std::chrono::year_month_day      a local date
//   std::chrono::hh_mm_ss<D>         a local time
//     (each kind only: a local time read as a date is "expected date, found time"; times are
//     rounded down to D)
//   std::vector<T>                   an array, every item as T ("[2]: expected integer, ...")
//   std::map<std::string, T>, std::unordered_map<std::string, T>
//                                    a table, every value as T (".name: expected ...")
//   std::optional<T>                 as T (Get gives std::nullopt for an absent key)
// Any other T fails to compile with a static_assert naming the types above.
//
//   As<std::int64_t>(value)   As<ast::Table>(value)->size()   As<std::vector<int>>(value)
template <class T>
Expected<Result<T>> As(const ast::Value& value) {
  return detail::Access<T>::As(value);
}

// The value at `path` as T: the walk of Find (text paths: keys, quoted parts and indices) or
// LookupPath (a KeyPath), then As<T>. A wrong kind or range is reported with its path,
// "key <path>: expected <kind>, found <kind>", "key ports[2]: expected integer, found string",
// and, for a value read from a document, the line and column where it was written before it:
// "7:8: key server.port: expected integer, found string" (a Document read from a file puts its
// name first, "config.toml:7:8: ...": see parse.hpp);
// the other errors are the walk's. For T = std::optional<U>, a path that leads nowhere (a key
// absent, an index past the end) gives std::nullopt, and every other error stays an error.
//
//   Get<std::int64_t>(root, "server.port").value()              ->  8080
//   Get<std::string>(root, "servers[0].name")                    ->  "alpha"
//   Get<std::string>(root, "server.port").error().Message()
//       ->  "key server.port: expected string, found integer"
//   Get<std::uint16_t>(root, "big")   ->  "key big: 70000 out of range for uint16 (0 to 65535)"
//   Get<std::optional<bool>>(root, "debug")                      ->  std::nullopt when absent
//   Get<bool>(root, {"debug"}).value_or(false)                   ->  false when absent
template <class T, class P>
requires std::same_as<P, Path>  // a template, so that Get(root, {}) means a KeyPath
    Expected<Result<T>> Get(const ast::Table& table, const P& path) {
  return detail::getFound<T>(detail::find(table, path), path.String());
}
template <class T, class S>
requires std::convertible_to<const S&, std::string_view> Expected<Result<T>> Get(
    const ast::Table& table, const S& path) {
  const std::string_view text       = path;
  Expected<Path, ParseError> parsed = ParsePath(text);
  if (!parsed) {
    return quarnel::Error("key path " + std::string(text) + ": " + parsed.error().String());
  }
  return Get<T>(table, *parsed);
}
template <class T>
Expected<Result<T>> Get(const ast::Table& table, const KeyPath& path) {
  return detail::getFound<T>(detail::find(table, path), path.String());
}

// One entry of a table: its key and its value.
struct Entry {
  // The entry's key and its value.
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
// place and allocates nothing. An ast::Array is itself such a range (for (const ast::Value& item
// : array)); Items is the older spelling.
//
//   for (const ast::Value& item : toml::Items(*toml::Get<ast::Array>(root, {"ports"})))
//     std::cout << toml::AsInteger(item).value() << "\n";
class ItemRange {
 public:
  // The array's items, first to last.
  using iterator = ast::Array::const_iterator;

  // A range over `array`'s items; its first item, and its end.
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

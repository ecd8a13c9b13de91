// Building documents in code, to write them (velkor/toml/write.hpp) or to hand them to anything
// that reads the document model: values from C++ data, tables and arrays, keys set and erased,
// items appended, with the type names chosen by the C++ type of the datum.
//
//   ast::MutableTablePtr root = toml::MakeTable();
//   toml::Set(*root, "title", "Harbour");
//   ast::Table& server = toml::SetTable(*root, "server");
//   toml::Set(server, "port", 8080);
//   toml::Set(server, "ratio", 0.5);
//   ast::MutableArrayPtr ports = toml::MakeArray();
//   (void)toml::Append(*ports, 80);   // an error only for an item of another type
//   (void)toml::Append(*ports, 443);
//   toml::Set(server, "ports", ports);
//   ast::Table& user = toml::AppendTable(*root, "users").value();   // [[users]]
//   toml::Set(user, "login", "ines");
//   toml::Write(*root).value()
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "quarnel/error.hpp"
#include "velkor/ast/ast.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

// A new empty table, and a new empty array, for the caller to fill. Once filed in a value they
// are read-only to everyone who reaches them through it; the caller's own reference stays the
// one way to change them.
ast::MutableTablePtr MakeTable();
ast::MutableArrayPtr MakeArray();

// A date-time with a UTC offset, a local date-time, a local date and a local time, as values
// ("datetime", "datetime-local", "date", "time"). Fields are not checked here; the writer
// refuses a date or time that does not exist.
ast::ValuePtr MakeDateTime(const ast::DateTime& dateTime);
ast::ValuePtr MakeLocalDateTime(const ast::DateTime& dateTime);
ast::ValuePtr MakeLocalDate(int year, int month, int day);
ast::ValuePtr MakeLocalTime(int hour, int minute, int second, int nanosecond = 0);

// A value from C++ data: texts are "string"s; bool is "bool"; integers of up to 64 bits that
// fit std::int64_t are "integer"s (std::uint64_t is refused at compile time: cast it); float
// and double are "float"s; an array is an "array", a table a "table"; a ValuePtr is taken as it
// is. Every call makes a new value (booleans too).
ast::ValuePtr MakeValue(std::string_view text);
inline ast::ValuePtr MakeValue(const char* text) { return MakeValue(std::string_view(text)); }
inline ast::ValuePtr MakeValue(const std::string& text) {
  return MakeValue(std::string_view(text));
}
ast::ValuePtr MakeValue(std::string&& text);
ast::ValuePtr MakeValue(bool flag);
ast::ValuePtr MakeValue(double number);
ast::ValuePtr MakeValue(ast::ArrayPtr array);
ast::ValuePtr MakeValue(ast::TablePtr table);
inline ast::ValuePtr MakeValue(ast::ValuePtr value) { return value; }
template <class T>
requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
         (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t))) ast::ValuePtr
    MakeValue(T number) {
  return ast::NewValue(ast::TypeInteger, static_cast<std::int64_t>(number));
}
inline ast::ValuePtr MakeValue(float number) { return MakeValue(static_cast<double>(number)); }

// Files a value made from `datum` (see MakeValue) under `key`, replacing what was there.
//   Set(table, "port", 8080)   Set(table, "name", "x")   Set(table, "when", MakeLocalDate(...))
template <class T>
void Set(ast::Table& table, std::string key, T&& datum) {
  table.Set(std::move(key), MakeValue(std::forward<T>(datum)));
}

// Files a new empty table under `key` (replacing what was there) and gives it.
ast::Table& SetTable(ast::Table& table, std::string key);

// Removes `key` from the table, keeping the order of the other keys; answers whether it was
// there. O(1) on average (ast::Table::Erase).
bool Erase(ast::Table& table, std::string_view key);

// Appends a value made from `datum` to the array. The first item fixes the array's item type;
// an item of another type is refused with the array's error ("type mismatch in array of
// integers: found an item of type string") and the array stays as it was.
template <class T>
[[nodiscard]] quarnel::Error Append(ast::Array& array, T&& datum) {
  return array.Append(MakeValue(std::forward<T>(datum)));
}

// Appends a new empty table to the array of tables under `key` (making the array when the key
// is free) and gives it: the [[key]] of a document. The array is read-only once filed, so each
// call files a new array holding the items so far and the new table: O(items). To make a long
// array, fill one from MakeArray with AppendTable(array) and Set it once.
// Error: the key holds something other than an array of tables: "key users holds a string, not
// an array of tables", "key users holds an integer, not an array of tables".
Expected<ast::Table&> AppendTable(ast::Table& table, std::string_view key);

// Appends a new empty table to `array` and gives it. Error: the array holds other items than
// tables (the array's "type mismatch ..." message).
Expected<ast::Table&> AppendTable(ast::Array& array);

}  // namespace velkor::toml

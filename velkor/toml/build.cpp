/*
 * Wraps C++ data into typed values and files new tables into tables and arrays. The MakeValue
 * overloads pair a datum with its type name, and SetTable and both AppendTable functions build on
 * them. The reference to a new table is taken before its pointer moves into a value, so the caller
 * can go on filling a table that the document already holds.
 */
#include "velkor/toml/build.hpp"

#include <span>
#include <string_view>
#include <utility>

#include "quarnel/format/format.hpp"

namespace velkor::toml {

ast::MutableTablePtr MakeTable() { return ast::NewTable(); }
ast::MutableArrayPtr MakeArray() { return ast::NewArray(); }

ast::ValuePtr MakeDateTime(const ast::DateTime& dateTime) {
  return ast::NewValue(ast::TypeDateTime, dateTime);
}

ast::ValuePtr MakeLocalDateTime(const ast::DateTime& dateTime) {
  ast::DateTime local = dateTime;
  // Clears the offset without shifting the clock: 07:00 with an offset of -3600 stays 07:00.
  local.offsetSeconds = 0;
  return ast::NewValue(ast::TypeDateTimeLocal, local);
}

ast::ValuePtr MakeLocalDate(int year, int month, int day) {
  return ast::NewValue(ast::TypeDate, ast::DateTime{.year = year, .month = month, .day = day});
}

ast::ValuePtr MakeLocalTime(int hour, int minute, int second, int nanosecond) {
  return ast::NewValue(
      ast::TypeTime,
      ast::DateTime{.hour = hour, .minute = minute, .second = second, .nanosecond = nanosecond});
}

ast::ValuePtr MakeValue(std::string_view text) {
  // Copies the characters, so the value does not depend on the lifetime of the view.
  return ast::NewValue(ast::TypeString, std::string(text));
}
ast::ValuePtr MakeValue(std::string&& text) {
  return ast::NewValue(ast::TypeString, std::move(text));
}
ast::ValuePtr MakeValue(bool flag) { return ast::NewValue(ast::TypeBool, flag); }
ast::ValuePtr MakeValue(double number) { return ast::NewValue(ast::TypeFloat, number); }
ast::ValuePtr MakeValue(ast::ArrayPtr array) {
  return ast::NewValue(ast::TypeArray, std::move(array));
}
ast::ValuePtr MakeValue(ast::TablePtr table) {
  return ast::NewValue(ast::TypeTable, std::move(table));
}

ast::Table& SetTable(ast::Table& table, std::string key) {
  ast::MutableTablePtr child = ast::NewTable();
  // Must come before the move below, which empties `child`.
  ast::Table& made           = *child;
  table.Set(std::move(key), MakeValue(ast::TablePtr(std::move(child))));
  return made;
}

bool Erase(ast::Table& table, std::string_view key) { return table.Erase(key); }

Expected<ast::Table&> AppendTable(ast::Array& array) {
  ast::MutableTablePtr item = ast::NewTable();
  ast::Table& made          = *item;
  if (quarnel::Error err = array.Append(MakeValue(ast::TablePtr(std::move(item))))) return err;
  return made;
}

namespace {
// The article before a type's name: "an integer", "an array", "a string".
const char* article(std::string_view word) {
  // The empty test guards front(), which is undefined on an empty view.
  return !word.empty() && std::string_view("aeiou").find(word.front()) != std::string_view::npos
             ? "an"
             : "a";
}
}  // namespace

Expected<ast::Table&> AppendTable(ast::Table& table, std::string_view key) {
  ast::MutableArrayPtr array = ast::NewArray();
  if (const ast::Value* found = table.Get(key)) {
    if (ast::detail::kindOf(found->Type) != ast::detail::Kind::ArrayOfTables) {
      return quarnel::Error(
          quarnel::format::Sprintf("key %s holds %s %s, not an array of tables",
                                   ast::KeyText(std::span<const std::string_view>(&key, 1)),
                                   article(found->Type), found->Type));
    }
    // The kind check above has to pass before this dereference. A free key skips the whole block
    // and leaves the new array empty.
    const ast::Array& items = *ast::detail::arrayOf(*found);
    for (const ast::ArrayItem* item = items.First(); item != nullptr; item = item->Next()) {
      (void)array->Append(item->Value());  // every item is a "table"
    }
  }
  // Has to use `array` before the move below hands it to the value. Filing comes last because
  // `items` belongs to the value that Set replaces.
  Expected<ast::Table&> made = AppendTable(*array);
  table.Set(std::string(key),
            ast::NewValue(ast::TypeArrayOfTables, ast::ArrayPtr(std::move(array))));
  return made;
}

}  // namespace velkor::toml

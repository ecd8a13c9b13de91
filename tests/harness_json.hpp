// A document in the JSON form of the public TOML conformance harness (tests only): tables as
// objects, arrays as plain JSON arrays, every other value {"type": T, "value": "text"} with T
// one of string, integer, float, bool, datetime, datetime-local, date-local, time-local.
#pragma once

#include <string>
#include <string_view>

#include "quarnel/format/format.hpp"
#include "velkor/ast/ast.hpp"

namespace velkor::testing {

inline void AppendHarnessJSON(std::string& out, const ast::Value& value) {
  auto leaf = [&out](std::string_view type, std::string_view text) {
    out += "{\"type\": \"";
    out += type;
    out += "\", \"value\": ";
    ast::appendJSON(out, text);
    out += "}";
  };
  std::string text;
  if (value.Type == ast::TypeString) return leaf("string", std::get<std::string>(value.Data));
  if (value.Type == ast::TypeInteger) {
    return leaf("integer", quarnel::format::FormatInt(std::get<std::int64_t>(value.Data)));
  }
  if (value.Type == ast::TypeFloat) {
    text = quarnel::format::FormatFloat(std::get<double>(value.Data));
    if (text == "+Inf") text = "inf";
    if (text == "-Inf") text = "-inf";
    if (text == "NaN") text = "nan";
    return leaf("float", text);
  }
  if (value.Type == ast::TypeBool)
    return leaf("bool", std::get<bool>(value.Data) ? "true" : "false");
  if (const ast::DateTime* dt = std::get_if<ast::DateTime>(&value.Data)) {
    if (value.Type != ast::TypeTime) ast::AppendDate(text, *dt);
    if (value.Type == ast::TypeDateTime || value.Type == ast::TypeDateTimeLocal) text += "T";
    if (value.Type != ast::TypeDate) ast::AppendTime(text, *dt);
    if (value.Type == ast::TypeDateTime) ast::AppendZone(text, dt->offsetSeconds);
    return leaf(value.Type == ast::TypeDateTime        ? "datetime"
                : value.Type == ast::TypeDateTimeLocal ? "datetime-local"
                : value.Type == ast::TypeDate          ? "date-local"
                                                       : "time-local",
                text);
  }
  if (const ast::ArrayPtr* array = std::get_if<ast::ArrayPtr>(&value.Data)) {
    out += "[";
    for (const ast::ArrayItem* item = (*array)->First(); item != nullptr; item = item->Next()) {
      if (item != (*array)->First()) out += ", ";
      AppendHarnessJSON(out, *item->Value());
    }
    out += "]";
    return;
  }
  const ast::Table& table = *std::get<ast::TablePtr>(value.Data);
  out += "{";
  bool first = true;
  for (const ast::Table::Entry* entry : table.Sorted()) {
    if (!first) out += ", ";
    first = false;
    ast::appendJSON(out, entry->Key);
    out += ": ";
    AppendHarnessJSON(out, *entry->Value);
  }
  out += "}";
}

// The harness JSON of a document whose root table is `root`.
inline std::string HarnessJSON(const ast::TablePtr& root) {
  std::string out;
  AppendHarnessJSON(out, *ast::NewValue(ast::TypeTable, root));
  return out;
}

}  // namespace velkor::testing

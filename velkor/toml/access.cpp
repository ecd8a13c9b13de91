#include "velkor/toml/access.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"

namespace velkor::toml {

namespace {

using quarnel::Error;
using quarnel::format::Sprintf;

// The datum of `value` as Datum, or the misuse failure for a value whose datum does not fit.
template <class Datum>
const Datum& datumOf(const ast::Value& value) {
  const Datum* datum = std::get_if<Datum>(&value.Data);
  if (datum == nullptr) [[unlikely]] {
    quarnel::format::Panic(Sprintf("%s value holds no fitting datum", value.Type));
  }
  return *datum;
}

// The array or table a value holds; a null pointer fits no better than a missing datum.
template <class Pointee>
const Pointee& pointeeOf(const ast::Value& value) {
  const std::shared_ptr<const Pointee>& pointer = datumOf<std::shared_ptr<const Pointee>>(value);
  if (pointer == nullptr) [[unlikely]] {
    quarnel::format::Panic(Sprintf("%s value holds no fitting datum", value.Type));
  }
  return *pointer;
}

Error mismatch(std::string_view expected, const ast::Value& value) {
  return Error(Sprintf("expected %s, found %s", expected, KindName(KindOf(value))));
}

// Whether `part` can be written bare in a key path: one or more ASCII letters, digits, "_", "-".
bool isBarePart(std::string_view part) {
  if (part.empty()) return false;
  for (const char c : part) {
    const bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!bare) return false;
  }
  return true;
}

void appendPart(std::string& out, std::string_view part) {
  if (isBarePart(part)) {
    out.append(part);
  } else {
    quarnel::format::AppendQuoted(out, part);
  }
}

// The first `count` parts of `path` as messages write them.
std::string pathText(std::span<const std::string_view> parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back('.');
    appendPart(out, parts[i]);
  }
  return out;
}

}  // namespace

Kind KindOf(const ast::Value& value) {
  const std::string& type = value.Type;
  if (type == ast::TypeString) return Kind::String;
  if (type == ast::TypeInteger) return Kind::Integer;
  if (type == ast::TypeFloat) return Kind::Float;
  if (type == ast::TypeBool) return Kind::Bool;
  if (type == ast::TypeDateTime) return Kind::DateTime;
  if (type == ast::TypeDateTimeLocal) return Kind::LocalDateTime;
  if (type == ast::TypeDate) return Kind::LocalDate;
  if (type == ast::TypeTime) return Kind::LocalTime;
  if (type == ast::TypeArray || type == ast::TypeArrayOfTables) return Kind::Array;
  if (type == ast::TypeTable || type == ast::TypeImplicitTable) return Kind::Table;
  quarnel::format::Panic(Sprintf("Unhandled data type: %s", type));
}

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::String:
      return "string";
    case Kind::Integer:
      return "integer";
    case Kind::Float:
      return "float";
    case Kind::Bool:
      return "bool";
    case Kind::DateTime:
      return "datetime";
    case Kind::LocalDateTime:
      return "datetime-local";
    case Kind::LocalDate:
      return "date";
    case Kind::LocalTime:
      return "time";
    case Kind::Array:
      return "array";
    case Kind::Table:
      return "table";
  }
  return "unknown";
}

Expected<std::int64_t> AsInteger(const ast::Value& value) {
  if (KindOf(value) != Kind::Integer) return mismatch("integer", value);
  return datumOf<std::int64_t>(value);
}

Expected<double> AsFloat(const ast::Value& value) {
  if (KindOf(value) != Kind::Float) return mismatch("float", value);
  return datumOf<double>(value);
}

Expected<bool> AsBool(const ast::Value& value) {
  if (KindOf(value) != Kind::Bool) return mismatch("bool", value);
  return datumOf<bool>(value);
}

Expected<std::string_view> AsString(const ast::Value& value) {
  if (KindOf(value) != Kind::String) return mismatch("string", value);
  return std::string_view(datumOf<std::string>(value));
}

Expected<const ast::DateTime&> AsDateTime(const ast::Value& value) {
  switch (KindOf(value)) {
    case Kind::DateTime:
    case Kind::LocalDateTime:
    case Kind::LocalDate:
    case Kind::LocalTime:
      return datumOf<ast::DateTime>(value);
    default:
      return mismatch("datetime, datetime-local, date or time", value);
  }
}

Expected<const ast::Array&> AsArray(const ast::Value& value) {
  if (KindOf(value) != Kind::Array) return mismatch("array", value);
  return pointeeOf<ast::Array>(value);
}

Expected<const ast::Table&> AsTable(const ast::Value& value) {
  if (KindOf(value) != Kind::Table) return mismatch("table", value);
  return pointeeOf<ast::Table>(value);
}

std::string KeyPath::String() const { return pathText(parts_, parts_.size()); }

Expected<const ast::Value&> Lookup(const ast::Table& table, std::string_view key) {
  const ast::Value* value = table.Get(key);
  if (value == nullptr) {
    std::string text = "key ";
    appendPart(text, key);
    text.append(" not found");
    return Error(std::move(text));
  }
  return *value;
}

Expected<const ast::Value&> LookupPath(const ast::Table& table, const KeyPath& path) {
  const std::span<const std::string_view> parts = path.Parts();
  if (parts.empty()) return Error("empty key path");
  const ast::Table* node = &table;
  for (std::size_t i = 0;; ++i) {
    const ast::Value* value = node->Get(parts[i]);
    if (value == nullptr) {
      return Error(Sprintf("key %s not found", pathText(parts, i + 1)));
    }
    if (i + 1 == parts.size()) return *value;
    if (KindOf(*value) != Kind::Table) {
      return Error(Sprintf("key %s: expected table, found %s", pathText(parts, i + 1),
                           KindName(KindOf(*value))));
    }
    node = &pointeeOf<ast::Table>(*value);
  }
}

Expected<std::string> detail::Access<std::string>::As(const ast::Value& value) {
  const Expected<std::string_view> text = AsString(value);
  if (!text) return text.Err();
  return std::string(*text);
}

Error detail::atPath(const KeyPath& path, const Error& err) {
  return Error(Sprintf("key %s: %s", path.String(), err.Message()));
}

std::vector<Entry> SortedEntries(const ast::Table& table) {
  const std::vector<const ast::Table::Entry*> sorted = table.Sorted();
  std::vector<Entry> entries;
  entries.reserve(sorted.size());
  for (const ast::Table::Entry* entry : sorted) {
    if (entry->Value == nullptr) [[unlikely]] {
      quarnel::format::Panic("ast: null value found in a table or array");
    }
    entries.push_back(Entry{entry->Key, *entry->Value});
  }
  return entries;
}

}  // namespace velkor::toml

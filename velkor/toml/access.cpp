/*
 * Gives typed access to parsed values: each typed reader checks a value's kind through KindOf,
 * then returns its datum or an error saying what was expected and found. Key lookups descend
 * through nested tables and report how far they got. The helpers in detail add an index, key, path
 * or source position to the front of an error's message, so callers apply them from the innermost
 * place outwards. Failures travel as returned errors, but a value whose type has no known kind
 * panics.
 */
#include "velkor/toml/access.hpp"

#include <span>
#include <string>
#include <string_view>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"

namespace velkor::toml {

namespace {

using quarnel::Error;
using quarnel::format::Sprintf;

using ast::detail::datumOf;

using detail::mismatch;

// The first `count` parts of `path` as messages write them.
std::string pathText(std::span<const std::string_view> parts, std::size_t count) {
  // Taking the first parts requires count to be at most the number of parts; LookupPath keeps to
  // this by passing i + 1 with i below the size.
  return ast::KeyText(parts.first(count));
}

}  // namespace

// Folds the parser's finer kinds into the public ones: an array of tables counts as an array and
// an implicit table as a table, so callers need not tell them apart. The local using hides the
// public Kind, which is why the results are spelled toml::Kind.
Kind KindOf(const ast::Value& value) {
  using ast::detail::Kind;
  switch (ast::detail::kindOf(value.Type)) {
    case Kind::String:
      return toml::Kind::String;
    case Kind::Integer:
      return toml::Kind::Integer;
    case Kind::Float:
      return toml::Kind::Float;
    case Kind::Bool:
      return toml::Kind::Bool;
    case Kind::DateTime:
      return toml::Kind::DateTime;
    case Kind::DateTimeLocal:
      return toml::Kind::LocalDateTime;
    case Kind::Date:
      return toml::Kind::LocalDate;
    case Kind::Time:
      return toml::Kind::LocalTime;
    case Kind::Array:
    case Kind::ArrayOfTables:
      return toml::Kind::Array;
    case Kind::Table:
    case Kind::ImplicitTable:
      return toml::Kind::Table;
    case Kind::Unknown:
      break;
  }
  quarnel::format::Panic(Sprintf("Unhandled data type: %s", value.Type));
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
  // Each case above returns, so only a Kind without a case gets here.
  return "unknown";
}

Expected<std::int64_t> AsInteger(const ast::Value& value) {
  if (KindOf(value) != Kind::Integer) return mismatch("integer", value);
  return datumOf<std::int64_t>(value);
}

// Kinds are matched exactly and nothing is converted: an integer is refused with "expected float,
// found integer".
Expected<double> AsFloat(const ast::Value& value) {
  if (KindOf(value) != Kind::Float) return mismatch("float", value);
  return datumOf<double>(value);
}

Expected<bool> AsBool(const ast::Value& value) {
  if (KindOf(value) != Kind::Bool) return mismatch("bool", value);
  return datumOf<bool>(value);
}

// The result is a view, not a copy, so it must not outlive the string it refers to.
// Access<std::string>::As makes an owned copy.
Expected<std::string_view> AsString(const ast::Value& value) {
  if (KindOf(value) != Kind::String) return mismatch("string", value);
  return std::string_view(datumOf<std::string>(value));
}

// Four kinds share one ast::DateTime, and the result does not say which it was; a caller that
// cares must ask KindOf, as the year_month_day reader does.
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
  return *ast::detail::arrayOf(value);
}

Expected<const ast::Table&> AsTable(const ast::Value& value) {
  if (KindOf(value) != Kind::Table) return mismatch("table", value);
  return *ast::detail::tableOf(value);
}

std::string KeyPath::String() const { return pathText(parts_, parts_.size()); }

Expected<const ast::Value&> Lookup(const ast::Table& table, std::string_view key) {
  const ast::Value* value = table.Get(key);
  if (value == nullptr) {
    std::string text = "key ";
    ast::AppendKeyText(text, std::span<const std::string_view>(&key, 1));
    text.append(" not found");
    return Error(std::move(text));
  }
  return *value;
}

// Each part but the last must name a table; arrays are not descended into. For the path a, b, c, a
// missing b is reported with a and b only, while an integer at a gives "expected table, found
// integer" for a.
Expected<const ast::Value&> LookupPath(const ast::Table& table, const KeyPath& path) {
  const std::span<const std::string_view> parts = path.Parts();
  // The loop reads parts[0] before any size test, so an empty path has to be refused here.
  if (parts.empty()) return Error("empty key path");
  const ast::Table* node = &table;
  for (std::size_t i = 0;; ++i) {
    const ast::Value* value = node->Get(parts[i]);
    if (value == nullptr) {
      // detail::find recognises a missing key by the ending " not found", so this wording and its
      // test must change together.
      return Error(Sprintf("key %s not found", pathText(parts, i + 1)));
    }
    // Tested before the kind, so the last part may name a value of any kind.
    if (i + 1 == parts.size()) return *value;
    if (KindOf(*value) != Kind::Table) {
      return Error(Sprintf("key %s: expected table, found %s", pathText(parts, i + 1),
                           KindName(KindOf(*value))));
    }
    node = ast::detail::tableOf(*value).get();
  }
}

Expected<std::string> detail::Access<std::string>::As(const ast::Value& value) {
  const Expected<std::string_view> text = AsString(value);
  if (!text) return text.Err();
  return std::string(*text);
}

Error detail::mismatch(std::string_view expected, const ast::Value& value) {
  return Error(Sprintf("expected %s, found %s", expected, KindName(KindOf(value))));
}

Error detail::outOfRange(std::string_view value, std::string_view type, std::string_view min,
                         std::string_view max) {
  return Error(Sprintf("%s out of range for %s (%s to %s)", value, type, min, max));
}

Error detail::floatOutOfRange(double value) {
  return Error(quarnel::format::FormatFloat(value) + " out of range for float");
}

// A message that already starts with an index or key is joined without a colon, so nested places
// read as one path. "expected bool, found string" wrapped at index 2 becomes "[2]: expected bool,
// found string", and wrapped again at index 0 becomes "[0][2]: expected bool, found string".
Error detail::atIndex(std::size_t index, const Error& err) {
  const std::string& message = err.Message();
  const bool nested          = !message.empty() && (message[0] == '[' || message[0] == '.');
  return Error("[" + std::to_string(index) + "]" + (nested ? "" : ": ") + message);
}

// The leading dot marks the message as nested for the next wrapper, which then adds no colon.
Error detail::atKey(std::string_view key, const Error& err) {
  const std::string& message = err.Message();
  const bool nested          = !message.empty() && (message[0] == '[' || message[0] == '.');
  return Error("." + Path({PathPart::Key(std::string(key))}).String() + (nested ? "" : ": ") +
               message);
}

// Belongs outside atIndex and atKey: the result starts with "key ", which they would not recognise
// as a nested place.
Error detail::atPath(std::string_view path, const Error& err) {
  const std::string& message = err.Message();
  const bool nested          = !message.empty() && (message[0] == '[' || message[0] == '.');
  return Error("key " + std::string(path) + (nested ? "" : ": ") + message);
}

Error detail::atPath(const KeyPath& path, const Error& err) { return atPath(path.String(), err); }

Error detail::atPlace(const ast::Position& where, const Error& err) {
  if (where.ValueLine == 0) return err;
  return Error(std::to_string(where.ValueLine) + ":" + std::to_string(where.ValueColumn) + ": " +
               err.Message());
}

// LookupPath yields the value or the error but no position, hence the second walk on success. It
// can follow the same parts without error handling because the first walk has already found them
// all.
detail::Found detail::find(const ast::Table& table, const KeyPath& path) {
  const Expected<const ast::Value&> found = LookupPath(table, path);
  if (found) {
    // The walk again, by entries, for the last one's place.
    const ast::Table* node         = &table;
    const ast::Table::Entry* entry = nullptr;
    for (const std::string_view part : path.Parts()) {
      entry = node->FindEntry(part);
      if (entry != nullptr && KindOf(*entry->Value) == Kind::Table) {
        node = ast::detail::tableOf(*entry->Value).get();
      }
    }
    return {&*found, Error(), false, entry != nullptr ? entry->Where : ast::Position{}};
  }
  // Absent when the walk ended at a missing key, not at a value of the wrong kind.
  const std::string& message = found.error().Message();
  // A wrong kind on the way ends in a kind name and an empty path has its own message, so neither
  // counts as absent.
  const bool absent          = message.ends_with(" not found") && message != "empty key path";
  return {nullptr, found.error(), absent};
}

std::chrono::nanoseconds detail::timeOfDay(const ast::DateTime& dt) {
  using namespace std::chrono;
  return hours(dt.hour) + minutes(dt.minute) + seconds(dt.second) + nanoseconds(dt.nanosecond);
}

// The fields are first counted as if they were UTC, then the offset is taken away: 1970-01-01
// 02:00 with offsetSeconds 7200 gives zero. Without withOffset the offset is ignored.
std::chrono::nanoseconds detail::sinceEpoch(const ast::DateTime& dt, bool withOffset) {
  using namespace std::chrono;
  const sys_days day = year_month_day(year(dt.year), month(static_cast<unsigned>(dt.month)),
                                      std::chrono::day(static_cast<unsigned>(dt.day)));
  nanoseconds since  = day.time_since_epoch() + timeOfDay(dt);
  if (withOffset) since -= seconds(dt.offsetSeconds);
  return since;
}

Expected<std::chrono::year_month_day> detail::Access<std::chrono::year_month_day>::As(
    const ast::Value& value) {
  // AsDateTime would also accept the other date and time kinds, so this test keeps a datetime from
  // being cut down to its date. It also means the dereference below cannot meet an error.
  if (KindOf(value) != Kind::LocalDate) return mismatch("date", value);
  const ast::DateTime& dt = *AsDateTime(value);
  return std::chrono::year_month_day(std::chrono::year(dt.year),
                                     std::chrono::month(static_cast<unsigned>(dt.month)),
                                     std::chrono::day(static_cast<unsigned>(dt.day)));
}

// The order is the one table.Sorted() gives.
std::vector<Entry> SortedEntries(const ast::Table& table) {
  const std::vector<const ast::Table::Entry*> sorted = table.Sorted();
  std::vector<Entry> entries;
  entries.reserve(sorted.size());
  for (const ast::Table::Entry* entry : sorted) {
    // The value is dereferenced below, so a null one is caught first.
    if (entry->Value == nullptr) [[unlikely]] {
      ast::detail::nullValue();
    }
    entries.push_back(Entry{entry->Key, *entry->Value});
  }
  return entries;
}

}  // namespace velkor::toml

/*
 * Renders a value or a table as one line of text, appended to a string the caller owns. Both
 * AppendString overloads build a short-lived TextWriter over that string and call Write, which
 * comes from detail::Walk; the writer supplies the hooks that decide how keys, arrays and single
 * values look. The String members start from an empty string and go through AppendString, and the
 * stream operators go through the String members. The free String functions add a null check in
 * front.
 */
#include "velkor/ast/string.hpp"

#include <ostream>
#include <string_view>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "velkor/ast/detail/walk.hpp"
#include "velkor/ast/harnwick.hpp"

namespace velkor::ast {

using detail::Kind;

namespace {

// Writes the text form into one buffer, walking it as detail::Walk does (no recursion).
class TextWriter : detail::Walk<TextWriter> {
 public:
  explicit TextWriter(std::string& out) : Walk(out) {}

  using Walk::Write;

 private:
  // The hooks below are private, so the base class needs friendship to call them on the derived
  // writer.
  friend Walk;

  void step() {}

  // The separator goes before each key but the first, so no comma trails: "a": 1 is followed by ,
  // "b": and its value.
  void writeKey(std::string_view key, bool first) {
    if (!first) out_ += ", ";
    quarnel::format::AppendQuoted(out_, key);
    out_ += ": ";
  }

  void openArray(const Array& array) {
    out_.push_back('[');
    // The qualified name is needed because this one-parameter openArray hides the base's. The
    // bracket is pushed first so that it precedes the items.
    Walk::openArray(array, false);
  }

  void closeArray(bool) { out_.push_back(']'); }

  void writeDateTime(const DateTime& dt) {
    AppendDate(out_, dt);
    out_.push_back('T');
    AppendTime(out_, dt);
    AppendZone(out_, dt.offsetSeconds);
  }

  // The default text of whatever datum the value holds.
  void writeDatum(const Value& value) {
    const Datum& data = value.Data;
    if (const auto* text = std::get_if<std::string>(&data)) {
      // Copied without quotes, unlike a value of string kind in write().
      out_ += *text;
    } else if (const auto* integer = std::get_if<std::int64_t>(&data)) {
      quarnel::format::AppendInt(out_, *integer);
    } else if (const auto* number = std::get_if<double>(&data)) {
      quarnel::format::AppendFloat(out_, *number);
    } else if (const auto* boolean = std::get_if<bool>(&data)) {
      out_ += *boolean ? "true" : "false";
    } else if (const auto* dt = std::get_if<DateTime>(&data)) {
      writeDateTime(*dt);
    } else if (const auto* array = std::get_if<ArrayPtr>(&data); array != nullptr && *array) {
      openArray(**array);
    } else if (const auto* table = std::get_if<TablePtr>(&data); table != nullptr && *table) {
      openTable(**table);
    } else {
      // Reached by a value without a datum and also by a null array or table pointer, since the
      // two branches above test the pointer before following it.
      detail::badDatum(value);
    }
  }

  void write(const Value& value) {
    switch (detail::kindOf(value.Type)) {
      case Kind::Date:
        AppendDate(out_, detail::datumOf<DateTime>(value));
        return;
      case Kind::Time:
        AppendTime(out_, detail::datumOf<DateTime>(value));
        return;
      case Kind::DateTime:
        writeDateTime(detail::datumOf<DateTime>(value));
        return;
      // A space replaces the T and the zone is left out, so an offset stored in the datum does not
      // show.
      case Kind::DateTimeLocal: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        AppendDate(out_, dt);
        out_.push_back(' ');
        AppendTime(out_, dt);
        return;
      }
      case Kind::String:
        quarnel::format::AppendQuoted(out_, detail::datumOf<std::string>(value));
        return;
      case Kind::Array:
      case Kind::ArrayOfTables:
        openArray(*detail::arrayOf(value));
        return;
      case Kind::Table:
      case Kind::ImplicitTable:
        openTable(*detail::tableOf(value));
        return;
      // Integers, floats, booleans and unknown type names land here, so the datum alone decides
      // their text.
      default:
        writeDatum(value);
        return;
    }
  }
};

}  // namespace

void AppendString(std::string& out, const Value& value) { TextWriter(out).Write(value); }

void AppendString(std::string& out, const Table& table) { TextWriter(out).Write(table); }

std::string Value::String() const {
  std::string out;
  AppendString(out, *this);
  return out;
}

std::string Table::String() const {
  std::string out;
  AppendString(out, *this);
  return out;
}

std::string String(const ValuePtr& value, filepos caller) {
  // Tested before the dereference below. The default argument for caller is evaluated at the call
  // site, so the message names the caller's position.
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("String", caller,
                                 "ast.{name}(): called through a null reference at {caller}");
  }
  return value->String();
}

std::string String(const TablePtr& table, filepos caller) {
  if (table == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("String", caller,
                                 "ast.{name}(): called through a null reference at {caller}");
  }
  return table->String();
}

// The text is complete before the stream sees it, so a misuse failure leaves the stream without
// partial output, and a field width applies to the whole text.
std::ostream& operator<<(std::ostream& os, const Value& value) { return os << value.String(); }

std::ostream& operator<<(std::ostream& os, const Table& table) { return os << table.String(); }

}  // namespace velkor::ast

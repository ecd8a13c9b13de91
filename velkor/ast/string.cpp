#include "velkor/ast/string.hpp"

#include <ostream>
#include <vector>

#include "quarnel/format/api.hpp"
#include "quarnel/format/fatal.hpp"
#include "velkor/ast/harnwick.hpp"

namespace velkor::ast {

using detail::Kind;

namespace {

// Writes the text form into one buffer, with an explicit stack of open tables and arrays instead
// of recursion (the same scheme as the conformance JSON writer).
class TextWriter {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}

  void Write(const Value& value) {
    write(value);
    drain();
  }

  void Write(const Table& table) {
    openTable(table);
    drain();
  }

 private:
  struct Frame {
    std::size_t begin = 0, at = 0, end = 0;  // a table's keys: keys_[at, end)
    const ArrayItem* first = nullptr;        // an array's first item and the next one to write
    const ArrayItem* next  = nullptr;
    bool isTable           = false;
  };

  void drain() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.isTable) {
        if (frame.at == frame.end) {
          out_.push_back('}');
          keys_.resize(frame.begin);
          frames_.pop_back();
          continue;
        }
        if (frame.at != frame.begin) out_ += ", ";
        const Table::Entry* entry = keys_[frame.at++];
        quarnel::format::AppendQuoted(out_, entry->Key);
        out_ += ": ";
        if (entry->Value == nullptr) [[unlikely]] {
          detail::nullValue();
        }
        write(*entry->Value);  // may push a frame: `frame` is not used after this
        continue;
      }
      if (frame.next == nullptr) {
        out_.push_back(']');
        frames_.pop_back();
        continue;
      }
      const ArrayItem* item = frame.next;
      if (item != frame.first) out_ += ", ";
      frame.next = item->Next;
      if (item->Value == nullptr) [[unlikely]] {
        detail::nullValue();
      }
      write(*item->Value);
    }
  }

  void openTable(const Table& table) {
    out_.push_back('{');
    Frame frame;
    frame.isTable = true;
    frame.begin = frame.at = keys_.size();
    table.AppendSorted(keys_);
    frame.end = keys_.size();
    frames_.push_back(frame);
  }

  void openArray(const Array& array) {
    out_.push_back('[');
    Frame frame;
    frame.first = frame.next = array.First;
    frames_.push_back(frame);
  }

  template <class Wanted>
  const Wanted& datum(const Value& value) {
    const Wanted* got = std::get_if<Wanted>(&value.Data);
    if (got == nullptr) [[unlikely]] {
      detail::badDatum(value);
    }
    return *got;
  }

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
      detail::badDatum(value);
    }
  }

  void write(const Value& value) {
    switch (detail::kindOf(value.Type)) {
      case Kind::Date:
        AppendDate(out_, datum<DateTime>(value));
        return;
      case Kind::Time:
        AppendTime(out_, datum<DateTime>(value));
        return;
      case Kind::DateTime:
        writeDateTime(datum<DateTime>(value));
        return;
      case Kind::DateTimeLocal: {
        const DateTime& dt = datum<DateTime>(value);
        AppendDate(out_, dt);
        out_.push_back(' ');
        AppendTime(out_, dt);
        return;
      }
      case Kind::String:
        quarnel::format::AppendQuoted(out_, datum<std::string>(value));
        return;
      case Kind::Array:
      case Kind::ArrayOfTables: {
        const ArrayPtr& array = datum<ArrayPtr>(value);
        if (array == nullptr) [[unlikely]] {
          detail::badDatum(value);
        }
        openArray(*array);
        return;
      }
      case Kind::Table:
      case Kind::ImplicitTable: {
        const TablePtr& table = datum<TablePtr>(value);
        if (table == nullptr) [[unlikely]] {
          detail::badDatum(value);
        }
        openTable(*table);
        return;
      }
      default:
        writeDatum(value);
        return;
    }
  }

  std::string& out_;
  std::vector<Frame> frames_;
  std::vector<const Table::Entry*> keys_;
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

std::ostream& operator<<(std::ostream& os, const Value& value) { return os << value.String(); }

std::ostream& operator<<(std::ostream& os, const Table& table) { return os << table.String(); }

}  // namespace velkor::ast

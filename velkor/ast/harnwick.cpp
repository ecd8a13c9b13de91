#include "velkor/ast/harnwick.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "quarnel/format/api.hpp"
#include "quarnel/format/fatal.hpp"
#include "quarnel/unicode/api.hpp"
#include "velkor/ast/detail/walk.hpp"

namespace velkor::ast {

using detail::Kind;

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Whether an ASCII byte is written as an escape in a JSON string.
constexpr std::array<bool, 128> jsonEscaped = [] {
  std::array<bool, 128> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[c] = true;
  escaped['"'] = escaped['\\'] = escaped['<'] = escaped['>'] = escaped['&'] = true;
  return escaped;
}();

// Appends `magnitude` in decimal with at least `width` digits.
void appendPadded(std::string& out, std::uint64_t magnitude, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

// Appends `value` with at least `width` digits, after a minus sign when negative.
void appendSignedPadded(std::string& out, std::int64_t value, int width) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    out.push_back('-');
    magnitude = 0 - magnitude;
  }
  appendPadded(out, magnitude, width);
}

}  // namespace

void appendJSON(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* data    = text.data();
  const std::size_t n = text.size();
  std::size_t start   = 0;  // the first byte not yet written
  std::size_t i       = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      if (!jsonEscaped[c]) {
        ++i;
        continue;
      }
      out.append(data + start, i - start);
      out.push_back('\\');
      switch (c) {
        case '"':
        case '\\':
          out.push_back(static_cast<char>(c));
          break;
        case '\n':
          out.push_back('n');
          break;
        case '\r':
          out.push_back('r');
          break;
        case '\t':
          out.push_back('t');
          break;
        default:
          out += "u00";
          out.push_back(hexDigits[c >> 4]);
          out.push_back(hexDigits[c & 0xF]);
          break;
      }
      start = ++i;
      continue;
    }
    const auto decoded = quarnel::unicode::DecodeRune(text.substr(i));
    if (decoded.size == 1) {  // not valid UTF-8
      out.append(data + start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (decoded.rune == 0x2028 || decoded.rune == 0x2029) {
      out.append(data + start, i - start);
      out += decoded.rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += static_cast<std::size_t>(decoded.size);
      start = i;
      continue;
    }
    i += static_cast<std::size_t>(decoded.size);
  }
  out.append(data + start, n - start);
  out.push_back('"');
}

std::string toJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendJSON(out, text);
  return out;
}

void AppendDate(std::string& out, const DateTime& dateTime) {
  appendSignedPadded(out, dateTime.year, 4);
  out.push_back('-');
  appendSignedPadded(out, dateTime.month, 2);
  out.push_back('-');
  appendSignedPadded(out, dateTime.day, 2);
}

void AppendTime(std::string& out, const DateTime& dateTime) {
  appendSignedPadded(out, dateTime.hour, 2);
  out.push_back(':');
  appendSignedPadded(out, dateTime.minute, 2);
  out.push_back(':');
  appendSignedPadded(out, dateTime.second, 2);
  if (dateTime.nanosecond != 0) {
    out.push_back('.');
    appendSignedPadded(out, dateTime.nanosecond, 9);
    while (out.back() == '0') out.pop_back();
  }
}

void AppendZone(std::string& out, std::int64_t offsetSeconds) {
  if (offsetSeconds == 0) {
    out.push_back('Z');
    return;
  }
  std::uint64_t magnitude = static_cast<std::uint64_t>(offsetSeconds);
  if (offsetSeconds < 0) {
    out.push_back('-');
    magnitude = 0 - magnitude;
  } else {
    out.push_back('+');
  }
  appendPadded(out, magnitude / 3600, 2);
  out.push_back(':');
  appendPadded(out, magnitude % 3600 / 60, 2);
}

namespace {

// Writes one document into one buffer, walking it as detail::Walk does (no recursion).
class HarnwickWriter : detail::Walk<HarnwickWriter> {
 public:
  explicit HarnwickWriter(std::string& out) : Walk(out) {}
  // A writer that hands `out` to `write` whenever it holds `pieceSize` bytes or more, then empties
  // it.
  HarnwickWriter(std::string& out, const std::function<void(std::string_view)>& write,
                 std::size_t pieceSize)
      : Walk(out), write_(&write), pieceSize_(pieceSize) {}

  using Walk::Write;

  // Hands the rest to write_, if any.
  void Finish() {
    if (write_ != nullptr && !out_.empty()) handOver();
  }

 private:
  friend Walk;

  void step() {
    if (write_ != nullptr && out_.size() >= pieceSize_) handOver();
  }

  void writeKey(std::string_view key) { appendJSON(out_, key); }

  // An array of tables is a bare JSON array; any other array a typed object.
  void openArray(const Array& array) {
    const bool bare = array.ItemType == TypeTable;
    out_ += bare ? "[" : "{\"type\": \"array\", \"value\": [";
    Walk::openArray(array, bare);
  }

  void closeArray(bool bare) { out_ += bare ? "]" : "]}"; }

  // The start of a leaf object: {"type": "<name>", "value":
  void leafStart(std::string_view typeName) {
    out_ += "{\"type\": \"";
    out_ += typeName;
    out_ += "\", \"value\": ";
  }

  // Writes a leaf whole, or opens a container's frame.
  void write(const Value& value) {
    switch (detail::kindOf(value.Type)) {
      case Kind::String:
        leafStart("string");
        appendJSON(out_, datum<std::string>(value));
        out_.push_back('}');
        return;
      case Kind::Integer:
        leafStart("integer");
        out_.push_back('"');
        quarnel::format::AppendInt(out_, datum<std::int64_t>(value));
        out_ += "\"}";
        return;
      case Kind::Float:
        leafStart("float");
        out_.push_back('"');
        quarnel::format::AppendFloat(out_, datum<double>(value));
        out_ += "\"}";
        return;
      case Kind::Bool:
        leafStart("bool");
        out_ += datum<bool>(value) ? "\"true\"}" : "\"false\"}";
        return;
      case Kind::DateTime: {
        const DateTime& dt = datum<DateTime>(value);
        leafStart("datetime");
        out_.push_back('"');
        AppendDate(out_, dt);
        out_.push_back('T');
        AppendTime(out_, dt);
        AppendZone(out_, dt.offsetSeconds);
        out_ += "\"}";
        return;
      }
      case Kind::DateTimeLocal: {
        const DateTime& dt = datum<DateTime>(value);
        leafStart("local_datetime");
        out_.push_back('"');
        AppendDate(out_, dt);
        out_.push_back(' ');
        AppendTime(out_, dt);
        out_ += "\"}";
        return;
      }
      case Kind::Date:
        leafStart("local_date");
        out_.push_back('"');
        AppendDate(out_, datum<DateTime>(value));
        out_ += "\"}";
        return;
      case Kind::Time:
        leafStart("local_time");
        out_.push_back('"');
        AppendTime(out_, datum<DateTime>(value));
        out_ += "\"}";
        return;
      case Kind::Array:
      case Kind::ArrayOfTables:
        openArray(arrayOf(value));
        return;
      case Kind::Table:
      case Kind::ImplicitTable:
        openTable(tableOf(value));
        return;
      case Kind::Unknown:
        break;
    }
    quarnel::format::Panic(quarnel::format::Sprintf("Unhandled data type: %s", value.Type));
  }

  // Hands the text made so far to write_ and empties out_.
  void handOver() {
    (*write_)(out_);
    out_.clear();
  }

  const std::function<void(std::string_view)>* write_ = nullptr;
  std::size_t pieceSize_                              = 0;
};

}  // namespace

void AppendHarnwick(std::string& out, const Value& value) { HarnwickWriter(out).Write(value); }

void AppendHarnwick(std::string& out, const Table& table) { HarnwickWriter(out).Write(table); }

void WriteHarnwick(const Table& table, const std::function<void(std::string_view)>& write,
                   std::size_t pieceSize) {
  std::string piece;
  // One value may take the piece past pieceSize; room for a little more saves regrowing.
  piece.reserve(pieceSize + pieceSize / 4 + 64);
  HarnwickWriter writer(piece, write, pieceSize);
  writer.Write(table);
  writer.Finish();
}

std::string MakeHarnwick(const Value& value) {
  std::string out;
  AppendHarnwick(out, value);
  return out;
}

std::string Table::MakeHarnwick() const {
  std::string out;
  AppendHarnwick(out, *this);
  return out;
}

}  // namespace velkor::ast

#include "velkor/ast/harnwick.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/unicode/unicode.hpp"
#include "velkor/ast/detail/walk.hpp"

namespace velkor::ast {

using detail::Kind;

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// What appendJSON does with each byte: copy it (0), escape it (1), or read the UTF-8 sequence it
// starts (2).
constexpr std::array<std::uint8_t, 256> byteAction = [] {
  std::array<std::uint8_t, 256> action{};
  for (int c = 0; c < 0x20; ++c) action[c] = 1;
  action['"'] = action['\\'] = action['<'] = action['>'] = action['&'] = 1;
  for (int c = 0x80; c < 0x100; ++c) action[c] = 2;
  return action;
}();

// Whether any of the eight bytes at `p` is one appendJSON does not just copy (byteAction).
bool needsWork(const unsigned char* p) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  // Whether any byte of x is zero, exactly; and likewise any byte below 0x20.
  const auto anyZero        = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
  // '"' and '&' are 0x22 and 0x26, '<' and '>' 0x3C and 0x3E: each pair is one test.
  return ((word & highs) | below | anyZero((word | ones * 0x04) ^ (ones * '&')) |
          anyZero((word | ones * 0x02) ^ (ones * '>')) | anyZero(word ^ (ones * '\\'))) != 0;
}

// Appends the body of the JSON string literal of `text` (no quotes): runs of bytes that need no
// escape are copied at once.
void appendEscaped(std::string& out, std::string_view text) {
  const auto* data    = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t start   = 0;  // the first byte not yet written
  std::size_t i       = 0;
  for (;;) {
    while (i + 8 <= n && !needsWork(data + i)) i += 8;
    while (i < n && byteAction[data[i]] == 0) ++i;
    if (i == n) break;
    const unsigned char c = data[i];
    if (byteAction[c] == 1) {
      out.append(text.data() + start, i - start);
      char escape[6]     = {'\\', static_cast<char>(c), '0', '0', '0', '0'};
      std::size_t length = 2;
      switch (c) {
        case '"':
        case '\\':
          break;
        case '\n':
          escape[1] = 'n';
          break;
        case '\r':
          escape[1] = 'r';
          break;
        case '\t':
          escape[1] = 't';
          break;
        default:
          escape[1] = 'u';
          escape[4] = hexDigits[c >> 4];
          escape[5] = hexDigits[c & 0xF];
          length    = 6;
          break;
      }
      out.append(escape, length);
      start = ++i;
      continue;
    }
    const auto length = static_cast<std::size_t>(
        quarnel::unicode::DecodeRune(std::string_view(text.data() + i, n - i)).size);
    if (length == 1) {  // not valid UTF-8
      out.append(text.data() + start, i - start);
      out.append("\\ufffd", 6);
      start = ++i;
      continue;
    }
    if (length == 3 && c == 0xE2 && data[i + 1] == 0x80 &&
        (data[i + 2] == 0xA8 || data[i + 2] == 0xA9)) {  // U+2028, U+2029
      out.append(text.data() + start, i - start);
      out.append(data[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      start = i + 3;
    }
    i += length;
  }
  out.append(text.data() + start, n - start);
}

// Writes `magnitude` in decimal with at least `width` digits at `p`; answers the end.
char* putPadded(char* p, std::uint64_t magnitude, int width) noexcept {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// Writes `value` with at least `width` digits, after a minus sign when negative.
char* putSignedPadded(char* p, std::int64_t value, int width) noexcept {
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *p++      = '-';
    magnitude = 0 - magnitude;
  }
  return putPadded(p, magnitude, width);
}

// The longest text putDate, putTime and putZone write.
constexpr std::size_t maxDate = 3 * 11 + 2, maxTime = 4 * 11 + 3, maxZone = 1 + 20 + 1 + 2;

// The two digits of every number from 0 to 99.
constexpr std::array<char, 200> twoDigits = [] {
  std::array<char, 200> digits{};
  for (int i = 0; i < 100; ++i) {
    digits[2 * i]     = static_cast<char>('0' + i / 10);
    digits[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

// Writes `value`, 0 to 99, as two digits.
char* putTwo(char* p, int value) noexcept {
  std::memcpy(p, twoDigits.data() + 2 * value, 2);
  return p + 2;
}

// Whether `value` is 0 to 99 (a field written as two digits by putTwo).
constexpr bool twoDigitField(int value) noexcept { return static_cast<unsigned>(value) < 100; }

char* putDate(char* p, const DateTime& dateTime) noexcept {
  if (static_cast<unsigned>(dateTime.year) < 10000 && twoDigitField(dateTime.month) &&
      twoDigitField(dateTime.day)) [[likely]] {
    p    = putTwo(p, dateTime.year / 100);
    p    = putTwo(p, dateTime.year % 100);
    *p++ = '-';
    p    = putTwo(p, dateTime.month);
    *p++ = '-';
    return putTwo(p, dateTime.day);
  }
  p    = putSignedPadded(p, dateTime.year, 4);
  *p++ = '-';
  p    = putSignedPadded(p, dateTime.month, 2);
  *p++ = '-';
  return putSignedPadded(p, dateTime.day, 2);
}

char* putTime(char* p, const DateTime& dateTime) noexcept {
  if (twoDigitField(dateTime.hour) && twoDigitField(dateTime.minute) &&
      twoDigitField(dateTime.second)) [[likely]] {
    p    = putTwo(p, dateTime.hour);
    *p++ = ':';
    p    = putTwo(p, dateTime.minute);
    *p++ = ':';
    p    = putTwo(p, dateTime.second);
  } else {
    p    = putSignedPadded(p, dateTime.hour, 2);
    *p++ = ':';
    p    = putSignedPadded(p, dateTime.minute, 2);
    *p++ = ':';
    p    = putSignedPadded(p, dateTime.second, 2);
  }
  if (dateTime.nanosecond != 0) {
    *p++ = '.';
    p    = putSignedPadded(p, dateTime.nanosecond, 9);
    while (p[-1] == '0') --p;  // a digit other than 0 comes first
  }
  return p;
}

char* putZone(char* p, std::int64_t offsetSeconds) noexcept {
  if (offsetSeconds == 0) {
    *p++ = 'Z';
    return p;
  }
  auto magnitude = static_cast<std::uint64_t>(offsetSeconds);
  if (offsetSeconds < 0) {
    *p++      = '-';
    magnitude = 0 - magnitude;
  } else {
    *p++ = '+';
  }
  p    = putPadded(p, magnitude / 3600, 2);
  *p++ = ':';
  return putPadded(p, magnitude % 3600 / 60, 2);
}

}  // namespace

void appendJSON(std::string& out, std::string_view text) {
  out.push_back('"');
  appendEscaped(out, text);
  out.push_back('"');
}

std::string toJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendJSON(out, text);
  return out;
}

void AppendDate(std::string& out, const DateTime& dateTime) {
  char text[maxDate];
  out.append(text, putDate(text, dateTime));
}

void AppendTime(std::string& out, const DateTime& dateTime) {
  char text[maxTime];
  out.append(text, putTime(text, dateTime));
}

void AppendZone(std::string& out, std::int64_t offsetSeconds) {
  char text[maxZone];
  out.append(text, putZone(text, offsetSeconds));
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

  void writeKey(std::string_view key, bool first) {
    if (first) {
      out_.push_back('"');
    } else {
      out_.append(", \"", 3);
    }
    appendEscaped(out_, key);
    out_.append("\": ", 3);
  }

  // An array of tables is a bare JSON array; any other array a typed object.
  void openArray(const Array& array) {
    const bool bare = detail::kindOf(array.ItemType()) == Kind::Table;
    if (bare) {
      out_.push_back('[');
    } else {
      out_.append(R"({"type": "array", "value": [)");
    }
    Walk::openArray(array, bare);
  }

  void closeArray(bool bare) {
    if (bare) {
      out_.push_back(']');
    } else {
      out_.append("]}", 2);
    }
  }

  // A leaf's text built on the stack and appended at once.
  class Leaf {
   public:
    // Starts with {"type": "<name>", "value": "
    template <std::size_t N>
    explicit Leaf(const char (&typeName)[N]) {
      put(R"({"type": ")");
      put(typeName);
      put(R"(", "value": ")");
    }
    template <std::size_t N>
    void put(const char (&text)[N]) noexcept {
      std::memcpy(end_, text, N - 1);
      end_ += N - 1;
    }
    char*& end() noexcept { return end_; }
    // Closes the value with "} and appends the whole to `out`.
    void finish(std::string& out) {
      put("\"}");
      out.append(text_, end_);
    }

   private:
    char text_[48 + maxDate + 1 + maxTime + maxZone];
    char* end_ = text_;
  };

  // Writes a leaf whole, or opens a container's frame.
  void write(const Value& value) {
    switch (detail::kindOf(value.Type)) {
      case Kind::String: {
        const std::string& text = detail::datumOf<std::string>(value);
        out_.append(R"({"type": "string", "value": ")");
        appendEscaped(out_, text);
        out_.append("\"}", 2);
        return;
      }
      case Kind::Integer: {
        const std::int64_t number = detail::datumOf<std::int64_t>(value);
        Leaf leaf("integer");
        char*& end = leaf.end();
        end        = std::to_chars(end, end + 20, number).ptr;
        leaf.finish(out_);
        return;
      }
      case Kind::Float: {
        const double number = detail::datumOf<double>(value);
        out_.append(R"({"type": "float", "value": ")");
        quarnel::format::AppendFloat(out_, number);
        out_.append("\"}", 2);
        return;
      }
      case Kind::Bool:
        if (detail::datumOf<bool>(value)) {
          out_.append(R"({"type": "bool", "value": "true"})");
        } else {
          out_.append(R"({"type": "bool", "value": "false"})");
        }
        return;
      case Kind::DateTime: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        Leaf leaf("datetime");
        char*& end = leaf.end();
        end        = putDate(end, dt);
        *end++     = 'T';
        end        = putTime(end, dt);
        end        = putZone(end, dt.offsetSeconds);
        leaf.finish(out_);
        return;
      }
      case Kind::DateTimeLocal: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        Leaf leaf("local_datetime");
        char*& end = leaf.end();
        end        = putDate(end, dt);
        *end++     = ' ';
        end        = putTime(end, dt);
        leaf.finish(out_);
        return;
      }
      case Kind::Date: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        Leaf leaf("local_date");
        leaf.end() = putDate(leaf.end(), dt);
        leaf.finish(out_);
        return;
      }
      case Kind::Time: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        Leaf leaf("local_time");
        leaf.end() = putTime(leaf.end(), dt);
        leaf.finish(out_);
        return;
      }
      case Kind::Array:
      case Kind::ArrayOfTables:
        openArray(*detail::arrayOf(value));
        return;
      case Kind::Table:
      case Kind::ImplicitTable:
        openTable(*detail::tableOf(value));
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

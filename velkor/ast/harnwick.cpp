#include "velkor/ast/harnwick.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

// Copies the `n` bytes at `from` to `p`; answers the end. Short runs, the common ones, are moved
// in two overlapping words at most, without a call.
inline char* copyRun(char* p, const char* from, std::size_t n) noexcept {
  if (n <= 16) {
    if (n >= 8) {
      std::memcpy(p, from, 8);
      std::memcpy(p + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(p, from, 4);
      std::memcpy(p + n - 4, from + n - 4, 4);
    } else {
      for (std::size_t k = 0; k < n; ++k) p[k] = from[k];
    }
    return p + n;
  }
  std::memcpy(p, from, n);
  return p + n;
}

// Where escapeInto writes: appended to a string.
struct StringSink {
  std::string& out;
  void copy(const char* from, std::size_t n) { out.append(from, n); }
};

// Where escapeInto writes: at a pointer with room enough (six bytes for each byte of the text).
struct PointerSink {
  char* p;
  void copy(const char* from, std::size_t n) noexcept { p = copyRun(p, from, n); }
};

// The most bytes escapeInto writes for `size` bytes of text (each byte at most \u00xx).
constexpr std::size_t escapedRoom(std::size_t size) noexcept { return 6 * size; }

// Writes the body of the JSON string literal of `text` (no quotes) to `sink`: runs of bytes that
// need no escape are copied at once.
template <class Sink>
void escapeInto(Sink& sink, std::string_view text) {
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
      sink.copy(text.data() + start, i - start);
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
      sink.copy(escape, length);
      start = ++i;
      continue;
    }
    const auto length = static_cast<std::size_t>(
        quarnel::unicode::DecodeRune(std::string_view(text.data() + i, n - i)).size);
    if (length == 1) {  // not valid UTF-8
      sink.copy(text.data() + start, i - start);
      sink.copy("\\ufffd", 6);
      start = ++i;
      continue;
    }
    if (length == 3 && c == 0xE2 && data[i + 1] == 0x80 &&
        (data[i + 2] == 0xA8 || data[i + 2] == 0xA9)) {  // U+2028, U+2029
      sink.copy(text.data() + start, i - start);
      sink.copy(data[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      start = i + 3;
    }
    i += length;
  }
  sink.copy(text.data() + start, n - start);
}

// Appends the body of the JSON string literal of `text` (no quotes).
void appendEscaped(std::string& out, std::string_view text) {
  StringSink sink{out};
  escapeInto(sink, text);
}

// Writes `magnitude` in decimal with at least `width` digits at `p`; answers the end.
char* putPadded(char* p, std::uint64_t magnitude, int width) noexcept {
  char digits[20];
  char* const end = digits + sizeof digits;
  char* first     = end;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (std::ptrdiff_t n = end - first; n < width; ++n) *p++ = '0';
  while (first != end) *p++ = *first++;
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

// The powers of ten a double holds exactly, 10^0 to 10^17.
constexpr std::array<double, 18> exactTens = [] {
  std::array<double, 18> tens{};
  double ten = 1;
  for (double& t : tens) {
    t = ten;
    ten *= 10;
  }
  return tens;
}();

// Writes the shortest text of `value` that reads back as it (what quarnel::format::AppendFloat
// writes) at `p` where that text is plain decimals of at most fifteen digits, with no exponent:
// 1e-3 <= |value| < 1e5. Answers the end, or null for every other value, which AppendFloat
// writes. The fewest decimals k that read back as the value give the shortest text: the
// integer m nearest value * 10^k, divided by 10^k (both exact, so the division rounds as
// reading the text does), gives the value back. Below 10^15, m is the one integer near enough.
char* putShortFloat(char* p, double value) noexcept {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-3 && magnitude < 1e5)) return nullptr;
  for (std::size_t k = 0; k < exactTens.size(); ++k) {
    const double scaled = std::nearbyint(magnitude * exactTens[k]);
    if (scaled >= 1e15) return nullptr;
    if (scaled / exactTens[k] != magnitude) continue;
    char digits[16];
    auto m = static_cast<std::uint64_t>(scaled);
    int n  = 0;
    do {
      digits[n++] = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m != 0);
    if (value < 0) *p++ = '-';
    const int decimals = static_cast<int>(k);
    if (n <= decimals) {  // below 1: "0." and the zeros before the digits
      *p++ = '0';
      *p++ = '.';
      for (int i = n; i < decimals; ++i) *p++ = '0';
    }
    while (n > 0) {
      if (n == decimals && p[-1] != '.') *p++ = '.';
      *p++ = digits[--n];
    }
    return p;
  }
  return nullptr;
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

// Writes one document into one buffer, walking it as detail::Walk does (no recursion). The
// buffer is made larger ahead of the text, which is written through a pointer: out_ holds the
// text in its first used_ bytes while the writer works, and is cut to them when it is done.
class HarnwickWriter : detail::Walk<HarnwickWriter> {
 public:
  explicit HarnwickWriter(std::string& out) : Walk(out), used_(out.size()) {}
  // A writer that hands `out` to `write` whenever it holds `pieceSize` bytes or more, then empties
  // it.
  HarnwickWriter(std::string& out, const std::function<void(std::string_view)>& write,
                 std::size_t pieceSize)
      : Walk(out), used_(out.size()), write_(&write), pieceSize_(pieceSize) {}
  HarnwickWriter(const HarnwickWriter&)            = delete;
  HarnwickWriter& operator=(const HarnwickWriter&) = delete;
  // out_ keeps the text written, and none of the room made ahead (after a Fatal too).
  ~HarnwickWriter() { out_.resize(used_); }

  using Walk::Write;

  // Hands the rest to write_, if any.
  void Finish() {
    if (write_ != nullptr && used_ != 0) handOver();
  }

 private:
  friend Walk;

  // Texts longer than this are escaped by appending, not into room made for six bytes a byte.
  static constexpr std::size_t longText = 64 * 1024;
  // The room of a leaf but a string's: the type name, the value's text and the punctuation.
  static constexpr std::size_t leafRoom = 48 + maxDate + 1 + maxTime + maxZone;

  // Room for `n` more bytes at the write position.
  char* room(std::size_t n) {
    if (out_.size() - used_ < n) [[unlikely]] {
      out_.resize(std::max({used_ + n, 2 * out_.size(), std::size_t{4096}}));
    }
    return out_.data() + used_;
  }
  // Marks the text up to `end` (in out_) written.
  void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - out_.data()); }
  template <std::size_t N>
  static char* put(char* p, const char (&text)[N]) noexcept {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
  }
  template <std::size_t N>
  void put(const char (&text)[N]) {
    commit(put(room(N - 1), text));
  }
  // Writes the escaped body of `text`; `extra` more bytes of room are made for what follows.
  char* escaped(std::string_view text, std::size_t extra) {
    if (text.size() > longText) [[unlikely]] {
      out_.resize(used_);
      appendEscaped(out_, text);
      used_ = out_.size();
      return room(extra);
    }
    PointerSink sink{room(escapedRoom(text.size()) + extra)};
    escapeInto(sink, text);
    return sink.p;
  }

  void writeText(std::string_view text) {
    commit(copyRun(room(text.size()), text.data(), text.size()));
  }

  void step() {
    if (write_ != nullptr && used_ >= pieceSize_) handOver();
  }

  void writeKey(std::string_view key, bool first) {
    char* p = first ? put(room(1), "\"") : put(room(3), ", \"");
    commit(p);
    commit(put(escaped(key, 3), "\": "));
  }

  // An array of tables is a bare JSON array; any other array a typed object.
  void openArray(const Array& array) {
    const bool bare = detail::kindOf(array.ItemType()) == Kind::Table;
    if (bare) {
      put("[");
    } else {
      put(R"({"type": "array", "value": [)");
    }
    Walk::openArray(array, bare);
  }

  void closeArray(bool bare) {
    if (bare) {
      put("]");
    } else {
      put("]}");
    }
  }

  // Writes a leaf whole, or opens a container's frame.
  void write(const Value& value) {
    switch (detail::kindOf(value.Type)) {
      case Kind::String: {
        const std::string& text = detail::datumOf<std::string>(value);
        put(R"({"type": "string", "value": ")");
        commit(put(escaped(text, 2), "\"}"));
        return;
      }
      case Kind::Integer: {
        const std::int64_t number = detail::datumOf<std::int64_t>(value);
        char* p                   = put(room(leafRoom), R"({"type": "integer", "value": ")");
        p                         = std::to_chars(p, p + 20, number).ptr;
        commit(put(p, "\"}"));
        return;
      }
      case Kind::Float: {
        const double number = detail::datumOf<double>(value);
        char* const start   = put(room(leafRoom), R"({"type": "float", "value": ")");
        if (char* p = putShortFloat(start, number)) {
          commit(put(p, "\"}"));
          return;
        }
        number_.clear();
        quarnel::format::AppendFloat(number_, number);
        char* p = put(room(number_.size() + 32), R"({"type": "float", "value": ")");
        p       = copyRun(p, number_.data(), number_.size());
        commit(put(p, "\"}"));
        return;
      }
      case Kind::Bool:
        if (detail::datumOf<bool>(value)) {
          put(R"({"type": "bool", "value": "true"})");
        } else {
          put(R"({"type": "bool", "value": "false"})");
        }
        return;
      case Kind::DateTime: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        char* p            = put(room(leafRoom), R"({"type": "datetime", "value": ")");
        p                  = putDate(p, dt);
        *p++               = 'T';
        p                  = putTime(p, dt);
        p                  = putZone(p, dt.offsetSeconds);
        commit(put(p, "\"}"));
        return;
      }
      case Kind::DateTimeLocal: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        char* p            = put(room(leafRoom), R"({"type": "local_datetime", "value": ")");
        p                  = putDate(p, dt);
        *p++               = ' ';
        p                  = putTime(p, dt);
        commit(put(p, "\"}"));
        return;
      }
      case Kind::Date: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        char* p            = put(room(leafRoom), R"({"type": "local_date", "value": ")");
        commit(put(putDate(p, dt), "\"}"));
        return;
      }
      case Kind::Time: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        char* p            = put(room(leafRoom), R"({"type": "local_time", "value": ")");
        commit(put(putTime(p, dt), "\"}"));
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

  // Hands the text made so far to write_ and empties the buffer.
  void handOver() {
    (*write_)(std::string_view(out_.data(), used_));
    used_ = 0;
  }

  std::size_t used_;    // the bytes of out_ written
  std::string number_;  // a float's text, made by AppendFloat
  const std::function<void(std::string_view)>* write_ = nullptr;
  std::size_t pieceSize_                              = 0;
};

}  // namespace

void AppendHarnwick(std::string& out, const Value& value) { HarnwickWriter(out).Write(value); }

void AppendHarnwick(std::string& out, const Table& table) { HarnwickWriter(out).Write(table); }

void WriteHarnwick(const Table& table, const std::function<void(std::string_view)>& write,
                   std::size_t pieceSize) {
  // The piece's room starts small and doubles as the text grows, up to what a piece takes: a
  // short document's text takes a small block (a piece's room reserved ahead would take the
  // heap a page further out at once).
  std::string piece;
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

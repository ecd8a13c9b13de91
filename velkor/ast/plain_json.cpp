/*
 * Turns a value into plain JSON text with one loop over an explicit stack of open tables and
 * arrays. The three entry points for values all run a PlainWriter, which appends to a single
 * string: a leaf is written at once, while a container writes its opening bracket and pushes a
 * frame that the loop then works through. When a callback is given, the loop hands the string over
 * and clears it between steps. Keys and strings share one escaping function, which can also be
 * called by itself.
 */
#include "velkor/ast/plain_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace velkor::ast {

using detail::Kind;

// Bytes that need no change are not copied one by one: `start` marks where the pending run begins,
// and flush appends it before each escape. For a"b the run "a" is flushed at the quote, the escape
// is added, `start` moves to 2, and the last flush writes "b".
void AppendPlainJSONString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t start = 0;  // the first byte not yet written
  std::size_t i     = 0;
  const auto flush  = [&] { out.append(text.data() + start, i - start); };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const auto length =
          static_cast<std::size_t>(quarnel::unicode::DecodeRune(text.substr(i)).size);
      if (length > 1) {
        i += length;
        continue;
      }
      flush();
      out.append("\\ufffd");
      start = ++i;
      continue;
    }
    flush();
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escape, sizeof escape);
        break;
      }
    }
    start = ++i;
  }
  flush();
  out.push_back('"');
}

namespace {

// Writes one value into `out_` without recursion: each open table or array is a frame on an
// explicit stack.
class PlainWriter {
 public:
  // Without `write` all the text stays in `out` and `pieceSize` is not used. The string and the
  // callback are kept by reference and pointer, so both must outlive the writer.
  PlainWriter(std::string& out, const PlainJSONStyle& style,
              const std::function<void(std::string_view)>* write = nullptr,
              std::size_t pieceSize                              = 0)
      : out_(out), indent_(style.Indent), write_(write), pieceSize_(pieceSize) {}

  void Write(const Value& value) {
    write(value);
    while (!frames_.empty()) {
      // Checked only between steps, so a piece can be larger than `pieceSize` by what one step
      // adds; a long string is never split.
      if (write_ != nullptr && out_.size() >= pieceSize_) handOver();
      Frame& frame = frames_.back();
      if (frame.table != nullptr) {
        if (frame.at == frame.table->end()) {
          close('}');
          continue;
        }
        // The iterator moves on before the value is written, because that may push a frame and
        // reallocate the vector that holds this one.
        const Table::Entry& entry = *frame.at++;
        separate(frame);
        AppendPlainJSONString(out_, entry.Key);
        out_.append(indent_ > 0 ? ": " : ":");
        if (entry.Value == nullptr) [[unlikely]] {
          detail::nullValue();
        }
        write(*entry.Value);  // may push a frame: `frame` is not used after this
        continue;
      }
      // Also true at once for an empty array, which is then closed as [].
      if (frame.next == nullptr) {
        close(']');
        continue;
      }
      const ArrayItem* item = frame.next;
      frame.next            = item->Next();
      separate(frame);
      if (item->Value() == nullptr) [[unlikely]] {
        detail::nullValue();
      }
      write(*item->Value());
    }
    if (write_ != nullptr && !out_.empty()) handOver();
  }

 private:
  // Frames borrow the table or the items and own nothing, so the value must stay alive and
  // unchanged until Write returns.
  struct Frame {
    const Table* table = nullptr;  // a table's frame: its next entry is at `at`
    Table::const_iterator at;
    const ArrayItem* next = nullptr;  // an array's frame: its next item
    bool any              = false;    // whether a member or item has been written
  };

  // Before a member or an item: the comma after the one before, and the line break and indent.
  void separate(Frame& frame) {
    if (frame.any) out_.push_back(',');
    frame.any = true;
    // The count includes the frame itself, so the root's members are one level deep: with an
    // indent of 2 they get two spaces, and those of a table inside it four.
    newLine(frames_.size());
  }

  void newLine(std::size_t depth) {
    if (indent_ <= 0) return;
    out_.push_back('\n');
    out_.append(depth * static_cast<std::size_t>(indent_), ' ');
  }

  // Ends the innermost frame with `bracket`, on a line of its own unless it stayed empty.
  void close(char bracket) {
    // Read before the pop, which destroys the frame. After it the depth is one less, so the
    // bracket lines up with the line that opened the container.
    const bool any = frames_.back().any;
    frames_.pop_back();
    if (any) newLine(frames_.size());
    out_.push_back(bracket);
  }

  void writeDate(const DateTime& dt, Kind kind) {
    out_.push_back('"');
    if (kind != Kind::Time) AppendDate(out_, dt);
    // Both kinds of date-time get the T, but only the one with an offset gets a zone.
    if (kind == Kind::DateTime || kind == Kind::DateTimeLocal) out_.push_back('T');
    if (kind != Kind::Date) AppendTime(out_, dt);
    if (kind == Kind::DateTime) AppendZone(out_, dt.offsetSeconds);
    out_.push_back('"');
  }

  void write(const Value& value) {
    const Kind kind = detail::kindOf(value.Type);
    switch (kind) {
      case Kind::String:
        AppendPlainJSONString(out_, detail::datumOf<std::string>(value));
        return;
      case Kind::Integer: {
        // The longest 64-bit integer, -9223372036854775808, has 20 characters, so to_chars always
        // has room.
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits,
                                          detail::datumOf<std::int64_t>(value))
                                .ptr);
        return;
      }
      case Kind::Float: {
        const double number = detail::datumOf<double>(value);
        // JSON has no number for NaN or the infinities, so they are written as strings.
        if (std::isnan(number)) {
          out_.append("\"nan\"");
        } else if (std::isinf(number)) {
          out_.append(number < 0 ? "\"-inf\"" : "\"inf\"");
        } else {
          quarnel::format::AppendFloat(out_, number);
        }
        return;
      }
      case Kind::Bool:
        out_.append(detail::datumOf<bool>(value) ? "true" : "false");
        return;
      case Kind::DateTime:
      case Kind::DateTimeLocal:
      case Kind::Date:
      case Kind::Time:
        writeDate(detail::datumOf<DateTime>(value), kind);
        return;
      case Kind::Array:
      case Kind::ArrayOfTables: {
        out_.push_back('[');
        Frame frame;
        frame.next = detail::arrayOf(value)->First();
        frames_.push_back(frame);
        return;
      }
      case Kind::Table:
      case Kind::ImplicitTable: {
        out_.push_back('{');
        Frame frame;
        frame.table = detail::tableOf(value).get();
        frame.at    = frame.table->begin();
        frames_.push_back(frame);
        return;
      }
      case Kind::Unknown:
        break;
    }
    quarnel::format::Panic(quarnel::format::Sprintf("Unhandled data type: %s", value.Type));
  }

  // The callback sees a view of `out_`, which is cleared right afterwards, so it must copy what it
  // wants to keep.
  void handOver() {
    (*write_)(out_);
    out_.clear();
  }

  std::string& out_;
  int indent_;
  const std::function<void(std::string_view)>* write_;
  std::size_t pieceSize_;
  std::vector<Frame> frames_;
};

}  // namespace

void AppendPlainJSON(std::string& out, const Value& value, const PlainJSONStyle& style) {
  PlainWriter(out, style).Write(value);
}

std::string MakePlainJSON(const Value& value, const PlainJSONStyle& style) {
  std::string out;
  AppendPlainJSON(out, value, style);
  return out;
}

void WritePlainJSON(const Table& table, const std::function<void(std::string_view)>& write,
                    const PlainJSONStyle& style, std::size_t pieceSize) {
  // The table is wrapped in a value that does not own it: the caller holds it for the call.
  const Value root{TypeTable, TablePtr(std::shared_ptr<const Table>(), &table)};
  std::string piece;
  // Leaves room for the step that takes a piece past `pieceSize`: 65536 gives 81984 bytes. This
  // only saves regrowth; a longer piece still fits, as the string grows.
  piece.reserve(pieceSize + pieceSize / 4 + 64);
  PlainWriter(piece, style, &write, pieceSize).Write(root);
}

}  // namespace velkor::ast

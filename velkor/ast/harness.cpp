/*
 * Renders a document as one line of tagged JSON, either appended to a string or handed to a
 * callback in pieces. Each rendering uses a short-lived HarnessWriter: Write starts the walk,
 * which calls back step, writeKey, write and closeArray until no frame is open. Leaves are
 * finished inside write, while containers only open a frame there. In piece mode one buffer is
 * filled, handed over and cleared repeatedly, and Finish must follow Write or the tail is lost.
 */
#include "velkor/ast/harness.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "velkor/ast/detail/walk.hpp"

namespace velkor::ast {

using detail::Kind;

namespace {

// Writes one document into one buffer, walking it as detail::Walk does (no recursion).
class HarnessWriter : detail::Walk<HarnessWriter> {
 public:
  explicit HarnessWriter(std::string& out) : Walk(out) {}
  // A writer that hands `out` to `write` whenever it holds `pieceSize` bytes or more, then empties
  // it.
  HarnessWriter(std::string& out, const std::function<void(std::string_view)>& write,
                std::size_t pieceSize)
      : Walk(out), write_(&write), pieceSize_(pieceSize) {}

  using Walk::Write;

  // Hands the rest to write_, if any.
  void Finish() {
    if (write_ != nullptr && !out_.empty()) handOver();
  }

 private:
  // Walk is a private base, so it needs friendship to cast itself to this class and call the
  // private hooks below.
  friend Walk;

  // Runs only between steps, so a piece can exceed pieceSize_: with 65536, a buffer at 65530 that
  // gains a 100-byte leaf goes out as 65630 bytes.
  void step() {
    if (write_ != nullptr && out_.size() >= pieceSize_) handOver();
  }

  void writeKey(std::string_view key, bool first) {
    if (!first) out_.append(", ", 2);
    appendJSON(out_, key);
    out_.append(": ", 2);
  }

  void closeArray(bool /*bare*/) { out_.push_back(']'); }

  // Opens {"type": "<type>", "value": " ; closeLeaf ends it.
  void openLeaf(std::string_view type) {
    // Neither the type nor the text that follows is escaped, so this suits only fixed names,
    // numbers and dates.
    out_.append(R"({"type": ")");
    out_.append(type);
    out_.append(R"(", "value": ")");
  }
  void closeLeaf() { out_.append("\"}", 2); }

  // Writes a leaf whole, or opens a container's frame.
  void write(const Value& value) {
    switch (detail::kindOf(value.Type)) {
      case Kind::String:
        // Skips openLeaf because appendJSON writes the quotes itself.
        out_.append(R"({"type": "string", "value": )");
        appendJSON(out_, detail::datumOf<std::string>(value));
        out_.push_back('}');
        return;
      case Kind::Integer: {
        openLeaf("integer");
        // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out
        // of room and its error code is not checked.
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits,
                                          detail::datumOf<std::int64_t>(value))
                                .ptr);
        closeLeaf();
        return;
      }
      case Kind::Float: {
        const double number = detail::datumOf<double>(value);
        openLeaf("float");
        if (std::isnan(number)) {
          out_.append("nan");
        } else if (std::isinf(number)) {
          out_.append(number < 0 ? "-inf" : "inf");
        } else {
          quarnel::format::AppendFloat(out_, number);
        }
        closeLeaf();
        return;
      }
      case Kind::Bool:
        out_.append(detail::datumOf<bool>(value) ? R"({"type": "bool", "value": "true"})"
                                                 : R"({"type": "bool", "value": "false"})");
        return;
      case Kind::DateTime: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        openLeaf("datetime");
        AppendDate(out_, dt);
        out_.push_back('T');
        AppendTime(out_, dt);
        AppendZone(out_, dt.offsetSeconds);
        closeLeaf();
        return;
      }
      case Kind::DateTimeLocal: {
        const DateTime& dt = detail::datumOf<DateTime>(value);
        openLeaf("datetime-local");
        AppendDate(out_, dt);
        out_.push_back('T');
        AppendTime(out_, dt);
        closeLeaf();
        return;
      }
      case Kind::Date:
        openLeaf("date-local");
        AppendDate(out_, detail::datumOf<DateTime>(value));
        closeLeaf();
        return;
      case Kind::Time:
        openLeaf("time-local");
        AppendTime(out_, detail::datumOf<DateTime>(value));
        closeLeaf();
        return;
      case Kind::Array:
      case Kind::ArrayOfTables:
        out_.push_back('[');
        // Only opens the frame; drain writes the items later, so the bracket has to come first.
        openArray(*detail::arrayOf(value), true);
        return;
      case Kind::Table:
      case Kind::ImplicitTable:
        openTable(*detail::tableOf(value));
        return;
      case Kind::Unknown:
        break;
    }
    // Text already appended or handed over is not taken back when this throws.
    quarnel::format::Panic(quarnel::format::Sprintf("Unhandled data type: %s", value.Type));
  }

  // Hands the text made so far to write_ and empties out_.
  void handOver() {
    (*write_)(out_);
    // The view given to write_ is valid only during that call, as the buffer is reused.
    out_.clear();
  }

  // Not owned: the caller's function must outlive the writer. Null means everything stays in out_.
  const std::function<void(std::string_view)>* write_ = nullptr;
  std::size_t pieceSize_                              = 0;
};

}  // namespace

void AppendHarnessJSON(std::string& out, const Value& value) { HarnessWriter(out).Write(value); }

void AppendHarnessJSON(std::string& out, const Table& table) { HarnessWriter(out).Write(table); }

void WriteHarnessJSON(const Table& table, const std::function<void(std::string_view)>& write,
                      std::size_t pieceSize) {
  std::string piece;
  // Leaves headroom for the overshoot of the last step, 81984 bytes for a pieceSize of 65536; a
  // longer leaf still makes it grow.
  piece.reserve(pieceSize + pieceSize / 4 + 64);
  HarnessWriter writer(piece, write, pieceSize);
  writer.Write(table);
  writer.Finish();
}

std::string MakeHarnessJSON(const Value& value) {
  std::string out;
  AppendHarnessJSON(out, value);
  return out;
}

}  // namespace velkor::ast

#include "velkor/toml/write.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/unicode/unicode.hpp"
#include "velkor/parse/parse.hpp"

namespace velkor::toml {

namespace {

using ast::detail::Kind;
using quarnel::Error;
using quarnel::format::Sprintf;

constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();
// Implicit tables nest at most this deep below a table for it to be written as dotted keys.
constexpr int maxDottedHeight = 64;
// Arrays wrap one item per line at most this many levels deep; deeper ones stay on one line.
constexpr int maxWrapDepth = 32;
// All nesting the writer follows by recursion: one-line values, dotted keys inside them.
constexpr int maxRecursion = 4096;
// Writing to a string gathers the text in pieces of this size.
constexpr std::size_t pieceSize = 64 * 1024;
// Writing to a stream hands it the text in pieces of this size, from a buffer in place.
constexpr std::size_t streamPiece = 8 * 1024;

// ---------------------------------------------------------------------------------------------
// Texts

// Decodes the UTF-8 sequence at text[at] (text[at] must exist); answers the code point and
// moves `at` behind it, or -1 (and moves `at` by one byte) when the bytes there are not valid
// UTF-8. A U+FFFD written in the text is a rune like any other.
std::int32_t nextRune(std::string_view text, std::size_t& at) {
  const auto [rune, size] = quarnel::unicode::DecodeRune(text.substr(at));
  at += static_cast<std::size_t>(size);
  return rune == quarnel::unicode::RuneError && size == 1 ? -1 : rune;
}

// What a text holds, as far as the choice of its string form goes.
struct TextTraits {
  bool valid            = true;   // valid UTF-8
  bool newline          = false;  // a line feed
  bool tab              = false;
  bool control          = false;  // any other rune that must be escaped (C0, DEL, C1, a CR)
  bool quote            = false;  // "
  bool apostrophe       = false;  // '
  bool backslash        = false;
  bool replacement      = false;  // U+FFFD, always escaped
  bool tripleApostrophe = false;
};

bool mustEscape(std::int32_t rune) {
  return rune < 0x20 || rune == 0x7F || (rune >= 0x80 && rune <= 0x9F);
}

TextTraits traitsOf(std::string_view text) {
  TextTraits traits;
  int apostrophes = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::int32_t rune = nextRune(text, at);
    apostrophes             = rune == '\'' ? apostrophes + 1 : 0;
    if (apostrophes >= 3) traits.tripleApostrophe = true;
    switch (rune) {
      case -1:
        traits.valid = false;
        break;
      case '\n':
        traits.newline = true;
        break;
      case '\t':
        traits.tab = true;
        break;
      case '"':
        traits.quote = true;
        break;
      case '\'':
        traits.apostrophe = true;
        break;
      case '\\':
        traits.backslash = true;
        break;
      case 0xFFFD:
        traits.replacement = true;
        break;
      default:
        if (mustEscape(rune)) traits.control = true;
    }
  }
  return traits;
}

template <class Text>
void appendHex(Text& out, std::int32_t rune, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(hex[(rune >> shift) & 0xF]);
}

// Appends `text` escaped for a basic string: \" (single-line only), \\, \b \t \n \f \r, \uXXXX
// for other runes that must be escaped and for U+FFFD (which a reader that decodes each broken byte
// as U+FFFD cannot tell from one). Multi-line: line feeds stay, and a double quote is escaped where
// it would make three in a row or stand in the run of quotes that ends the text.
template <class Text>
void appendEscaped(Text& out, std::string_view text, bool multiLine) {
  std::size_t trailingQuotes = text.size();
  if (multiLine) {
    while (trailingQuotes > 0 && text[trailingQuotes - 1] == '"') --trailingQuotes;
  }
  int quotes = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A run of printable ASCII other than quotes and backslashes goes out as it is.
    std::size_t run = at;
    while (run < text.size()) {
      const auto b = static_cast<unsigned char>(text[run]);
      if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') break;
      ++run;
    }
    if (run > at) {
      out.append(text.substr(at, run - at));
      at     = run;
      quotes = 0;
      continue;
    }
    const std::size_t start = at;
    const std::int32_t rune = nextRune(text, at);
    if (rune == '"') {
      if (!multiLine || quotes == 2 || start >= trailingQuotes) {
        out += "\\\"";
        quotes = 0;
      } else {
        out.push_back('"');
        ++quotes;
      }
      continue;
    }
    quotes = 0;
    switch (rune) {
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += multiLine ? "\n" : "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (mustEscape(rune) || rune == 0xFFFD) {
          out += "\\u";
          appendHex(out, rune, 4);
        } else {
          out.append(text.substr(start, at - start));
        }
    }
  }
}

bool isBareKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Appends a key part; false when it is not valid UTF-8 (nothing is appended then).
template <class Text>
bool appendKey(Text& out, std::string_view key) {
  if (isBareKey(key)) {
    out.append(key);
    return true;
  }
  const TextTraits traits = traitsOf(key);
  if (!traits.valid) return false;
  const bool plain = !traits.quote && !traits.backslash && !traits.control && !traits.tab &&
                     !traits.newline && !traits.replacement;
  const bool literal = !traits.apostrophe && !traits.control && !traits.tab && !traits.newline &&
                       !traits.replacement;
  if (!plain && literal) {
    out.push_back('\'');
    out.append(key);
    out.push_back('\'');
    return true;
  }
  out.push_back('"');
  appendEscaped(out, key, false);
  out.push_back('"');
  return true;
}

// ---------------------------------------------------------------------------------------------
// Numbers and dates

template <class Text>
void appendFloat(Text& out, double number) {
  if (std::isnan(number)) {
    out += "nan";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest digits, written plainly unless the exponent form is much shorter (0.0001,
  // 25.0, but 1e6 and 1e-7).
  char text[64], plain[400];
  const char* end = std::to_chars(text, text + sizeof text, number).ptr;
  const char* plainEnd =
      std::to_chars(plain, plain + sizeof plain, number, std::chars_format::fixed).ptr;
  std::string_view digits(text, static_cast<std::size_t>(end - text));
  if (static_cast<std::size_t>(plainEnd - plain) <= digits.size() + 3) {
    digits = std::string_view(plain, static_cast<std::size_t>(plainEnd - plain));
  }
  const std::size_t e = digits.find('e');
  if (e == std::string_view::npos) {
    out.append(digits);
    if (digits.find('.') == std::string_view::npos) out += ".0";
    return;
  }
  // d.ddde+XX: no "+" and no leading zeros in the exponent, which every rule set reads.
  out.append(digits.substr(0, e + 1));
  std::string_view exponent = digits.substr(e + 1);
  if (exponent.front() == '-') out.push_back('-');
  if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out.append(exponent);
}

int daysIn(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return days[month - 1];
}

// ---------------------------------------------------------------------------------------------
// Buffers

// A text of modest size kept in place, and on the heap only when it outgrows that room: the key
// parts of a header or of dotted keys.
class ShortText {
 public:
  ShortText()                            = default;
  ShortText(const ShortText&)            = delete;
  ShortText& operator=(const ShortText&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view(std::size_t from = 0) const { return {data_ + from, size_ - from}; }
  void resize(std::size_t size) { size_ = size; }  // shortens only
  void push_back(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void append(std::string_view text) {
    if (text.size() > capacity_ - size_) grow(text.size());
    if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  ShortText& operator+=(std::string_view text) {
    append(text);
    return *this;
  }

 private:
  void grow(std::size_t more) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + more);
    auto heap                  = std::make_unique<char[]>(capacity);
    std::memcpy(heap.get(), data_, size_);
    heap_     = std::move(heap);
    data_     = heap_.get();
    capacity_ = capacity;
  }

  char room_[256];
  std::unique_ptr<char[]> heap_;
  char* data_           = room_;
  std::size_t size_     = 0;
  std::size_t capacity_ = sizeof room_;
};

// Where the text goes: a buffer of fixed size whose bytes are handed to a stream, to the pieces
// of a string, or nowhere (measuring) whenever it is full. Positions count every byte written
// since the start, handed out or not.
//
// A writer that may take back what it writes holds the buffer from a position on (Hold): bytes
// from there stay in the buffer, so that Rewind can go back to it. Past the hold's limit bytes
// are only counted, not kept: the writer goes back in any case. Only a hold whose limit lies
// further than the buffer's size away makes the buffer grow.
class Out {
 public:
  enum class To { Stream, Pieces, Nowhere };

  Out(char* buffer, std::size_t capacity, To to)
      : data_(buffer), capacity_(capacity), room_(capacity), to_(to) {}
  Out(const Out&)            = delete;
  Out& operator=(const Out&) = delete;

  std::size_t Pos() const { return base_ + size_ + dropped_; }

  void push_back(char c) {
    if (size_ < room_) {
      data_[size_++] = c;
    } else {
      spill(std::string_view(&c, 1));
    }
  }
  void append(std::string_view text) {
    if (text.size() <= room_ - size_) {
      if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
      size_ += text.size();
    } else {
      spill(text);
    }
  }
  void append(std::size_t count, char c) {
    while (count > 0) {
      const std::size_t n = std::min(count, room_ - size_);
      if (n == 0) {
        spill(std::string_view(&c, 1));
        --count;
        continue;
      }
      std::memset(data_ + size_, c, n);
      size_ += n;
      count -= n;
    }
  }
  Out& operator+=(std::string_view text) {
    append(text);
    return *this;
  }

  // What Hold replaced, for Release.
  struct Held {
    std::size_t from, limit;
  };
  // Keeps the bytes from position `from` (not handed out yet; noLimit: none) in the buffer until
  // Release; bytes beyond position `limit` need not be kept.
  Held Hold(std::size_t from, std::size_t limit) {
    const Held before{hold_, limit_};
    if (from != none) hold_ = std::min({hold_, from, base_ + size_});
    limit_ = std::min(limit_, limit);
    return before;
  }
  void Release(Held before) {
    hold_  = before.from;
    limit_ = before.limit;
  }
  // Goes back to position `pos`, which a hold keeps, dropping what was written after it.
  void Rewind(std::size_t pos) {
    if (pos > base_ + size_) {  // a position among the bytes only counted
      dropped_ = pos - base_ - size_;
      return;
    }
    size_    = pos - base_;
    dropped_ = 0;
    room_    = capacity_;
  }

  // Hands out all the bytes in the buffer. The stream or the pieces given by Stream and Pieces.
  void Flush() {
    handOut(std::string_view(data_, size_));
    base_ += size_;
    size_ = 0;
  }
  std::ostream* Stream             = nullptr;
  std::vector<std::string>* Pieces = nullptr;

 private:
  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

  void handOut(std::string_view text) {
    if (text.empty()) return;
    switch (to_) {
      case To::Stream:
        Stream->write(text.data(), static_cast<std::streamsize>(text.size()));
        break;
      case To::Pieces:
        Pieces->emplace_back(text);
        break;
      case To::Nowhere:
        break;
    }
  }

  // The slow way of append: the buffer has no room for `text`.
  void spill(std::string_view text) {
    if (dropped_ > 0 || (limit_ != none && Pos() + text.size() > limit_)) {
      // Beyond the limit of a hold: counted only, and so is all that follows until Rewind.
      dropped_ += text.size();
      room_ = size_;
      return;
    }
    if (hold_ == none) {
      Flush();
      if (text.size() >= capacity_) {
        handOut(text);
        base_ += text.size();
        return;
      }
    } else {
      // Hand out what lies before the hold and keep the rest at the front.
      const std::size_t kept = hold_ - base_;
      handOut(std::string_view(data_, kept));
      std::memmove(data_, data_ + kept, size_ - kept);
      base_ += kept;
      size_ -= kept;
      if (text.size() > capacity_ - size_) grow(text.size());
    }
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }

  void grow(std::size_t more) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + more);
    auto heap                  = std::make_unique<char[]>(capacity);
    std::memcpy(heap.get(), data_, size_);
    heap_     = std::move(heap);
    data_     = heap_.get();
    capacity_ = room_ = capacity;
  }

  char* data_;
  std::size_t capacity_;
  std::size_t room_;  // capacity_, or size_ while dropping
  To to_;
  std::unique_ptr<char[]> heap_;
  std::size_t base_    = 0;  // bytes handed out before data_[0]
  std::size_t size_    = 0;
  std::size_t dropped_ = 0;
  std::size_t hold_    = none;
  std::size_t limit_   = none;
};

// A stack kept in place up to N items deep, on the heap beyond that.
template <class T, std::size_t N>
class ShortStack {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return i < N ? room_[i] : more_[i - N]; }
  const T& operator[](std::size_t i) const { return i < N ? room_[i] : more_[i - N]; }
  T& back() { return (*this)[size_ - 1]; }
  void push_back(T item) {
    if (size_ < N) {
      room_[size_] = std::move(item);
    } else {
      more_.push_back(std::move(item));
    }
    ++size_;
  }
  void pop_back() { resize(size_ - 1); }
  void resize(std::size_t size) {  // shortens only
    while (size_ > size) {
      --size_;
      if (size_ >= N) {
        more_.pop_back();
      } else {
        room_[size_] = T();
      }
    }
  }

 private:
  std::array<T, N> room_{};
  std::vector<T> more_;
  std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The writer

// The kind of a value's type: read from its ValueType, without comparing text.
Kind kindOfValue(const ast::Value& value) { return ast::detail::kindOf(value.Type); }

enum class Result { Ok, TooLong, Failed };

// How a table's entry is laid out below a section.
enum class Form : std::uint8_t {
  Line,          // key = value
  Dotted,        // key.part = value, one line per value of an implicit table
  Section,       // [path.key]
  ArrayOfTables  // [[path.key]], one per item
};

// Where a value is written.
struct Place {
  int depth             = 0;        // arrays and one-line tables around it
  std::size_t limit     = noLimit;  // the output may not grow beyond this position (measuring)
  std::size_t lineStart = 0;        // where its line starts in the output
  int wrapIndent        = -1;       // arrays may wrap, one item per line at this indent; -1: never
  bool multiLine        = false;    // strings may be multi-line
};

class Writer {
 public:
  Writer(const WriteOptions& options, Out& out) : options_(options), out_(out) {
    classic_ = options.Rules == parse::Rules::Classic;
  }

  Error Run(const ast::Table& root);

 private:
  struct PathPart {
    const std::string* key = nullptr;  // null: an array index
    std::int64_t index     = 0;
  };

  // A place among a section's entries, in writing order (walked forward only: a table's
  // entries are reached by its iterator, or by the list of them in key order).
  struct Walk {
    std::size_t index = 0;
    ast::Table::const_iterator at;  // without SortKeys
  };

  // One table being written as a section, and where the walk over the sections below it
  // stands. The forms of its entries are kept for a window of 64 of them at a time (the first
  // 64 while its key lines are written) and worked out again for the others as the walk comes
  // to them, so that a section costs the same memory whatever the number of its entries.
  struct Frame {
    const ast::Table* table = nullptr;
    std::vector<const ast::Table::Entry*> sorted;  // with SortKeys: the entries in key order
    Walk next;                                     // the entry to look at next for sub-sections
    const ast::ArrayItem* item = nullptr;  // the next table of the array of tables at `next`
    std::int64_t itemIndex     = 0;
    std::size_t pathLen        = 0;      // headerPath_'s length before this frame's key was added
    std::size_t pathParts      = 0;      // path_'s size before this frame's key was added
    bool oneLineTables         = false;  // see formOf
    std::size_t windowStart    = 0;      // the window: entries windowStart to windowEnd - 1,
    std::size_t windowEnd      = 0;
    std::uint64_t dotted       = 0;  // bit i: entry windowStart + i is Form::Dotted,
    std::uint64_t sections     = 0;  // Form::Section or Form::ArrayOfTables (others: Line)

    Walk Start() const { return Walk{.at = table->begin()}; }
    bool Done(const Walk& walk) const { return walk.index >= table->Size(); }
    void Step(Walk& walk) const {
      ++walk.index;
      if (sorted.empty()) ++walk.at;
    }
    const ast::Table::Entry& Entry(const Walk& walk) const {
      return sorted.empty() ? *walk.at : *sorted[walk.index];
    }
  };

  Result fail(std::string problem);
  std::string pathText() const;

  template <class Fn>
  void forEachEntry(const ast::Table& table, Fn&& fn);
  static const ast::Table& tableOf(const ast::Value& value);
  static const ast::Array& arrayOf(const ast::Value& value);
  static bool isTableKind(Kind kind) { return kind == Kind::Table || kind == Kind::ImplicitTable; }
  static bool isArrayKind(Kind kind) { return kind == Kind::Array || kind == Kind::ArrayOfTables; }
  static bool allTables(const ast::Array& array);

  Form formOf(const ast::Table::Entry& entry, bool oneLineTables);
  Form formAt(Frame& frame, const Walk& walk, bool slide);
  bool fitsOneLine(const ast::Table::Entry& entry);
  bool dottable(const ast::Table& table, int height, bool oneLineTables);
  static bool ownValues(const ast::Table& table);
  static bool dottedChain(const ast::Table& table);
  static bool writtenDotted(const ast::Value& value);

  Result writeValue(Out& out, const ast::Value& value, const Place& place);
  Result writeString(Out& out, std::string_view text, const Place& place);
  Result writeDateTime(Out& out, Kind kind, const ast::DateTime& dateTime);
  Result writeArray(Out& out, const ast::Array& array, const Place& place);
  Result writeArrayOneLine(Out& out, const ast::Array& array, const Place& place);
  Result writeInlineTable(Out& out, const ast::Table& table, const Place& place);
  Result writeInlineEntries(Out& out, std::size_t prefixStart, const ast::Table& table,
                            const Place& place, bool& first);
  Result writeKeyLine(std::size_t prefixStart, const ast::Table::Entry& entry);
  Result writeDottedLines(std::size_t prefixStart, const ast::Table& table);
  Result openSection(Frame& frame, bool isRoot, bool arrayItem);

  const WriteOptions& options_;
  Out& out_;
  bool classic_   = false;
  bool measuring_ = false;
  int recursion_  = 0;
  bool wroteAny_  = false;
  // The key parts of dotted keys being written, each followed by a dot: those of a section's
  // key lines, then those of the one-line tables in them, each starting where the one around it
  // ends.
  ShortText keys_;
  ShortText headerPath_;
  ShortStack<PathPart, 32> path_;
  Error err_;
};

Result Writer::fail(std::string problem) {
  if (!measuring_ && !err_) {
    err_ = Error(Sprintf("cannot write key %s in TOML %s: %s", pathText(),
                         parse::RulesName(options_.Rules), problem));
  }
  return Result::Failed;
}

std::string Writer::pathText() const {
  std::string text;
  for (std::size_t i = 0; i < path_.size(); ++i) {
    const PathPart& part = path_[i];
    if (part.key == nullptr) {
      text += "[" + std::to_string(part.index) + "]";
      continue;
    }
    if (!text.empty()) text.push_back('.');
    const std::string_view key = *part.key;
    ast::AppendKeyText(text, std::span<const std::string_view>(&key, 1));
  }
  return text.empty() ? "(the root)" : text;
}
template <class Fn>
void Writer::forEachEntry(const ast::Table& table, Fn&& fn) {
  if (!options_.SortKeys) {
    for (const ast::Table::Entry& entry : table) {
      if (entry.Value == nullptr) ast::detail::nullValue();
      fn(entry);
    }
    return;
  }
  for (const ast::Table::Entry* entry : table.Sorted()) {
    if (entry->Value == nullptr) ast::detail::nullValue();
    fn(*entry);
  }
}

const ast::Table& Writer::tableOf(const ast::Value& value) { return *ast::detail::tableOf(value); }

const ast::Array& Writer::arrayOf(const ast::Value& value) { return *ast::detail::arrayOf(value); }

bool Writer::allTables(const ast::Array& array) {
  if (array.Length() == 0) return false;
  for (const ast::ArrayItem* item = array.First(); item != nullptr; item = item->Next()) {
    if (item->Value() == nullptr) ast::detail::nullValue();
    if (!isTableKind(kindOfValue(*item->Value()))) return false;
  }
  return true;
}

// Whether `key = value` fits on one line of InlineTableWidth bytes.
bool Writer::fitsOneLine(const ast::Table::Entry& entry) {
  if (options_.InlineTableWidth == 0) return false;
  // Measured in a buffer of its own that keeps nothing: what goes beyond the width is dropped
  // unseen, and what comes before it is thrown away when the buffer is full.
  char room[128];
  Out scratch(room, sizeof room, Out::To::Nowhere);
  scratch.Hold(noLimit, options_.InlineTableWidth);
  if (!appendKey(scratch, entry.Key)) return false;
  scratch += " = ";
  measuring_ = true;
  const Result result =
      writeValue(scratch, *entry.Value, Place{.limit = options_.InlineTableWidth});
  measuring_ = false;
  return result == Result::Ok;
}

// Whether a table holds a value that is neither a table nor an array of tables: a key line of
// its own, beside which small tables may stand on one line too.
bool Writer::ownValues(const ast::Table& table) {
  for (const ast::Table::Entry& entry : table) {
    if (entry.Value == nullptr) ast::detail::nullValue();
    const Kind kind = kindOfValue(*entry.Value);
    if (isTableKind(kind)) continue;
    if (isArrayKind(kind) && allTables(arrayOf(*entry.Value))) continue;
    return true;
  }
  return false;
}

// Whether a table value is laid out as dotted keys below a section, where it fits: an implicit
// table, or any table without values of its own (which, written as a section, gets no header
// and so reads back as an implicit table). Empty tables are written `key = {}`.
bool Writer::writtenDotted(const ast::Value& value) {
  const Kind kind = kindOfValue(value);
  if (!isTableKind(kind)) return false;
  const ast::Table& table = tableOf(value);
  return !table.Empty() && (kind == Kind::ImplicitTable || !ownValues(table));
}

// Whether an implicit table was made by dotted keys: it holds values of its own, or it is one
// link of a chain of single implicit tables that ends in such a table or in one other table
// (a.b.c = 1, a.b = { c = 1 }).
bool Writer::dottedChain(const ast::Table& table) {
  const ast::Table* at = &table;
  for (int height = 0; height < maxDottedHeight; ++height) {
    if (ownValues(*at)) return true;
    if (at->Size() != 1) return false;
    const ast::Value& only = *at->begin()->Value;
    if (!writtenDotted(only)) return true;  // a.b.c = { ... }
    at = &tableOf(only);
  }
  return false;  // too deep for dotted keys (see dottable)
}

// Whether an implicit table can be written as dotted keys in a section: everything in it fits
// on key lines (tables in it only where `oneLineTables`, see formOf), and implicit tables nest
// no more than `height` levels below it.
bool Writer::dottable(const ast::Table& table, int height, bool oneLineTables) {
  if (height <= 0) return false;
  bool ok = true;
  forEachEntry(table, [&](const ast::Table::Entry& entry) {
    if (!ok) return;
    const Kind kind = kindOfValue(*entry.Value);
    if (isTableKind(kind)) {
      const ast::Table& child = tableOf(*entry.Value);
      if (child.Empty()) return;
      if (writtenDotted(*entry.Value)) {
        ok = dottable(child, height - 1, oneLineTables);
      } else {
        ok = oneLineTables && fitsOneLine(entry);
      }
    } else if (isArrayKind(kind) && allTables(arrayOf(*entry.Value))) {
      ok = oneLineTables && fitsOneLine(entry);
    }
  });
  return ok;
}

// How an entry of a section is written. `oneLineTables`: whether small tables may stand on one
// line there (not directly under the root, and beside values of the section's own).
Form Writer::formOf(const ast::Table::Entry& entry, bool oneLineTables) {
  // Values that hold neither a table nor an array are key lines, whatever their type says
  // (writeValue finds a bad one).
  const ast::Datum& datum = entry.Value->Data;
  if (!std::holds_alternative<ast::TablePtr>(datum) &&
      !std::holds_alternative<ast::ArrayPtr>(datum)) {
    return Form::Line;
  }
  const Kind kind = kindOfValue(*entry.Value);
  if (isTableKind(kind)) {
    const ast::Table& table = tableOf(*entry.Value);
    if (table.Empty()) return Form::Line;
    if (writtenDotted(*entry.Value) && dottedChain(table) &&
        dottable(table, maxDottedHeight, oneLineTables)) {
      return Form::Dotted;
    }
    if (oneLineTables && fitsOneLine(entry)) return Form::Line;
    return Form::Section;
  }
  if (isArrayKind(kind) && allTables(arrayOf(*entry.Value))) {
    if (oneLineTables && fitsOneLine(entry)) return Form::Line;
    return Form::ArrayOfTables;
  }
  return Form::Line;
}

// The form of the entry at `walk` of a frame's table: from its window, else worked out
// (`slide`: for the window of 64 entries that starts there).
Form Writer::formAt(Frame& frame, const Walk& walk, bool slide) {
  const std::size_t i = walk.index;
  if (i < frame.windowStart || i >= frame.windowEnd) {
    if (!slide) return formOf(frame.Entry(walk), frame.oneLineTables);
    frame.windowStart = i;
    frame.windowEnd   = std::min(frame.table->Size(), i + 64);
    frame.dotted = frame.sections = 0;
    for (Walk at = walk; at.index < frame.windowEnd; frame.Step(at)) {
      const ast::Table::Entry& entry = frame.Entry(at);
      if (entry.Value == nullptr) ast::detail::nullValue();
      const Form form         = formOf(entry, frame.oneLineTables);
      const std::uint64_t bit = std::uint64_t{1} << (at.index - i);
      if (form == Form::Dotted) frame.dotted |= bit;
      if (form == Form::Section || form == Form::ArrayOfTables) frame.sections |= bit;
    }
  }
  const std::uint64_t bit = std::uint64_t{1} << (i - frame.windowStart);
  if ((frame.dotted & bit) != 0) return Form::Dotted;
  if ((frame.sections & bit) == 0) return Form::Line;
  return isTableKind(kindOfValue(*frame.Entry(walk).Value)) ? Form::Section : Form::ArrayOfTables;
}

// Whether every byte of `text` stands for itself in a basic string: printable ASCII other than
// the double quote and the backslash.
bool plainASCII(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') return false;
  }
  return true;
}

Result Writer::writeString(Out& out, std::string_view text, const Place& place) {
  if (plainASCII(text)) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return Result::Ok;
  }
  const TextTraits traits = traitsOf(text);
  if (!traits.valid) return fail("a string that is not valid UTF-8");
  const bool needsEscapes = traits.quote || traits.backslash || traits.control || traits.tab ||
                            traits.newline || traits.replacement;
  const bool literalSafe = !traits.control && !traits.tab && !traits.replacement;
  if (place.multiLine && traits.newline && options_.MultiLineStringLength != 0 &&
      text.size() >= options_.MultiLineStringLength) {
    // The line feed behind the opening quotes is not part of the text.
    if (traits.backslash && literalSafe && !traits.tripleApostrophe && text.back() != '\'') {
      out += "'''\n";
      out.append(text);
      out += "'''";
      return Result::Ok;
    }
    out += "\"\"\"\n";
    appendEscaped(out, text, true);
    out += "\"\"\"";
    return Result::Ok;
  }
  if (needsEscapes && literalSafe && !traits.newline && !traits.apostrophe) {
    out.push_back('\'');
    out.append(text);
    out.push_back('\'');
    return Result::Ok;
  }
  out.push_back('"');
  appendEscaped(out, text, false);
  out.push_back('"');
  return Result::Ok;
}

// Puts `value` (0 to 10^width - 1) in exactly `width` digits, with leading zeros.
char* putDigits(char* p, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + width;
}

Result Writer::writeDateTime(Out& out, Kind kind, const ast::DateTime& dt) {
  const bool hasDate = kind != Kind::Time;
  const bool hasTime = kind != Kind::Date;
  if (hasDate) {
    if (dt.year < 0 || dt.year > 9999) return fail(Sprintf("year %d is not 0 to 9999", dt.year));
    if (dt.month < 1 || dt.month > 12) return fail(Sprintf("month %d is not 1 to 12", dt.month));
    if (dt.day < 1 || dt.day > daysIn(dt.year, dt.month)) {
      return fail(Sprintf("day %d is not in %04d-%02d", dt.day, dt.year, dt.month));
    }
  }
  if (hasTime) {
    if (dt.hour < 0 || dt.hour > 23) return fail(Sprintf("hour %d is not 0 to 23", dt.hour));
    if (dt.minute < 0 || dt.minute > 59) {
      return fail(Sprintf("minute %d is not 0 to 59", dt.minute));
    }
    const int maxSecond = classic_ ? 59 : 60;
    if (dt.second < 0 || dt.second > maxSecond) {
      return fail(Sprintf("second %d is not 0 to %d", dt.second, maxSecond));
    }
    if (dt.nanosecond < 0 || dt.nanosecond > 999999999) {
      return fail(Sprintf("nanosecond %d is not 0 to 999999999", dt.nanosecond));
    }
  }
  // 1979-05-27T07:32:00.999999999-07:30 at most.
  char text[40];
  char* p = text;
  if (hasDate) {
    p    = putDigits(p, dt.year, 4);
    *p++ = '-';
    p    = putDigits(p, dt.month, 2);
    *p++ = '-';
    p    = putDigits(p, dt.day, 2);
  }
  if (hasDate && hasTime) *p++ = 'T';
  if (hasTime) {
    p    = putDigits(p, dt.hour, 2);
    *p++ = ':';
    p    = putDigits(p, dt.minute, 2);
    *p++ = ':';
    p    = putDigits(p, dt.second, 2);
    if (dt.nanosecond != 0) {
      *p++ = '.';
      p    = putDigits(p, dt.nanosecond, 9);
      while (p[-1] == '0') --p;  // a digit other than 0 comes first
    }
  }
  if (kind == Kind::DateTime && dt.offsetSeconds != 0) {
    if (dt.offsetSeconds % 60 != 0) {
      return fail(Sprintf("a UTC offset of %d seconds is not whole minutes", dt.offsetSeconds));
    }
    const std::int64_t minutes = std::llabs(dt.offsetSeconds / 60);
    const std::int64_t hours = minutes / 60, rest = minutes % 60;
    if (hours > 23) {
      return fail(Sprintf("a UTC offset of %d minutes is out of range (at most 23:59)",
                          dt.offsetSeconds / 60));
    }
    *p++ = dt.offsetSeconds < 0 ? '-' : '+';
    p    = putDigits(p, hours, 2);
    *p++ = ':';
    p    = putDigits(p, rest, 2);
  } else if (kind == Kind::DateTime) {
    *p++ = 'Z';
  }
  out.append(std::string_view(text, static_cast<std::size_t>(p - text)));
  return Result::Ok;
}

Result Writer::writeValue(Out& out, const ast::Value& value, const Place& place) {
  const Kind kind = kindOfValue(value);
  switch (kind) {
    case Kind::String: {
      return writeString(out, ast::detail::datumOf<std::string>(value), place);
    }
    case Kind::Integer: {
      char text[24];
      const char* end =
          std::to_chars(text, text + sizeof text, ast::detail::datumOf<std::int64_t>(value)).ptr;
      out.append(std::string_view(text, static_cast<std::size_t>(end - text)));
      return Result::Ok;
    }
    case Kind::Float: {
      appendFloat(out, ast::detail::datumOf<double>(value));
      return Result::Ok;
    }
    case Kind::Bool: {
      out += ast::detail::datumOf<bool>(value) ? "true" : "false";
      return Result::Ok;
    }
    case Kind::DateTime:
    case Kind::DateTimeLocal:
    case Kind::Date:
    case Kind::Time: {
      return writeDateTime(out, kind, ast::detail::datumOf<ast::DateTime>(value));
    }
    case Kind::Array:
    case Kind::ArrayOfTables:
      return writeArray(out, arrayOf(value), place);
    case Kind::Table:
    case Kind::ImplicitTable:
      return writeInlineTable(out, tableOf(value), place);
    case Kind::Unknown:
      break;
  }
  quarnel::format::Panic(Sprintf("Unhandled data type: %s", value.Type));
}

Result Writer::writeArray(Out& out, const ast::Array& array, const Place& place) {
  if (place.depth >= parse::MaxNestingDepth) {
    return fail(
        Sprintf("arrays and inline tables nest more than %d levels deep", parse::MaxNestingDepth));
  }
  if (classic_ && array.Length() > 1) {
    // Classic arrays hold items of one type, as they read back: inline tables and arrays.
    auto readBack = [](Kind kind) {
      if (kind == Kind::ImplicitTable) return Kind::Table;
      if (kind == Kind::ArrayOfTables) return Kind::Array;
      return kind;
    };
    if (array.First()->Value() == nullptr) ast::detail::nullValue();
    const Kind first   = readBack(kindOfValue(*array.First()->Value()));
    std::int64_t index = 0;
    for (const ast::ArrayItem* item = array.First(); item != nullptr;
         item                       = item->Next(), ++index) {
      if (item->Value() == nullptr) ast::detail::nullValue();
      if (readBack(kindOfValue(*item->Value())) != first) {
        path_.push_back(PathPart{.index = index});
        const Result result = fail(Sprintf("an array of %ss also holds a %s",
                                           array.First()->Value()->Type, item->Value()->Type));
        path_.pop_back();
        return result;
      }
    }
  }
  if (array.Length() == 0) {
    out += "[]";
    return Result::Ok;
  }
  if (place.wrapIndent < 0 || place.wrapIndent > 2 * maxWrapDepth) {
    return writeArrayOneLine(out, array, place);
  }
  // Written on one line first, and taken back when that line grows too long.
  const std::size_t mark = out.Pos();
  Place oneLine          = place;
  oneLine.wrapIndent     = -1;
  oneLine.limit          = std::min(place.limit, place.lineStart + options_.ArrayWidth);
  const Out::Held held   = out.Hold(mark, oneLine.limit);
  const Result result    = writeArrayOneLine(out, array, oneLine);
  if (result == Result::TooLong) out.Rewind(mark);
  out.Release(held);
  if (result != Result::TooLong) return result;
  if (place.limit != noLimit) return Result::TooLong;
  out += "[\n";
  std::int64_t index = 0;
  for (const ast::ArrayItem* item = array.First(); item != nullptr; item = item->Next(), ++index) {
    Place inner{
        .depth = place.depth + 1, .lineStart = out.Pos(), .wrapIndent = place.wrapIndent + 2};
    out.append(static_cast<std::size_t>(inner.wrapIndent), ' ');
    path_.push_back(PathPart{.index = index});
    const Result itemResult = writeValue(out, *item->Value(), inner);
    path_.pop_back();
    if (itemResult != Result::Ok) return itemResult;
    out += ",\n";
  }
  out.append(static_cast<std::size_t>(place.wrapIndent), ' ');
  out.push_back(']');
  return Result::Ok;
}

Result Writer::writeArrayOneLine(Out& out, const ast::Array& array, const Place& place) {
  out.push_back('[');
  const Place inner{.depth = place.depth + 1, .limit = place.limit};
  std::int64_t index = 0;
  for (const ast::ArrayItem* item = array.First(); item != nullptr; item = item->Next(), ++index) {
    if (item != array.First()) out += ", ";
    path_.push_back(PathPart{.index = index});
    const Result result = writeValue(out, *item->Value(), inner);
    path_.pop_back();
    if (result != Result::Ok) return result;
    if (out.Pos() > place.limit) return Result::TooLong;
  }
  out.push_back(']');
  return out.Pos() > place.limit ? Result::TooLong : Result::Ok;
}

Result Writer::writeInlineTable(Out& out, const ast::Table& table, const Place& place) {
  if (place.depth >= parse::MaxNestingDepth) {
    return fail(
        Sprintf("arrays and inline tables nest more than %d levels deep", parse::MaxNestingDepth));
  }
  if (table.Empty()) {
    out += "{}";
    return Result::Ok;
  }
  out += "{ ";
  const std::size_t prefixStart = keys_.size();
  bool first                    = true;
  const Place inner{.depth = place.depth + 1, .limit = place.limit};
  const Result result = writeInlineEntries(out, prefixStart, table, inner, first);
  keys_.resize(prefixStart);
  if (result != Result::Ok) return result;
  out += " }";
  return out.Pos() > place.limit ? Result::TooLong : Result::Ok;
}

// The entries of a one-line table, implicit tables in it as dotted keys (keys_ holds the key
// parts so far from prefixStart on, each followed by a dot).
Result Writer::writeInlineEntries(Out& out, std::size_t prefixStart, const ast::Table& table,
                                  const Place& place, bool& first) {
  if (++recursion_ > maxRecursion) {
    --recursion_;
    return fail(Sprintf("the document nests more than %d levels deep", maxRecursion));
  }
  Result result = Result::Ok;
  forEachEntry(table, [&](const ast::Table::Entry& entry) {
    if (result != Result::Ok) return;
    path_.push_back(PathPart{.key = &entry.Key});
    const std::size_t prefixLen = keys_.size();
    const Kind kind             = kindOfValue(*entry.Value);
    if (!appendKey(keys_, entry.Key)) {
      result = fail("a key that is not valid UTF-8");
    } else if (kind == Kind::ImplicitTable && !tableOf(*entry.Value).Empty()) {
      keys_.push_back('.');
      result = writeInlineEntries(out, prefixStart, tableOf(*entry.Value), place, first);
    } else {
      if (!first) out += ", ";
      first = false;
      out += keys_.view(prefixStart);
      out += " = ";
      result = writeValue(out, *entry.Value, place);
      if (result == Result::Ok && out.Pos() > place.limit) result = Result::TooLong;
    }
    keys_.resize(prefixLen);
    path_.pop_back();
  });
  --recursion_;
  return result;
}

Result Writer::writeKeyLine(std::size_t prefixStart, const ast::Table::Entry& entry) {
  const std::size_t lineStart = out_.Pos();
  out_ += keys_.view(prefixStart);
  if (!appendKey(out_, entry.Key)) return fail("a key that is not valid UTF-8");
  out_ += " = ";
  const Result result = writeValue(
      out_, *entry.Value, Place{.lineStart = lineStart, .wrapIndent = 0, .multiLine = true});
  out_.push_back('\n');
  wroteAny_ = true;
  return result;
}

// The key lines of an implicit table written as dotted keys (keys_ holds the key parts so far
// from prefixStart on, each followed by a dot).
Result Writer::writeDottedLines(std::size_t prefixStart, const ast::Table& table) {
  Result result = Result::Ok;
  forEachEntry(table, [&](const ast::Table::Entry& entry) {
    if (result != Result::Ok) return;
    path_.push_back(PathPart{.key = &entry.Key});
    if (writtenDotted(*entry.Value)) {
      const std::size_t prefixLen = keys_.size();
      if (!appendKey(keys_, entry.Key)) {
        result = fail("a key that is not valid UTF-8");
      } else {
        keys_.push_back('.');
        result = writeDottedLines(prefixStart, tableOf(*entry.Value));
      }
      keys_.resize(prefixLen);
    } else {
      result = writeKeyLine(prefixStart, entry);
    }
    path_.pop_back();
  });
  return result;
}

// Writes the header and the key lines of the section of frame.table, with the forms of its
// first 64 entries in the frame's window for Run's walk over the sections below it.
Result Writer::openSection(Frame& frame, bool isRoot, bool arrayItem) {
  const ast::Table& table = *frame.table;
  if (options_.SortKeys) table.AppendSorted(frame.sorted);
  frame.next          = frame.Start();
  const bool own      = ownValues(table);
  frame.oneLineTables = !isRoot && own;
  if (!table.Empty()) formAt(frame, frame.Start(), true);
  // A section gets a header when it holds key lines: values of its own (which are key lines
  // always), or tables that are.
  bool hasLines = own;
  for (Walk walk = frame.Start(); !hasLines && !isRoot && !arrayItem && !frame.Done(walk);
       frame.Step(walk)) {
    const Form form = formAt(frame, walk, false);
    hasLines        = form == Form::Line || form == Form::Dotted;
  }
  if (!isRoot && (hasLines || arrayItem)) {
    if (wroteAny_) out_.push_back('\n');
    out_ += arrayItem ? "[[" : "[";
    out_ += headerPath_.view();
    out_ += arrayItem ? "]]\n" : "]\n";
    wroteAny_ = true;
  }
  const std::size_t prefixStart = keys_.size();
  for (Walk walk = frame.Start(); !frame.Done(walk); frame.Step(walk)) {
    const ast::Table::Entry& entry = frame.Entry(walk);
    if (entry.Value == nullptr) ast::detail::nullValue();
    const Form form = formAt(frame, walk, false);
    if (form != Form::Line && form != Form::Dotted) continue;
    path_.push_back(PathPart{.key = &entry.Key});
    Result result = Result::Ok;
    if (form == Form::Line) {
      result = writeKeyLine(prefixStart, entry);
    } else {
      if (!appendKey(keys_, entry.Key)) {
        result = fail("a key that is not valid UTF-8");
      } else {
        keys_.push_back('.');
        result = writeDottedLines(prefixStart, tableOf(*entry.Value));
      }
      keys_.resize(prefixStart);
    }
    path_.pop_back();
    if (result != Result::Ok) return result;
  }
  return Result::Ok;
}

Error Writer::Run(const ast::Table& root) {
  // Sections are walked with a stack of their own, so that a document of any depth is written
  // without running out of call stack.
  ShortStack<Frame, 16> stack;
  stack.push_back(Frame());
  stack.back().table = &root;
  if (openSection(stack.back(), true, false) != Result::Ok) return err_;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // The next entry written as a section, or as an array of tables, below this one: the one
    // whose tables are being written, else the next such entry.
    bool arrayOfTables = frame.item != nullptr;
    for (; !arrayOfTables && !frame.Done(frame.next); frame.Step(frame.next)) {
      const Form form = formAt(frame, frame.next, true);
      if (form == Form::Section) break;
      arrayOfTables = form == Form::ArrayOfTables;
      if (arrayOfTables) break;
    }
    if (frame.Done(frame.next)) {
      headerPath_.resize(frame.pathLen);
      path_.resize(frame.pathParts);
      stack.pop_back();
      continue;
    }
    const ast::Table::Entry& entry = frame.Entry(frame.next);
    Frame child;
    child.pathLen   = headerPath_.size();
    child.pathParts = path_.size();
    path_.push_back(PathPart{.key = &entry.Key});
    if (!arrayOfTables) {
      child.table = &tableOf(*entry.Value);
      frame.Step(frame.next);
    } else {
      if (frame.item == nullptr) {
        frame.item      = arrayOf(*entry.Value).First();
        frame.itemIndex = 0;
      }
      child.table = &tableOf(*frame.item->Value());
      path_.push_back(PathPart{.index = frame.itemIndex++});
      frame.item = frame.item->Next();
      if (frame.item == nullptr) frame.Step(frame.next);
    }
    if (!headerPath_.empty()) headerPath_.push_back('.');
    if (!appendKey(headerPath_, entry.Key)) {
      fail("a key that is not valid UTF-8");
      return err_;
    }
    stack.push_back(std::move(child));
    if (openSection(stack.back(), false, arrayOfTables) != Result::Ok) return err_;
  }
  if (err_) return err_;
  return Error();
}

}  // namespace

Expected<std::string> Write(const ast::Table& root, const WriteOptions& options) {
  // In pieces of 64 KiB, gathered at the end into one string made to size (so that the text is
  // never held in a buffer twice its size).
  auto buffer = std::make_unique<char[]>(pieceSize);
  std::vector<std::string> pieces;
  Out out(buffer.get(), pieceSize, Out::To::Pieces);
  out.Pieces = &pieces;
  Writer writer(options, out);
  if (Error err = writer.Run(root)) return err;
  out.Flush();
  buffer.reset();
  std::size_t total = 0;
  for (const std::string& piece : pieces) total += piece.size();
  std::string text;
  text.reserve(total);
  for (std::string& piece : pieces) {
    text += piece;
    std::string().swap(piece);
  }
  return text;
}

Expected<std::size_t> Write(std::ostream& stream, const ast::Table& root,
                            const WriteOptions& options) {
  // Through a buffer in place: the writing itself takes no heap but for deep or odd documents.
  char buffer[streamPiece];
  Out out(buffer, sizeof buffer, Out::To::Stream);
  out.Stream = &stream;
  Writer writer(options, out);
  const Error err = writer.Run(root);
  if (!err) out.Flush();
  stream.flush();
  if (err) return err;
  if (!stream) return Error("write failed");
  return out.Pos();
}

Expected<std::string> FormatKey(std::string_view key) {
  std::string text;
  if (!appendKey(text, key)) {
    return Error(Sprintf("cannot write key %q: it is not valid UTF-8", key));
  }
  return text;
}

}  // namespace velkor::toml

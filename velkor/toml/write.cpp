#include "velkor/toml/write.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/unicode/unicode.hpp"
#include "velkor/ast/harnwick.hpp"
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
// The stream writer hands out its text when it has grown to this size.
constexpr std::size_t pieceSize = 64 * 1024;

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

void appendHex(std::string& out, std::int32_t rune, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(hex[(rune >> shift) & 0xF]);
}

// Appends `text` escaped for a basic string: \" (single-line only), \\, \b \t \n \f \r, \uXXXX
// for other runes that must be escaped and for U+FFFD (which classic TOML refuses unescaped, and
// which a reader may take for a broken byte). Multi-line: line
// feeds stay, and a double quote is escaped where it would make three in a row or stand in the
// run of quotes that ends the text.
void appendEscaped(std::string& out, std::string_view text, bool multiLine) {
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
bool appendKey(std::string& out, std::string_view key) {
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

void appendFloat(std::string& out, double number) {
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
// The writer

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
  std::size_t limit     = noLimit;  // the output may not grow beyond this size (measuring)
  std::size_t lineStart = 0;        // where its line starts in the output
  int wrapIndent        = -1;       // arrays may wrap, one item per line at this indent; -1: never
  bool multiLine        = false;    // strings may be multi-line
};

class Writer {
 public:
  Writer(const WriteOptions& options, std::ostream* sink) : options_(options), sink_(sink) {
    classic_ = options.Rules == parse::Rules::Classic;
  }

  Error Run(const ast::Table& root);
  // The whole text of a writer without a stream: the pieces so far and the rest, in one string
  // made to size (so that the text is never held in a buffer twice its size).
  std::string TakeText() {
    std::size_t total = out_.size();
    for (const std::string& piece : pieces_) total += piece.size();
    std::string text;
    text.reserve(total);
    for (std::string& piece : pieces_) {
      text += piece;
      std::string().swap(piece);
    }
    text += out_;
    return text;
  }
  std::string& Rest() { return out_; }
  std::size_t Written() const { return written_ + out_.size(); }

 private:
  struct PathPart {
    const std::string* key = nullptr;  // null: an array index
    std::int64_t index     = 0;
  };

  // One table being written as a section: the forms of its entries, and where the walk over
  // the sections below it stands.
  struct Frame {
    const ast::Table* table = nullptr;
    std::vector<const ast::Table::Entry*> sorted;  // the entries in writing order
    std::vector<Form> forms;                       // per entry, in writing order
    std::size_t next           = 0;                // the entry to look at next for sub-sections
    const ast::ArrayItem* item = nullptr;  // the next table of the array of tables at `next`
    std::int64_t itemIndex     = 0;
    std::size_t pathLen        = 0;  // headerPath_'s length before this frame's key was added
    std::size_t pathParts      = 0;  // path_'s size before this frame's key was added

    const ast::Table::Entry& Entry(std::size_t i) const { return *sorted[i]; }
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
  bool fitsOneLine(const ast::Table::Entry& entry);
  bool dottable(const ast::Table& table, int height, bool oneLineTables);
  static bool ownValues(const ast::Table& table);
  static bool dottedChain(const ast::Table& table);
  static bool writtenDotted(const ast::Value& value);

  Result writeValue(std::string& out, const ast::Value& value, const Place& place);
  Result writeString(std::string& out, std::string_view text, const Place& place);
  Result writeDateTime(std::string& out, Kind kind, const ast::DateTime& dateTime);
  Result writeArray(std::string& out, const ast::Array& array, const Place& place);
  Result writeArrayOneLine(std::string& out, const ast::Array& array, const Place& place);
  Result writeInlineTable(std::string& out, const ast::Table& table, const Place& place);
  Result writeInlineEntries(std::string& out, std::string& prefix, const ast::Table& table,
                            const Place& place, bool& first);
  Result writeKeyLine(const std::string& prefix, const ast::Table::Entry& entry);
  Result writeDottedLines(std::string& prefix, const ast::Table& table);
  Result openSection(Frame& frame, bool isRoot, bool arrayItem);
  void flushIfFull();

  const WriteOptions& options_;
  std::ostream* sink_;
  bool classic_        = false;
  bool measuring_      = false;
  int recursion_       = 0;
  std::size_t written_ = 0;
  bool wroteAny_       = false;
  std::string out_;
  std::vector<std::string> pieces_;  // without a stream: the text handed out so far
  std::string scratch_;
  std::string headerPath_;
  std::vector<PathPart> path_;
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
  for (const PathPart& part : path_) {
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
    if (!isTableKind(ast::detail::kindOf(item->Value()->Type))) return false;
  }
  return true;
}

// Whether `key = value` fits on one line of InlineTableWidth bytes.
bool Writer::fitsOneLine(const ast::Table::Entry& entry) {
  if (options_.InlineTableWidth == 0) return false;
  scratch_.clear();
  if (!appendKey(scratch_, entry.Key)) return false;
  scratch_ += " = ";
  measuring_ = true;
  const Result result =
      writeValue(scratch_, *entry.Value, Place{.limit = options_.InlineTableWidth});
  measuring_ = false;
  return result == Result::Ok;
}

// Whether a table holds a value that is neither a table nor an array of tables: a key line of
// its own, beside which small tables may stand on one line too.
bool Writer::ownValues(const ast::Table& table) {
  for (const ast::Table::Entry& entry : table) {
    if (entry.Value == nullptr) ast::detail::nullValue();
    const Kind kind = ast::detail::kindOf(entry.Value->Type);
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
  const Kind kind = ast::detail::kindOf(value.Type);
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
    const Kind kind = ast::detail::kindOf(entry.Value->Type);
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
  const Kind kind = ast::detail::kindOf(entry.Value->Type);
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

// Whether every byte of `text` stands for itself in a basic string: printable ASCII other than
// the double quote and the backslash.
bool plainASCII(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') return false;
  }
  return true;
}

Result Writer::writeString(std::string& out, std::string_view text, const Place& place) {
  if (plainASCII(text)) {
    out.reserve(out.size() + text.size() + 2);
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

Result Writer::writeDateTime(std::string& out, Kind kind, const ast::DateTime& dt) {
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
  std::string zone;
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
    zone.push_back(dt.offsetSeconds < 0 ? '-' : '+');
    zone.push_back(static_cast<char>('0' + hours / 10));
    zone.push_back(static_cast<char>('0' + hours % 10));
    zone.push_back(':');
    zone.push_back(static_cast<char>('0' + rest / 10));
    zone.push_back(static_cast<char>('0' + rest % 10));
  } else if (kind == Kind::DateTime) {
    zone = "Z";
  }
  if (hasDate) ast::AppendDate(out, dt);
  if (hasDate && hasTime) out.push_back('T');
  if (hasTime) ast::AppendTime(out, dt);
  out += zone;
  return Result::Ok;
}

Result Writer::writeValue(std::string& out, const ast::Value& value, const Place& place) {
  const Kind kind = ast::detail::kindOf(value.Type);
  switch (kind) {
    case Kind::String: {
      return writeString(out, ast::detail::datumOf<std::string>(value), place);
    }
    case Kind::Integer: {
      quarnel::format::AppendInt(out, ast::detail::datumOf<std::int64_t>(value));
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

Result Writer::writeArray(std::string& out, const ast::Array& array, const Place& place) {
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
    const Kind first   = readBack(ast::detail::kindOf(array.First()->Value()->Type));
    std::int64_t index = 0;
    for (const ast::ArrayItem* item = array.First(); item != nullptr;
         item                       = item->Next(), ++index) {
      if (item->Value() == nullptr) ast::detail::nullValue();
      if (readBack(ast::detail::kindOf(item->Value()->Type)) != first) {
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
  const std::size_t mark = out.size();
  Place oneLine          = place;
  oneLine.wrapIndent     = -1;
  oneLine.limit          = std::min(place.limit, place.lineStart + options_.ArrayWidth);
  const Result result    = writeArrayOneLine(out, array, oneLine);
  if (result != Result::TooLong) return result;
  out.resize(mark);
  if (place.limit != noLimit) return Result::TooLong;
  out += "[\n";
  std::int64_t index = 0;
  for (const ast::ArrayItem* item = array.First(); item != nullptr; item = item->Next(), ++index) {
    Place inner{
        .depth = place.depth + 1, .lineStart = out.size(), .wrapIndent = place.wrapIndent + 2};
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

Result Writer::writeArrayOneLine(std::string& out, const ast::Array& array, const Place& place) {
  out.push_back('[');
  const Place inner{.depth = place.depth + 1, .limit = place.limit};
  std::int64_t index = 0;
  for (const ast::ArrayItem* item = array.First(); item != nullptr; item = item->Next(), ++index) {
    if (item != array.First()) out += ", ";
    path_.push_back(PathPart{.index = index});
    const Result result = writeValue(out, *item->Value(), inner);
    path_.pop_back();
    if (result != Result::Ok) return result;
    if (out.size() > place.limit) return Result::TooLong;
  }
  out.push_back(']');
  return out.size() > place.limit ? Result::TooLong : Result::Ok;
}

Result Writer::writeInlineTable(std::string& out, const ast::Table& table, const Place& place) {
  if (place.depth >= parse::MaxNestingDepth) {
    return fail(
        Sprintf("arrays and inline tables nest more than %d levels deep", parse::MaxNestingDepth));
  }
  if (table.Empty()) {
    out += "{}";
    return Result::Ok;
  }
  out += "{ ";
  std::string prefix;
  bool first = true;
  const Place inner{.depth = place.depth + 1, .limit = place.limit};
  const Result result = writeInlineEntries(out, prefix, table, inner, first);
  if (result != Result::Ok) return result;
  out += " }";
  return out.size() > place.limit ? Result::TooLong : Result::Ok;
}

// The entries of a one-line table, implicit tables in it as dotted keys (prefix holds the key
// parts so far, each followed by a dot).
Result Writer::writeInlineEntries(std::string& out, std::string& prefix, const ast::Table& table,
                                  const Place& place, bool& first) {
  if (++recursion_ > maxRecursion) {
    --recursion_;
    return fail(Sprintf("the document nests more than %d levels deep", maxRecursion));
  }
  Result result = Result::Ok;
  forEachEntry(table, [&](const ast::Table::Entry& entry) {
    if (result != Result::Ok) return;
    path_.push_back(PathPart{.key = &entry.Key});
    const std::size_t prefixLen = prefix.size();
    const Kind kind             = ast::detail::kindOf(entry.Value->Type);
    if (!appendKey(prefix, entry.Key)) {
      result = fail("a key that is not valid UTF-8");
    } else if (kind == Kind::ImplicitTable && !tableOf(*entry.Value).Empty()) {
      prefix.push_back('.');
      result = writeInlineEntries(out, prefix, tableOf(*entry.Value), place, first);
    } else {
      if (!first) out += ", ";
      first = false;
      out += prefix;
      out += " = ";
      result = writeValue(out, *entry.Value, place);
      if (result == Result::Ok && out.size() > place.limit) result = Result::TooLong;
    }
    prefix.resize(prefixLen);
    path_.pop_back();
  });
  --recursion_;
  return result;
}

Result Writer::writeKeyLine(const std::string& prefix, const ast::Table::Entry& entry) {
  const std::size_t lineStart = out_.size();
  out_ += prefix;
  if (!appendKey(out_, entry.Key)) return fail("a key that is not valid UTF-8");
  out_ += " = ";
  const Result result = writeValue(
      out_, *entry.Value, Place{.lineStart = lineStart, .wrapIndent = 0, .multiLine = true});
  out_.push_back('\n');
  wroteAny_ = true;
  return result;
}

// The key lines of an implicit table written as dotted keys.
Result Writer::writeDottedLines(std::string& prefix, const ast::Table& table) {
  Result result = Result::Ok;
  forEachEntry(table, [&](const ast::Table::Entry& entry) {
    if (result != Result::Ok) return;
    path_.push_back(PathPart{.key = &entry.Key});
    if (writtenDotted(*entry.Value)) {
      const std::size_t prefixLen = prefix.size();
      if (!appendKey(prefix, entry.Key)) {
        result = fail("a key that is not valid UTF-8");
      } else {
        prefix.push_back('.');
        result = writeDottedLines(prefix, tableOf(*entry.Value));
      }
      prefix.resize(prefixLen);
    } else {
      result = writeKeyLine(prefix, entry);
    }
    path_.pop_back();
  });
  return result;
}

void Writer::flushIfFull() {
  if (out_.size() < pieceSize) return;
  if (sink_ != nullptr) {
    sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
  } else {
    pieces_.emplace_back(out_);
  }
  written_ += out_.size();
  out_.clear();
}

// Writes the header and the key lines of the section of frame.table, and notes the forms of
// its entries in the frame for the sections below it.
Result Writer::openSection(Frame& frame, bool isRoot, bool arrayItem) {
  const ast::Table& table = *frame.table;
  if (options_.SortKeys) {
    table.AppendSorted(frame.sorted);
  } else {
    frame.sorted.reserve(table.Size());
    for (const ast::Table::Entry& entry : table) frame.sorted.push_back(&entry);
  }
  frame.forms.reserve(table.Size());
  bool hasLines            = false;
  const bool oneLineTables = !isRoot && ownValues(table);
  for (std::size_t i = 0; i < table.Size(); ++i) {
    const ast::Table::Entry& entry = frame.Entry(i);
    if (entry.Value == nullptr) ast::detail::nullValue();
    path_.push_back(PathPart{.key = &entry.Key});
    const Form form = formOf(entry, oneLineTables);
    path_.pop_back();
    frame.forms.push_back(form);
    if (form == Form::Line || form == Form::Dotted) hasLines = true;
  }
  if (!isRoot && (hasLines || arrayItem)) {
    if (wroteAny_) out_.push_back('\n');
    out_ += arrayItem ? "[[" : "[";
    out_ += headerPath_;
    out_ += arrayItem ? "]]\n" : "]\n";
    wroteAny_ = true;
  }
  std::string prefix;
  for (std::size_t i = 0; i < table.Size(); ++i) {
    const Form form = frame.forms[i];
    if (form != Form::Line && form != Form::Dotted) continue;
    const ast::Table::Entry& entry = frame.Entry(i);
    path_.push_back(PathPart{.key = &entry.Key});
    Result result = Result::Ok;
    if (form == Form::Line) {
      result = writeKeyLine(prefix, entry);
    } else {
      if (!appendKey(prefix, entry.Key)) {
        result = fail("a key that is not valid UTF-8");
      } else {
        prefix.push_back('.');
        result = writeDottedLines(prefix, tableOf(*entry.Value));
      }
      prefix.clear();
    }
    path_.pop_back();
    if (result != Result::Ok) return result;
    flushIfFull();
  }
  return Result::Ok;
}

Error Writer::Run(const ast::Table& root) {
  // Sections are walked with a stack of their own, so that a document of any depth is written
  // without running out of call stack.
  std::vector<Frame> stack(1);
  stack.back().table = &root;
  if (openSection(stack.back(), true, false) != Result::Ok) return err_;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // The next entry written as a section, or as an array of tables, below this one.
    while (frame.next < frame.forms.size() && frame.forms[frame.next] != Form::Section &&
           frame.forms[frame.next] != Form::ArrayOfTables) {
      ++frame.next;
    }
    if (frame.next == frame.forms.size()) {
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
    bool arrayItem = false;
    if (frame.forms[frame.next] == Form::Section) {
      child.table = &tableOf(*entry.Value);
      ++frame.next;
    } else {
      if (frame.item == nullptr) {
        frame.item      = arrayOf(*entry.Value).First();
        frame.itemIndex = 0;
      }
      child.table = &tableOf(*frame.item->Value());
      path_.push_back(PathPart{.index = frame.itemIndex++});
      frame.item = frame.item->Next();
      if (frame.item == nullptr) ++frame.next;
      arrayItem = true;
    }
    if (!headerPath_.empty()) headerPath_.push_back('.');
    if (!appendKey(headerPath_, entry.Key)) {
      fail("a key that is not valid UTF-8");
      return err_;
    }
    stack.push_back(std::move(child));
    if (openSection(stack.back(), false, arrayItem) != Result::Ok) return err_;
  }
  if (err_) return err_;
  return Error();
}

}  // namespace

Expected<std::string> Write(const ast::Table& root, const WriteOptions& options) {
  Writer writer(options, nullptr);
  if (Error err = writer.Run(root)) return err;
  return writer.TakeText();
}

Expected<std::size_t> Write(std::ostream& out, const ast::Table& root,
                            const WriteOptions& options) {
  Writer writer(options, &out);
  const Error err = writer.Run(root);
  if (!err) out.write(writer.Rest().data(), static_cast<std::streamsize>(writer.Rest().size()));
  out.flush();
  if (err) return err;
  if (!out) return Error("write failed");
  return writer.Written();
}

Expected<std::string> FormatKey(std::string_view key) {
  std::string text;
  if (!appendKey(text, key)) {
    return Error(Sprintf("cannot write key %q: it is not valid UTF-8", key));
  }
  return text;
}

}  // namespace velkor::toml

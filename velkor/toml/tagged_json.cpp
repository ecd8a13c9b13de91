/*
 * Turns tagged JSON text into a TOML document in two passes. The first checks the JSON and builds
 * a tree of Nodes; the second walks that tree and builds tables, arrays and values. The split is
 * needed because an object can be told from a tagged value only when its members have been read,
 * in whichever order they come. Nodes keep their offsets so that the second pass can still report
 * a line and column. The first failure is stored in the reader, and false or a null pointer
 * carries it up to the entry point.
 */
#include "velkor/toml/tagged_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/format/format.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace velkor::toml {

namespace {

using quarnel::Error;
using quarnel::format::Sprintf;

// Both passes recurse once per level, so this bound on the first also limits the stack used by the
// second. The root has depth 0, which lets containers open at depths 0 to 2047.
constexpr int maxDepth = 2048;

// A JSON value as read, before it is turned into the document model.
struct Node {
  // Other stands for numbers, true, false and null, which are checked as JSON but have no place in
  // a tagged document.
  enum class Kind : std::uint8_t { Object, Array, String, Other } kind = Kind::Other;
  // Counted in bytes, after any leading blanks, so errors point at the value itself.
  std::size_t offset = 0;         // where it starts in the JSON text
  std::string text;               // a string's text
  std::vector<Node> items;        // an array's items, or an object's member values
  // In the order read and without duplicates, since parseValue refuses a key already taken.
  // convert relies on this when it counts members.
  std::vector<std::string> keys;  // an object's keys, one per item
};

// Serves one document: Run moves at_ forward and never resets it. The text is held as a view, so
// it must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view json) : json_(json) {}

  Expected<ast::TablePtr> Run();

 private:
  Error errorAt(std::size_t offset, const std::string& what) const;
  // Returns false so that a parsing method can report and leave in one statement. An error already
  // stored is kept, as the first one is nearest the cause.
  bool fail(std::size_t offset, std::string what) {
    if (!err_) err_ = errorAt(offset, what);
    return false;
  }

  void skipBlanks();
  bool parseValue(Node& node, int depth);
  bool parseString(std::string& out);
  bool parseLiteral();

  ast::ValuePtr convert(const Node& node, int depth);
  ast::ValuePtr convertArray(const std::vector<Node>& items, int depth);
  ast::ValuePtr convertLeaf(const std::string& tag, std::size_t tagOffset, const Node& value);

  std::string_view json_;
  std::size_t at_ = 0;
  Error err_;
};

// Lines are counted from the start of the text when an error is made, which spares the parser from
// tracking them. An offset equal to the text's size is fine and gives the column just past the
// last byte.
Error Reader::errorAt(std::size_t offset, const std::string& what) const {
  int line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < json_.size(); ++i) {
    if (json_[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return Error(Sprintf("tagged JSON: %s at line %d, column %d", what, line, column));
}

void Reader::skipBlanks() {
  while (at_ < json_.size() &&
         (json_[at_] == ' ' || json_[at_] == '\t' || json_[at_] == '\n' || json_[at_] == '\r')) {
    ++at_;
  }
}

// Expects at_ on the opening quote and leaves it just past the closing one. The decoded text is
// appended to out, so callers pass an empty string.
bool Reader::parseString(std::string& out) {
  const std::size_t start = at_;
  ++at_;  // the opening quote
  while (true) {
    if (at_ >= json_.size()) return fail(start, "unterminated JSON string");
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and pass
    // for control characters.
    const auto c = static_cast<unsigned char>(json_[at_]);
    if (c == '"') {
      ++at_;
      return true;
    }
    if (c < 0x20) return fail(at_, "control character in a JSON string");
    if (c >= 0x80) {
      const auto [rune, size] = quarnel::unicode::DecodeRune(json_.substr(at_));
      // A replacement character that is really in the text takes three bytes, so the size tells it
      // from a decoding failure.
      if (rune == quarnel::unicode::RuneError && size == 1) {
        return fail(at_, "invalid UTF-8 in a JSON string");
      }
      const auto length = static_cast<std::size_t>(size);
      out.append(json_.substr(at_, length));
      at_ += length;
      continue;
    }
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      ++at_;
      continue;
    }
    // at_ moves on while the escape is read; this keeps the backslash's offset for the errors.
    const std::size_t escape = at_;
    if (++at_ >= json_.size()) return fail(escape, "unterminated JSON string");
    const char e = json_[at_++];
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        // Reads exactly four hex digits and advances at_ past them; too little text or another
        // character gives false, and the caller reports it.
        auto hex4 = [&](std::uint32_t& v) {
          if (at_ + 4 > json_.size()) return false;
          v = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit =
                quarnel::unicode::DigitValue(static_cast<unsigned char>(json_[at_++]));
            if (digit >= 16) return false;
            v = (v << 4) | static_cast<std::uint32_t>(digit);
          }
          return true;
        };
        std::uint32_t rune = 0;
        if (!hex4(rune)) return fail(escape, "invalid \\u escape in a JSON string");
        // JSON writes a character above U+FFFF as two escapes, a high surrogate and then a low
        // one. Either half without its partner is refused, as it stands for no character.
        if (rune >= 0xD800 && rune <= 0xDBFF) {
          std::uint32_t low = 0;
          if (at_ + 2 > json_.size() || json_[at_] != '\\' || json_[at_ + 1] != 'u') {
            return fail(escape, "lone surrogate escape in a JSON string");
          }
          at_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
            return fail(escape, "lone surrogate escape in a JSON string");
          }
          rune = 0x10000 + ((rune - 0xD800) << 10) + (low - 0xDC00);
        } else if (rune >= 0xDC00 && rune <= 0xDFFF) {
          return fail(escape, "lone surrogate escape in a JSON string");
        }
        quarnel::unicode::AppendRune(out, static_cast<quarnel::unicode::Rune>(rune));
        break;
      }
      default:
        return fail(escape, "invalid escape in a JSON string");
    }
  }
}

// A JSON number, true, false or null: read and checked, but no tagged JSON holds one where a
// value is read, so its text is not kept.
bool Reader::parseLiteral() {
  const std::size_t start = at_;
  // Just the word itself is matched. In "truex" the x is left for the caller, which then finds no
  // comma or closing bracket.
  for (const std::string_view word : {"true", "false", "null"}) {
    if (json_.substr(at_, word.size()) == word) {
      at_ += word.size();
      return true;
    }
  }
  if (at_ < json_.size() && json_[at_] == '-') ++at_;
  // At least one digit is required here, and again after a dot and after an exponent mark, so "-",
  // "1." and "1e" fail. The error points at the literal's start.
  const std::size_t digits = at_;
  while (at_ < json_.size() && json_[at_] >= '0' && json_[at_] <= '9') ++at_;
  if (at_ == digits) return fail(start, "expected a JSON value");
  if (at_ < json_.size() && json_[at_] == '.') {
    ++at_;
    const std::size_t fraction = at_;
    while (at_ < json_.size() && json_[at_] >= '0' && json_[at_] <= '9') ++at_;
    if (at_ == fraction) return fail(start, "malformed JSON number");
  }
  if (at_ < json_.size() && (json_[at_] == 'e' || json_[at_] == 'E')) {
    ++at_;
    if (at_ < json_.size() && (json_[at_] == '+' || json_[at_] == '-')) ++at_;
    const std::size_t exponent = at_;
    while (at_ < json_.size() && json_[at_] >= '0' && json_[at_] <= '9') ++at_;
    if (at_ == exponent) return fail(start, "malformed JSON number");
  }
  return true;
}

// Fills a fresh node from the value at at_ and leaves at_ just past it. depth is the number of
// containers around the value.
bool Reader::parseValue(Node& node, int depth) {
  skipBlanks();
  node.offset = at_;
  if (at_ >= json_.size()) return fail(at_, "unexpected end of the JSON text");
  const char c = json_[at_];
  if (c == '"') {
    node.kind = Node::Kind::String;
    return parseString(node.text);
  }
  if (c != '{' && c != '[') {
    node.kind = Node::Kind::Other;
    return parseLiteral();
  }
  // Strings and literals have returned by now, so they may still stand inside the deepest
  // container allowed.
  if (depth >= maxDepth)
    return fail(at_, Sprintf("JSON nested more than %d levels deep", maxDepth));
  ++at_;
  skipBlanks();
  const char close = c == '{' ? '}' : ']';
  node.kind        = c == '{' ? Node::Kind::Object : Node::Kind::Array;
  // Empty containers are finished here. The loop below can then demand a member after each comma,
  // which is what refuses a trailing comma.
  if (at_ < json_.size() && json_[at_] == close) {
    ++at_;
    return true;
  }
  while (true) {
    if (node.kind == Node::Kind::Object) {
      skipBlanks();
      if (at_ >= json_.size() || json_[at_] != '"') return fail(at_, "expected a JSON object key");
      const std::size_t keyOffset = at_;
      std::string key;
      if (!parseString(key)) return false;
      for (const std::string& taken : node.keys) {
        if (taken == key) {
          return fail(keyOffset, Sprintf("duplicate key %q in a JSON object", key));
        }
      }
      skipBlanks();
      if (at_ >= json_.size() || json_[at_] != ':')
        return fail(at_, "expected \":\" in a JSON object");
      ++at_;
      node.keys.push_back(std::move(key));
      // The child is parsed in place. The nested call adds to the child's own lists and not to
      // this one, so the reference to back() stays valid.
      node.items.emplace_back();
      if (!parseValue(node.items.back(), depth + 1)) return false;
    } else {
      node.items.emplace_back();
      if (!parseValue(node.items.back(), depth + 1)) return false;
    }
    skipBlanks();
    if (at_ < json_.size() && json_[at_] == ',') {
      ++at_;
      continue;
    }
    if (at_ < json_.size() && json_[at_] == close) {
      ++at_;
      return true;
    }
    return fail(at_, node.kind == Node::Kind::Object ? "expected \",\" or \"}\" in a JSON object"
                                                     : "expected \",\" or \"]\" in a JSON array");
  }
}

// Value texts ---------------------------------------------------------------------------------

bool readDigits(std::string_view& text, std::size_t count, int& value) {
  // This reader and those for dates, times and zones cut what they have read off the front of
  // text, so the next starts where the last stopped. Exactly count digits are needed. A failure
  // may leave the output half filled, and callers then drop it.
  if (text.size() < count) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return true;
}

int daysIn(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap years just when 400 divides them: 2000 has a February 29, 1900 has not.
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return days[month - 1];
}

bool readDate(std::string_view& text, ast::DateTime& dt) {
  if (!readDigits(text, 4, dt.year) || text.empty() || text[0] != '-') return false;
  text.remove_prefix(1);
  if (!readDigits(text, 2, dt.month) || text.empty() || text[0] != '-') return false;
  text.remove_prefix(1);
  if (!readDigits(text, 2, dt.day)) return false;
  // The month is checked before daysIn is called, because daysIn uses it as an array index without
  // a check of its own.
  return dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= daysIn(dt.year, dt.month);
}

bool readTime(std::string_view& text, ast::DateTime& dt) {
  if (!readDigits(text, 2, dt.hour) || text.empty() || text[0] != ':') return false;
  text.remove_prefix(1);
  if (!readDigits(text, 2, dt.minute)) return false;
  // Seconds may be left out, and a fraction is read only after seconds. What is absent leaves its
  // field in dt untouched.
  if (!text.empty() && text[0] == ':') {
    text.remove_prefix(1);
    if (!readDigits(text, 2, dt.second)) return false;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      std::size_t digits = 0;
      int nanos          = 0;
      while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        // Nine digits fit an int; later ones are consumed but dropped without rounding, so
        // .1234567891 gives 123456789.
        if (digits < 9) nanos = nanos * 10 + (text[0] - '0');
        ++digits;
        text.remove_prefix(1);
      }
      if (digits == 0) return false;
      // Short fractions are scaled up to nanoseconds: .5 is read as 5 and multiplied by ten eight
      // times, giving 500000000.
      for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
      dt.nanosecond = nanos;
    }
  }
  // Second 60 is let through for leap seconds, at whatever hour and minute.
  return dt.hour <= 23 && dt.minute <= 59 && dt.second <= 60;
}

bool readZone(std::string_view& text, ast::DateTime& dt) {
  // The whole remaining text is compared, so nothing may follow the letter. offsetSeconds keeps
  // the value it had.
  if (text == "Z" || text == "z") {
    text.remove_prefix(1);
    return true;
  }
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  const bool negative = text[0] == '-';
  text.remove_prefix(1);
  int hours = 0, minutes = 0;
  if (!readDigits(text, 2, hours) || text.empty() || text[0] != ':') return false;
  text.remove_prefix(1);
  if (!readDigits(text, 2, minutes) || hours > 23 || minutes > 59) return false;
  // -07:00 becomes -(7 * 60 + 0) * 60 = -25200 seconds, and the largest offset, 23:59, is 86340.
  dt.offsetSeconds = (negative ? -1 : 1) * (std::int64_t{hours} * 60 + minutes) * 60;
  return true;
}

bool parseInteger(std::string_view text, std::int64_t& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return false;
  // from_chars stops quietly at the first character it can't use, so the end is compared too:
  // "12x" fails there, while 9223372036854775808 fails through ec as out of range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && text != "-";
}

// The sign is taken off first and put back at the end. That admits a plus, which from_chars does
// not, and turns "-0" into negative zero.
bool parseFloat(std::string_view text, double& value) {
  std::string_view word = text;
  bool negative         = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (word == "inf" || word == "Inf") {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  if (word == "nan" || word == "NaN") {
    value = negative ? -std::numeric_limits<double>::quiet_NaN()
                     : std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // from_chars would take a minus and words such as "infinity" by itself. Demanding a digit or dot
  // here refuses "--1" and "-infinity".
  if (word.empty() || !((word[0] >= '0' && word[0] <= '9') || word[0] == '.')) return false;
  for (const char c : word) {
    const bool ok =
        (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return false;
  }
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // A number too large for a double, such as 1e400, is an error and does not become infinity.
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
    return false;
  }
  if (negative) value = -value;
  return true;
}

// Each null result has an error stored first, which Run depends on. The value's kind is checked
// before the tag, so an unknown tag whose value is no string is reported for the value; an unknown
// tag alone is reported at tagOffset.
ast::ValuePtr Reader::convertLeaf(const std::string& tag, std::size_t tagOffset,
                                  const Node& value) {
  if (value.kind != Node::Kind::String) {
    fail(value.offset, Sprintf("the value of a %q must be a JSON string", tag));
    return nullptr;
  }
  const std::string& text = value.text;
  auto invalid            = [&](std::string_view kind) {
    fail(value.offset, Sprintf("invalid %s value %q", kind, text));
    return nullptr;
  };
  if (tag == "string") return ast::NewValue(ast::TypeString, text);
  if (tag == "integer") {
    std::int64_t number = 0;
    if (!parseInteger(text, number)) return invalid("integer");
    return ast::NewValue(ast::TypeInteger, number);
  }
  if (tag == "float") {
    double number = 0;
    if (!parseFloat(text, number)) return invalid("float");
    return ast::NewValue(ast::TypeFloat, number);
  }
  if (tag == "bool") {
    if (text != "true" && text != "false") return invalid("bool");
    return ast::NewValue(ast::TypeBool, text == "true");
  }
  ast::DateTime dt;
  std::string_view rest = text;
  // Both spellings of the local kind share this branch with the offset form, and local decides
  // whether a zone must follow.
  if (tag == "datetime" || tag == "datetime-local" || tag == "local_datetime") {
    const bool local = tag != "datetime";
    if (!readDate(rest, dt) || rest.empty() ||
        (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ')) {
      return invalid(tag);
    }
    rest.remove_prefix(1);
    // rest must be used up. A local date-time with an offset fails because the offset is left
    // over, and a "datetime" without one fails in readZone.
    if (!readTime(rest, dt) || (!local && !readZone(rest, dt)) || !rest.empty()) {
      return invalid(tag);
    }
    return ast::NewValue(local ? ast::TypeDateTimeLocal : ast::TypeDateTime, dt);
  }
  if (tag == "date-local" || tag == "local_date") {
    if (!readDate(rest, dt) || !rest.empty()) return invalid(tag);
    return ast::NewValue(ast::TypeDate, dt);
  }
  if (tag == "time-local" || tag == "local_time") {
    if (!readTime(rest, dt) || !rest.empty()) return invalid(tag);
    return ast::NewValue(ast::TypeTime, dt);
  }
  fail(tagOffset, Sprintf("unknown type tag %q", tag));
  return nullptr;
}

ast::ValuePtr Reader::convertArray(const std::vector<Node>& items, int depth) {
  // Items of any types side by side, as TOML 1.0 and later have them; the writer refuses such
  // an array in the rule sets that don't.
  ast::MutableArrayPtr array = ast::NewArray();
  // The first bad item gives up the whole array; convert has already stored the reason.
  for (const Node& item : items) {
    ast::ValuePtr value = convert(item, depth + 1);
    if (value == nullptr) return nullptr;
    array->AppendMixed(std::move(value));
  }
  return ast::NewValue(ast::TypeArray, std::move(array));
}

// Objects become tables unless they have the shape of a tagged value, and bare strings and
// literals are refused. The recursion is no deeper than the Node tree, which parseValue has
// bounded.
ast::ValuePtr Reader::convert(const Node& node, int depth) {
  if (node.kind == Node::Kind::Array) return convertArray(node.items, depth);
  if (node.kind != Node::Kind::Object) {
    fail(node.offset, "expected a JSON object (a table or a tagged value) or an array");
    return nullptr;
  }
  // Keys are unique, so two members with both names found means there is no third. Their order
  // doesn't matter.
  if (node.keys.size() == 2) {
    const Node* type       = nullptr;
    const Node* value      = nullptr;
    std::size_t typeOffset = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      if (node.keys[i] == "type") {
        type       = &node.items[i];
        typeOffset = node.items[i].offset;
      }
      if (node.keys[i] == "value") value = &node.items[i];
    }
    // A "type" that is itself an object marks an ordinary table that happens to use these two key
    // names.
    if (type != nullptr && value != nullptr && type->kind == Node::Kind::String) {
      if (type->text == "array") {
        if (value->kind != Node::Kind::Array) {
          fail(value->offset, "the value of an \"array\" must be a JSON array");
          return nullptr;
        }
        // The wrapper is dropped here, so {"type": "array", "value": []} and [] give the same
        // value.
        return convertArray(value->items, depth);
      }
      return convertLeaf(type->text, typeOffset, *value);
    }
  }
  ast::MutableTablePtr table = ast::NewTable();
  for (std::size_t i = 0; i < node.keys.size(); ++i) {
    ast::ValuePtr value = convert(node.items[i], depth + 1);
    if (value == nullptr) return nullptr;
    table->Set(node.keys[i], std::move(value));
  }
  return ast::NewValue(ast::TypeTable, std::move(table));
}

// The whole text is parsed before conversion begins, so a JSON error late in the text is reported
// ahead of a bad tag near its start.
Expected<ast::TablePtr> Reader::Run() {
  Node root;
  if (!parseValue(root, 0)) return err_;
  skipBlanks();
  // No error has been stored at this point, so this one is made directly.
  if (at_ != json_.size()) return errorAt(at_, "text after the JSON document");
  if (root.kind != Node::Kind::Object) {
    return errorAt(root.offset, "the document must be a JSON object");
  }
  ast::ValuePtr value = convert(root, 0);
  if (value == nullptr) return err_;
  // A root such as {"type": "integer", "value": "1"} is a JSON object but converts to a number, so
  // the result has to be checked as well as the Node.
  if (ast::detail::kindOf(value->Type) != ast::detail::Kind::Table) {
    return errorAt(root.offset, "the document must be a table, not a tagged value");
  }
  return ast::detail::tableOf(*value);
}

}  // namespace

Expected<ast::TablePtr> ReadTaggedJSON(std::string_view json) { return Reader(json).Run(); }

}  // namespace velkor::toml

// velkor get: one value of a TOML file by its key path, for shell scripts: strings bare, other
// scalars in their TOML text, tables and arrays as velkor json prints them.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "quarnel/unicode/unicode.hpp"
#include "velkor/ast/plain_json.hpp"
#include "velkor/cmd/velkor/commands.hpp"
#include "velkor/toml/access.hpp"

namespace velkor::cmd {

namespace {

constexpr std::string_view getFlags[] = {"pretty", "compact"};

// --- Key paths. The one place that reads a key path and walks a document by it. -------------

// One part of a key path: a key, or an index into an array.
using PathPart = std::variant<std::string, std::size_t>;

bool isBare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The first `count` parts as a person writes them: keys bare where they may be, else quoted;
// indices in brackets.  servers[0].name   "a.b".c
std::string pathText(const std::vector<PathPart>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::size_t* index = std::get_if<std::size_t>(&parts[i])) {
      out += "[" + std::to_string(*index) + "]";
      continue;
    }
    if (i > 0) out.push_back('.');
    const std::string_view key = std::get<std::string>(parts[i]);
    ast::AppendKeyText(out, std::span<const std::string_view>(&key, 1));
  }
  return out;
}

// Reads a key path: bare keys, "basic" strings with TOML's escapes, 'literal' strings, joined by
// "." with blanks around, each followed by any number of [N]. Gives the error message with its
// column instead when the text is not one.
std::variant<std::vector<PathPart>, std::string> parsePath(std::string_view text) {
  std::vector<PathPart> parts;
  std::size_t i    = 0;
  const auto fail  = [&i](std::string message) {
    return message + " at line 1, column " + std::to_string(i + 1);
  };
  const auto blank = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  if (text.empty()) return std::string("empty key path");
  for (;;) {
    blank();
    std::string key;
    if (i < text.size() && text[i] == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return fail("unterminated string");
      key.assign(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (i < text.size() && text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return fail("unterminated string");
        const char c = text[i];
        if (c == '"') break;
        if (c != '\\') {
          key.push_back(c);
          ++i;
          continue;
        }
        if (i + 1 >= text.size()) return fail("unterminated string");
        const char e = text[i + 1];
        int digits   = 0;
        switch (e) {
          case 'b': key.push_back('\b'); break;
          case 't': key.push_back('\t'); break;
          case 'n': key.push_back('\n'); break;
          case 'f': key.push_back('\f'); break;
          case 'r': key.push_back('\r'); break;
          case 'e': key.push_back('\x1b'); break;
          case '"': key.push_back('"'); break;
          case '\\': key.push_back('\\'); break;
          case 'x': digits = 2; break;
          case 'u': digits = 4; break;
          case 'U': digits = 8; break;
          default: return fail("invalid escape \\" + std::string(1, e));
        }
        if (digits == 0) {
          i += 2;
          continue;
        }
        std::uint32_t rune = 0;
        const char* start  = text.data() + i + 2;
        if (i + 2 + static_cast<std::size_t>(digits) > text.size() ||
            std::from_chars(start, start + digits, rune, 16).ptr != start + digits ||
            rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
          return fail("invalid escape \\" + std::string(1, e));
        }
        quarnel::unicode::AppendRune(key, static_cast<quarnel::unicode::Rune>(rune));
        i += 2 + static_cast<std::size_t>(digits);
      }
      ++i;
    } else {
      const std::size_t start = i;
      while (i < text.size() && isBare(text[i])) ++i;
      if (i == start) return fail("expected a key");
      key.assign(text.substr(start, i - start));
    }
    parts.emplace_back(std::move(key));
    blank();
    while (i < text.size() && text[i] == '[') {
      ++i;
      blank();
      std::size_t index      = 0;
      const char* start      = text.data() + i;
      const auto [end, err]  = std::from_chars(start, text.data() + text.size(), index);
      if (end == start || err != std::errc{}) return fail("expected an index");
      i += static_cast<std::size_t>(end - start);
      blank();
      if (i >= text.size() || text[i] != ']') return fail("expected ']'");
      ++i;
      parts.emplace_back(index);
      blank();
    }
    if (i == text.size()) return parts;
    if (text[i] != '.') return fail("expected '.' or '['");
    ++i;
  }
}

// The value at `path` from `root`, or the message saying which part failed.
std::variant<const ast::Value*, std::string> find(const ast::Table& root,
                                                  const std::vector<PathPart>& path) {
  const ast::Value* at     = nullptr;
  const ast::Table* table  = &root;
  for (std::size_t n = 0; n < path.size(); ++n) {
    if (const std::string* key = std::get_if<std::string>(&path[n])) {
      if (at != nullptr) {
        const toml::Expected<const ast::Table&> inner = toml::AsTable(*at);
        if (!inner) return "key " + pathText(path, n) + ": expected table, found " +
                           std::string(toml::KindName(toml::KindOf(*at)));
        table = &*inner;
      }
      at = table->Get(*key);
      if (at == nullptr) return "key " + pathText(path, n + 1) + " not found";
      continue;
    }
    const std::size_t index = std::get<std::size_t>(path[n]);
    const toml::Expected<const ast::Array&> array = toml::AsArray(*at);
    if (!array) return "key " + pathText(path, n) + ": expected array, found " +
                       std::string(toml::KindName(toml::KindOf(*at)));
    const ast::ArrayItem* item = array->First();
    for (std::size_t i = 0; i < index && item != nullptr; ++i) item = item->Next();
    if (item == nullptr) {
      return "key " + pathText(path, n + 1) + ": index " + std::to_string(index) +
             " out of range (array of " + std::to_string(array->Length()) + ")";
    }
    at = item->Value().get();
  }
  return at;
}

// --- Printing. -------------------------------------------------------------------------------

// A float as TOML writes it: the fewest digits that read back, always with a "." or an exponent
// (1.0, 1e300, 1.5e-7, -0.0), inf, -inf, nan.
void appendFloat(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "nan";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-inf" : "inf";
    return;
  }
  char digits[32];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  const std::size_t e = text.find('e');
  if (e == std::string_view::npos) {
    out += text;
    if (text.find('.') == std::string_view::npos) out += ".0";
    return;
  }
  out += text.substr(0, e + 1);
  std::string_view exponent = text.substr(e + 1);
  if (exponent.front() == '+') exponent.remove_prefix(1);
  if (exponent.front() == '-') {
    out.push_back('-');
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out += exponent;
}

// A scalar as the get command prints it: a string's text, anything else in its TOML text.
std::string scalarText(const ast::Value& value) {
  std::string out;
  switch (toml::KindOf(value)) {
    case toml::Kind::String:
      return std::string(*toml::AsString(value));
    case toml::Kind::Integer:
      return std::to_string(*toml::AsInteger(value));
    case toml::Kind::Float:
      appendFloat(out, *toml::AsFloat(value));
      return out;
    case toml::Kind::Bool:
      return *toml::AsBool(value) ? "true" : "false";
    case toml::Kind::DateTime:
    case toml::Kind::LocalDateTime:
    case toml::Kind::LocalDate:
    case toml::Kind::LocalTime: {
      const toml::Kind kind       = toml::KindOf(value);
      const ast::DateTime& dt     = *toml::AsDateTime(value);
      if (kind != toml::Kind::LocalTime) ast::AppendDate(out, dt);
      if (kind == toml::Kind::DateTime || kind == toml::Kind::LocalDateTime) out.push_back('T');
      if (kind != toml::Kind::LocalDate) ast::AppendTime(out, dt);
      if (kind == toml::Kind::DateTime) ast::AppendZone(out, dt.offsetSeconds);
      return out;
    }
    case toml::Kind::Array:
    case toml::Kind::Table:
      break;
  }
  return out;
}

}  // namespace

int Get(std::span<const std::string_view> args, Io& io) {
  static constexpr Usage usage{
      .Name          = "get",
      .Synopsis      = "[--toml=1.0|1.1|classic] [--pretty|--compact] FILE KEY.PATH",
      .Summary       = "Prints one value of a TOML file (- for standard input): strings bare, other "
                       "scalars in their TOML text, tables and arrays as JSON.",
      .Flags         = getFlags,
      .MinPositional = 2,
      .MaxPositional = 2};
  const std::optional<Options> options = ParseOptions(args, usage, io);
  if (!options) return ExitUsage;
  if (options->Help) return ExitOk;

  const std::string_view pathArg = options->Positional[1];
  const auto path                = parsePath(pathArg);
  if (const std::string* failure = std::get_if<std::string>(&path)) {
    io.Err << "velkor get: key path " << pathArg << ": " << *failure << "\n";
    return ExitUsage;
  }
  const std::optional<ast::TablePtr> doc = ReadDocument(options->Positional[0], *options, io);
  if (!doc) return ExitFail;
  const auto found = find(**doc, std::get<std::vector<PathPart>>(path));
  if (const std::string* failure = std::get_if<std::string>(&found)) {
    io.Err << "velkor get: " << *failure << "\n";
    return ExitFail;
  }
  const ast::Value& value = *std::get<const ast::Value*>(found);
  const toml::Kind kind   = toml::KindOf(value);
  if (kind == toml::Kind::Array || kind == toml::Kind::Table) {
    io.Out << ast::MakePlainJSON(value, JSONStyle(*options, io)) << "\n";
  } else {
    io.Out << scalarText(value) << "\n";
  }
  io.Out.flush();
  if (!io.Out) {
    io.Err << "velkor get: cannot write standard output\n";
    return ExitFail;
  }
  return ExitOk;
}

}  // namespace velkor::cmd

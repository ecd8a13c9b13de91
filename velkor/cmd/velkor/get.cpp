// velkor get: one value of a TOML file by its key path, for shell scripts: strings bare, other
// scalars in their TOML text, tables and arrays as velkor json prints them.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "velkor/ast/plain_json.hpp"
#include "velkor/cmd/velkor/commands.hpp"
#include "velkor/toml/access.hpp"
#include "velkor/toml/path.hpp"

namespace velkor::cmd {

namespace {

constexpr std::string_view getFlags[] = {"pretty", "compact"};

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
      const toml::Kind kind   = toml::KindOf(value);
      const ast::DateTime& dt = *toml::AsDateTime(value);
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
      .Name     = "get",
      .Synopsis = "[--toml=1.0|1.1|classic] [--pretty|--compact] FILE KEY.PATH",
      .Summary =
          "Prints one value of a TOML file (- for standard input): strings bare, other "
          "scalars in their TOML text, tables and arrays as JSON.",
      .Flags         = getFlags,
      .MinPositional = 2,
      .MaxPositional = 2};
  const std::optional<Options> options = ParseOptions(args, usage, io);
  if (!options) return ExitUsage;
  if (options->Help) return ExitOk;

  // A key path that does not read is a wrong command line; it is refused before the file is read.
  const std::string_view pathText                         = options->Positional[1];
  const toml::Expected<toml::Path, toml::ParseError> path = toml::ParsePath(pathText);
  if (!path) {
    io.Err << "velkor get: key path " << pathText << ": " << path.error().String() << "\n";
    return ExitUsage;
  }
  const std::optional<ast::TablePtr> doc = ReadDocument(options->Positional[0], *options, io);
  if (!doc) return ExitFail;
  const toml::Expected<const ast::Value&> found = toml::Find(**doc, *path);
  if (!found) {
    io.Err << "velkor get: " << found.error().Message() << "\n";
    return ExitFail;
  }
  const ast::Value& value = *found;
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

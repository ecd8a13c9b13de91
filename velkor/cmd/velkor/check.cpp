// velkor check: reads TOML files and reports each one's error as compilers do,
//   config.toml:2:5: error: unexpected input (expected a value)
//   b =
//       ^
// on standard error; exit status 1 when any file failed.

#include <cstdint>
#include <ostream>
#include <string>

#include "velkor/cmd/velkor/commands.hpp"
#include "velkor/toml/parse.hpp"

namespace velkor::cmd {

int Check(std::span<const std::string_view> args, Io& io) {
  static constexpr Usage usage{
      .Name     = "check",
      .Synopsis = "[--toml=1.0|1.1|classic] FILE...",
      .Summary =
          "Reads each TOML file (- for standard input) and prints its error, if any, "
          "as FILE:LINE:COLUMN: error: MESSAGE with the line and a caret.",
      .Flags         = {},
      .MinPositional = 1,
      .MaxPositional = SIZE_MAX};
  const std::optional<Options> options = ParseOptions(args, usage, io);
  if (!options) return ExitUsage;
  if (options->Help) return ExitOk;

  int status = ExitOk;
  std::string text;
  for (const std::string_view path : options->Positional) {
    if (const std::optional<std::string> failure = ReadInput(path, io, text)) {
      io.Err << InputName(path) << ": error: cannot read: " << *failure << "\n";
      status = ExitFail;
      continue;
    }
    const auto doc = toml::ParseString(text, {.rules = options->Rules});
    if (!doc) {
      io.Err << DiagnosticOf(doc.error(), path, text) << "\n";
      status = ExitFail;
    }
  }
  io.Err.flush();
  return status;
}

}  // namespace velkor::cmd

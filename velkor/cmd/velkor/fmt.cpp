// velkor fmt: a TOML file rewritten by the writer, on standard output; with --check, only
// whether the file is already written that way.

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "velkor/cmd/velkor/commands.hpp"
#include "velkor/toml/parse.hpp"
#include "velkor/toml/write.hpp"

namespace velkor::cmd {

namespace {
// Rewrites one TOML file: the text is read whole, parsed and written anew by the same rule set,
// then printed or, with --check, only compared with the original. The file itself is left as it
// is.
constexpr std::string_view fmtFlags[] = {"check", "sort-keys"};
}  // namespace

int Fmt(std::span<const std::string_view> args, Io& io) {
  static constexpr Usage usage{
      .Name          = "fmt",
      .Synopsis      = "[--toml=1.0|1.1|classic] [--sort-keys] [--check] FILE",
      .Summary       = "Writes a TOML file as velkor lays it out (comments are not kept).",
      .Flags         = fmtFlags,
      .MinPositional = 1,
      .MaxPositional = 1};
  const std::optional<Options> options = ParseOptions(args, usage, io);
  if (!options) return ExitUsage;
  if (options->Help) return ExitOk;

  // Safe to index only below the Help return, since --help may come without a FILE.
  const std::string path(options->Positional[0]);
  // Binary mode keeps the file's own line endings, which the comparison for --check depends on.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    io.Err << "velkor fmt: cannot open " << path << "\n";
    return ExitFail;
  }
  const std::string original{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
  if (file.bad()) {
    io.Err << "velkor fmt: cannot read " << path << "\n";
    return ExitFail;
  }
  const toml::Expected<toml::Document, toml::ParseError> doc =
      toml::ParseString(original, {.rules = options->Rules});
  if (!doc) {
    io.Err << "velkor fmt: " << path << ": " << doc.error().String() << "\n";
    return ExitFail;
  }
  // Sorting happens before the comparison, so --check with --sort-keys also refuses a file whose
  // keys are out of order.
  const toml::Expected<std::string> text =
      toml::Write(**doc, {.Rules = options->Rules, .SortKeys = HasFlag(*options, "sort-keys")});
  if (!text) {
    io.Err << "velkor fmt: " << path << ": " << text.error().Message() << "\n";
    return ExitFail;
  }
  if (HasFlag(*options, "check")) {
    // The comparison is byte for byte. As comments are not kept, a file that has one never passes.
    if (*text == original) return ExitOk;
    io.Err << "velkor fmt: " << path << " is not formatted\n";
    return ExitFail;
  }
  io.Out << *text;
  io.Out.flush();
  return io.Out ? ExitOk : ExitFail;
}

}  // namespace velkor::cmd

// velkor json: a TOML file as plain JSON for jq and friends: indented when standard output is a
// terminal, on one line otherwise (--pretty and --compact decide instead).

#include <algorithm>
#include <ostream>
#include <string>

#include "velkor/ast/plain_json.hpp"
#include "velkor/cmd/velkor/commands.hpp"
#include "velkor/toml/parse.hpp"

namespace velkor::cmd {

namespace {
constexpr std::string_view jsonFlags[] = {"pretty", "compact"};
}  // namespace

// ParseOptions keeps flags in command-line order, so searching from the back finds the last one:
// "--compact --pretty" gives an indent of 2. With neither flag, the terminal test stands.
ast::PlainJSONStyle JSONStyle(const Options& options, const Io& io) {
  bool pretty = io.OutIsTerminal;
  // The last of --pretty and --compact given decides.
  const auto last =
      std::find_if(options.Flags.rbegin(), options.Flags.rend(),
                   [](std::string_view flag) { return flag == "pretty" || flag == "compact"; });
  if (last != options.Flags.rend()) pretty = *last == "pretty";
  return {.Indent = pretty ? 2 : 0};
}

// The parser is given text without a file name, so the error is rebuilt here with the input's
// name; Format also receives the text so that it can quote the faulty line.
std::string DiagnosticOf(const toml::ParseError& err, std::string_view path,
                         std::string_view text) {
  return toml::ParseError(err.Message(), err.Line(), err.Column(), std::string(InputName(path)))
      .Format(text);
}

// std::nullopt means the message is already on io.Err, so the caller has only an exit status left
// to choose.
std::optional<ast::TablePtr> ReadDocument(std::string_view path, const Options& options, Io& io) {
  std::string text;
  if (const std::optional<std::string> failure = ReadInput(path, io, text)) {
    io.Err << InputName(path) << ": error: cannot read: " << *failure << "\n";
    return std::nullopt;
  }
  const auto doc = toml::ParseString(text, {.rules = options.Rules});
  if (!doc) {
    io.Err << DiagnosticOf(doc.error(), path, text) << "\n";
    return std::nullopt;
  }
  return doc->Ptr();
}

int Json(std::span<const std::string_view> args, Io& io) {
  static constexpr Usage usage{
      .Name     = "json",
      .Synopsis = "[--toml=1.0|1.1|classic] [--pretty|--compact] FILE",
      .Summary =
          "Prints a TOML file (- for standard input) as plain JSON: indented on a "
          "terminal, one line otherwise.",
      .Flags         = jsonFlags,
      .MinPositional = 1,
      .MaxPositional = 1};
  const std::optional<Options> options = ParseOptions(args, usage, io);
  if (!options) return ExitUsage;
  // Help returns before the count of positional arguments is checked, so this test must precede
  // the use of Positional[0].
  if (options->Help) return ExitOk;

  const std::optional<ast::TablePtr> doc = ReadDocument(options->Positional[0], *options, io);
  if (!doc) return ExitFail;
  ast::WritePlainJSON(
      **doc,
      [&io](std::string_view piece) {
        // Once a write has failed the remaining pieces are skipped; the stream keeps its failed
        // state for the test below.
        if (io.Out) io.Out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      },
      JSONStyle(*options, io));
  io.Out << '\n';
  // A buffered write error may show up only at the flush, so the stream is tested after it.
  io.Out.flush();
  if (!io.Out) {
    io.Err << "velkor json: cannot write standard output\n";
    return ExitFail;
  }
  return ExitOk;
}

}  // namespace velkor::cmd

// velkor encode: tagged JSON on standard input, the TOML document it describes on standard
// output. The encoder side of a TOML conformance harness.

#include <istream>
#include <iterator>
#include <ostream>
#include <string>

#include "velkor/cmd/velkor/commands.hpp"
#include "velkor/toml/tagged_json.hpp"
#include "velkor/toml/write.hpp"

namespace velkor::cmd {

// Turns tagged JSON into TOML in steps that can each end the run: the options are parsed, the
// input is read whole into one string, that becomes a table, and the table becomes text by the
// rules --toml chose. The text is printed only once all of it exists, so a refused document leaves
// no partial TOML on io.Out.
int Encode(std::span<const std::string_view> args, Io& io) {
  static constexpr Usage usage{
      .Name     = "encode",
      .Synopsis = "[--toml=1.0|1.1|classic] < document.json",
      .Summary  = "Reads a document in tagged JSON on standard input and writes it as TOML.",
      .Flags    = {}};
  const std::optional<Options> options = ParseOptions(args, usage, io);
  if (!options) return ExitUsage;
  if (options->Help) return ExitOk;

  const std::string json{std::istreambuf_iterator<char>(io.In), std::istreambuf_iterator<char>()};
  if (io.In.bad()) {
    io.Err << "Error encoding TOML: cannot read standard input\n";
    return ExitFail;
  }
  const toml::Expected<ast::TablePtr> doc = toml::ReadTaggedJSON(json);
  if (!doc) {
    io.Err << "Error encoding TOML: " << doc.error().Message() << "\n";
    return ExitFail;
  }
  const toml::Expected<std::string> text = toml::Write(**doc, {.Rules = options->Rules});
  if (!text) {
    io.Err << "Error encoding TOML: " << text.error().Message() << "\n";
    return ExitFail;
  }
  io.Out << *text;
  // Text may still sit in the stream's buffer; flushing first lets a failed write show in the
  // state tested next.
  io.Out.flush();
  if (!io.Out) {
    io.Err << "Error encoding TOML: cannot write standard output\n";
    return ExitFail;
  }
  return ExitOk;
}

}  // namespace velkor::cmd

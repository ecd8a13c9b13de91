// velkor decode: TOML on standard input, one line of tagged JSON on standard output, or one
// error line and status 1, as harnwick-tester does, by any rule set: the decoder side of a TOML
// conformance harness.

#include <cerrno>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <unistd.h>

#include "quarnel/read/read.hpp"
#include "velkor/ast/harness.hpp"
#include "velkor/ast/harnwick.hpp"
#include "velkor/cmd/velkor/commands.hpp"
#include "velkor/parse/parse.hpp"

namespace velkor::cmd {

namespace {

constexpr std::string_view decodeSettings[] = {"json"};

// The decoded document lives until the process ends, as in harnwick-tester: the system takes the
// whole tree back at exit at once, far cheaper than freeing it value by value. It stays
// reachable from here, so a leak checker counts it as in use.
const parse::ParseResult* keptDocument = nullptr;

}  // namespace

int Decode(std::span<const std::string_view> args, Io& io) {
  static constexpr Usage usage{
      .Name     = "decode",
      .Synopsis = "[--toml=1.0|1.1|classic] [--json=harness|classic] < document.toml",
      .Summary =
          "Reads a TOML document on standard input and writes it as one line of tagged "
          "JSON: the harness form (default for 1.0 and 1.1) or harnwick-tester's "
          "(default for classic).",
      .Flags    = {},
      .Settings = decodeSettings};
  const std::optional<Options> options = ParseOptions(args, usage, io);
  if (!options) return ExitUsage;
  if (options->Help) return ExitOk;

  bool classicJSON = options->Rules == parse::Rules::Classic;
  if (const std::optional<std::string_view> form = SettingOf(*options, "json")) {
    if (*form != "harness" && *form != "classic") {
      io.Err << "velkor decode: unknown JSON form \"" << *form
             << "\" (expected harness or classic)\n"
             << "usage: velkor decode " << usage.Synopsis << "\n";
      return ExitUsage;
    }
    classicJSON = *form == "classic";
  }

  // Standard input itself is read as harnwick-tester reads it, straight from the file
  // descriptor, so that a read error gives its words too.
  keptDocument = new parse::ParseResult(
      &io.In == &std::cin
          ? parse::RunWithoutSanityChecks(quarnel::read::FileDescriptor{STDIN_FILENO},
                                          {.rules = options->Rules})
          : parse::RunWithoutSanityChecks(io.In, {.rules = options->Rules}));
  const parse::ParseResult& doc = *keptDocument;
  if (doc.Err) {
    io.Err << "Error decoding TOML: " << doc.Err.Message() << "\n";
    return ExitFail;
  }
  // The JSON goes out in pieces as it is made, so the whole text never sits in memory.
  errno                 = 0;
  const auto writePiece = [&io](std::string_view piece) {
    if (io.Out) io.Out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  };
  if (classicJSON) {
    ast::WriteHarnwick(*doc.Root, writePiece);
  } else {
    ast::WriteHarnessJSON(*doc.Root, writePiece);
  }
  io.Out << '\n';
  io.Out.flush();
  if (!io.Out) {
    const int failure = errno;
    io.Err << "Error writing output: "
           << (failure != 0 ? std::strerror(failure) : "cannot write standard output") << "\n";
    return ExitFail;
  }
  return ExitOk;
}

}  // namespace velkor::cmd

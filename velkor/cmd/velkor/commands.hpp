// The velkor command's subcommands and what they share: the streams they use and the option
// parser that reads --toml and the subcommand's own flags. Each subcommand is a function in its
// own file, listed in the table in main.cpp.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velkor/parse/rules.hpp"

namespace velkor::cmd {

// The streams a subcommand reads and writes.
struct Io {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
};

// Exit statuses: done; the input was refused (bad document, unwritable value, fmt --check found
// a change); the command line was wrong.
inline constexpr int ExitOk    = 0;
inline constexpr int ExitFail  = 1;
inline constexpr int ExitUsage = 2;

// What a subcommand's command line says.
struct Options {
  parse::Rules Rules = parse::Rules::Toml110;  // --toml=1.0|1.1|classic (default 1.1)
  std::vector<std::string_view> Flags;         // the subcommand's own flags given, without "--"
  std::vector<std::string_view> Positional;    // the other arguments, in order
  bool Help = false;                           // -h or --help
};

// A subcommand's description for the option parser and its help text.
struct Usage {
  std::string_view Name;                       // "encode"
  std::string_view Synopsis;                   // "[--toml=1.0|1.1|classic] < tagged.json"
  std::string_view Summary;                    // one line
  std::span<const std::string_view> Flags;     // the flags it takes besides --toml ("check")
  std::size_t MinPositional = 0, MaxPositional = 0;
};

// Reads `args` (the arguments after the subcommand's name): --toml=VALUE or --toml VALUE, the
// subcommand's flags as --NAME, -h and --help, "--" before positional arguments. On a mistake
// it writes "velkor NAME: <what>" and the usage line to io.Err and gives nothing; the caller
// returns ExitUsage. With --help it writes the usage to io.Out and sets Help.
std::optional<Options> ParseOptions(std::span<const std::string_view> args, const Usage& usage,
                                    Io& io);

// Whether `options` holds the flag `name`.
bool HasFlag(const Options& options, std::string_view name);

// Subcommands: each takes the arguments after its name and gives the exit status.
int Encode(std::span<const std::string_view> args, Io& io);  // tagged JSON -> TOML
int Fmt(std::span<const std::string_view> args, Io& io);     // TOML file -> rewritten TOML

}  // namespace velkor::cmd

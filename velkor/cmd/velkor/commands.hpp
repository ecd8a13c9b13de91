// The velkor command's subcommands and what they share: the streams they use and the option
// parser that reads --toml and the subcommand's own flags. Each subcommand is a function in its
// own file, listed in the table in main.cpp.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/ast/plain_json.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/toml/error.hpp"

namespace velkor::cmd {

// The streams a subcommand reads and writes.
struct Io {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  // Whether Out is a terminal (velkor json and get pretty-print for people, one line for tools).
  bool OutIsTerminal = false;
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
  // The subcommand's own options with a value given (the last one of each name), name without
  // "--": {"json", "classic"}.
  std::vector<std::pair<std::string_view, std::string_view>> Settings;
  bool Help       = false;  // -h or --help
  bool RulesGiven = false;  // whether --toml was given
};

// A subcommand's description for the option parser and its help text.
struct Usage {
  std::string_view Name;                            // "encode"
  std::string_view Synopsis;                        // "[--toml=1.0|1.1|classic] < tagged.json"
  std::string_view Summary;                         // one line
  std::span<const std::string_view> Flags;          // the flags it takes besides --toml ("check")
  std::span<const std::string_view> Settings = {};  // options with a value besides --toml
                                                    // ("json")
  std::size_t MinPositional = 0, MaxPositional = 0;
};

// Reads `args` (the arguments after the subcommand's name): --toml=VALUE or --toml VALUE, the
// subcommand's settings the same way (--NAME=VALUE or --NAME VALUE), its flags as --NAME, -h and
// --help, "--" before positional arguments. On a mistake it writes "velkor NAME: <what>" and the
// usage line to io.Err and gives nothing; the caller returns ExitUsage. With --help it writes the
// usage to io.Out and sets Help.
std::optional<Options> ParseOptions(std::span<const std::string_view> args, const Usage& usage,
                                    Io& io);

// Whether `options` holds the flag `name`.
bool HasFlag(const Options& options, std::string_view name);

// The value of the setting `name` given last, or nothing when it was not given.
std::optional<std::string_view> SettingOf(const Options& options, std::string_view name);

// Reads the whole file at `path` into `text`, or standard input (io.In) when `path` is "-".
// Gives nothing on success, else the reason in the system's words, starting in lower case:
// "no such file or directory", "is a directory", "permission denied".
std::optional<std::string> ReadInput(std::string_view path, Io& io, std::string& text);

// The name a message gives the input `path`: "<stdin>" for "-", else the path itself.
std::string_view InputName(std::string_view path);

// The decoder's error `err` for the text `text` read from `path` ("-": standard input) as
// toml::ParseError::Format writes it, with InputName(path) as its file:
//   config.toml:2:5: error: unexpected input (expected a value)
//   b =
//       ^
std::string DiagnosticOf(const toml::ParseError& err, std::string_view path, std::string_view text);

// Reads and decodes the TOML file at `path` ("-": standard input) by options.Rules. On failure
// it writes the error to io.Err (FILE: error: cannot read: <reason>, or the decoder's error as
// DiagnosticOf gives it, then a line feed) and gives nothing.
std::optional<ast::TablePtr> ReadDocument(std::string_view path, const Options& options, Io& io);

// How velkor json and get lay out JSON: indented when io.Out is a terminal, on one line
// otherwise; the last of the flags --pretty and --compact given decides instead.
ast::PlainJSONStyle JSONStyle(const Options& options, const Io& io);

// Subcommands: each takes the arguments after its name and gives the exit status.
int Encode(std::span<const std::string_view> args, Io& io);  // tagged JSON -> TOML
int Fmt(std::span<const std::string_view> args, Io& io);     // TOML file -> rewritten TOML
int Decode(std::span<const std::string_view> args, Io& io);  // TOML -> one line of tagged JSON
int Check(std::span<const std::string_view> args, Io& io);   // TOML files -> their errors
int Json(std::span<const std::string_view> args, Io& io);    // TOML file -> plain JSON
int Get(std::span<const std::string_view> args, Io& io);     // one value of a TOML file

}  // namespace velkor::cmd

// velkor: TOML tools on one command. `velkor <subcommand> [options]`; each subcommand is a
// function of velkor/cmd/velkor/commands.hpp, listed in the table below.
//
// Exit statuses: 0 done; 1 the input was refused; 2 a wrong command line (or a misuse failure of
// the toolkit, which correct use never reaches).

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <span>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "velkor/cmd/velkor/commands.hpp"

#ifndef VELKOR_VERSION
// Used when the build defines no version of its own.
#define VELKOR_VERSION "unknown"
#endif

namespace {

using velkor::cmd::Io;

// `Run` gets the arguments after the subcommand's name and returns the exit status of the process.
struct Subcommand {
  std::string_view Name;
  int (*Run)(std::span<const std::string_view>, Io&);
  std::string_view Summary;
};

// The order here is the order of the usage text. A new subcommand needs just a row, since both the
// listing and the dispatch loop walk this table.
constexpr Subcommand subcommands[] = {
    {"encode", velkor::cmd::Encode, "tagged JSON on standard input -> TOML on standard output"},
    {"fmt", velkor::cmd::Fmt,
     "print a TOML file rewritten by the writer (--check: exit 1 if it would change)"},
    {"decode", velkor::cmd::Decode,
     "TOML on standard input -> one line of tagged JSON (a harness's decoder)"},
    {"check", velkor::cmd::Check,
     "report the errors of TOML files as compilers do (exit 1 if any)"},
    {"json", velkor::cmd::Json, "print a TOML file as plain JSON (for jq)"},
    {"get", velkor::cmd::Get, "print one value of a TOML file by its key path (servers[0].name)"},
};

void writeUsage(std::ostream& out) {
  out << "usage: velkor <subcommand> [options]\n"
         "       velkor --help | --version\n"
         "\n"
         "Subcommands:\n";
  for (const Subcommand& sub : subcommands) {
    // Pads names to eight columns: "fmt" gets five blanks and "encode" two. A name of eight or
    // more letters still gets one, and the test keeps the unsigned subtraction from wrapping.
    out << "  " << sub.Name << std::string(sub.Name.size() < 8 ? 8 - sub.Name.size() : 1, ' ')
        << sub.Summary << "\n";
  }
  out << "\nEvery subcommand takes --toml=1.0|1.1|classic (default 1.1) and --help.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // This has to run before the first input or output on the standard streams to be sure of taking
  // effect.
  std::ios::sync_with_stdio(false);
  // argv[0] is skipped unless argc is 0, when the range is empty. The views point into argv, which
  // lives as long as the process, so options may keep them.
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The terminal test is made once here and passed on in Io, so a subcommand needn't ask the
  // system itself.
  Io io{std::cin, std::cout, std::cerr, ::isatty(STDOUT_FILENO) != 0};
  if (args.empty()) {
    std::cerr << "velkor: missing subcommand\n";
    writeUsage(std::cerr);
    return velkor::cmd::ExitUsage;
  }
  const std::string_view name = args[0];
  if (name == "-h" || name == "--help" || name == "help") {
    writeUsage(std::cout);
    return velkor::cmd::ExitOk;
  }
  if (name == "--version") {
    std::cout << "velkor " << VELKOR_VERSION << "\n";
    return velkor::cmd::ExitOk;
  }
  for (const Subcommand& sub : subcommands) {
    if (sub.Name != name) continue;
    try {
      const int status = sub.Run(std::span<const std::string_view>(args).subspan(1), io);
      std::cout.flush();
      return status;
    } catch (const quarnel::format::Fatal& failure) {
      // Output written before the failure goes out ahead of the message, which keeps the two in
      // order when both streams share a terminal.
      std::cout.flush();
      std::cerr << failure.what() << "\n";
      return velkor::cmd::ExitUsage;
    } catch (const std::bad_alloc&) {
      std::cout.flush();
      // A fixed text, so reporting the lack of memory needs no string to be built.
      std::cerr << "out of memory\n";
      return velkor::cmd::ExitUsage;
    }
  }
  std::cerr << "velkor: unknown subcommand \"" << name << "\"\n";
  writeUsage(std::cerr);
  return velkor::cmd::ExitUsage;
}

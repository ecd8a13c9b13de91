/*
 * Turns a subcommand's arguments into Options in one pass from left to right, guided by the Usage
 * the subcommand hands in: it lists the flags without a value, the settings with one, and the
 * allowed number of positional arguments. The first mistake ends the pass with a message, the
 * usage line and std::nullopt, so a caller only has to return its exit status. The lookups at the
 * end then search the collected lists. Names and values stay views into the arguments, which
 * therefore have to outlive the Options.
 */
#include <algorithm>
#include <ostream>
#include <string>

#include "velkor/cmd/velkor/commands.hpp"

namespace velkor::cmd {

namespace {

void writeUsage(std::ostream& out, const Usage& usage) {
  out << "usage: velkor " << usage.Name << " " << usage.Synopsis << "\n";
}

// Always returns std::nullopt, so a caller can report and leave in one return statement.
std::optional<Options> refuse(const Usage& usage, Io& io, const std::string& what) {
  io.Err << "velkor " << usage.Name << ": " << what << "\n";
  writeUsage(io.Err, usage);
  return std::nullopt;
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string_view> args, const Usage& usage,
                                    Io& io) {
  Options options;
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is shorter than two characters and so counts as positional, which lets it stand
    // for standard input. After "--" the same holds for any argument, even a second "--".
    if (optionsDone || arg.size() < 2 || arg[0] != '-') {
      options.Positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    // Help ends the pass at once: later arguments are not looked at and a missing file is no
    // error, but a mistake before it is still refused.
    if (arg == "-h" || arg == "--help") {
      options.Help = true;
      io.Out << usage.Summary << "\n";
      writeUsage(io.Out, usage);
      return options;
    }
    if (!arg.starts_with("--")) return refuse(usage, io, "unknown option " + std::string(arg));
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> value;
    // Splits at the first "=", so a value may contain more of them. "--toml=" has a value that is
    // empty, which differs from having none.
    if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name  = name.substr(0, eq);
    }
    if (name == "toml") {
      if (!value) {
        if (i + 1 == args.size()) return refuse(usage, io, "--toml needs a value");
        // The next argument is taken as the value whatever it looks like, even if it starts with a
        // dash.
        value = args[++i];
      }
      const std::optional<parse::Rules> rules = parse::RulesNamed(*value);
      if (!rules) {
        return refuse(
            usage, io,
            "unknown TOML version \"" + std::string(*value) + "\" (expected 1.0, 1.1 or classic)");
      }
      // A repeated --toml overwrites the earlier one, so the last decides.
      options.Rules      = *rules;
      options.RulesGiven = true;
      continue;
    }
    if (std::find(usage.Settings.begin(), usage.Settings.end(), name) != usage.Settings.end()) {
      if (!value) {
        if (i + 1 == args.size())
          return refuse(usage, io, "--" + std::string(name) + " needs a value");
        value = args[++i];
      }
      options.Settings.emplace_back(name, *value);
      continue;
    }
    if (std::find(usage.Flags.begin(), usage.Flags.end(), name) != usage.Flags.end()) {
      if (value) return refuse(usage, io, "--" + std::string(name) + " takes no value");
      options.Flags.push_back(name);
      continue;
    }
    return refuse(usage, io, "unknown option --" + std::string(name));
  }
  if (options.Positional.size() < usage.MinPositional) {
    return refuse(usage, io, "missing argument");
  }
  // With a maximum of 1 and the arguments a and b, Positional[1] names b, the first one too many.
  if (options.Positional.size() > usage.MaxPositional) {
    return refuse(
        usage, io,
        "unexpected argument \"" + std::string(options.Positional[usage.MaxPositional]) + "\"");
  }
  return options;
}

bool HasFlag(const Options& options, std::string_view name) {
  return std::find(options.Flags.begin(), options.Flags.end(), name) != options.Flags.end();
}

// Searches from the back, so the last of several equal settings wins.
std::optional<std::string_view> SettingOf(const Options& options, std::string_view name) {
  for (auto it = options.Settings.rbegin(); it != options.Settings.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

}  // namespace velkor::cmd

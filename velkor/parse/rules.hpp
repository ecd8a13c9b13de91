// The rule sets velkor reads and writes TOML by: the decoder command's own older, stricter rules
// and the published TOML 1.0.0 and 1.1.0. A rule set is a value handed to a call, never a global.
#pragma once

#include <optional>
#include <string_view>

namespace velkor::parse {

// Which TOML rules a document is read or written by.
//   Classic: harnwick-tester's rules (arrays of one type, tabs escaped in basic strings, no
//            leading zeros in exponents, and the redefinitions it has always accepted).
//   Toml100: TOML 1.0.0.
//   Toml110: TOML 1.1.0.
enum class Rules { Classic, Toml100, Toml110 };

// The name of a rule set as the velkor command's --toml option spells it: "classic", "1.0", "1.1".
constexpr std::string_view RulesName(Rules rules) {
  switch (rules) {
    case Rules::Classic:
      return "classic";
    case Rules::Toml100:
      return "1.0";
    case Rules::Toml110:
      return "1.1";
  }
  return "classic";
}

// The rule set a --toml option names ("classic", "1.0", "1.1", also "1.0.0" and "1.1.0"), or
// nothing for any other text.
constexpr std::optional<Rules> RulesNamed(std::string_view name) {
  if (name == "classic") return Rules::Classic;
  if (name == "1.0" || name == "1.0.0") return Rules::Toml100;
  if (name == "1.1" || name == "1.1.0") return Rules::Toml110;
  return std::nullopt;
}

}  // namespace velkor::parse

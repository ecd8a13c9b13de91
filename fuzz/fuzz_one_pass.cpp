// Fuzz target: bytes in, decoded twice by each rule set, once by the grammar's combinator forms
// alone (the one-pass matchers switched off) and once with the one-pass matchers. A finding is
// any difference in the outcome, to the byte: the JSON line, or the error message and what was
// filed before it; or an exception escaping a decode.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/parse/scan.hpp"

namespace {

[[noreturn]] void finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_one_pass: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The outcome of decoding `input` by `rules` with the one-pass matchers switched to `on`.
std::string outcome(bool on, std::string_view input, velkor::parse::Rules rules) {
  const bool before              = velkor::parse::detail::onePass;
  velkor::parse::detail::onePass = on;
  const velkor::parse::ParseResult r =
      velkor::parse::RunWithoutSanityChecks(input, {.rules = rules});
  velkor::parse::detail::onePass = before;
  const std::string filed        = r.Root ? r.Root->MakeHarnwick() : "(no root)";
  return r.Err ? "error: " + r.Err.Message() + "\nfiled: " + filed : filed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    for (const velkor::parse::Rules rules :
         {velkor::parse::Rules::Classic, velkor::parse::Rules::Toml100,
          velkor::parse::Rules::Toml110}) {
      const std::string slow = outcome(false, input, rules);
      const std::string fast = outcome(true, input, rules);
      if (slow != fast) {
        finding("the one-pass matchers disagree with the rules",
                std::string(velkor::parse::RulesName(rules)) +
                    "\n  by the rules alone:  " + slow.substr(0, 2000) +
                    "\n  with the one-pass matchers: " + fast.substr(0, 2000));
      }
    }
  } catch (const std::exception& failure) {
    finding("exception escaped the decoder", failure.what());
  } catch (...) {
    finding("exception escaped the decoder", "(not a std::exception)");
  }
  return 0;
}

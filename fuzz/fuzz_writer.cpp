// Fuzz target: bytes in, the TOML writer's properties out. When the bytes are a valid TOML
// document by any rule set, writing it in every rule set and layout must read back to the same
// conformance JSON and writing that again must give the same text (tests/roundtrip.hpp). When they
// are tagged JSON, the document read from them must be written, or refused with an error, and what
// is written must read back to the same document. A finding is a broken property or an
// exception escaping either.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "velkor/parse/rules.hpp"
#include "velkor/toml/parse.hpp"
#include "velkor/toml/tagged_json.hpp"
#include "velkor/toml/write.hpp"

#include "tests/roundtrip.hpp"

namespace {

[[noreturn]] void finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_writer: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    for (const velkor::parse::Rules rules :
         {velkor::parse::Rules::Classic, velkor::parse::Rules::Toml100,
          velkor::parse::Rules::Toml110}) {
      const std::string bad = velkor::testing::CheckWriteRoundTrips(input, rules);
      if (!bad.empty()) {
        finding("round trip", "read by " + std::string(velkor::parse::RulesName(rules)) + ", " +
                                  bad.substr(0, 4000));
      }
    }

    const velkor::toml::Expected<velkor::ast::TablePtr> doc = velkor::toml::ReadTaggedJSON(input);
    if (!doc) {
      if (doc.Err().Message().find('\n') != std::string::npos) {
        finding("a tagged JSON error of more than one line", doc.Err().Message());
      }
      return 0;
    }
    const std::string json = (*doc)->MakeHarnwick();
    for (const velkor::parse::Rules rules :
         {velkor::parse::Rules::Classic, velkor::parse::Rules::Toml100,
          velkor::parse::Rules::Toml110}) {
      const velkor::toml::Expected<std::string> text = velkor::toml::Write(**doc, {.Rules = rules});
      if (!text) continue;  // a value these rules cannot hold
      const velkor::toml::Expected<velkor::ast::TablePtr> back =
          velkor::toml::ParseString(*text, {.rules = rules});
      if (!back) finding("encoded TOML does not read back", back.Err().Message() + "\n" + *text);
      if ((*back)->MakeHarnwick() != json) {
        finding("encoded TOML reads back to another document",
                (*back)->MakeHarnwick() + "\n" + json);
      }
    }
  } catch (const std::exception& failure) {
    finding("exception escaped", failure.what());
  } catch (...) {
    finding("exception escaped", "(not a std::exception)");
  }
  return 0;
}

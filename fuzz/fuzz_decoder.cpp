// Fuzz target: bytes in, the TOML decoder as the command runs it (the classic rules), then by
// TOML 1.0 and 1.1. A finding, by any of them, is an exception
// escaping the decoder, an error message that is not one line ending in a position inside the
// input, a conformance JSON line of the wrong shape (tests/conformance_shape.hpp), or a
// different outcome when the same bytes come through a reader in tiny pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"

#include "tests/conformance_shape.hpp"

namespace {

[[noreturn]] void finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_decoder: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Hands out the bytes one to seven at a time, so that every look-ahead of the grammar crosses
// refills of the reader.
class TrickleSource final : public quarnel::read::ByteSource {
 public:
  explicit TrickleSource(std::string_view bytes) : bytes_(bytes) {}

  std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t size) override {
    if (bytes_.empty()) return {0, quarnel::read::EndOfFile()};
    std::size_t n = 1 + turn_++ % 7;
    n             = std::min({n, size, bytes_.size()});
    std::copy_n(bytes_.data(), n, into);
    bytes_.remove_prefix(n);
    return {n, quarnel::Error()};
  }

 private:
  std::string_view bytes_;
  std::size_t turn_ = 0;
};

// What the command would print: the JSON line or the error message.
std::string outcome(const velkor::parse::ParseResult& result) {
  return result.Err ? "error: " + result.Err.Message() : result.Root->MakeHarnwick();
}

// Decodes `input` by `rules` and checks the outcome.
void check(std::string_view input, velkor::parse::Rules rules) {
  const velkor::parse::Options options{.rules = rules};
  const velkor::parse::ParseResult result = velkor::parse::RunWithoutSanityChecks(input, options);
  if (result.Err) {
    const std::string& message = result.Err.Message();
    if (const std::string bad = velkor::testing::CheckErrorMessage(message); !bad.empty()) {
      finding(bad, message);
    }
    if (const std::string bad = velkor::testing::CheckErrorPosition(input, message); !bad.empty()) {
      finding(bad, message);
    }
    // Text in memory cannot fail to be read.
    if (message.starts_with("unexpected error")) finding("a read error on text", message);
  }
  if (!result.Root) finding("no root table", "");
  quarnel::read::Reader trickle(std::make_shared<TrickleSource>(input), 16);
  const velkor::parse::ParseResult again = velkor::parse::RunWithoutSanityChecks(trickle, options);
  if (outcome(again) != outcome(result)) {
    finding("read in pieces the input gives",
            outcome(again).substr(0, 2000) + "\n  instead of " + outcome(result).substr(0, 2000));
  }
  if (result.Err) return;
  const std::string json = result.Root->MakeHarnwick();
  if (const std::string bad =
          velkor::testing::CheckConformanceJSON(json, rules != velkor::parse::Rules::Classic);
      !bad.empty()) {
    finding(bad, json.substr(0, 2000));
  }
  const std::string text = result.Root->String();
  if (text.empty() || text.front() != '{' || text.back() != '}' ||
      text.find('\n') != std::string::npos) {
    finding("bad text form", text.substr(0, 2000));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    for (const velkor::parse::Rules rules :
         {velkor::parse::Rules::Classic, velkor::parse::Rules::Toml100,
          velkor::parse::Rules::Toml110}) {
      check(input, rules);
    }
  } catch (const std::exception& failure) {
    finding("exception escaped the decoder", failure.what());
  } catch (...) {
    finding("exception escaped the decoder", "(not a std::exception)");
  }
  return 0;
}

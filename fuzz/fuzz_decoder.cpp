// Fuzz target: bytes in, the TOML decoder as the command runs it. A finding is an exception
// escaping the decoder, an error message that is not one line ending in the position, or a
// conformance JSON line of the wrong shape (tests/conformance_shape.hpp).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const velkor::parse::ParseResult result = velkor::parse::RunWithoutSanityChecks(input);
    if (result.Err) {
      const std::string& message = result.Err.Message();
      if (const std::string bad = velkor::testing::CheckErrorMessage(message); !bad.empty()) {
        finding(bad, message);
      }
      return 0;
    }
    if (!result.Root) finding("success without a root table", "");
    const std::string json = result.Root->MakeHarnwick();
    if (const std::string bad = velkor::testing::CheckConformanceJSON(json); !bad.empty()) {
      finding(bad, json.substr(0, 2000));
    }
    const std::string text = result.Root->String();
    if (text.empty() || text.front() != '{' || text.back() != '}' ||
        text.find('\n') != std::string::npos) {
      finding("bad text form", text.substr(0, 2000));
    }
  } catch (const std::exception& failure) {
    finding("exception escaped the decoder", failure.what());
  } catch (...) {
    finding("exception escaped the decoder", "(not a std::exception)");
  }
  return 0;
}

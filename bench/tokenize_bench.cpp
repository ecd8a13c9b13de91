// The tokenizer's per-rune cost over 10 MB of mixed ASCII and multi-byte text read from an
// std::istream:
//   RuneLoop: NextRune + Accept on the root;
//   ForkLoop: a fork per rune (Fork, NextRune, Accept, Merge).
// Both reset the root and flush the input every 4096 runes, as the parser does after a match,
// so storage stays warm. Reports ns/rune of each and, at the end, the ratio ForkLoop / RuneLoop.
//
//   build/release/bench/quarnel_tokenize_bench
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/tokenize/api.hpp"

#include "bench/rune_bench.hpp"

namespace {

using quarnel::tokenize::API;
using quarnel::tokenize::NewAPI;

constexpr std::size_t kInputSize  = 10 * 1024 * 1024;
constexpr std::int64_t kFlushEach = 4096;

// About 10 MB: ASCII words, two-, three- and four-byte runes and line feeds.
const std::string& Input() {
  static const std::string text = [] {
    const std::vector<std::string> pieces = {
        "key = ",
        "\"caf\xC3\xA9\"",
        " # price \xE2\x82\xAC 12\n",
        "[table.sub]\n",
        "clef = \xF0\x9D\x84\x9E",
        " ok\n",
        "na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC\n",
    };
    return bench::RepeatPieces(pieces, kInputSize);
  }();
  return text;
}

void RuneLoop(benchmark::State& state) {
  std::int64_t runes = 0;
  for (auto _ : state) {
    std::istringstream stream(Input());
    auto root       = NewAPI(stream);
    std::int64_t at = 0;
    while (!root->NextRune().second) {
      root->Accept();
      if (++at % kFlushEach == 0) {
        root->Reset();
        root->FlushInput();
      }
    }
    runes += root->Result().Cursor().Rune;
    benchmark::DoNotOptimize(root->Result().Cursor());
  }
  bench::ReportPerRune(state, runes, Input().size());
}

void ForkLoop(benchmark::State& state) {
  std::int64_t runes = 0;
  for (auto _ : state) {
    std::istringstream stream(Input());
    auto root       = NewAPI(stream);
    std::int64_t at = 0;
    for (;;) {
      API& fork = root->Fork();
      if (fork.NextRune().second) break;
      fork.Accept();
      fork.Merge();
      if (++at % kFlushEach == 0) {
        root->Reset();
        root->FlushInput();
      }
    }
    runes += root->Result().Cursor().Rune;
    benchmark::DoNotOptimize(root->Result().Cursor());
  }
  bench::ReportPerRune(state, runes, Input().size());
}

BENCHMARK(RuneLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(ForkLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The input is made before any loop runs, so that neither loop's measure (time or a profile
  // of the loop's function) includes its generation.
  Input();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto runeLoop = reporter.nsPerRune.find("RuneLoop");
  const auto forkLoop = reporter.nsPerRune.find("ForkLoop");
  if (runeLoop != reporter.nsPerRune.end() && forkLoop != reporter.nsPerRune.end()) {
    std::printf("RuneLoop %.2f ns/rune, ForkLoop %.2f ns/rune, ratio ForkLoop/RuneLoop %.2f\n",
                runeLoop->second, forkLoop->second, forkLoop->second / runeLoop->second);
  }
  benchmark::Shutdown();
  return 0;
}

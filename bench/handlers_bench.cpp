// The per-rune cost of the common matcher shapes over 10 MB inputs, run the way the parser runs
// them: on the root, reset, fork, match, merge (or step over one rune when nothing matches),
// flush. Each input is also read by the plain NextRune + Accept loop on the root, and the report
// ends with every matcher's ns/rune next to that loop's.
//
//   build/release/bench/quarnel_handlers_bench
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

#include "bench/rune_bench.hpp"

namespace {

using quarnel::tokenize::A;
using quarnel::tokenize::API;
using quarnel::tokenize::C;
using quarnel::tokenize::Handler;
using quarnel::tokenize::NewAPI;
using quarnel::tokenize::T;

constexpr std::size_t kInputSize = 10 * 1024 * 1024;

// About 10 MB of `pieces` in a varying order.
std::string repeat(const std::vector<std::string>& pieces) {
  return bench::RepeatPieces(pieces, kInputSize);
}

const std::string& digitsInput() {
  static const std::string text = repeat({"1234567890 ", "42 ", "7 ", "99999 ", "31415926535 "});
  return text;
}
const std::string& keysInput() {
  static const std::string text =
      repeat({"bare_key ", "Another-Key ", "x1 ", "a_b-c_d-e_f ", "KEY_2024 "});
  return text;
}
const std::string& newlinesInput() {
  static const std::string text = repeat({"\n", "\r\n", "\n\n", "\r\n\r\n"});
  return text;
}
const std::string& commentsInput() {
  static const std::string text =
      repeat({"# a comment on its own line\n", "#\n",
              "# caf\xC3\xA9 \xE2\x82\xAC 12 \xE6\x97\xA5\n", "# short\r\n"});
  return text;
}
const std::string& floatsInput() {
  static const std::string text =
      repeat({"3.14159 ", "-2.5e10 ", "1e-5 ", "6.02214076e23 ", "0.1 ", "+17.25 "});
  return text;
}

// The plain loop: NextRune + Accept on the root, flushed every 4096 runes.
void runeLoop(benchmark::State& state, const std::string& input) {
  std::int64_t runes = 0;
  for (auto _ : state) {
    auto root       = NewAPI(std::string_view(input));
    std::int64_t at = 0;
    while (!root->NextRune().second) {
      root->Accept();
      if (++at % 4096 == 0) {
        root->Reset();
        root->FlushInput();
      }
    }
    runes += root->Result().Cursor().Rune;
    benchmark::DoNotOptimize(root->Result().Cursor());
  }
  bench::ReportPerRune(state, runes, input.size());
}

// `handler` at every position as the parser would run it; a rune nothing matches is stepped over.
void matcherLoop(benchmark::State& state, const Handler& handler, const std::string& input) {
  std::int64_t runes   = 0;
  std::int64_t matches = 0;
  for (auto _ : state) {
    auto root = NewAPI(std::string_view(input));
    for (;;) {
      root->Reset();
      API& fork = root->Fork();
      if (handler(fork)) {
        fork.Merge();
        ++matches;
      } else {
        if (root->NextRune().second) break;
        root->Accept();
      }
      root->FlushInput();
    }
    runes += root->Result().Cursor().Rune;
    benchmark::DoNotOptimize(root->Result().Cursor());
  }
  state.counters["matches"] =
      static_cast<double>(matches) / static_cast<double>(state.iterations());
  bench::ReportPerRune(state, runes, input.size());
}

const Handler& digits() {
  static const Handler h = A.Digits;
  return h;
}
const Handler& bareKey() {
  static const Handler h =
      C.OneOrMore(C.Any(A.ASCIILower, A.ASCIIUpper, A.Digit, A.Underscore, A.Minus));
  return h;
}
const Handler& newline() {
  static const Handler h = A.Newline;
  return h;
}
const Handler& comment() {
  static const Handler h = C.Seq(A.Hash, A.UntilEndOfLine);
  return h;
}
const Handler& float64() {
  static const Handler h =
      T.Float64(quarnel::tokenize::Any(),
                C.Seq(A.Signed(A.Float), C.Optional(C.Seq(A.Runes('e', 'E'), A.Signed(A.Digits)))));
  return h;
}

void DigitsRuneLoop(benchmark::State& state) { runeLoop(state, digitsInput()); }
void Digits(benchmark::State& state) { matcherLoop(state, digits(), digitsInput()); }
void KeysRuneLoop(benchmark::State& state) { runeLoop(state, keysInput()); }
void BareKey(benchmark::State& state) { matcherLoop(state, bareKey(), keysInput()); }
void NewlinesRuneLoop(benchmark::State& state) { runeLoop(state, newlinesInput()); }
void Newline(benchmark::State& state) { matcherLoop(state, newline(), newlinesInput()); }
void CommentsRuneLoop(benchmark::State& state) { runeLoop(state, commentsInput()); }
void Comment(benchmark::State& state) { matcherLoop(state, comment(), commentsInput()); }
void FloatsRuneLoop(benchmark::State& state) { runeLoop(state, floatsInput()); }
void Float64(benchmark::State& state) { matcherLoop(state, float64(), floatsInput()); }

BENCHMARK(DigitsRuneLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Digits)->Unit(benchmark::kMillisecond);
BENCHMARK(KeysRuneLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BareKey)->Unit(benchmark::kMillisecond);
BENCHMARK(NewlinesRuneLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Newline)->Unit(benchmark::kMillisecond);
BENCHMARK(CommentsRuneLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Comment)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatsRuneLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Float64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* pairs[][2] = {{"Digits", "DigitsRuneLoop"},
                            {"BareKey", "KeysRuneLoop"},
                            {"Newline", "NewlinesRuneLoop"},
                            {"Comment", "CommentsRuneLoop"},
                            {"Float64", "FloatsRuneLoop"}};
  for (const auto& [matcher, loop] : pairs) {
    const auto m = reporter.nsPerRune.find(matcher);
    const auto l = reporter.nsPerRune.find(loop);
    if (m == reporter.nsPerRune.end() || l == reporter.nsPerRune.end()) continue;
    std::printf("%-8s %6.2f ns/rune, plain rune loop %5.2f ns/rune, ratio %.2f\n", matcher,
                m->second, l->second, m->second / l->second);
  }
  benchmark::Shutdown();
  return 0;
}

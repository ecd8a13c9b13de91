// What the per-rune benchmarks (tokenize_bench.cpp, handlers_bench.cpp) share: their inputs made
// of pieces in a varying order, the ns/rune counter, and a console report that keeps each run's
// ns/rune so a program can print their ratios at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

// At least `size` bytes of `pieces` in a varying order.
inline std::string RepeatPieces(const std::vector<std::string>& pieces, std::size_t size) {
  std::string out;
  out.reserve(size + 64);
  for (std::size_t i = 0; out.size() < size; ++i) out += pieces[(i * 7 + i / 3) % pieces.size()];
  return out;
}

// Sets the "time/rune" counter from the runes read by all iterations, and the bytes processed.
inline void ReportPerRune(benchmark::State& state, std::int64_t runes, std::size_t bytes) {
  state.counters["time/rune"] = benchmark::Counter(
      static_cast<double>(runes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// The console report, plus the ns/rune of each run (a single run, or the mean of repetitions)
// under its function name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto counter = run.counters.find("time/rune");
      if (counter == run.counters.end()) continue;
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean") {
        nsPerRune[run.run_name.function_name] = counter->second.value * 1e9;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nsPerRune;
};

}  // namespace bench

// Writing TOML: velkor's writer (velkor/toml/write.hpp) against toml++'s toml_formatter on the
// same documents, each decoded first by its own library, writing to a stream that discards
// what it gets (so both write in pieces) and into one string in memory. Reports bytes written
// per second and, as counters, the peak heap the writing itself takes (peak_heap_MB, above what
// the decoded document holds) and the bytes written. toml++ is for measuring only.
//
// Documents: <shape>.toml of the corpus shapes, read from $VELKOR_BENCH_CORPUS, else from the
// build's bench corpus (see decode_bench.cpp).
//
//   VELKOR_BENCH_CORPUS=/tmp/corpus build/release/bench/write_bench --benchmark_filter=mixed
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The macros must stand before the include, because the header reads them as it is preprocessed.
// Header-only mode compiles toml++ into this program, so no separate library has to be linked.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_UNRELEASED_FEATURES 0
#include <toml++/toml.h>

#include "velkor/toml/parse.hpp"
#include "velkor/toml/write.hpp"

#include "tests/counting_new.hpp"

namespace {

#ifndef VELKOR_BENCH_CORPUS_DIR
#define VELKOR_BENCH_CORPUS_DIR ""
#endif

// Each name serves twice, as the stem of the file to read and as the last part of the benchmark
// names, so a filter on one shape selects both libraries and both outputs.
constexpr std::string_view shapes[] = {"kv",     "tables", "aot",      "strings",
                                       "arrays", "inline", "datetime", "mixed"};

// The figures come from the last iteration, since each one overwrites them; the total is right
// only if every iteration writes the same number of bytes. MB means 1e6 bytes: 2,500,000 shows as
// 2.5.
void report(benchmark::State& state, std::size_t bytes, std::size_t peak) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["written_MB"]   = static_cast<double>(bytes) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
}

void velkorToStream(benchmark::State& state, const velkor::ast::Table& root) {
  std::size_t bytes = 0, peak = 0;
  for (auto _ : state) {
    // The live heap already includes every decoded document, so it is subtracted from the peak.
    // With 40 MB live before and a peak of 43 MB, the write took 3 MB.
    const std::size_t before = qv::testing::LiveBytes();
    qv::testing::ResetPeakLiveBytes();
    // A new buffer for each iteration keeps Count to the bytes of this write alone.
    qv::testing::CountingBuf buf;
    std::ostream out(&buf);
    const velkor::toml::Expected<std::size_t> n = velkor::toml::Write(out, root);
    if (!n) {
      // After SkipWithError the loop has to be left by hand; returning also skips report, so a
      // failed write leaves no counters.
      state.SkipWithError(n.Err().Message().c_str());
      return;
    }
    bytes = buf.Count;
    peak  = qv::testing::PeakLiveBytes() - before;
  }
  report(state, bytes, peak);
}

void velkorToString(benchmark::State& state, const velkor::ast::Table& root) {
  std::size_t bytes = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t before = qv::testing::LiveBytes();
    qv::testing::ResetPeakLiveBytes();
    // The returned string is allocated after the baseline was taken, so its own storage is part of
    // the peak, unlike in the stream variant.
    const velkor::toml::Expected<std::string> text = velkor::toml::Write(root);
    if (!text) {
      state.SkipWithError(text.Err().Message().c_str());
      return;
    }
    bytes = text->size();
    peak  = qv::testing::PeakLiveBytes() - before;
    benchmark::DoNotOptimize(text->data());
  }
  report(state, bytes, peak);
}

void tomlppToStream(benchmark::State& state, const toml::table& root) {
  std::size_t bytes = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t before = qv::testing::LiveBytes();
    qv::testing::ResetPeakLiveBytes();
    qv::testing::CountingBuf buf;
    std::ostream out(&buf);
    // Streaming a formatter gives back only the stream, so there is no error result to test here
    // as in the velkor loops.
    out << toml::toml_formatter{root};
    bytes = buf.Count;
    peak  = qv::testing::PeakLiveBytes() - before;
  }
  report(state, bytes, peak);
}

void tomlppToString(benchmark::State& state, const toml::table& root) {
  std::size_t bytes = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t before = qv::testing::LiveBytes();
    qv::testing::ResetPeakLiveBytes();
    std::ostringstream out;
    out << toml::toml_formatter{root};
    // From C++20 on, str() on an rvalue stream can hand over its buffer. Where it copies instead,
    // the text is held twice for a moment and the peak rises accordingly.
    const std::string text = std::move(out).str();
    bytes                  = text.size();
    peak                   = qv::testing::PeakLiveBytes() - before;
    benchmark::DoNotOptimize(text.data());
  }
  report(state, bytes, peak);
}

// Both vectors are filled together, so an index means the same shape in each.
struct Documents {
  std::vector<velkor::ast::TablePtr> velkor;
  std::vector<toml::table> tomlpp;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = VELKOR_BENCH_CORPUS_DIR;
  if (const char* env = std::getenv("VELKOR_BENCH_CORPUS"); env != nullptr && *env != '\0') {
    dir = env;
  }
  static Documents documents;  // decoded once, kept for the whole run
  // The benchmarks registered below keep references to the toml++ tables inside the vector, and a
  // reallocation would leave them dangling. One push per shape at most means this capacity is
  // never exceeded.
  documents.velkor.reserve(std::size(shapes));
  documents.tomlpp.reserve(std::size(shapes));
  for (std::string_view shape : shapes) {
    const std::string path = dir + "/" + std::string(shape) + ".toml";
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    // Taken after the file's text is loaded, so that text is not counted as part of the document.
    std::size_t before                                = qv::testing::LiveBytes();
    velkor::toml::Expected<velkor::ast::TablePtr> doc = velkor::toml::ParseString(text.str());
    const std::size_t velkorDoc                       = qv::testing::LiveBytes() - before;
    if (!doc) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), doc.Err().Message().c_str());
      continue;
    }
    toml::table parsed;
    before = qv::testing::LiveBytes();
    // A refusal by either library drops the shape for both, which keeps the comparison on the same
    // documents.
    try {
      parsed = toml::parse(text.str(), path);
    } catch (const toml::parse_error& failure) {
      std::fprintf(stderr, "%s: toml++ refuses it: %s\n", path.c_str(), failure.what());
      continue;
    }
    const std::size_t tomlppDoc = qv::testing::LiveBytes() - before;
    std::fprintf(stderr, "%s: decoded document velkor %.1f MB, toml++ %.1f MB\n",
                 std::string(shape).c_str(), static_cast<double>(velkorDoc) / 1e6,
                 static_cast<double>(tomlppDoc) / 1e6);
    documents.velkor.push_back(*doc);
    documents.tomlpp.push_back(std::move(parsed));
    const velkor::ast::Table& ours = *documents.velkor.back();
    const toml::table& theirs      = documents.tomlpp.back();
    const std::string name(shape);
    // Capturing a reference by reference binds to the table itself, so the lambda outlives this
    // loop pass.
    benchmark::RegisterBenchmark(("stream/velkor/" + name).c_str(),
                                 [&ours](benchmark::State& s) { velkorToStream(s, ours); });
    benchmark::RegisterBenchmark(("stream/tomlpp/" + name).c_str(),
                                 [&theirs](benchmark::State& s) { tomlppToStream(s, theirs); });
    benchmark::RegisterBenchmark(("string/velkor/" + name).c_str(),
                                 [&ours](benchmark::State& s) { velkorToString(s, ours); });
    benchmark::RegisterBenchmark(("string/tomlpp/" + name).c_str(),
                                 [&theirs](benchmark::State& s) { tomlppToString(s, theirs); });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

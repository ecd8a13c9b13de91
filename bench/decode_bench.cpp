// In-process decoding: decodes a TOML document of each corpus shape held in memory and renders it
// as conformance JSON, as the decoder command does, without process start, reading or writing.
// Reports bytes per second and the heap allocations made per document.
//
// Documents: <shape>.toml for the shapes kv, tables, aot, strings, arrays, inline, datetime and
// mixed, read from the folder named by the environment variable VELKOR_BENCH_CORPUS, else from
// the build folder's corpus (made at build time when VELKOR_BENCH_GENERATOR names the corpus
// generator). Missing shapes are left out.
//
//   VELKOR_BENCH_CORPUS=/tmp/corpus build/release/bench/decode_bench --benchmark_filter=mixed
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/ast/harnwick.hpp"
#include "velkor/parse/parse.hpp"

#include "tests/counting_new.hpp"

namespace {

#ifndef VELKOR_BENCH_CORPUS_DIR
#define VELKOR_BENCH_CORPUS_DIR ""
#endif

constexpr std::string_view shapes[] = {"kv",     "tables", "aot",      "strings",
                                       "arrays", "inline", "datetime", "mixed"};

struct Document {
  std::string shape;
  std::string text;
};

std::string corpusDir() {
  if (const char* dir = std::getenv("VELKOR_BENCH_CORPUS"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return VELKOR_BENCH_CORPUS_DIR;
}

std::vector<Document> loadDocuments(const std::string& dir) {
  std::vector<Document> documents;
  if (dir.empty()) return documents;
  for (std::string_view shape : shapes) {
    std::ifstream file(dir + "/" + std::string(shape) + ".toml", std::ios::binary);
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    documents.push_back({std::string(shape), std::move(text).str()});
  }
  return documents;
}

// Decodes `text` without rendering it.
void decode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    velkor::parse::ParseResult result =
        velkor::parse::RunWithoutSanityChecks(std::string_view(text));
    if (result.Err) {
      state.SkipWithError(("decode failed: " + result.Err.Message()).c_str());
      return;
    }
    benchmark::DoNotOptimize(result.Root.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Decodes `text` and renders it as conformance JSON, counting the heap allocations made.
void decodeAndRender(benchmark::State& state, const std::string& text) {
  std::size_t count = 0, bytes = 0;
  for (auto _ : state) {
    // Every heap allocation is counted (tests/counting_new.hpp).
    const std::size_t countBefore = qv::testing::Allocations();
    const std::size_t bytesBefore = qv::testing::AllocatedBytes();
    velkor::parse::ParseResult result =
        velkor::parse::RunWithoutSanityChecks(std::string_view(text));
    if (result.Err) {
      state.SkipWithError(("decode failed: " + result.Err.Message()).c_str());
      return;
    }
    std::string json = result.Root->MakeHarnwick();
    benchmark::DoNotOptimize(json.data());
    count += qv::testing::Allocations() - countBefore;
    bytes += qv::testing::AllocatedBytes() - bytesBefore;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double megabytes  = static_cast<double>(text.size()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["allocs/MB"] =
      benchmark::Counter(static_cast<double>(count) / iterations / megabytes);
  state.counters["allocMB/MB"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6 / iterations / megabytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string dir = corpusDir();
  // The documents live until the end of main; the benchmarks refer to them.
  static std::vector<Document> documents = loadDocuments(dir);
  if (documents.empty()) {
    std::fprintf(stderr,
                 "decode_bench: no documents: put <shape>.toml files in a folder named by "
                 "VELKOR_BENCH_CORPUS (looked in \"%s\"), or configure with "
                 "-DVELKOR_BENCH_GENERATOR=<path to gen_toml.py>\n",
                 dir.c_str());
    return 1;
  }
  for (const Document& document : documents) {
    benchmark::RegisterBenchmark(
        ("Decode/" + document.shape).c_str(),
        [&document](benchmark::State& state) { decode(state, document.text); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        ("DecodeAndRender/" + document.shape).c_str(),
        [&document](benchmark::State& state) { decodeAndRender(state, document.text); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

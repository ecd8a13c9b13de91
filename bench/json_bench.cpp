// Three JSON readers on the same generated documents (bench/json_documents.hpp), each counting
// values by kind and summing numbers: the example reader written with the quarnel vocabulary
// (examples/json_reader.hpp), PEGTL's JSON grammar with counting actions (when PEGTL was found)
// and a plain hand-written recursive descent. It checks that all three agree, then prints each
// reader's MB/s (median of the runs, the readers taking turns) and its speed relative to PEGTL
// measured in the same run.
//
//   json_bench [--size-mb 20] [--runs 5]        both documents, every reader
//   json_bench --once <reader> <document> [--size-mb 1]
//                                               one read, for callgrind: the reading happens in
//                                               the function json_bench::measured*
//   json_bench --write <document> [--size-mb 20] the document on standard output
//
// <reader> is quarnel, pegtl or plain; <document> is records or numbers.
// tools/json-bench-callgrind.sh counts instructions per byte of each reader with --once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/json_documents.hpp"
#include "bench/json_plain_reader.hpp"
#include "examples/json_reader.hpp"
#ifdef VELKOR_HAVE_PEGTL
#include "bench/json_pegtl_reader.hpp"
#endif

namespace json_bench {

// One reader: the counts of `text`, or false when it refused the text. Not inlined, so callgrind
// can collect inside them alone.
[[gnu::noinline]] bool measuredQuarnel(std::string_view text, json::Counts& values) {
  const json::ReadResult read = json::Read(text);
  values                      = read.Values;
  return !read.Err;
}
[[gnu::noinline]] bool measuredPlain(std::string_view text, json::Counts& values) {
  const PlainResult read = PlainRead(text);
  values                 = read.Values;
  return read.Ok;
}
#ifdef VELKOR_HAVE_PEGTL
[[gnu::noinline]] bool measuredPegtl(std::string_view text, json::Counts& values) {
  return PegtlRead(text, values);
}
#endif

namespace {

struct Reader {
  std::string_view name;
  bool (*read)(std::string_view, json::Counts&);
};

std::vector<Reader> readers() {
  std::vector<Reader> all{{"quarnel", measuredQuarnel}};
#ifdef VELKOR_HAVE_PEGTL
  all.push_back({"pegtl", measuredPegtl});
#endif
  all.push_back({"plain", measuredPlain});
  return all;
}

const Reader* findReader(std::string_view name) {
  static const std::vector<Reader> all = readers();
  for (const Reader& reader : all) {
    if (reader.name == name) return &reader;
  }
  return nullptr;
}

std::string describe(const json::Counts& n) {
  char sum[64];
  std::snprintf(sum, sizeof sum, "%.17g", n.Sum);
  return "objects " + std::to_string(n.Objects) + ", arrays " + std::to_string(n.Arrays) +
         ", strings " + std::to_string(n.Strings) + ", numbers " + std::to_string(n.Numbers) +
         " (sum " + sum + "), true " + std::to_string(n.Trues) + ", false " +
         std::to_string(n.Falses) + ", null " + std::to_string(n.Nulls);
}

[[noreturn]] void usage() {
  std::cerr << "usage: json_bench [--size-mb N] [--runs N]\n"
               "       json_bench --once quarnel|pegtl|plain records|numbers [--size-mb N]\n"
               "       json_bench --write records|numbers [--size-mb N]\n";
  std::exit(2);
}

int once(std::string_view readerName, std::string_view documentName, std::size_t bytes) {
  const Reader* reader   = findReader(readerName);
  const std::string text = MakeDocument(documentName, bytes);
  if (reader == nullptr || text.empty()) usage();
  json::Counts values;
  if (!reader->read(text, values)) {
    std::cerr << readerName << " refused the " << documentName << " document\n";
    return 1;
  }
  std::cout << readerName << " " << documentName << " bytes " << text.size() << ": "
            << describe(values) << "\n";
  return 0;
}

int compare(std::size_t bytes, int runs) {
  const std::vector<Reader> all = readers();
#ifndef VELKOR_HAVE_PEGTL
  std::cout << "PEGTL was not found when this was built: only quarnel and plain are measured\n";
#endif
  int status = 0;
  for (const std::string_view documentName : {"records", "numbers"}) {
    const std::string text = MakeDocument(documentName, bytes);
    const double megabytes = static_cast<double>(text.size()) / 1e6;

    // Agreement first: every reader accepts the document with the same counts and sum.
    std::vector<json::Counts> counts(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!all[i].read(text, counts[i])) {
        std::cout << all[i].name << " refused the " << documentName << " document\n";
        return 1;
      }
      if (counts[i] != counts[0]) {
        std::cout << "readers disagree on " << documentName << ":\n  " << all[0].name << ": "
                  << describe(counts[0]) << "\n  " << all[i].name << ": " << describe(counts[i])
                  << "\n";
        status = 1;
      }
    }
    std::cout << documentName << ", " << text.size() << " bytes: " << describe(counts[0]) << "\n";

    std::vector<std::vector<double>> seconds(all.size());
    for (int run = 0; run < runs; ++run) {
      for (std::size_t i = 0; i < all.size(); ++i) {
        json::Counts values;
        const auto start = std::chrono::steady_clock::now();
        all[i].read(text, values);
        const auto stop = std::chrono::steady_clock::now();
        seconds[i].push_back(std::chrono::duration<double>(stop - start).count());
      }
    }
    std::vector<double> rate(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      std::sort(seconds[i].begin(), seconds[i].end());
      rate[i] = megabytes / seconds[i][seconds[i].size() / 2];
    }
    double pegtl = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].name == "pegtl") pegtl = rate[i];
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      char line[160];
      if (pegtl > 0) {
        std::snprintf(line, sizeof line, "  %-8s %8.1f MB/s  %5.2fx PEGTL\n",
                      std::string(all[i].name).c_str(), rate[i], rate[i] / pegtl);
      } else {
        std::snprintf(line, sizeof line, "  %-8s %8.1f MB/s\n", std::string(all[i].name).c_str(),
                      rate[i]);
      }
      std::cout << line;
    }
  }
  return status;
}

}  // namespace
}  // namespace json_bench

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t megabytes = 0;
  int runs              = 5;
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--size-mb" || args[i] == "--runs") && i + 1 < args.size()) {
      const long value = std::strtol(std::string(args[i + 1]).c_str(), nullptr, 10);
      if (value <= 0) json_bench::usage();
      if (args[i] == "--runs") {
        runs = static_cast<int>(value);
      } else {
        megabytes = static_cast<std::size_t>(value);
      }
      ++i;
    } else {
      words.push_back(args[i]);
    }
  }
  if (!words.empty() && words[0] == "--once" && words.size() == 3) {
    return json_bench::once(words[1], words[2], (megabytes ? megabytes : 1) * 1000 * 1000);
  }
  if (!words.empty() && words[0] == "--write" && words.size() == 2) {
    const std::string text =
        json_bench::MakeDocument(words[1], (megabytes ? megabytes : 20) * 1000 * 1000);
    if (text.empty()) json_bench::usage();
    std::cout << text;
    return 0;
  }
  if (!words.empty()) json_bench::usage();
  return json_bench::compare((megabytes ? megabytes : 20) * 1000 * 1000, runs);
}

// Deterministic JSON documents for the JSON readers' benchmark and their agreement test: the same
// size and seed give the same bytes on every machine.
//
//   "records": an array of objects with strings (some with escapes and non-ASCII runes),
//              integers, decimals, exponents, booleans, nulls, a nested object and nested arrays;
//   "numbers": an array of numbers only, in every form of the grammar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace json_bench {

// splitmix64: a small generator whose output is fixed by its seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z               = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z               = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

namespace detail {

inline void appendNumber(std::string& out, Random& random) {
  switch (random.Below(6)) {
    case 0:
      out += std::to_string(random.Below(1000));
      break;
    case 1:
      out += "-" + std::to_string(1 + random.Below(1000000));
      break;
    case 2:
      out += std::to_string(random.Below(100000)) + "." + std::to_string(random.Below(100));
      break;
    case 3:
      out += "-0." + std::to_string(1000 + random.Below(9000));
      break;
    case 4:
      out += std::to_string(1 + random.Below(9)) + "." + std::to_string(random.Below(1000)) +
             (random.Below(2) ? "e" : "E") + (random.Below(2) ? "-" : "+") +
             std::to_string(random.Below(30));
      break;
    default:
      out += std::to_string(random.Next() >> 12);
      break;
  }
}

inline void appendWord(std::string& out, Random& random) {
  static constexpr std::string_view words[] = {"harbour",
                                               "north",
                                               "quay",
                                               "signal",
                                               "amber",
                                               "delta",
                                               "river",
                                               "stone",
                                               "copper",
                                               "lumen",
                                               "fjord",
                                               "meridian",
                                               "orbit",
                                               "cedar",
                                               "K\xC3\xB8"
                                               "benhavn",
                                               "Z\xC3\xBCrich",
                                               "\xE6\x9D\xB1\xE4\xBA\xAC",
                                               "caf\xC3\xA9"};
  out += words[random.Below(std::size(words))];
}

inline void appendText(std::string& out, Random& random, int words) {
  out += '"';
  for (int i = 0; i < words; ++i) {
    if (i > 0) out += ' ';
    appendWord(out, random);
  }
  switch (random.Below(8)) {
    case 0:
      out += " \\\"quoted\\\"";
      break;
    case 1:
      out += "\\n\\tnext line";
      break;
    case 2:
      out += " \\u00e9\\u2603";
      break;
    case 3:
      out += " \\uD83D\\uDE80";
      break;
    default:
      break;
  }
  out += '"';
}

inline void appendRecord(std::string& out, Random& random, std::uint64_t id) {
  out += "  {\"id\": " + std::to_string(id) + ", \"name\": ";
  appendText(out, random, 2);
  out += ", \"email\": \"user" + std::to_string(random.Below(100000)) + "@example.com\"";
  out += ", \"active\": ";
  out += random.Below(3) ? "true" : "false";
  out += ", \"score\": ";
  appendNumber(out, random);
  out += ",\n   \"tags\": [";
  for (std::uint64_t i = 0, n = random.Below(4); i < n; ++i) {
    if (i > 0) out += ", ";
    appendText(out, random, 1);
  }
  out += "], \"address\": {\"street\": ";
  appendText(out, random, 3);
  out += ", \"zip\": \"" + std::to_string(10000 + random.Below(90000)) + "\", \"geo\": [";
  appendNumber(out, random);
  out += ", ";
  appendNumber(out, random);
  out += "]},\n   \"history\": [";
  for (std::uint64_t i = 0, n = 1 + random.Below(3); i < n; ++i) {
    if (i > 0) out += ", ";
    out += "[";
    appendNumber(out, random);
    out += ", ";
    out += random.Below(2) ? "true" : "null";
    out += ", ";
    appendNumber(out, random);
    out += "]";
  }
  out += "], \"parent\": ";
  if (random.Below(2)) {
    out += "null";
  } else {
    out += std::to_string(random.Below(id + 1));
  }
  out += ", \"note\": ";
  appendText(out, random, 6);
  out += "}";
}

}  // namespace detail

// A records document of at least `bytes` bytes (a record more at most).
inline std::string MakeRecords(std::size_t bytes, std::uint64_t seed = 1) {
  Random random(seed);
  std::string out = "[\n";
  out.reserve(bytes + 1024);
  for (std::uint64_t id = 0; out.size() < bytes; ++id) {
    if (id > 0) out += ",\n";
    detail::appendRecord(out, random, id);
  }
  out += "\n]\n";
  return out;
}

// A numbers document of at least `bytes` bytes: one array, ten numbers to a line.
inline std::string MakeNumbers(std::size_t bytes, std::uint64_t seed = 1) {
  Random random(seed);
  std::string out = "[";
  out.reserve(bytes + 64);
  for (std::uint64_t i = 0; out.size() < bytes; ++i) {
    if (i > 0) out += (i % 10 == 0) ? ",\n " : ", ";
    detail::appendNumber(out, random);
  }
  out += "]\n";
  return out;
}

// The document named `name` ("records" or "numbers"); empty for any other name.
inline std::string MakeDocument(std::string_view name, std::size_t bytes) {
  if (name == "records") return MakeRecords(bytes);
  if (name == "numbers") return MakeNumbers(bytes);
  return {};
}

}  // namespace json_bench

// Writes TOML bare keys that all land on one slot of a hash index keyed by the low bits of
// std::hash<std::string_view> (libstdc++'s Murmur hash with its fixed seed, the same in every
// process), one per line: the fixture velkor/ast/testdata/colliding_keys.txt, which the table tests
// and the decoder tests read. Every key is 16 characters of [a-z0-9] and its hash has its low
// `bits` bits zero, so in any index of up to 2^bits slots they share one home slot.
//
//   g++ -std=c++20 -O2 -o /tmp/gen_colliding_keys tools/gen_colliding_keys.cpp
//   /tmp/gen_colliding_keys 1000 16 > velkor/ast/testdata/colliding_keys.txt
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  const int bits   = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 16;
  if (count <= 0 || bits <= 0 || bits > 32) {
    std::fprintf(stderr, "usage: %s [count] [bits]\n", argv[0]);
    return 2;
  }
  const std::uint64_t mask         = (std::uint64_t{1} << bits) - 1;
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string key(16, 'a');
  // Counts through the keys in base 36 (the last character fastest), so the output is the same
  // on every run.
  std::uint64_t n = 0;
  for (long found = 0; found < count; ++n) {
    std::uint64_t rest = n;
    for (std::size_t i = key.size(); i-- > 0;) {
      key[i] = alphabet[rest % 36];
      rest /= 36;
    }
    if ((std::hash<std::string_view>{}(key)&mask) != 0) continue;
    std::printf("%s\n", key.c_str());
    ++found;
  }
  return 0;
}

// SipHash (Aumasson and Bernstein), the keyed hash a table's index uses: with a key unknown to
// whoever writes the document, keys cannot be chosen to collide. Tables use SipHash-1-3 (one
// compression round per eight bytes, three finalisation rounds); the tests check the function
// against the reference vectors of SipHash-2-4, which differs only in its round counts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velkor::ast::detail {

// The 64-bit SipHash-c-d of `data` under the 128-bit key (k0, k1): k0 is the key's first eight
// bytes read as a little-endian number, k1 the last eight.
template <int CompressionRounds, int FinalRounds>
std::uint64_t sipHash(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575u;
  std::uint64_t v1 = k1 ^ 0x646f72616e646f6du;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261u;
  std::uint64_t v3 = k1 ^ 0x7465646279746573u;
  const auto round = [&] {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  };
  const auto compress = [&](std::uint64_t m) {
    v3 ^= m;
    for (int i = 0; i < CompressionRounds; ++i) round();
    v0 ^= m;
  };
  const auto* p           = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n     = data.size();
  const std::size_t whole = n & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t m;
    std::memcpy(&m, p + at, 8);
    if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
    compress(m);
  }
  // The last block: the remaining bytes, little-endian, and the length's low byte on top. The
  // bytes are read in two overlapping loads (or three single bytes): a byte read twice lands
  // on the same place both times.
  std::uint64_t last        = static_cast<std::uint64_t>(n) << 56;
  const std::size_t r       = n - whole;
  const unsigned char* tail = p + whole;
  if (r >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, tail, 4);
    std::memcpy(&high, tail + r - 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      low  = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    last |= std::uint64_t{low} | (std::uint64_t{high} << (8 * (r - 4)));
  } else if (r > 0) {
    last |= std::uint64_t{tail[0]} | (std::uint64_t{tail[r / 2]} << (8 * (r / 2))) |
            (std::uint64_t{tail[r - 1]} << (8 * (r - 1)));
  }
  compress(last);
  v2 ^= 0xff;
  for (int i = 0; i < FinalRounds; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace velkor::ast::detail

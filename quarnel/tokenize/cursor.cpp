#include "quarnel/tokenize/cursor.hpp"

#include <algorithm>

#include "quarnel/format/format.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel::tokenize {

std::string Cursor::String() const {
  if (Line == 0 && Column == 0) return "start of file";
  return format::Sprintf("line %d, column %d", Line + 1, Column + 1);
}

namespace {

// The UTF-8 bytes and the line feeds of `count` runes, as MoveByRune counts them.
struct RuneCounts {
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
};

RuneCounts countOneByOne(const std::int32_t* runes, std::int64_t count) noexcept {
  // 32-bit sums vectorise; a block of 2^24 runes cannot overflow them.
  RuneCounts counts;
  while (count > 0) {
    const std::int64_t n = std::min<std::int64_t>(count, std::int64_t{1} << 24);
    std::uint32_t bytes  = static_cast<std::uint32_t>(n);
    std::uint32_t lines  = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      lines += runes[i] == '\n';
      bytes += detail::extraBytes(runes[i]);
    }
    counts.bytes += bytes;
    counts.lines += lines;
    runes += n;
    count -= n;
  }
  return counts;
}

#if defined(__SSE2__)
// The extra UTF-8 bytes of runes beyond ASCII, eight runes per step, narrowed to 16 bits with
// signed saturation: every rune from U+8000 up becomes 0x7FFF (still above U+07FF), and its bits
// from 16 up, narrowed alike, tell the four-byte runes (1 to 0x10). A stretch with bits from 16
// up beyond 0x10 (a rune above U+10FFFF, or a negative one) is counted one rune at a time.
std::int64_t extraBytesOf(const std::int32_t* runes, std::int64_t count) noexcept {
  std::int64_t total      = 0;
  const __m128i ascii     = _mm_set1_epi16(0x7F);
  const __m128i twoBytes  = _mm_set1_epi16(0x7FF);
  const __m128i zero      = _mm_setzero_si128();
  const __m128i ones      = _mm_set1_epi16(1);
  const __m128i planeLast = _mm_set1_epi16(0x10);
  while (count >= 8) {
    // At most 3 per lane and step: 8192 steps stay within 16 bits.
    const std::int64_t steps = std::min<std::int64_t>(count / 8, 8192);
    __m128i extra            = zero;
    __m128i planes           = zero;
    for (std::int64_t step = 0; step < steps; ++step) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runes + 8 * step));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runes + 8 * step + 4));
      const __m128i narrow = _mm_packs_epi32(a, b);
      const __m128i plane  = _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
      planes               = _mm_max_epi16(planes, plane);
      extra                = _mm_sub_epi16(extra, _mm_cmpgt_epi16(narrow, ascii));
      extra                = _mm_sub_epi16(extra, _mm_cmpgt_epi16(narrow, twoBytes));
      extra                = _mm_sub_epi16(extra, _mm_cmpgt_epi16(plane, zero));
    }
    const std::int64_t n = steps * 8;
    if (_mm_movemask_epi8(_mm_cmpgt_epi16(planes, planeLast)) != 0) {
      total += countOneByOne(runes, n).bytes - n;
    } else {
      alignas(16) std::int32_t sums[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(extra, ones));
      total += std::int64_t{sums[0]} + sums[1] + sums[2] + sums[3];
    }
    runes += n;
    count -= n;
  }
  return total + countOneByOne(runes, count).bytes - count;
}
#endif

}  // namespace

void Cursor::moveByManyRunes(const std::int32_t* runes, std::int64_t count) noexcept {
#if defined(__SSE2__)
  // Line feeds, and whether any rune is beyond ASCII (the compiler vectorises it); only then the
  // UTF-8 lengths.
  RuneCounts counts;
  for (std::int64_t done = 0; done < count;) {
    // 32-bit sums; a block of 2^24 runes cannot overflow them.
    const std::int64_t n        = std::min<std::int64_t>(count - done, std::int64_t{1} << 24);
    const std::int32_t* at      = runes + done;
    const detail::LineScan scan = detail::scanLines(at, n);
    counts.lines += scan.lines;
    counts.bytes += n;
    if (scan.beyondAscii) counts.bytes += extraBytesOf(at, n);
    done += n;
  }
#else
  const RuneCounts counts = countOneByOne(runes, count);
#endif
  moveOver(runes, count, counts.bytes, counts.lines);
}

}  // namespace quarnel::tokenize

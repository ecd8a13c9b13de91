// Unicode lookups over the generated tables, and UTF-8 decoding beyond ASCII.

#include "quarnel/unicode/unicode.hpp"

#include "quarnel/unicode/tables.hpp"

namespace quarnel::unicode {
namespace detail {
namespace {

// The first entry of `data` (sorted by hi) whose hi is at least u, or the last entry. The
// search is branch-free: its steps depend only on the table's size.
template <class Entry>
const Entry* firstEndingAtOrAfter(const Entry* data, std::size_t size, std::uint32_t u) noexcept {
  const Entry* base = data;
  std::size_t len   = size;
  while (len > 1) {
    const std::size_t half = len / 2;
    base                   = base[half - 1].hi < u ? base + half : base;
    len -= half;
  }
  return base;
}

bool inTable(const RangeTable& table, Rune r) noexcept {
  const auto u       = static_cast<std::uint32_t>(r);
  const Range* range = firstEndingAtOrAfter(table.data, table.size, u);
  return range->lo <= u && u <= range->hi;
}

Rune mapCase(const CaseTable& table, Rune r) noexcept {
  const auto u           = static_cast<std::uint32_t>(r);
  const CaseRange* range = firstEndingAtOrAfter(table.data, table.size, u);
  if (u < range->lo || u > range->hi || (u - range->lo) % range->stride != 0) return r;
  return r + range->delta;
}

}  // namespace

bool isLetterSlow(Rune r) noexcept { return inTable(letterTable, r); }
bool isUpperSlow(Rune r) noexcept { return inTable(upperTable, r); }
bool isLowerSlow(Rune r) noexcept { return inTable(lowerTable, r); }
bool isTitleSlow(Rune r) noexcept { return inTable(titleTable, r); }
bool isPrintSlow(Rune r) noexcept { return inTable(printTable, r); }
Rune toUpperSlow(Rune r) noexcept { return mapCase(toUpperTable, r); }
Rune toLowerSlow(Rune r) noexcept { return mapCase(toLowerTable, r); }

DecodeResult decodeRuneSlow(std::string_view text) noexcept {
  if (text.empty()) return {RuneError, 0};
  const auto* s     = reinterpret_cast<const unsigned char*>(text.data());
  const auto n      = text.size();
  const unsigned b0 = s[0];
  if (b0 < 0x80) return {static_cast<Rune>(b0), 1};
  // The allowed range of the second byte keeps out over-long forms, surrogates and code
  // points above 10FFFF; later bytes are always 80..BF.
  int size        = 0;
  unsigned lo     = 0x80;
  unsigned hi     = 0xBF;
  std::uint32_t r = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    r    = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    r    = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    r    = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {RuneError, 1};
  }
  if (n < static_cast<std::size_t>(size)) return {RuneError, 1};
  if (s[1] < lo || s[1] > hi) return {RuneError, 1};
  r = (r << 6) | (s[1] & 0x3F);
  for (int i = 2; i < size; ++i) {
    if ((s[i] & 0xC0) != 0x80) return {RuneError, 1};
    r = (r << 6) | (s[i] & 0x3F);
  }
  return {static_cast<Rune>(r), size};
}

}  // namespace detail

bool FullRune(std::string_view text) noexcept {
  if (text.empty()) return false;
  const auto* s     = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned b0 = s[0];
  std::size_t size  = 0;
  unsigned lo       = 0x80;
  unsigned hi       = 0xBF;
  if (b0 < 0xC2 || b0 > 0xF4) return true;  // ASCII, or a byte no sequence starts with
  if (b0 <= 0xDF) {
    size = 2;
  } else if (b0 <= 0xEF) {
    size = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else {
    size = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  if (text.size() >= size) return true;
  // Cut off: whole only if a byte that is there already breaks the sequence.
  if (text.size() > 1 && (s[1] < lo || s[1] > hi)) return true;
  if (text.size() > 2 && (s[2] & 0xC0) != 0x80) return true;
  return false;
}

bool ValidString(std::string_view text) noexcept {
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const DecodeResult d = detail::decodeRuneSlow(text);
    if (d.size == 1) return false;  // only invalid bytes decode to one byte here
    text.remove_prefix(static_cast<std::size_t>(d.size));
  }
  return true;
}

std::vector<Rune> DecodeRunes(std::string_view text) {
  std::vector<Rune> runes;
  runes.reserve(text.size());
  while (!text.empty()) {
    const DecodeResult d = DecodeRune(text);
    runes.push_back(d.rune);
    text.remove_prefix(static_cast<std::size_t>(d.size));
  }
  return runes;
}

std::string EncodeRunes(std::span<const Rune> runes) {
  std::size_t size = 0;
  for (const Rune r : runes) size += static_cast<std::size_t>(RuneLen(r));
  std::string text;
  text.reserve(size);
  for (const Rune r : runes) AppendRune(text, r);
  return text;
}

}  // namespace quarnel::unicode

// Unicode lookups over the generated tables, and UTF-8 over whole texts (validity, rune lists).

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

}  // namespace detail

bool FullRune(std::string_view text) noexcept { return DecodeWholeRune(text).size != 0; }

bool ValidString(std::string_view text) noexcept {
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const DecodeResult d = DecodeRune(text);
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

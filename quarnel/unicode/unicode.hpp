// Unicode 10.0 character data (letters, cases, the printable and white-space sets, simple case
// mappings) and UTF-8 encoding and decoding of runes. Every lookup answers U+0000 to U+00FF
// inline and searches the generated range tables (tables.cpp) for the rest; nothing here allocates
// except the functions that return containers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::unicode {

// A Unicode code point. Values outside 0..10FFFF or in the surrogate range are invalid runes.
using Rune = std::int32_t;

// The replacement rune: what an invalid UTF-8 sequence or an invalid rune turns into.
constexpr Rune RuneError = 0xFFFD;
// The largest code point.
constexpr Rune MaxRune = 0x10FFFF;
// Runes below RuneSelf are one byte in UTF-8 and stand for themselves.
constexpr Rune RuneSelf = 0x80;
// The most bytes one rune takes in UTF-8.
constexpr int UTFMax = 4;

namespace detail {
// Flags of U+0000 to U+00FF (generated with the tables), and their bits.
extern const std::uint8_t latin1Flags[256];
constexpr std::uint8_t flagLetter = 1, flagUpper = 2, flagLower = 4, flagTitle = 8, flagPrint = 16;

inline bool isLatin1(Rune r) noexcept { return static_cast<std::uint32_t>(r) < 0x100; }

bool isLetterSlow(Rune r) noexcept;
bool isUpperSlow(Rune r) noexcept;
bool isLowerSlow(Rune r) noexcept;
bool isTitleSlow(Rune r) noexcept;
bool isPrintSlow(Rune r) noexcept;
Rune toUpperSlow(Rune r) noexcept;
Rune toLowerSlow(Rune r) noexcept;
}  // namespace detail

// Whether r is a letter (general category L: Lu, Ll, Lt, Lm or Lo).
inline bool IsLetter(Rune r) noexcept {
  if (detail::isLatin1(r)) return (detail::latin1Flags[r] & detail::flagLetter) != 0;
  return detail::isLetterSlow(r);
}

// Whether r is an upper-case letter (Lu; title-case letters do not count).
inline bool IsUpper(Rune r) noexcept {
  if (detail::isLatin1(r)) return (detail::latin1Flags[r] & detail::flagUpper) != 0;
  return detail::isUpperSlow(r);
}

// Whether r is a lower-case letter (Ll).
inline bool IsLower(Rune r) noexcept {
  if (detail::isLatin1(r)) return (detail::latin1Flags[r] & detail::flagLower) != 0;
  return detail::isLowerSlow(r);
}

// Whether r is a title-case letter (Lt), such as U+01C5.
inline bool IsTitle(Rune r) noexcept {
  if (detail::isLatin1(r)) return false;  // the first one is U+01C5
  return detail::isTitleSlow(r);
}

// Whether r is printable: a letter, mark, number, punctuation character or symbol (categories
// L, M, N, P, S), or the ASCII space. Code points unassigned in Unicode 10.0 are not printable.
inline bool IsPrint(Rune r) noexcept {
  if (detail::isLatin1(r)) return (detail::latin1Flags[r] & detail::flagPrint) != 0;
  return detail::isPrintSlow(r);
}

// Whether r is white space: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F or U+3000.
constexpr bool IsSpace(Rune r) noexcept {
  if (r < 0x100) {
    return r == ' ' || (r >= 0x09 && r <= 0x0D) || r == 0x85 || r == 0xA0;
  }
  if (r < 0x1680) return false;
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

// The simple upper-case mapping of r; r itself when it has none (U+00DF stays U+00DF).
inline Rune ToUpper(Rune r) noexcept {
  if (static_cast<std::uint32_t>(r) < 0x80) {
    return static_cast<std::uint32_t>(r - 'a') < 26 ? r - ('a' - 'A') : r;
  }
  return detail::toUpperSlow(r);
}

// The simple lower-case mapping of r; r itself when it has none.
inline Rune ToLower(Rune r) noexcept {
  if (static_cast<std::uint32_t>(r) < 0x80) {
    return static_cast<std::uint32_t>(r - 'A') < 26 ? r + ('a' - 'A') : r;
  }
  return detail::toLowerSlow(r);
}

// The value of r as a digit of a base up to 36: 0 to 9 for '0' to '9', 10 to 35 for 'a' to 'z'
// and for 'A' to 'Z', and 36 (a digit of no base) for any other rune. So r is a digit of base b
// when DigitValue(r) < b: the hex digits are the runes whose value is below 16.
//
//   DigitValue('7') == 7;  DigitValue('f') == DigitValue('F') == 15;  DigitValue('_') == 36
constexpr int DigitValue(Rune r) noexcept {
  if (r >= '0' && r <= '9') return r - '0';
  if (r >= 'a' && r <= 'z') return r - 'a' + 10;
  if (r >= 'A' && r <= 'Z') return r - 'A' + 10;
  return 36;
}

// Whether r is a code point UTF-8 can carry: 0 to 10FFFF, surrogates (D800 to DFFF) excluded.
constexpr bool IsValidRune(Rune r) noexcept {
  return (r >= 0 && r < 0xD800) || (r > 0xDFFF && r <= MaxRune);
}

// The number of UTF-8 bytes of r (1 to 4); an invalid rune counts as U+FFFD (3 bytes).
// Branch-free, so that a loop summing it over runes vectorises: a surrogate takes 3 bytes as
// U+FFFD does, and a negative rune is above U+10FFFF as an unsigned code.
constexpr int RuneLen(Rune r) noexcept {
  const auto code = static_cast<std::uint32_t>(r);
  return 1 + (code > 0x7F) + (code > 0x7FF) + (code > 0xFFFF) - (code > 0x10FFFF);
}

// Writes the UTF-8 bytes of r to `out` (room for UTFMax bytes) and returns how many it wrote;
// an invalid rune is written as U+FFFD.
inline int EncodeRune(char* out, Rune r) noexcept {
  if (r >= 0 && r < 0x80) {
    out[0] = static_cast<char>(r);
    return 1;
  }
  if (!IsValidRune(r)) r = RuneError;
  const auto u = static_cast<std::uint32_t>(r);
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (u >> 18));
  out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

// Appends the UTF-8 bytes of r to `out`; an invalid rune is appended as U+FFFD.
inline void AppendRune(std::string& out, Rune r) {
  if (r >= 0 && r < 0x80) {
    out.push_back(static_cast<char>(r));
    return;
  }
  char bytes[UTFMax];
  out.append(bytes, static_cast<std::size_t>(EncodeRune(bytes, r)));
}

// A decoded rune and the number of bytes it took.
struct DecodeResult {
  // The rune, and the number of bytes it took.
  Rune rune;
  int size;

  friend bool operator==(const DecodeResult&, const DecodeResult&) = default;
};

// The first rune of `text` where the bytes at hand decide it: a valid sequence gives its rune
// and length; a byte that starts no valid sequence, an over-long form, a surrogate or a code
// point above 10FFFF gives {U+FFFD, 1}. Where they do not decide it yet (`text` is empty, or holds
// the valid start of a sequence that goes on beyond its end) it gives {U+FFFD, 0}: a reader with
// more bytes to come reads on, one at the end of its input takes one invalid byte. The one UTF-8
// decoder of the toolkit: DecodeRune, FullRune and the rune reader use it.
//
//   DecodeWholeRune("\xc3\xa9") is {U+00E9, 2}; DecodeWholeRune("\xc3") is {U+FFFD, 0};
//   DecodeWholeRune("\xc3x") is {U+FFFD, 1}.
// Hot path: inline, no allocation.
inline DecodeResult DecodeWholeRune(std::string_view text) noexcept {
  if (text.empty()) return {RuneError, 0};
  const auto* s       = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned lead = s[0];
  if (lead < 0x80) return {static_cast<Rune>(lead), 1};
  // The allowed range of the second byte keeps out over-long forms, surrogates and code points
  // above 10FFFF; later bytes are always 80..BF.
  int size           = 0;
  unsigned low       = 0x80;
  unsigned high      = 0xBF;
  std::uint32_t rune = 0;
  if (lead < 0xC2) {
    return {RuneError, 1};  // a continuation byte, or the lead of an over-long pair
  } else if (lead < 0xE0) {
    size = 2;
    rune = lead & 0x1F;
  } else if (lead < 0xF0) {
    size = 3;
    rune = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // below: over-long
    if (lead == 0xED) high = 0x9F;  // above: surrogates
  } else if (lead < 0xF5) {
    size = 4;
    rune = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // below: over-long
    if (lead == 0xF4) high = 0x8F;  // above: beyond 10FFFF
  } else {
    return {RuneError, 1};
  }
  for (int i = 1; i < size; ++i) {
    if (static_cast<std::size_t>(i) >= text.size()) return {RuneError, 0};
    const unsigned byte = s[i];
    if (byte < low || byte > high) return {RuneError, 1};
    low  = 0x80;
    high = 0xBF;
    rune = (rune << 6) | (byte & 0x3F);
  }
  return {static_cast<Rune>(rune), size};
}

// The first rune of `text` and its length in bytes. A byte that starts no valid sequence, a
// sequence cut off by the end of `text`, an over-long form, a surrogate or a code point above
// 10FFFF gives {U+FFFD, 1}; an empty text gives {U+FFFD, 0}.
inline DecodeResult DecodeRune(std::string_view text) noexcept {
  const DecodeResult d = DecodeWholeRune(text);
  if (d.size == 0 && !text.empty()) return {RuneError, 1};  // cut off: one invalid byte
  return d;
}

// Whether `text` starts with a whole rune: true when DecodeRune would give the same answer
// however many bytes followed (a complete sequence, or bytes that are invalid already), false
// when it is empty or a valid sequence is cut off. A reader uses it to decide whether to read on.
bool FullRune(std::string_view text) noexcept;

// Whether `text` is entirely valid UTF-8.
bool ValidString(std::string_view text) noexcept;

// The runes of `text`, each invalid byte read as U+FFFD.
std::vector<Rune> DecodeRunes(std::string_view text);

// The UTF-8 text of `runes`, invalid runes written as U+FFFD.
std::string EncodeRunes(std::span<const Rune> runes);

}  // namespace quarnel::unicode

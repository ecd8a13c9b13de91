// The rune classes of the TOML grammar, each defined once, here: the grammar's rune-set matchers
// are built from them (runeSetMatcher in grammar.hpp) and the one-pass matchers beside the rules
// test runes with them, so the two readings cannot drift apart. Where the rule sets differ, a
// class has one definition per rule set (the ...Toml classes are those of TOML 1.0 and 1.1).
#pragma once

#include <cstdint>
#include <string_view>

#include "quarnel/tokenize/value.hpp"

namespace velkor::parse {

// Which runes beyond ASCII (U+0080 and up) a rune class holds.
enum class BeyondAscii : std::uint8_t {
  none,   // none of them
  valid,  // every rune up to U+10FFFF but U+FFFD, which stands for bytes that are not UTF-8
  all,    // every rune up to U+10FFFF
};

// A set of runes: an ASCII bitmap and one of the three choices beyond ASCII. Built and tested at
// compile time as well as at run time; Contains is one bit test for ASCII.
struct RuneClass {
  std::uint64_t ascii[2] = {0, 0};  // rune r < 128 is bit r % 64 of word r / 64
  BeyondAscii beyond     = BeyondAscii::none;

  // Whether `r` is in the class; false for every value that is no rune (negative, or past
  // U+10FFFF), as for the end of the input a scanner tells as -1.
  constexpr bool Contains(quarnel::tokenize::Rune r) const noexcept {
    const auto code = static_cast<std::uint32_t>(r);
    if (code < 128) return (ascii[code >> 6] >> (code & 63)) & 1;
    if (code > 0x10FFFF) return false;
    switch (beyond) {
      case BeyondAscii::none:
        return false;
      case BeyondAscii::valid:
        return code != 0xFFFD;
      case BeyondAscii::all:
        return true;
    }
    return false;
  }

  // This class with the ASCII runes `runes` added.
  constexpr RuneClass With(std::string_view runes) const noexcept {
    RuneClass out = *this;
    for (const char c : runes) {
      const auto code = static_cast<unsigned char>(c) & 127U;
      out.ascii[code >> 6] |= std::uint64_t{1} << (code & 63);
    }
    return out;
  }
  // This class with the ASCII runes from `lo` to `hi` (both included) added.
  constexpr RuneClass WithRange(char lo, char hi) const noexcept {
    RuneClass out = *this;
    for (int code = lo; code <= hi; ++code) out.ascii[code >> 6] |= std::uint64_t{1} << (code & 63);
    return out;
  }
  // This class with the ASCII runes `runes` taken out.
  constexpr RuneClass Without(std::string_view runes) const noexcept {
    RuneClass out = *this;
    for (const char c : runes) {
      const auto code = static_cast<unsigned char>(c) & 127U;
      out.ascii[code >> 6] &= ~(std::uint64_t{1} << (code & 63));
    }
    return out;
  }
  // This class with the choice `choice` beyond ASCII.
  constexpr RuneClass Beyond(BeyondAscii choice) const noexcept {
    RuneClass out = *this;
    out.beyond    = choice;
    return out;
  }
};

// The first and last rune of a class that holds one run of ASCII runes and nothing else (lo > hi
// for any other class).
struct AsciiRun {
  int lo = 1;
  int hi = 0;
};
constexpr AsciiRun asciiRunOf(const RuneClass& runes) noexcept {
  if (runes.beyond != BeyondAscii::none) return {};
  AsciiRun run{-1, -1};
  for (int code = 0; code < 128; ++code) {
    if (!runes.Contains(code)) continue;
    if (run.lo < 0) {
      run = {code, code};
    } else if (run.hi == code - 1) {
      run.hi = code;
    } else {
      return {};
    }
  }
  return run.lo < 0 ? AsciiRun{} : run;
}

// The two ASCII runes of a class that holds exactly two and nothing else (-1, -1 for any other
// class).
struct AsciiPair {
  int first  = -1;
  int second = -1;
};
constexpr AsciiPair asciiPairOf(const RuneClass& runes) noexcept {
  if (runes.beyond != BeyondAscii::none) return {};
  AsciiPair pair;
  for (int code = 0; code < 128; ++code) {
    if (!runes.Contains(code)) continue;
    if (pair.first < 0) {
      pair.first = code;
    } else if (pair.second < 0) {
      pair.second = code;
    } else {
      return {};
    }
  }
  return pair.second < 0 ? AsciiPair{} : pair;
}

// `runes`.Contains(r) for a class known when compiling: one comparison where the class is one
// run of ASCII runes (the digits), two where it is two ASCII runes (the blanks), for the
// scanning loops.
template <const RuneClass& runes>
constexpr bool inClass(quarnel::tokenize::Rune r) noexcept {
  constexpr AsciiRun run   = asciiRunOf(runes);
  constexpr AsciiPair pair = asciiPairOf(runes);
  if constexpr (run.lo <= run.hi) {
    return static_cast<std::uint32_t>(r - run.lo) <= static_cast<std::uint32_t>(run.hi - run.lo);
  } else if constexpr (pair.second >= 0) {
    return r == pair.first || r == pair.second;
  } else {
    return runes.Contains(r);
  }
}

// The class of the ASCII runes `runes`.
constexpr RuneClass runesOf(std::string_view runes) noexcept { return RuneClass{}.With(runes); }

namespace runes {

// Space and tab: the blanks of a line.
inline constexpr RuneClass blank = runesOf(" \t");
// The blanks and the line feed: the runes of blank space between lines (a CR counts only as the
// start of CR LF).
inline constexpr RuneClass blankOrLineFeed = runesOf(" \t\n");

// Decimal, hexadecimal, octal and binary digits.
inline constexpr RuneClass digit       = RuneClass{}.WithRange('0', '9');
inline constexpr RuneClass hexDigit    = digit.WithRange('a', 'f').WithRange('A', 'F');
inline constexpr RuneClass octalDigit  = RuneClass{}.WithRange('0', '7');
inline constexpr RuneClass binaryDigit = runesOf("01");
// A sign before a number, an exponent or a time zone offset.
inline constexpr RuneClass sign = runesOf("+-");

// A bare key: ASCII letters, digits, underscore and hyphen-minus.
inline constexpr RuneClass bareKey =
    RuneClass{}.WithRange('a', 'z').WithRange('A', 'Z').WithRange('0', '9').With("_-");

// Control characters: U+0000 to U+001F and DEL.
inline constexpr RuneClass control = RuneClass{}.WithRange('\x00', '\x1F').With("\x7F");

// The runes a basic string holds as themselves: no control character, double quote or backslash,
// and no U+FFFD. TOML 1.0 and 1.1 let a tab stand unescaped too.
inline constexpr RuneClass basicString =
    RuneClass{}.WithRange(' ', '~').Without("\"\\").Beyond(BeyondAscii::valid);
inline constexpr RuneClass basicStringToml = basicString.With("\t");
// The runes a literal string holds: a tab, or no control character, single quote or U+FFFD.
inline constexpr RuneClass literalString =
    RuneClass{}.WithRange(' ', '~').Without("'").With("\t").Beyond(BeyondAscii::valid);

// The runes of a comment after its "#". Classic: every rune but CR and LF (a CR that starts no
// newline is read on its own). TOML 1.0 and 1.1: tab, printable ASCII and every valid rune
// beyond ASCII.
inline constexpr RuneClass comment =
    RuneClass{}.WithRange('\x00', '\x7F').Without("\r\n").Beyond(BeyondAscii::all);
inline constexpr RuneClass commentToml =
    RuneClass{}.WithRange(' ', '~').With("\t").Beyond(BeyondAscii::valid);

// The separators of dates and times: "-" between the parts of a date and ":" between those of a
// time (digits followed by one of them start a date or a time), the delimiters between a date
// and its time, and the letters of UTC.
inline constexpr RuneClass dateOrTimeSeparator = runesOf("-:");
inline constexpr RuneClass dateTimeDelimiter   = runesOf("Tt ");
inline constexpr RuneClass zulu                = runesOf("Zz");

}  // namespace runes

}  // namespace velkor::parse

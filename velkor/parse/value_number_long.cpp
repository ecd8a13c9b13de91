// Numbers longer than a run: read in runs, their text kept in blocks, converted as the number
// token makers convert the whole text.
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

namespace {

const ValueResult failed{nullptr, false};

// The text of a long number as the number rules convert it (sign kept, underscores left out),
// kept in blocks: it grows without ever being moved, so it holds one byte per rune.
class NumberText {
 public:
  void Append(char c) {
    if (blocks_.empty() || blocks_.back().size() == blockSize) {
      blocks_.emplace_back().reserve(blockSize);
    }
    blocks_.back().push_back(c);
  }
  void Append(std::span<const Rune> runes) {
    for (const Rune r : runes) Append(static_cast<char>(r));
  }

  // Calls `each(c)` for every char in order.
  template <class Each>
  void ForEach(const Each& each) const {
    for (const std::string& block : blocks_) {
      for (const char c : block) each(c);
    }
  }
  std::size_t Size() const noexcept {
    return blocks_.empty() ? 0 : (blocks_.size() - 1) * blockSize + blocks_.back().size();
  }
  std::string Joined() const {
    std::string text;
    text.reserve(Size());
    for (const std::string& block : blocks_) text += block;
    return text;
  }

 private:
  static constexpr std::size_t blockSize = 1 << 16;
  std::vector<std::string> blocks_;
};

// What the float64 token maker makes of `text` (the text of a float by the grammar): its
// value, or false and its failure description. The conversion rounds correctly, so it is made
// on the sign, the first 800 significant digits, a 1 standing for any nonzero digit after them,
// and the decimal exponent, which round to the same double as the whole text: a double halfway
// between two others has at most 767 significant digits.
[[gnu::cold]] bool longFloatValue(const NumberText& text, double& value, std::string& failure) {
  constexpr std::size_t kept = 800;
  bool negative = false, inFraction = false, inExponent = false, negativeExponent = false;
  bool nonZero = false, sticky = false, first = true;
  std::string digits;
  std::int64_t intDigits = 0, leadingFractionZeros = 0, exponent = 0;
  text.ForEach([&](char c) {
    const bool atStart = first;
    first              = false;
    if (inExponent) {
      if (c == '+' || c == '-') {
        negativeExponent = c == '-';
      } else if (exponent < 1'000'000'000) {
        exponent = exponent * 10 + (c - '0');
      }
      return;
    }
    if (atStart && (c == '+' || c == '-')) {
      negative = c == '-';
    } else if (c == '.') {
      inFraction = true;
    } else if (c == 'e' || c == 'E') {
      inExponent = true;
    } else {
      if (c != '0') nonZero = true;
      if (!nonZero) {
        if (inFraction) ++leadingFractionZeros;
        return;
      }
      if (!inFraction) ++intDigits;
      if (digits.size() < kept) {
        digits.push_back(c);
      } else if (c != '0') {
        sticky = true;
      }
    }
  });
  if (negativeExponent) exponent = -exponent;
  // The value is 0.<digits> times ten to `point`.
  const std::int64_t point = intDigits > 0 ? intDigits + exponent : exponent - leadingFractionZeros;
  std::string reduced      = negative ? "-0." : "0.";
  reduced += nonZero ? digits : "0";
  if (sticky) reduced.push_back('1');
  reduced += "e" + std::to_string(nonZero ? point : 0);
  const auto [end, ec] = std::from_chars(reduced.data(), reduced.data() + reduced.size(), value,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (nonZero && point - 1 >= 0) {
      failure = quarnel::format::Sprintf("float64 token invalid (parsing %q: value out of range)",
                                         text.Joined());
      return false;
    }
    value = negative ? -0.0 : 0.0;  // too small: 0, without failure
  } else if (ec != std::errc() || end != reduced.data() + reduced.size()) [[unlikely]] {
    quarnel::format::Panic("velkor.parse: a long float reads as no number: " + reduced);
  }
  return true;
}

}  // namespace

void Vocabulary::buildLongNumberPeek() {
  // What parseNumber peeks at; the matchers that read such a number are built when one stands in
  // the input (needLongNumbers).
  longNumber = c.MinMax(runChunk, runChunk, c.Any(a.Digit, a.Runes('+', '-', '_', '.', 'e', 'E')));
}

void Vocabulary::buildLongNumberMatchers() {
  digitRun        = c.MinMax(1, runChunk, a.Digit);
  signedDigit     = a.Signed(a.Digit);
  underscoreDigit = c.Seq(a.Underscore, a.Digit);
  dotDigit        = c.Seq(a.Dot, a.Digit);
  exponentStart   = c.Seq(a.Runes('e', 'E'), a.Signed(a.Digit));
  sign            = a.Runes('+', '-');
  exponentMark    = a.Runes('e', 'E');
  dateOrTimeMark  = a.Runes('-', ':');
}

}  // namespace velkor::parse

namespace velkor::parse {

// The number rules of parseNumber taken one decision at a time, each on a few runes: an integer
// part, then a fraction if "." and a digit follow, then an exponent if "e" or "E", an optional
// sign and a digit follow; a float if either came. Every outcome consumes the integer part, so
// it is read before the decision. The digits come in runs.
[[gnu::cold]] ValueResult parser::parseLongNumber(quarnel::parse::API& api) {
  v_.needLongNumbers();
  NumberText text;
  const quarnel::tokenize::Cursor start = api.Cursor();
  // One or more digits (one is known to stand next) and any number of "_" and digits; true when
  // there was an underscore.
  const auto digitGroups = [&] {
    bool underscore = false;
    for (;;) {
      while (api.Accept(v_.digitRun)) {
        text.Append(api.Result().RuneView());
        if (api.Result().RuneCount() < runChunk) break;
      }
      if (!api.Peek(v_.underscoreDigit)) return underscore;
      api.Accept(v_.a.Underscore);
      underscore = true;
    }
  };
  // An optional sign, and "0" or a digit 1-9 with digit groups; true for a lone zero.
  bool underscore    = false;
  const auto integer = [&] {
    if (api.Accept(v_.sign)) text.Append(static_cast<char>(api.Result().Rune(0)));
    if (api.Accept(v_.a.Zero)) {
      text.Append('0');
      return true;
    }
    underscore = digitGroups();
    return false;
  };

  if (!api.Peek(v_.signedDigit)) {
    api.Expected("a number");
    return failed;
  }
  const bool isSigned = !api.Peek(v_.a.Digit);
  const bool zero     = integer();
  if (!isSigned && !zero && !underscore && api.Peek(v_.dateOrTimeMark)) {
    // Unsigned digits before "-" or ":" start a date or a time (see parseValue), which no date
    // form reads with this many digits.
    api.ErrorAt(start, "unexpected input (expected a date and/or time)");
    return failed;
  }
  const bool fraction = api.Peek(v_.dotDigit);
  if (fraction) {
    api.Accept(v_.a.Dot);
    text.Append('.');
    digitGroups();
  }
  const bool exponent = api.Peek(v_.exponentStart);
  if (exponent) {
    api.Accept(v_.exponentMark);
    text.Append(static_cast<char>(api.Result().Rune(0)));
    if (classic_) {
      integer();
    } else {
      if (api.Accept(v_.sign)) text.Append(static_cast<char>(api.Result().Rune(0)));
      digitGroups();
    }
  }
  if (fraction || exponent) {
    double value = 0;
    std::string failure;
    if (!longFloatValue(text, value, failure)) {
      api.Error("%s", failure);
      return failed;
    }
    return {ast::NewValue(ast::TypeFloat, value), true};
  }
  if (zero && !isSigned) return parseIntegerStartingWithZero(api);
  // A decimal integer of more than 20 signs and digits starts with a digit 1-9: beyond 64 bits.
  if (text.Size() <= 20) {
    // Sign and digits by hand (not std::from_chars, which matchCommonNumber keeps inlined).
    const std::string digits = text.Joined();
    const bool negative      = digits[0] == '-';
    std::uint64_t magnitude  = 0;
    bool fits                = true;
    for (const char c : digits) {
      if (c < '0' || c > '9') continue;
      const auto d = static_cast<std::uint64_t>(c - '0');
      fits         = fits && magnitude <= (std::numeric_limits<std::uint64_t>::max() - d) / 10;
      magnitude    = magnitude * 10 + d;
    }
    const std::uint64_t limit = std::uint64_t{1} << 63;  // -2^63 fits, 2^63 does not
    if (fits && (negative ? magnitude <= limit : magnitude < limit)) {
      return integerValue(v_, negative ? static_cast<std::int64_t>(0 - magnitude)
                                       : static_cast<std::int64_t>(magnitude));
    }
  }
  api.Error("int64 token invalid (parsing %q: value out of range)", text.Joined());
  return failed;
}

}  // namespace velkor::parse

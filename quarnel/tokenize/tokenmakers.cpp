// Token makers: a token for a match, with its text, an interpreted text, a rune, a byte, a
// converted number or boolean, a fixed or computed value, or the tokens found inside it.

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "quarnel/format/format.hpp"
#include "quarnel/tokenize/detail/program.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace quarnel::tokenize {

namespace detail {
namespace {

// ---- Escape interpretation ----

// Reads `count` hex digits at runes[at...] into `value`; false when they are not all there.
bool readHex(std::span<const Rune> runes, std::size_t at, int count, std::uint32_t& value) {
  if (runes.size() - at < static_cast<std::size_t>(count)) return false;
  value = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = unicode::DigitValue(runes[at + static_cast<std::size_t>(i)]);
    if (digit >= 16) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

// The text of `runes` with its backslash escapes read; stops at an unescaped double quote and
// at the first escape it cannot read.
std::string interpretString(std::span<const Rune> runes) {
  std::string out;
  std::size_t at = 0;
  while (at < runes.size()) {
    const Rune r = runes[at];
    if (r == '"') break;
    if (r != '\\') {
      unicode::AppendRune(out, r);
      ++at;
      continue;
    }
    if (at + 1 >= runes.size()) break;
    const Rune kind = runes[at + 1];
    Rune value      = 0;
    std::size_t len = 2;
    switch (kind) {
      case 'a':
        value = 0x07;
        break;
      case 'b':
        value = 0x08;
        break;
      case 'f':
        value = 0x0C;
        break;
      case 'n':
        value = 0x0A;
        break;
      case 'r':
        value = 0x0D;
        break;
      case 't':
        value = 0x09;
        break;
      case 'v':
        value = 0x0B;
        break;
      case '\\':
      case '"':
        value = kind;
        break;
      case 'x':
      case 'u':
      case 'U': {
        const int count    = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
        std::uint32_t code = 0;
        if (!readHex(runes, at + 2, count, code) || code > 0x10FFFF) return out;
        value = static_cast<Rune>(code);
        if (value >= 0xD800 && value <= 0xDFFF) value = unicode::RuneError;
        len = 2 + static_cast<std::size_t>(count);
        break;
      }
      default: {
        if (kind < '0' || kind > '7' || runes.size() - at < 4) return out;
        std::uint32_t code = 0;
        for (std::size_t i = 1; i <= 3; ++i) {
          const Rune digit = runes[at + i];
          if (digit < '0' || digit > '7') return out;
          code = code * 8 + static_cast<std::uint32_t>(digit - '0');
        }
        if (code > 255) return out;
        value = static_cast<Rune>(code);
        len   = 4;
        break;
      }
    }
    unicode::AppendRune(out, value);
    at += len;
  }
  return out;
}

// ---- Conversions ----

enum class Failure { None, Syntax, Range, Base };

// Reads unsigned digits in `base` (0: by prefix) up to `limit`.
Failure readMagnitude(std::string_view digits, std::int64_t base, std::uint64_t limit,
                      std::uint64_t& out) {
  if (base == 0) {
    base = 10;
    if (!digits.empty() && digits[0] == '0') {
      if (digits.size() >= 3 && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
      } else {
        base = 8;
        digits.remove_prefix(1);
        if (digits.empty()) {
          out = 0;
          return Failure::None;
        }
      }
    }
  } else if (base < 2 || base > 36) {
    return Failure::Base;
  }
  if (digits.empty()) return Failure::Syntax;
  const auto radix = static_cast<std::uint64_t>(base);
  std::uint64_t n  = 0;
  bool outOfRange  = false;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(unicode::DigitValue(c));
    if (digit >= radix) return Failure::Syntax;
    if (outOfRange) continue;
    if (n > (limit - digit) / radix) {
      outOfRange = true;
      continue;
    }
    n = n * radix + digit;
  }
  if (outOfRange) return Failure::Range;
  out = n;
  return Failure::None;
}

Failure readSigned(std::string_view text, std::int64_t base, int bits, std::int64_t& out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  std::uint64_t magnitude   = 0;
  const Failure failure     = readMagnitude(text, base, limit, magnitude);
  if (failure != Failure::None) return failure;
  out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return Failure::None;
}

Failure readUnsigned(std::string_view text, std::int64_t base, int bits, std::uint64_t& out) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) return Failure::Syntax;
  const std::uint64_t limit =
      bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
  return readMagnitude(text, base, limit, out);
}

bool equalNoCase(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Checks the decimal float syntax (sign, digits with an optional ".", exponent) and tells
// whether the magnitude is at least 1 (for telling overflow from underflow).
bool floatSyntax(std::string_view text, bool& atLeastOne) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::int64_t intDigits = 0, leadingFractionZeros = 0;
  bool nonZero = false, anyDigit = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    anyDigit = true;
    if (text[at] != '0') nonZero = true;
    if (nonZero) ++intDigits;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      anyDigit = true;
      if (!nonZero && text[at] == '0') ++leadingFractionZeros;
      if (text[at] != '0') nonZero = true;
    }
  }
  if (!anyDigit) return false;
  std::int64_t exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[at] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (at != text.size()) return false;
  // The decimal exponent of the leading digit: >= 0 means a magnitude of at least 1.
  const std::int64_t lead =
      intDigits > 0 ? exponent + intDigits - 1 : exponent - leadingFractionZeros - 1;
  atLeastOne = nonZero && lead >= 0;
  return true;
}

// Reads a decimal float made of digits, ".", exponent letters and signs alone, without the
// separate syntax check: false (nothing read) when the text is not such a float or does not
// convert in range, for readFloat's full path to decide. Where it answers true, that path gives
// the same value: with those runes only, from_chars reads all of the text exactly when the
// syntax check accepts it, but for a "+" before another sign, which is left to the full path.
template <class Float>
bool readPlainFloat(std::string_view text, Float& out) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) {
      return false;
    }
  }
  if (text[0] == '+') {
    text.remove_prefix(1);
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  }
  Float value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

// Reads a decimal float whose digits, without the point, make an integer that Float holds
// exactly, scaled by a power of ten that Float holds exactly: one multiplication or division
// then rounds correctly. False (nothing read) for any other text, valid or not, for the paths
// below to decide.
//
// `text` is a text or the runes of one (any rune beyond ASCII is no digit, point, sign or
// exponent letter, so the answer is false for such runes, as for their text).
template <class Float, class Char>
[[gnu::always_inline]] inline bool readShortFloat(std::span<const Char> text, Float& out) {
  constexpr bool wide                = sizeof(Float) == sizeof(double);
  constexpr std::uint64_t mostDigits = std::uint64_t{1} << (wide ? 53 : 24);
  constexpr int mostScale            = wide ? 22 : 10;
  // More digits than this may overflow 64 bits (leading zeros count too: such texts are rare).
  constexpr std::ptrdiff_t mostDigitCount = 19;
  static constexpr Float powers[]         = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const Char* at                          = text.data();
  const Char* end                         = at + text.size();
  // The value of the digit at `at`, or a number above 9 for anything else (any rune beyond
  // ASCII, and any negative char, included).
  const auto digitAt = [](const Char* p) {
    return static_cast<std::uint32_t>(*p) - std::uint32_t{'0'};
  };
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  std::uint64_t digits = 0;
  const Char* first    = at;
  for (std::uint32_t d; at != end && (d = digitAt(at)) <= 9; ++at) digits = digits * 10 + d;
  std::ptrdiff_t count = at - first;
  int scale            = 0;
  if (at != end && *at == '.') {
    const Char* fraction = ++at;
    for (std::uint32_t d; at != end && (d = digitAt(at)) <= 9; ++at) digits = digits * 10 + d;
    count += at - fraction;
    scale = -static_cast<int>(at - fraction);
  }
  if (count == 0 || count > mostDigitCount || digits > mostDigits) return false;
  if (at != end && (*at == 'e' || *at == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (at != end && (*at == '+' || *at == '-')) negativeExponent = *at++ == '-';
    if (at == end) return false;
    int exponent = 0;
    for (std::uint32_t d; at != end && (d = digitAt(at)) <= 9; ++at) {
      exponent = exponent * 10 + static_cast<int>(d);
      if (exponent > 1000) return false;
    }
    scale += negativeExponent ? -exponent : exponent;
  }
  if (at != end) return false;
  Float value = 0;
  if (digits != 0) {
    if (scale > mostScale || scale < -mostScale) return false;
    value = static_cast<Float>(digits);
    value = scale >= 0 ? value * powers[scale] : value / powers[-scale];
  }
  out = negative ? -value : value;
  return true;
}

template <class Float>
Failure readFloat(std::string_view text, Float& out) {
  if (readShortFloat(std::span<const char>(text.data(), text.size()), out) ||
      readPlainFloat(text, out)) {
    return Failure::None;
  }
  std::string_view word = text;
  bool negative         = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (equalNoCase(word, "inf") || equalNoCase(word, "infinity")) {
    out =
        negative ? -std::numeric_limits<Float>::infinity() : std::numeric_limits<Float>::infinity();
    return Failure::None;
  }
  if (equalNoCase(text, "nan")) {
    out = std::numeric_limits<Float>::quiet_NaN();
    return Failure::None;
  }
  bool atLeastOne = false;
  if (!floatSyntax(text, atLeastOne)) return Failure::Syntax;
  // from_chars reads no "+"; it rounds the decimal text straight to the precision of Float.
  std::string_view digits = text[0] == '+' ? text.substr(1) : text;
  Float value             = 0;
  const auto [end, ec]    = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (atLeastOne) return Failure::Range;
    value = negative ? -Float(0) : Float(0);  // too small: 0, without failure
  } else if (ec != std::errc() || end != digits.data() + digits.size()) {
    return Failure::Syntax;
  }
  out = value;
  return Failure::None;
}

Failure readBoolean(std::string_view text, bool& out) {
  static constexpr std::string_view truths[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view lies[]   = {"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view word : truths) {
    if (text == word) {
      out = true;
      return Failure::None;
    }
  }
  for (std::string_view word : lies) {
    if (text == word) {
      out = false;
      return Failure::None;
    }
  }
  return Failure::Syntax;
}

// ---- Token nodes ----

// What a converting token maker reads its text as.
enum class Conversion {
  Int,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  Boolean,
};

// The value rule of a token maker.
enum class ValueRule { Text, Interpreted, Byte, Rune, Convert, Fixed, Callback };

// Converts `text`; on failure describes it in `failure` ("parsing \"x\": invalid syntax").
bool convert(Conversion conversion, std::int64_t base, std::string_view text, Any& value,
             std::string& failure) {
  Failure result  = Failure::None;
  std::int64_t i  = 0;
  std::uint64_t u = 0;
  switch (conversion) {
    case Conversion::Int:
      if ((result = readSigned(text, base, 64, i)) == Failure::None)
        value = static_cast<long long>(i);
      break;
    case Conversion::Int8:
      if ((result = readSigned(text, base, 8, i)) == Failure::None)
        value = static_cast<std::int8_t>(i);
      break;
    case Conversion::Int16:
      if ((result = readSigned(text, base, 16, i)) == Failure::None)
        value = static_cast<std::int16_t>(i);
      break;
    case Conversion::Int32:
      if ((result = readSigned(text, base, 32, i)) == Failure::None)
        value = static_cast<std::int32_t>(i);
      break;
    case Conversion::Int64:
      if ((result = readSigned(text, base, 64, i)) == Failure::None)
        value = static_cast<std::int64_t>(i);
      break;
    case Conversion::Uint:
      if ((result = readUnsigned(text, base, 64, u)) == Failure::None)
        value = static_cast<unsigned long long>(u);
      break;
    case Conversion::Uint8:
      if ((result = readUnsigned(text, base, 8, u)) == Failure::None)
        value = static_cast<std::uint8_t>(u);
      break;
    case Conversion::Uint16:
      if ((result = readUnsigned(text, base, 16, u)) == Failure::None)
        value = static_cast<std::uint16_t>(u);
      break;
    case Conversion::Uint32:
      if ((result = readUnsigned(text, base, 32, u)) == Failure::None)
        value = static_cast<std::uint32_t>(u);
      break;
    case Conversion::Uint64:
      if ((result = readUnsigned(text, base, 64, u)) == Failure::None)
        value = static_cast<std::uint64_t>(u);
      break;
    case Conversion::Float32: {
      float f = 0;
      if ((result = readFloat(text, f)) == Failure::None) value = f;
      break;
    }
    case Conversion::Float64: {
      double d = 0;
      if ((result = readFloat(text, d)) == Failure::None) value = d;
      break;
    }
    case Conversion::Boolean: {
      bool b = false;
      if ((result = readBoolean(text, b)) == Failure::None) value = b;
      break;
    }
  }
  switch (result) {
    case Failure::None:
      return true;
    case Failure::Syntax:
      failure = format::Sprintf("parsing %q: invalid syntax", text);
      break;
    case Failure::Range:
      failure = format::Sprintf("parsing %q: value out of range", text);
      break;
    case Failure::Base:
      failure = format::Sprintf("parsing %q: invalid base %d", text, base);
      break;
  }
  return false;
}

class TokenNode final : public AppendingNode, public InlineToken {
 public:
  TokenNode(const Any& toktype, Handler handler, ValueRule rule)
      : toktype_(toktype.KeptCopy()),
        handler_(std::move(handler)),
        rule_(rule),
        direct_(rule_ != ValueRule::Callback && tokenFree(handler_) && appendsOnly(handler_)) {
    setFirst(firstOfOne(handler_));
  }

  // Setters used while building.
  TokenNode& Converting(Conversion conversion, std::string_view name, std::int64_t base) {
    conversion_ = conversion;
    name_       = name;
    base_       = base;
    return *this;
  }
  TokenNode& Fixed(Any value) {
    value_ = std::move(value);
    return *this;
  }
  TokenNode& Callback(MakeValueFunc makeValue) {
    makeValue_ = std::move(makeValue);
    return *this;
  }

  // Hot path: a handler that makes no tokens runs straight on `t`, and the token is made from
  // the runes it appended there; no fork.
  bool Match(API& t) const override {
    if (direct_) {
      const std::int64_t start = t.Result().RuneCount();
      if (!handler_(t)) return false;
      const std::span<const Rune> matched =
          t.Result().RuneView().subspan(static_cast<std::size_t>(start));
      // Conversions, the most common rule, without the dispatch.
      if (rule_ == ValueRule::Convert) return convertToken(t, matched);
      return finish(t, matched, nullptr);
    }
    API& c = t.Fork();
    if (!handler_(c)) return false;
    if (!finish(t, c.Result().RuneView(), &c)) return false;
    c.Merge();
    return true;
  }

  // A token whose handler runs straight on the API may be made by a compiled sequence that ran
  // the handler's steps itself.
  const void* Describe(int kind) const override {
    if (kind == describeInlineToken)
      return direct_ ? static_cast<const InlineToken*>(this) : nullptr;
    return AppendingNode::Describe(kind);
  }
  const Handler& Matched() const noexcept override { return handler_; }
  bool MakeToken(API& t, std::span<const Rune> matched) const override {
    if (rule_ == ValueRule::Convert) return convertToken(t, matched);
    return finish(t, matched, nullptr);
  }

 private:
  // Makes the token of `matched` on `t`; `c` is the fork the handler ran on, or null when it ran
  // on `t` itself. False when the value cannot be made.
  bool finish(API& t, std::span<const Rune> matched, API* c) const {
    switch (rule_) {
      case ValueRule::Text:
        return addToken(t, matched, Any(runesText(matched)));
      case ValueRule::Interpreted:
        return addToken(t, matched, Any(interpretString(matched)));
      case ValueRule::Byte:
        if (matched.empty()) return false;
        return addToken(t, matched, static_cast<std::uint8_t>(matched[0] & 0xFF));
      case ValueRule::Rune:
        if (matched.empty()) return false;
        return addToken(t, matched, static_cast<Rune>(matched[0]));
      case ValueRule::Convert:
        return convertToken(t, matched);
      case ValueRule::Fixed:
        return addToken(t, matched, value_);
      case ValueRule::Callback: {
        // The callback may rewrite the runes it is shown: the token keeps the matched ones.
        std::vector<Rune> shown(matched.begin(), matched.end());
        Any value    = makeValue_(*c);
        Token& token = t.Result().NewToken();
        token.Runes  = std::move(shown);
        token.Type   = toktype_;
        token.Value  = std::move(value);
        return true;
      }
    }
    return false;
  }

  // The Convert rule: the token of `matched` with its converted value, or false with the token
  // error set.
  // Hot path: a float that readShortFloat reads is made in line; everything else converts
  // from text (convertText).
  [[gnu::always_inline]] bool convertToken(API& t, std::span<const Rune> matched) const {
    if (floatToken(t, matched, [matched](auto& value) { return readShortFloat(matched, value); }))
      return true;
    return convertText(t, matched);
  }

  // For a Float64 or Float32 conversion: the token of `matched` with the float `read` reads into
  // a double or a float, if it reads one. False otherwise, with nothing added.
  template <class Read>
  [[gnu::always_inline]] bool floatToken(API& t, std::span<const Rune> matched,
                                         const Read& read) const {
    if (conversion_ == Conversion::Float64) {
      double d = 0;
      return read(d) && addToken(t, matched, d);
    }
    if (conversion_ == Conversion::Float32) {
      float f = 0;
      return read(f) && addToken(t, matched, f);
    }
    return false;
  }

  [[gnu::noinline]] bool convertText(API& t, std::span<const Rune> matched) const {
    // A short ASCII text is converted from a copy on the stack.
    char ascii[64];
    std::string wide;
    std::string_view text;
    if (copyAscii(matched, ascii)) {
      text = std::string_view(ascii, matched.size());
    } else {
      wide = runesText(matched);
      text = wide;
    }
    // readShortFloat has refused the runes: a float goes straight to from_chars when it can.
    if (floatToken(t, matched, [text](auto& value) { return readPlainFloat(text, value); }))
      return true;
    Any value;
    std::string failure;
    if (!convert(conversion_, base_, text, value, failure)) {
      t.SetTokenError(format::Sprintf("%s token invalid (%s)", name_, failure));
      return false;
    }
    return addToken(t, matched, std::move(value));
  }

  // Adds the token of `matched` with `value` (an Any, or a scalar that makes one). True.
  // The token goes into a slot of the run's token storage, reusing what a dropped token left.
  template <class Value>
  bool addToken(API& t, std::span<const Rune> matched, Value&& value) const {
    Token& token = t.Result().NewToken();
    // Into the slot's own storage in one copy (assign would copy over the old runes first and
    // append the rest).
    token.Runes.clear();
    token.Runes.insert(token.Runes.end(), matched.begin(), matched.end());
    token.Type  = toktype_;
    token.Value = std::forward<Value>(value);
    return true;
  }

  // Copies `runes` into `out` as chars when there are at most 64, all ASCII; false otherwise
  // (`out` then holds anything).
  static bool copyAscii(std::span<const Rune> runes, char (&out)[64]) noexcept {
    if (runes.size() > sizeof out) return false;
    std::uint32_t all = 0;
    for (std::size_t i = 0; i < runes.size(); ++i) {
      all |= static_cast<std::uint32_t>(runes[i]);
      out[i] = static_cast<char>(runes[i]);
    }
    return all < 128;
  }

  Any toktype_;
  Handler handler_;
  ValueRule rule_;
  // The handler runs straight on the API: it makes no tokens and only appends, and the value
  // rule needs no fork of its own.
  bool direct_;
  Conversion conversion_ = Conversion::Int;
  std::string_view name_;
  std::int64_t base_ = 10;
  Any value_;
  MakeValueFunc makeValue_;
};

// Folds the tokens made inside the match into one token.
class GroupNode final : public AppendingNode {
 public:
  GroupNode(const Any& toktype, Handler handler)
      : toktype_(toktype.KeptCopy()), handler_(std::move(handler)) {}

  bool Match(API& t) const override {
    API& c = t.Fork();
    if (!handler_(c)) return false;
    tokenize::Result& result            = c.Result();
    const std::span<const Rune> matched = result.RuneView();
    Any inside(result.TakeTokens());
    Token& group = result.NewToken();
    group.Runes.assign(matched.begin(), matched.end());
    group.Type  = toktype_;
    group.Value = std::move(inside);
    c.Merge();
    return true;
  }

 private:
  Any toktype_;
  Handler handler_;
};

Handler makeToken(Any toktype, Handler handler, ValueRule rule) {
  return Handler(std::make_shared<const TokenNode>(std::move(toktype), std::move(handler), rule));
}

Handler makeStrconvToken(std::string_view name, Any toktype, Handler handler, Conversion conversion,
                         std::int64_t base = 10) {
  auto node =
      std::make_shared<TokenNode>(std::move(toktype), std::move(handler), ValueRule::Convert);
  node->Converting(conversion, name, base);
  return Handler(std::shared_ptr<const HandlerNode>(std::move(node)));
}

}  // namespace
}  // namespace detail

using detail::Conversion;
using detail::makeStrconvToken;
using detail::ValueRule;

Handler MakeStrLiteralToken(Any toktype, Handler handler) {
  return detail::makeToken(std::move(toktype), std::move(handler), ValueRule::Text);
}
Handler MakeStrInterpretedToken(Any toktype, Handler handler) {
  return detail::makeToken(std::move(toktype), std::move(handler), ValueRule::Interpreted);
}
Handler MakeByteToken(Any toktype, Handler handler) {
  return detail::makeToken(std::move(toktype), std::move(handler), ValueRule::Byte);
}
Handler MakeRuneToken(Any toktype, Handler handler) {
  return detail::makeToken(std::move(toktype), std::move(handler), ValueRule::Rune);
}
Handler MakeIntToken(Any toktype, Handler handler) {
  return makeStrconvToken("int", std::move(toktype), std::move(handler), Conversion::Int);
}
Handler MakeInt8Token(Any toktype, Handler handler) {
  return makeStrconvToken("int8", std::move(toktype), std::move(handler), Conversion::Int8);
}
Handler MakeInt16Token(Any toktype, Handler handler) {
  return makeStrconvToken("int16", std::move(toktype), std::move(handler), Conversion::Int16);
}
Handler MakeInt32Token(Any toktype, Handler handler) {
  return makeStrconvToken("int32", std::move(toktype), std::move(handler), Conversion::Int32);
}
Handler MakeInt64Token(Any toktype, Handler handler) {
  return MakeInt64BaseToken(std::move(toktype), 10, std::move(handler));
}
Handler MakeInt64BaseToken(Any toktype, std::int64_t base, Handler handler) {
  return makeStrconvToken("int64", std::move(toktype), std::move(handler), Conversion::Int64, base);
}
Handler MakeUintToken(Any toktype, Handler handler) {
  return makeStrconvToken("uint", std::move(toktype), std::move(handler), Conversion::Uint);
}
Handler MakeUint8Token(Any toktype, Handler handler) {
  return makeStrconvToken("uint8", std::move(toktype), std::move(handler), Conversion::Uint8);
}
Handler MakeUint16Token(Any toktype, Handler handler) {
  return makeStrconvToken("uint16", std::move(toktype), std::move(handler), Conversion::Uint16);
}
Handler MakeUint32Token(Any toktype, Handler handler) {
  return makeStrconvToken("unit32", std::move(toktype), std::move(handler), Conversion::Uint32);
}
Handler MakeUint64Token(Any toktype, Handler handler) {
  return MakeUint64BaseToken(std::move(toktype), 10, std::move(handler));
}
Handler MakeUint64BaseToken(Any toktype, std::int64_t base, Handler handler) {
  return makeStrconvToken("uint64", std::move(toktype), std::move(handler), Conversion::Uint64,
                          base);
}
Handler MakeFloat32Token(Any toktype, Handler handler) {
  return makeStrconvToken("float32", std::move(toktype), std::move(handler), Conversion::Float32);
}
Handler MakeFloat64Token(Any toktype, Handler handler) {
  return makeStrconvToken("float64", std::move(toktype), std::move(handler), Conversion::Float64);
}
Handler MakeBooleanToken(Any toktype, Handler handler) {
  return makeStrconvToken("boolean", std::move(toktype), std::move(handler), Conversion::Boolean);
}

Handler MakeTokenByValue(Any toktype, Handler handler, Any value) {
  auto node =
      std::make_shared<detail::TokenNode>(std::move(toktype), std::move(handler), ValueRule::Fixed);
  node->Fixed(std::move(value));
  return Handler(std::shared_ptr<const HandlerNode>(std::move(node)));
}

Handler MakeTokenByCallback(Any toktype, Handler handler, MakeValueFunc makeValue) {
  auto node = std::make_shared<detail::TokenNode>(std::move(toktype), std::move(handler),
                                                  ValueRule::Callback);
  node->Callback(std::move(makeValue));
  return Handler(std::shared_ptr<const HandlerNode>(std::move(node)));
}

Handler MakeTokenGroup(Any toktype, Handler handler) {
  return Handler(std::make_shared<const detail::GroupNode>(std::move(toktype), std::move(handler)));
}

}  // namespace quarnel::tokenize

// Numbers: decimal, hexadecimal, octal and binary integers, floats, inf and nan.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "quarnel/format/fatal.hpp"
#include "quarnel/unicode/unicode.hpp"
#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

const ValueResult failed{nullptr, false};

// The value of the first token of the last match, of the type its token maker gives.
template <class Value>
const Value& tokenValue(quarnel::parse::API& api) {
  const Value* value = api.Result().Value(0).Get<Value>();
  if (value == nullptr) [[unlikely]] {
    quarnel::format::Panic("velkor.parse: a number token holds no " +
                           std::string(quarnel::format::TypeNameOf<Value>()));
  }
  return *value;
}

ValueResult floatValue(double value) { return {ast::NewValue(ast::TypeFloat, value), true}; }

// The shared values of the small integers, each made on its first use and kept until the process
// ends; null until then. Zero-initialised at compile time, so start-up costs nothing, and filled
// with a compare-and-swap, so that runs on several threads share them too.
constinit std::atomic<const ast::ValuePtr*>
    smallIntegers[static_cast<std::size_t>(Vocabulary::smallIntegerCount)] = {};

// The shared value of the small integer `value` (Vocabulary::smallIntegerMin <= value < min +
// count).
[[gnu::noinline]] const ast::ValuePtr& makeSmallInteger(std::atomic<const ast::ValuePtr*>& slot,
                                                        std::int64_t value) {
  auto made = std::make_unique<const ast::ValuePtr>(ast::NewValue(ast::TypeInteger, value));
  const ast::ValuePtr* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
    return *made.release();
  }
  return *expected;  // another thread made it first
}

}  // namespace

// The value of an integer: a shared one for a small integer, else a new one.
ValueResult integerValue(const Vocabulary&, std::int64_t value) {
  constexpr std::int64_t first = Vocabulary::smallIntegerMin;
  if (value >= first && value < first + Vocabulary::smallIntegerCount) {
    std::atomic<const ast::ValuePtr*>& slot =
        smallIntegers[static_cast<std::size_t>(value - first)];
    if (const ast::ValuePtr* shared = slot.load(std::memory_order_acquire)) return {*shared, true};
    return {makeSmallInteger(slot, value), true};
  }
  return {ast::NewValue(ast::TypeInteger, value), true};
}

namespace {

// A number whose token maker refused it (a decimal integer beyond 64 bits, a float beyond the
// largest double): the maker's own description, positioned just behind the number.
ValueResult outOfRange(quarnel::parse::API& api, const TokenHandler& number) {
  const std::string description = api.TokenError();
  api.Accept(number);
  api.Error("%s", description);
  return failed;
}

// The value of `digits` (runes or chars of `base`, any "_" left out) when it fits 63 bits.
template <class Digits>
bool valueInBase(const Digits& digits, std::uint64_t base, std::int64_t& out) {
  constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
  std::uint64_t value           = 0;
  for (const auto r : digits) {
    if (r == '_') continue;
    const auto d = static_cast<std::uint64_t>(quarnel::unicode::DigitValue(r));
    if (value > (limit - d) / base) return false;
    value = value * base + d;
  }
  out = static_cast<std::int64_t>(value);
  return true;
}

// The integer the digits of a prefixed form give in `base` (the runes of the last match after
// its prefix letter, which stands at `letter`, underscores dropped), which must fit 63 bits;
// otherwise the error "invalid integer value 0%s: %s", the prefix letter and digits after the 0.
ValueResult prefixedInteger(const Vocabulary& v, quarnel::parse::API& api, std::uint64_t base,
                            std::size_t letter = 0) {
  const std::span<const Rune> digits = api.Result().RuneView().subspan(letter + 1);
  std::int64_t value                 = 0;
  if (!valueInBase(digits, base, value)) {
    const std::string text(digits.begin(), digits.end());
    const std::string reason = "parsing " + quarnel::format::Quote(text) + ": value out of range";
    api.Error("invalid integer value 0%s: %s", api.Result().String().substr(letter), reason);
    return failed;
  }
  return integerValue(v, value);
}

// Takes one or more digits of `base` and after them any number of "_" + one or more digits;
// false when no digit comes first or a "_" is followed by none. It also gives up (false) on a
// group of 64 digits or more, which no common number holds.
template <const RuneClass& digitsOfBase = runes::digit>
bool takeDigitGroups(RuneScanner& s) {
  const auto takeGroup = [&s] {
    const std::int64_t taken = s.TakeIn<digitsOfBase>(64);
    return taken > 0 && taken < 64;
  };
  if (!takeGroup()) return false;
  while (s.Next() == '_') {
    s.Take();
    if (!takeGroup()) return false;
  }
  return true;
}

// An optional sign; answers whether there was one.
bool takeSign(RuneScanner& s) {
  if (!s.NextIsIn<runes::sign>()) return false;
  s.Take();
  return true;
}

// The common numbers in one pass: an optional sign, "0" or a digit 1-9 and digit groups, and for
// a float a fraction and/or an exponent; or an unsigned "0x", "0o" or "0b" and digit groups of
// that base. It refuses every other form (a leading zero, a signed prefix, inf and nan), a number
// that goes on with a digit, "_", "." or an exponent where these forms end, values out of range
// and texts of more than 64 digits and signs: the number rules of parseNumber read those. Nor
// does it match unsigned digits alone before "-" or ":", which parseValue reads as a date or a
// time (parseArray tries it before parseValue). Where
// it matches, they would match the same runes to the same value; its token holds the value, an
// int64 or a double. (Unlike theirs, its runes keep the underscores and the prefix.)
bool matchCommonNumber(quarnel::tokenize::API& t) {
  const std::size_t start = t.Result().RuneView().size();
  std::uint64_t base      = 10;
  {
    RuneScanner s(t);
    const bool isSigned = takeSign(s);
    if (s.Next() == '0') {
      s.Take();
      if (s.NextIs('x', 'o') || s.Next() == 'b') {
        if (isSigned) return false;
        base = s.Next() == 'x' ? 16 : s.Next() == 'o' ? 8 : 2;
        s.Take();
        const bool digits = base == 16  ? takeDigitGroups<runes::hexDigit>(s)
                            : base == 8 ? takeDigitGroups<runes::octalDigit>(s)
                                        : takeDigitGroups<runes::binaryDigit>(s);
        if (!digits) return false;
      }
    } else if (!takeDigitGroups(s)) {
      return false;
    }
    if (!isSigned && s.NextIsIn<runes::dateOrTimeSeparator>()) {
      // Digits alone before "-" or ":" start a date or a time where a value may stand.
      const std::span<const Rune> taken = t.Result().RuneView().subspan(start);
      if (std::all_of(taken.begin(), taken.end(),
                      [](Rune r) { return runes::digit.Contains(r); })) {
        return false;
      }
    }
    if (base == 10 && s.Next() == '.') {
      s.Take();
      if (!takeDigitGroups(s)) return false;
    }
    if (base == 10 && s.NextIs('e', 'E')) {
      s.Take();
      takeSign(s);
      if (s.Next() == '0') {
        s.Take();
      } else if (!takeDigitGroups(s)) {
        return false;
      }
    }
    if (s.NextIsDigit() || s.NextIs('_', '.') || s.NextIs('e', 'E')) return false;
  }

  const std::span<const Rune> runes = t.Result().RuneView().subspan(start);
  std::int64_t integer              = 0;
  double real                       = 0;
  bool isFloat                      = false;
  if (base != 10) {
    if (!valueInBase(runes.subspan(2), base, integer)) return false;
  } else {
    // The text without its underscores and without a "+", which std::from_chars does not read.
    char text[64];
    std::size_t size = 0;
    for (std::size_t i = runes[0] == '+' ? 1 : 0; i < runes.size(); ++i) {
      if (runes[i] == '_') continue;
      if (size == sizeof text) return false;
      isFloat |= runes[i] == '.' || runes[i] == 'e' || runes[i] == 'E';
      text[size++] = static_cast<char>(runes[i]);
    }
    const char* last     = text + size;
    const auto [end, ec] = isFloat ? std::from_chars(text, last, real, std::chars_format::general)
                                   : std::from_chars(text, last, integer);
    if (ec != std::errc() || end != last) return false;
  }
  quarnel::tokenize::Token& token = t.Result().NewToken();
  token.Runes.assign(runes.begin(), runes.end());
  token.Type = quarnel::tokenize::Any();
  if (isFloat) {
    token.Value = real;
  } else {
    token.Value = integer;
  }
  return true;
}

}  // namespace

// A lone "0" takes no digit groups, signed or not: "0_1", "+0_1" and the exponent of "1e0_1"
// end at the zero and leave the underscore to the caller, as leading zeros are.
void Vocabulary::buildNumberMatchers() {
  using quarnel::tokenize::Any;
  // clang-format off
  underscoreDigits       = m.Drop(a.Underscore).Then(digits);
  integerSuffix          = c.ZeroOrMore(underscoreDigits);
  nonZeroInteger         = c.Seq(runeSetMatcher(runes::digit.Without("0")), digits.Optional(), integerSuffix);
  integer                = a.Signed(nonZeroInteger).Or(a.Signed(a.Zero));
  hexDigits              = c.OneOrMore(hexDigit);
  underscoreHexDigits    = m.Drop(a.Underscore).Then(hexDigits);
  hexadecimal            = a.Rune('x').Then(tok.Str("x", hexDigits.Then(c.ZeroOrMore(underscoreHexDigits))));
  octalDigits            = c.OneOrMore(runeSetMatcher(runes::octalDigit));
  underscoreOctalDigits  = m.Drop(a.Underscore).Then(octalDigits);
  octal                  = a.Rune('o').Then(tok.Str("o", octalDigits.Then(c.ZeroOrMore(underscoreOctalDigits))));
  binaryDigits           = c.OneOrMore(runeSetMatcher(runes::binaryDigit));
  underscoreBinaryDigits = m.Drop(a.Underscore).Then(binaryDigits);
  binary                 = a.Rune('b').Then(tok.Str("b", binaryDigits.Then(c.ZeroOrMore(underscoreBinaryDigits))));
  fractionalPart         = a.Dot.Then(digits).Then(c.ZeroOrMore(underscoreDigits));
  exponentPart           = a.Runes('e', 'E').Then(integer);
  fractAndOrExp          = c.Any(fractionalPart.Then(c.Optional(exponentPart)), exponentPart);
  float_                 = integer.Then(fractAndOrExp);
  inf                    = a.Signed(a.Str("inf"));
  nan                    = a.Signed(a.Str("nan"));
  floatToken             = tok.Float64(Any(), float_);
  integerToken           = tok.Int64(Any(), integer);
  exponentPartToml       = a.Runes('e', 'E').Then(a.Signed(digits.Then(integerSuffix)));
  fractAndOrExpToml      = c.Any(fractionalPart.Then(c.Optional(exponentPartToml)), exponentPartToml);
  floatToml              = integer.Then(fractAndOrExpToml);
  floatTokenToml         = tok.Float64(Any(), floatToml);
  // clang-format on
  // hexadecimal, octal and binary without their tokens: the digits are the runes after the
  // prefix letter, as their tokens hold them.
  hexadecimalRuns = a.Rune('x').Then(hexDigits.Then(c.ZeroOrMore(underscoreHexDigits)));
  octalRuns       = a.Rune('o').Then(octalDigits.Then(c.ZeroOrMore(underscoreOctalDigits)));
  binaryRuns      = a.Rune('b').Then(binaryDigits.Then(c.ZeroOrMore(underscoreBinaryDigits)));
  // `integer` with its runs of digits and its "_" groups bounded, where no rune follows that
  // could make the number go on (a digit or "_"), start a fraction or an exponent, make a longer
  // run of number runes (a sign), make a time of it (":") or a prefixed integer of a zero ("x",
  // "o", "b"). Where it matches, `integer` matches the same runes, the steps before parseNumber's
  // integer step refuse (its zero step reads an unsigned "0" to the same value), and neither
  // longNumber nor detectDateTime matches. shortFloatToken is the same for a float, its
  // exponent of at most four digits: where it matches, `float` (and the float of TOML 1.0 and
  // 1.1) matches the same runes.
  const TokenHandler shortDigits = c.MinMax(0, 18, digit);
  const TokenHandler shortGroups =
      c.MinMax(0, 8, m.Drop(a.Underscore).Then(c.MinMax(1, 18, digit)));
  const TokenHandler numberGoesOn = runeSetMatcher(runes::digit.With("_.eE+-:xob"));
  const TokenHandler optionalSign = runeSetMatcher(runes::sign).Optional();
  const TokenHandler nonZeroStart = runeSetMatcher(runes::digit.Without("0"));
  const TokenHandler shortInteger =
      c.Seq(optionalSign, c.Any(a.Zero, c.Seq(nonZeroStart, shortDigits, shortGroups)));
  const TokenHandler shortExponent = c.Seq(
      a.Runes('e', 'E'), optionalSign, c.Any(a.Zero, c.Seq(nonZeroStart, c.MinMax(0, 3, digit))));
  const TokenHandler shortFraction = c.Seq(a.Dot, c.MinMax(1, 18, digit), shortGroups);
  shortIntegerToken                = tok.Int64(Any(), c.NotFollowedBy(numberGoesOn, shortInteger));
  shortFloatToken                  = tok.Float64(
                       Any(),
                       c.NotFollowedBy(numberGoesOn,
                                       c.Seq(shortInteger,
                                             c.Any(c.Seq(shortFraction, shortExponent.Optional()), shortExponent))));
  // The zero step and the prefixed form after it, where one follows ("0x", "0o", "0b" and
  // digits): no float, nan or inf starts so, and no long number, so that parseNumber's zero step
  // is the first to match there.
  prefixedIntegerRuns = c.Seq(a.Zero, c.Any(hexadecimalRuns, octalRuns, binaryRuns));
  buildLongNumberPeek();
}

void Vocabulary::buildCommonNumberMatcher() {
  commonNumber = scanner(runes::digit.With("+-"), matchCommonNumber);
}

// Anything with a fraction or an exponent is a float; an unsigned number that starts with "0"
// and is no float is read by parseIntegerStartingWithZero.
ValueResult parser::parseNumber(quarnel::parse::API& api) {
  // Most numbers have a common form, read in one pass; the rules below come to the same value
  // for them, and read every other form.
  if (acceptShortcut(api, v_.commonNumber)) return commonNumberValue(api);
  v_.needNumbers();
  // An integer that starts with no unsigned "0" and is followed by no ".", "e" or "E" is read
  // by the integer step alone: float, nan, inf and the zero step all refuse it (a float is an
  // integer and a fraction or an exponent, each starting with one of those runes). Read first,
  // it is read once. Its short form is no long number either; every other number goes through
  // the steps in their order.
  api.ClearTokenError();
  if (api.Accept(v_.shortIntegerToken)) {
    return integerValue(v_, tokenValue<std::int64_t>(api));
  }
  if (!api.TokenError().empty()) return outOfRange(api, v_.integer);
  // A float of the short form too reads as the steps read it, and is no long number.
  if (api.Accept(v_.shortFloatToken)) return floatValue(tokenValue<double>(api));
  if (api.Accept(v_.prefixedIntegerRuns)) return prefixedIntegerValue(api);
  if (api.Peek(v_.longNumber)) return parseLongNumber(api);
  api.ClearTokenError();
  if (api.Accept(classic_ ? v_.floatToken : v_.floatTokenToml)) {
    return floatValue(tokenValue<double>(api));
  }
  if (!api.TokenError().empty()) return outOfRange(api, classic_ ? v_.float_ : v_.floatToml);
  if (api.Accept(v_.nan))
    return floatValue(std::bit_cast<double>(std::uint64_t{0x7FF8000000000001}));
  if (api.Accept(v_.inf)) {
    const bool negative = api.Result().RuneView()[0] == '-';
    return floatValue(negative ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::infinity());
  }
  if (api.Accept(v_.a.Zero)) return parseIntegerStartingWithZero(api);
  api.ClearTokenError();
  if (api.Accept(v_.integerToken)) return integerValue(v_, tokenValue<std::int64_t>(api));
  if (!api.TokenError().empty()) return outOfRange(api, v_.integer);
  api.Expected("a number");
  return failed;
}

ValueResult parser::prefixedIntegerValue(quarnel::parse::API& api) {
  const Rune letter = api.Result().RuneView()[1];
  return prefixedInteger(v_, api, letter == 'x' ? 16 : letter == 'o' ? 8 : 2, 1);
}

ValueResult parser::integerTokenValue(quarnel::parse::API& api) {
  return integerValue(v_, tokenValue<std::int64_t>(api));
}

ValueResult parser::floatTokenValue(quarnel::parse::API& api) {
  return floatValue(tokenValue<double>(api));
}

ValueResult parser::commonNumberValue(quarnel::parse::API& api) {
  const quarnel::tokenize::Any& value = api.Result().Value(0);
  if (const std::int64_t* integer = value.Get<std::int64_t>()) return integerValue(v_, *integer);
  return floatValue(tokenValue<double>(api));
}

// The "0" is consumed.
ValueResult parser::parseIntegerStartingWithZero(quarnel::parse::API& api) {
  if (api.Accept(v_.hexadecimalRuns)) return prefixedInteger(v_, api, 16);
  if (api.Accept(v_.octalRuns)) return prefixedInteger(v_, api, 8);
  if (api.Accept(v_.binaryRuns)) return prefixedInteger(v_, api, 2);
  return integerValue(v_, 0);
}

}  // namespace velkor::parse

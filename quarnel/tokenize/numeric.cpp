// Numeric matchers: digits, unsigned integers and decimal fractions, boolean words, an optional
// sign, and signed integers within bounds.

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "quarnel/format/fatal.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace quarnel::tokenize {

namespace detail {

// Expects an optional sign followed by digits only, as the runes are not checked. Empty text or a
// lone sign gives 0, and a value outside the int64 range is clamped to its nearer end.
std::int64_t saturatingDecimal(std::span<const Rune> runes) noexcept {
  bool negative  = false;
  std::size_t at = 0;
  if (!runes.empty() && (runes[0] == '+' || runes[0] == '-')) {
    negative = runes[0] == '-';
    at       = 1;
  }
  // The magnitude, kept within 2^63 (the most a negative value can use).
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;
  std::uint64_t magnitude       = 0;
  for (; at < runes.size(); ++at) {
    const auto digit = static_cast<std::uint64_t>(runes[at] - '0');
    // Tested before multiplying, so the product cannot overflow. At 922337203685477580 a next
    // digit 8 still fits and gives exactly 2^63; a 9 does not, and the magnitude is clamped.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // Subtracting while unsigned lets 2^63 become the int64 minimum, which negating a signed value
  // could not produce.
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  if (magnitude >= limit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(magnitude);
}

namespace {

// A signed decimal integer from min to max, matched straight on `t`.
class IntegerBetweenNode final : public TokenFreeNode {
 public:
  IntegerBetweenNode(Handler digits, std::int64_t min, std::int64_t max)
      : digits_(std::move(digits)), min_(min), max_(max) {}

  bool Match(API& t) const override {
    // `t` may already hold runes from earlier parts of a sequence, so only those added from here
    // on form the number.
    const std::int64_t start = t.Result().RuneCount();
    if (!digits_(t)) return false;
    const std::span<const Rune> text =
        t.Result().RuneView().subspan(static_cast<std::size_t>(start));
    const std::int64_t value = saturatingDecimal(text);
    // The digits are already read on `t` when this fails. As the value saturates, a max of the
    // int64 maximum also accepts longer numbers.
    return min_ <= value && value <= max_;
  }

 private:
  Handler digits_;
  std::int64_t min_;
  std::int64_t max_;
};

}  // namespace
}  // namespace detail

Handler MatchDigit() { return MatchRuneRange('0', '9'); }

Handler MatchDigitNotZero() { return MatchRuneRange('1', '9'); }

Handler MatchDigits() { return MatchOneOrMore(MatchRuneRange('0', '9')); }

// Takes no leading zeros: "0123" matches just "0".
Handler MatchInteger() {
  return MatchAny(MatchSeq(MatchRuneRange('1', '9'), MatchZeroOrMore(MatchRuneRange('0', '9'))),
                  MatchRune('0'));
}

// The point and its digits are optional together, so "1." matches "1".
Handler MatchFloat() {
  const Handler digits = MatchDigits();
  return MatchSeq(digits, MatchOptional(MatchSeq(MatchRune('.'), digits)));
}

// Words come before their single letters; otherwise "true" would match only as "t".
Handler MatchBoolean() {
  return MatchAny(MatchAny(MatchStr("true"), MatchStr("TRUE"), MatchStr("True"), MatchRune('1'),
                           MatchRune('t'), MatchRune('T')),
                  MatchAny(MatchStr("false"), MatchStr("FALSE"), MatchStr("False"), MatchRune('0'),
                           MatchRune('f'), MatchRune('F')));
}

Handler MatchSigned(Handler handler) {
  return MatchSeq(MatchOptional(MatchAny(MatchRune('+'), MatchRune('-'))), std::move(handler));
}

Handler MatchIntegerBetween(std::int64_t min, std::int64_t max, filepos caller) {
  // Both bounds are inclusive, so equal ones are valid and accept a single value.
  if (max < min) {
    format::CallerPanic("MatchIntegerBetween", caller,
                        "Handler: {name} definition error at {caller}: max %d must not be < min %d",
                        max, min);
  }
  return Handler(
      std::make_shared<const detail::IntegerBetweenNode>(MatchSigned(MatchDigits()), min, max));
}

}  // namespace quarnel::tokenize

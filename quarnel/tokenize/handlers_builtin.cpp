// The construction of table A: its 79 ready-made handlers, each its own instance, in the order
// of the table. The builder members need no construction.
//
// A program that uses few of them should not pay for all at start: a handler made of several
// matchers, or of a Unicode table, is a stand-in that makes its matcher the first time it is run
// or described, once, whichever thread asks first. Builders that take a stand-in keep the matcher
// it made (detail::builtOf), so composed matchers call it directly. A stand-in is told, when made,
// the facts its matcher will publish without being asked (the ASCII runes a match may start with,
// whether it only appends); the atoms tests check that they agree.

#include "quarnel/tokenize/handlers_builtin.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "quarnel/tokenize/detail/vocabulary.hpp"

namespace quarnel::tokenize::detail {
namespace {

// The ASCII runes a match may start with: rune r is bit r % 64 of word r / 64.
struct StartBits {
  std::uint64_t low  = 0;
  std::uint64_t high = 0;
};

constexpr StartBits anyStart{~std::uint64_t{0}, ~std::uint64_t{0}};

constexpr StartBits startsWith(std::string_view runes) {
  StartBits bits;
  for (char c : runes) {
    const auto r = static_cast<unsigned char>(c);
    (r < 64 ? bits.low : bits.high) |= std::uint64_t{1} << (r & 63);
  }
  return bits;
}

constexpr std::string_view digits    = "0123456789";
constexpr std::string_view lower     = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view upper     = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view letters   = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view hexDigits = "0123456789abcdefABCDEF";
constexpr bool noAppending           = false;

class LazyAtomNode final : public HandlerNode {
 public:
  using Make = Handler (*)();
  LazyAtomNode(Make make, StartBits first, bool appendsOnly) noexcept : make_(make) {
    StartsOnlyWith(first.low, first.high);
    DeclareAppendsOnly(appendsOnly);
  }

  bool Match(API& t) const override { return built().Match(t); }
  const void* Describe(int kind) const override {
    const HandlerNode& node = built();
    return kind == describeBuilt ? &handler_ : node.Describe(kind);
  }

 private:
  // Hot path once made: one acquire load.
  const HandlerNode& built() const {
    if (const HandlerNode* node = ready_.load(std::memory_order_acquire)) [[likely]]
      return *node;
    std::call_once(once_, [this] {
      handler_ = make_();
      ready_.store(handler_.Node(), std::memory_order_release);
    });
    return *handler_.Node();
  }

  Make make_;
  mutable std::once_flag once_;
  mutable Handler handler_;
  mutable std::atomic<const HandlerNode*> ready_{nullptr};
};

Handler lazy(LazyAtomNode::Make make, StartBits first, bool appendsOnly = true) {
  return Handler(std::make_shared<const LazyAtomNode>(make, first, appendsOnly));
}

}  // namespace

Atoms makeAtoms() {
  // clang-format off
  return Atoms{
      .Rune           = {},
      .Runes          = {},
      .RuneRange      = {},
      .Str            = {},
      .StrNoCase      = {},
      .EndOfLine      = MatchEndOfLine(),
      .EndOfFile      = MatchEndOfFile(),
      .UntilEndOfLine = MatchUntilEndOfLine(),
      .AnyRune        = MatchAnyRune(),
      .ValidRune      = MatchValidRune(),
      .InvalidRune    = MatchInvalidRune(),
      .InvalidByte    = MatchInvalidByte(),
      .Space          = MatchRune(' '),
      .Tab            = MatchRune('\t'),
      .CR             = MatchRune('\r'),
      .LF             = MatchRune('\n'),
      .CRLF           = MatchStr("\r\n"),
      .Excl           = MatchRune('!'),
      .DoubleQuote    = MatchRune('"'),
      .Hash           = MatchRune('#'),
      .Dollar         = MatchRune('$'),
      .Percent        = MatchRune('%'),
      .Amp            = MatchRune('&'),
      .SingleQuote    = MatchRune('\''),
      .RoundOpen      = MatchRune('('),
      .LeftParen      = MatchRune('('),
      .RoundClose     = MatchRune(')'),
      .RightParen     = MatchRune(')'),
      .Asterisk       = MatchRune('*'),
      .Multiply       = MatchRune('*'),
      .Plus           = MatchRune('+'),
      .Add            = MatchRune('+'),
      .Comma          = MatchRune(','),
      .Minus          = MatchRune('-'),
      .Subtract       = MatchRune('-'),
      .Dot            = MatchRune('.'),
      .Slash          = MatchRune('/'),
      .Divide         = MatchRune('/'),
      .Colon          = MatchRune(':'),
      .Semicolon      = MatchRune(';'),
      .AngleOpen      = MatchRune('<'),
      .LessThan       = MatchRune('<'),
      .Equal          = MatchRune('='),
      .AngleClose     = MatchRune('>'),
      .GreaterThan    = MatchRune('>'),
      .Question       = MatchRune('?'),
      .At             = MatchRune('@'),
      .SquareOpen     = MatchRune('['),
      .Backslash      = MatchRune('\\'),
      .SquareClose    = MatchRune(']'),
      .Caret          = MatchRune('^'),
      .Underscore     = MatchRune('_'),
      .Backquote      = MatchRune('`'),
      .CurlyOpen      = MatchRune('{'),
      .Pipe           = MatchRune('|'),
      .CurlyClose     = MatchRune('}'),
      .Tilde          = MatchRune('~'),
      .Newline        = MatchNewline(),
      .Blank          = MatchBlank(),
      .Blanks         = lazy([] { return MatchBlanks(); }, startsWith(" \t")),
      .Whitespace     = lazy([] { return MatchWhitespace(); }, startsWith(" \t\r\n")),
      .UnicodeSpace   = lazy([] { return MatchUnicodeSpace(); }, startsWith(" \t\n\v\f\r")),
      .Digit          = MatchDigit(),
      .DigitNotZero   = MatchDigitNotZero(),
      .Digits         = lazy([] { return MatchDigits(); }, startsWith(digits)),
      .Zero           = MatchRune('0'),
      .Float          = lazy([] { return MatchFloat(); }, startsWith(digits)),
      .Boolean        = lazy([] { return MatchBoolean(); }, startsWith("01FTft")),
      .Integer        = lazy([] { return MatchInteger(); }, startsWith(digits)),
      .Signed         = {},
      .IntegerBetween = {},
      .ASCII          = MatchASCII(),
      .ASCIILower     = MatchASCIILower(),
      .ASCIIUpper     = MatchASCIIUpper(),
      .Letter         = lazy([] { return MatchUnicodeLetter(); }, startsWith(letters)),
      .Lower          = lazy([] { return MatchUnicodeLower(); }, startsWith(lower)),
      .Upper          = lazy([] { return MatchUnicodeUpper(); }, startsWith(upper)),
      .HexDigit       = lazy([] { return MatchHexDigit(); }, startsWith(hexDigits)),
      .Octet          = lazy([] { return MatchOctet(false); }, anyStart, noAppending),
      .IPv4           = lazy([] { return MatchIPv4(true); }, anyStart),
      .IPv4CIDRMask   = lazy([] { return MatchIPv4CIDRMask(true); }, anyStart, noAppending),
      .IPv4Netmask    = lazy([] { return MatchIPv4Netmask(true); }, anyStart, noAppending),
      .IPv4Net        = lazy([] { return MatchIPv4Net(true); }, anyStart, noAppending),
      .IPv6           = lazy([] { return MatchIPv6(true); }, anyStart, noAppending),
      .IPv6CIDRMask   = lazy([] { return MatchIPv6CIDRMask(true); }, anyStart, noAppending),
      .IPv6Net        = lazy([] { return MatchIPv6Net(true); }, anyStart),
  };
  // clang-format on
}

}  // namespace quarnel::tokenize::detail

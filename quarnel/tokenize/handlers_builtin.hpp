// The matcher vocabulary: combinators (table C), atoms with the numeric and network matchers
// (table A), result modifiers (table M) and token makers (table T), each member also a builder
// function under its long name. Builds on the tokenizer API and Handler; the parser and every
// grammar build their matchers from these.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quarnel/filepos.hpp"
#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "quarnel/tokenize/result.hpp"
#include "quarnel/tokenize/value.hpp"

namespace quarnel::tokenize {

// Every handler built here is immutable and keeps the calling contract of Handler: it runs on a
// fork its caller made for the call; on true that fork holds what the match produced and stands
// behind the consumed input; on false the caller throws the fork away. Combinators run their
// inner handlers on forks of their own and merge them only when they matched.
//
// Definition errors (impossible bounds) throw format::Fatal when the handler is built:
// "Handler: <name> definition error at <file>:<line>: <what>", naming the line that called the
// builder (or the table member).

// CannotStartAt(handler, t) answers true when `handler` surely does not match on `t`: the rune at
// t's read position can be had at once and no match of `handler` starts with it (the builders
// here know what their matchers start with; a matcher made from a callable is never skipped).
// False means it may match. It runs nothing and changes nothing, so a caller may skip running
// the matcher when it answers true; the outcome is the same.
//
//   CannotStartAt(A.Str("true"), t) is true on "false", false on "true" and on "tx".
// Hot path: an ASCII rune at hand is one bit test.
namespace detail {
bool cannotStartBeyondAscii(const Handler& handler, Rune next) noexcept;
}
// CannotStartAt's definition, described above.
inline bool CannotStartAt(const Handler& handler, API& t) noexcept {
  const HandlerNode* node = handler.Node();
  Rune next;
  if (node == nullptr || !t.PeekRuneFast(next)) return false;
  const auto code = static_cast<std::uint32_t>(next);
  if (code < 128) return !node->MayStartWithAscii(code);
  return detail::cannotStartBeyondAscii(handler, next);
}

// A value a builder accepts as a handler: a Handler, or any callable `bool(API&)`.
template <class Value>
concept HandlerLike = std::is_convertible_v<const Value&, Handler>;

namespace detail {

// A list builder: MatchAny, MatchSeq and MatchRunes take their list as a span.
template <class Element>
using ListBuilder = Handler (*)(std::span<const Element>);

// What a list builder also takes one by one: a handler or callable for a list of handlers, an
// integer for a list of runes.
template <class Item, class Element>
concept listItemOf = (std::is_same_v<Element, Handler> && HandlerLike<Item>) ||
                     (std::is_same_v<Element, Rune> && std::integral<Item>);

// An item of a list as the list holds it: a callable as a Handler, an integer as a Rune (a char
// as its unsigned byte value).
template <class Element, class Item>
Element toListElement(const Item& item) {
  if constexpr (std::is_same_v<Item, char>) {
    return static_cast<Element>(static_cast<unsigned char>(item));
  } else {
    return static_cast<Element>(item);
  }
}

// Calls the list builder `build` with `items` as its list.
template <class Element, class... Items>
Handler buildFromItems(ListBuilder<Element> build, const Items&... items) {
  const std::array<Element, sizeof...(Items)> list{toListElement<Element>(items)...};
  return build(std::span<const Element>(list));
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Combinators (table C)
// ---------------------------------------------------------------------------------------------

// MatchAny(handlers...): ordered choice. Tries each handler in turn, each on a fresh fork at the
// starting position, and takes the first that matches, even where a later one would match more.
// An empty list never matches. Consecutive single-rune matchers are tested as one rune set.
//
//   C.Any(A.Str("a"), A.Str("ab")) on "ab" consumes "a".
Handler MatchAny(std::span<const Handler> handlers);
template <HandlerLike... Handlers>
Handler MatchAny(const Handlers&... handlers) {
  return detail::buildFromItems<Handler>(MatchAny, handlers...);
}

// MatchNot(handler): one rune, whatever it is (U+FFFD included), where `handler` does not match.
// Nothing `handler` read is kept. Never matches at the end of the input or at a read error.
//
//   C.Not(A.Str("ab")) on "ac" consumes "a"; on "ab" it does not match.
Handler MatchNot(Handler handler);

// MatchSeq(handlers...): every handler in order, all or nothing; the runes and tokens of the
// elements follow each other. An empty sequence matches and consumes nothing.
//
//   C.Seq(A.Digits, A.Colon) on "12:x" consumes "12:".
Handler MatchSeq(std::span<const Handler> handlers);
template <HandlerLike... Handlers>
Handler MatchSeq(const Handlers&... handlers) {
  return detail::buildFromItems<Handler>(MatchSeq, handlers...);
}

// Repetitions. Each takes as many matches of `handler` as it can, up to its upper bound, and
// never gives one back, even where what follows then fails for want of it. A match counts
// whether or not it consumed input; an unbounded repetition stops after a match that consumed
// nothing (so it cannot loop forever), counting that match once.

// MatchMin(min, handler): at least `min` matches, no upper bound.
// Misuse: min < 0 throws "Handler: MatchMin definition error at {caller}: min must be >= 0".
//
//   C.Min(2, A.Digit) on "1234x" consumes "1234"; on "1x" it does not match.
Handler MatchMin(std::int64_t min, Handler handler, filepos caller = filepos::here());

// MatchMax(max, handler): 0 to `max` matches.
// Misuse: max < 0 throws "Handler: MatchMax definition error at {caller}: max must be >= 0".
//
//   C.Max(2, A.Digit) on "1234" consumes "12"; C.Max(0, h) matches and consumes nothing.
Handler MatchMax(std::int64_t max, Handler handler, filepos caller = filepos::here());

// MatchRep(times, handler): exactly `times` matches (as h.Times(times)). Checks nothing: a
// negative count has no bounds at all and behaves as MatchZeroOrMore.
//
//   C.Repeated(3, A.Digit) on "12345" consumes "123"; on "12" it does not match.
Handler MatchRep(std::int64_t times, Handler handler);

// MatchOptional(handler): zero or one match (as h.Optional()).
//
//   C.Optional(A.Minus) on "-1" consumes "-"; on "1" it matches and consumes nothing.
Handler MatchOptional(Handler handler);

// MatchZeroOrMore(handler): any number of matches, possibly none.
//
//   C.ZeroOrMore(A.Digit) on "12a" consumes "12"; on "a" it matches and consumes nothing.
Handler MatchZeroOrMore(Handler handler);

// MatchOneOrMore(handler): at least one match, no upper bound.
//
//   C.OneOrMore(A.Digit) on "12a" consumes "12"; on "a" it does not match.
Handler MatchOneOrMore(Handler handler);

// MatchMinMax(min, max, handler): `min` to `max` matches, as many as it can.
// Misuse, checked in this order: max < 0 throws "Handler: MatchMinMax definition error at
// {caller}: max must be >= 0", min < 0 "...: min must be >= 0", min > max "...: max 2 must not
// be < min 3".
//
//   C.MinMax(2, 3, A.Digit) on "12345" consumes "123"; on "1x" it does not match.
Handler MatchMinMax(std::int64_t min, std::int64_t max, Handler handler,
                    filepos caller = filepos::here());

// MatchSeparated(separator, separated): one or more `separated` with one `separator` between
// each two. A separator not followed by another `separated` is left unread.
//
//   C.Separated(A.Comma, A.Digits) on "1,2," consumes "1,2"; on ",1" it does not match.
Handler MatchSeparated(Handler separator, Handler separated);

// MatchExcept(handler, except): `handler`, unless `except` matches at the starting position.
// `except` consumes nothing and need not cover the same input as `handler`.
//
//   C.Except(A.Digit, A.Rune('0')) on "5" consumes "5"; on "0" it does not match.
Handler MatchExcept(Handler handler, Handler except);

// MatchFollowedBy(lookAhead, handler): `handler`, when `lookAhead` matches where it stopped.
// Only `handler`'s runes and tokens are kept; the look-ahead's input stays unread.
//
//   C.FollowedBy(A.Colon, A.Digits) on "12:" consumes "12"; on "12" it does not match.
Handler MatchFollowedBy(Handler lookAhead, Handler handler);

// MatchNotFollowedBy(lookAhead, handler): `handler`, when `lookAhead` does not match where it
// stopped.
//
//   C.NotFollowedBy(A.Colon, A.Digits) on "12a" consumes "12"; on "12:" it does not match.
Handler MatchNotFollowedBy(Handler lookAhead, Handler handler);

// ---------------------------------------------------------------------------------------------
// Rune and text matchers (table A)
// ---------------------------------------------------------------------------------------------

// Single-rune matchers read one rune and accept it when it passes their test; at the end of the
// input or at a read error they do not match. They are tested as one rune set (an ASCII bitmap
// and sorted ranges) when combined with C.Any, and repeated in one tight loop.

// MatchRune(expected): the rune `expected`.
//
//   A.Rune('x') on "xy" consumes "x".
Handler MatchRune(Rune expected);

// MatchRunes(expected...): one rune out of `expected`. A value that is no valid code point
// (negative, a surrogate, above U+10FFFF) stands for U+FFFD. An empty set never matches.
//
//   A.Runes('e', 'E') on "E5" consumes "E".
Handler MatchRunes(std::span<const Rune> expected);
template <std::integral... Runes>
Handler MatchRunes(Runes... expected) {
  return detail::buildFromItems<Rune>(MatchRunes, expected...);
}

// MatchRuneRange(start, end): one rune from `start` to `end`, both included.
// Misuse: end < start throws "Handler: MatchRuneRange definition error at {caller}: end 'a'
// must not be < start 'b'".
//
//   A.RuneRange('a', 'f') on "c" consumes "c"; A.RuneRange('a', 'a') matches "a" only.
Handler MatchRuneRange(Rune start, Rune end, filepos caller = filepos::here());

// MatchRuneByCallback(callback): one rune for which `callback` answers true. `callback` is not
// asked at the end of the input or at a read error.
//
//   MatchRuneByCallback([](Rune r) { return r % 2 == 0; }) on "b" consumes "b".
Handler MatchRuneByCallback(std::function<bool(Rune)> callback);

// MatchStr(expected): exactly the runes of the UTF-8 text `expected` (an invalid byte stands
// for U+FFFD). The empty text matches and consumes nothing.
//
//   A.Str("true") on "truex" consumes "true"; on "tru" it does not match.
Handler MatchStr(std::string_view expected);

// MatchStrNoCase(expected): the runes of `expected`, each in its simple upper-case or lower-case
// form (Unicode 10.0). A rune without case mappings matches only itself; a title-case rune such
// as U+01C5 matches only its upper and lower forms, not itself.
//
//   A.StrNoCase("abc") on "aBc" consumes "aBc".
Handler MatchStrNoCase(std::string_view expected);

// MatchEndOfLine(): a newline (consumed), or the end of the input (nothing consumed).
Handler MatchEndOfLine();
// MatchEndOfFile(): the end of the input; consumes nothing. A read error other than the end of
// the input does not match. Returns one shared handler.
Handler MatchEndOfFile();
// MatchUntilEndOfLine(): every rune up to the next newline or the end of the input, possibly
// none; the newline stays unread, a CR not followed by LF is taken like any rune, a read error
// ends it. Always matches.
//
//   A.UntilEndOfLine on "ab\r\ncd" consumes "ab"; on "a\rb" it consumes "a\rb".
Handler MatchUntilEndOfLine();
// MatchAnyRune(): any one rune, U+FFFD included. Returns one shared handler.
Handler MatchAnyRune();
// MatchValidRune(): any one rune except U+FFFD. Returns one shared handler.
Handler MatchValidRune();
// MatchInvalidRune(): the rune U+FFFD (an invalid input byte or an encoded U+FFFD alike).
// Returns one shared handler.
Handler MatchInvalidRune();
// MatchInvalidByte(): one U+FFFD that stands for an input byte that is not valid UTF-8 (an invalid
// lead byte, a stray continuation byte, an over-long form, an encoded surrogate, a cut-off
// sequence), not an encoded U+FFFD. Its complement among the U+FFFD runes, the encoded one, is
// C.Except(A.InvalidRune, A.InvalidByte). Returns one shared handler.
//
//   A.InvalidByte on "\xff" consumes it (one U+FFFD); on "\xef\xbf\xbd" it does not match.
Handler MatchInvalidByte();
// MatchNewline(): CR LF (two runes) or LF. A CR not followed by LF is no newline.
Handler MatchNewline();
// MatchBlank(): one space or tab.
Handler MatchBlank();
// MatchBlanks(): one or more spaces and tabs.
Handler MatchBlanks();
// MatchWhitespace(): one or more of space, tab, CR LF and LF.
//
//   A.Whitespace on " \t\r\nx" consumes four runes; on "\r" it does not match.
Handler MatchWhitespace();
// MatchUnicodeSpace(): one or more runes of the white-space set U+0009 to U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
Handler MatchUnicodeSpace();
// MatchASCII(): one rune U+0000 to U+007F.
Handler MatchASCII();
// MatchASCIILower(): one rune "a" to "z".
Handler MatchASCIILower();
// MatchASCIIUpper(): one rune "A" to "Z".
Handler MatchASCIIUpper();
// MatchUnicodeLetter(): one letter (general category L, Unicode 10.0).
Handler MatchUnicodeLetter();
// MatchUnicodeLower(): one lower-case letter (Ll).
Handler MatchUnicodeLower();
// MatchUnicodeUpper(): one upper-case letter (Lu; title-case letters such as U+01C5 do not count).
Handler MatchUnicodeUpper();
// MatchHexDigit(): one of "0" to "9", "a" to "f", "A" to "F".
Handler MatchHexDigit();

// ---------------------------------------------------------------------------------------------
// Numeric matchers (members of table A); they match text only and make no tokens.
// ---------------------------------------------------------------------------------------------

// MatchDigit(): one digit "0" to "9".
Handler MatchDigit();
// MatchDigitNotZero(): one digit "1" to "9".
Handler MatchDigitNotZero();
// MatchDigits(): all consecutive digits, at least one.
//
//   A.Digits on "123abc" consumes "123".
Handler MatchDigits();
// MatchInteger(): a digit 1 to 9 and all digits after it, or else a single "0"; no sign.
//
//   A.Integer on "0123" consumes "0"; on "907" consumes "907".
Handler MatchInteger();
// MatchFloat(): digits, then "." and digits when both are there; no sign, no exponent.
//
//   A.Float on "12.34" consumes all; on "12.x" consumes "12"; on ".5" it does not match.
Handler MatchFloat();
// MatchBoolean(): the first that matches of "true", "TRUE", "True", "1", "t", "T", "false",
// "FALSE", "False", "0", "f", "F" (the words a Boolean token converts).
//
//   A.Boolean on "tRUE" consumes "t".
Handler MatchBoolean();
// MatchSigned(handler): an optional "+" or "-", then `handler`.
//
//   A.Signed(A.Digits) on "-42" consumes "-42"; on "+-42" it does not match.
Handler MatchSigned(Handler handler);
// MatchIntegerBetween(min, max): an optional sign and all the digits that follow, whose value
// lies from `min` to `max`. The digits are taken greedily first: a longer number is never
// shortened to fit. A value beyond 64 bits counts as the nearest 64-bit limit.
// Misuse: max < min throws "Handler: MatchIntegerBetween definition error at {caller}: max 4
// must not be < min 5".
//
//   A.IntegerBetween(0, 255) on "007" consumes "007"; on "256" and on "1234" it does not match.
Handler MatchIntegerBetween(std::int64_t min, std::int64_t max, filepos caller = filepos::here());

// ---------------------------------------------------------------------------------------------
// Network address matchers (members of table A). With `normalize` on, a match replaces its runes
// with the canonical text of what it matched.
// ---------------------------------------------------------------------------------------------

// MatchOctet(normalize): a decimal number 0 to 255 of one to three digits (greedy: on "1234" it
// looks at "123" only). Normalised: leading zeros removed ("007" becomes "7").
Handler MatchOctet(bool normalize);
// MatchIPv4(normalize): four octets separated by "."; looks at nothing after the fourth.
//
//   A.IPv4 on "010.001.000.255" leaves "10.1.0.255"; on "1.2.3.2555" it matches "1.2.3.255".
Handler MatchIPv4(bool normalize);
// MatchIPv4CIDRMask(normalize): a prefix length 0 to 32 (sign allowed); normalised to plain
// decimal ("+08" becomes "8").
Handler MatchIPv4CIDRMask(bool normalize);
// MatchIPv4Netmask(normalize): a dotted netmask whose bits are ones followed only by zeros
// (0.0.0.0 and 255.255.255.255 included); makes no tokens.
//
//   A.IPv4Netmask on "255.255.255.0" matches; on "255.0.255.0" it does not.
Handler MatchIPv4Netmask(bool normalize);
// MatchIPv4Net(normalize): an IPv4 address, "/" and a netmask or a prefix length (the netmask is
// tried first). Not normalised it keeps an "ip" token and a "mask" or "cidr" token (a Uint8 of
// the prefix length; a signed prefix length such as "+8" then fails that conversion: no match,
// and the token error is stored as the token makers do). Normalised its runes are "%s/%d"
// (address and prefix length) and it keeps no tokens.
//
//   A.IPv4Net on "192.168.001.010/255.255.255.0" leaves "192.168.1.10/24".
Handler MatchIPv4Net(bool normalize);
// MatchIPv6(normalize): an IPv6 address in colon-hex notation (groups of one to four hex digits,
// at most one "::", no zone, no dotted part: those stop it and are left unread). Normalised:
// lower-case hex without leading zeros, the longest run of two or more zero groups (the first of
// equal ones) written as "::", and an IPv4-mapped address as its dotted IPv4 part.
//
//   A.IPv6 on "2001:0DB8:0:0:0:0:0:1" leaves "2001:db8::1"; on "::ffff:102:304" leaves "1.2.3.4".
Handler MatchIPv6(bool normalize);
// MatchIPv6CIDRMask(normalize): a prefix length 0 to 128 (sign allowed); normalised to plain
// decimal.
Handler MatchIPv6CIDRMask(bool normalize);
// MatchIPv6Net(normalize): an IPv6 address, "/" and a prefix length 0 to 128.
//
//   A.IPv6Net on "2001:DB8:0:0::1/064" leaves "2001:db8::1/64".
Handler MatchIPv6Net(bool normalize);

// ---------------------------------------------------------------------------------------------
// Result modifiers (table M). A modifier matches exactly what its handler matches and changes
// only what the match contributes; every modifier but Drop keeps the handler's tokens.
// ---------------------------------------------------------------------------------------------

// A text function for ModifyByCallback: the matched text in, the text to put in its place out.
using ModifyFunc = std::function<std::string(const std::string&)>;

// ModifyDrop(handler): consumes what `handler` matches and contributes nothing: no runes, no
// tokens.
//
//   M.Drop(A.Str("ab")) on "abc" matches, adds no runes, and the next read starts at "c".
Handler ModifyDrop(Handler handler);
// ModifyTrim(handler, cutset): the runes less every leading and trailing rune found in `cutset`.
//
//   M.Trim(h, "ab") of "abcab" gives "c"; with cutset "" it gives "abcab".
Handler ModifyTrim(Handler handler, std::string_view cutset);
// ModifyTrimLeft(handler, cutset): the runes less every leading rune found in `cutset`.
Handler ModifyTrimLeft(Handler handler, std::string_view cutset);
// ModifyTrimRight(handler, cutset): the runes less every trailing rune found in `cutset`.
Handler ModifyTrimRight(Handler handler, std::string_view cutset);
// ModifyTrimSpace(handler): the runes less leading and trailing Unicode white space.
Handler ModifyTrimSpace(Handler handler);
// ModifyToLower(handler): each rune by its simple lower-case mapping.
//
//   M.ToLower(h) of "ÀB" gives "àb".
Handler ModifyToLower(Handler handler);
// ModifyToUpper(handler): each rune by its simple upper-case mapping (U+00DF has none).
//
//   M.ToUpper(h) of "straße" gives "STRAßE".
Handler ModifyToUpper(Handler handler);
// ModifyReplace(handler, replaceWith): the runes of `replaceWith`, whatever was matched.
//
//   M.Replace(A.Runes('Z', 'z'), "Z") on "z" contributes "Z".
Handler ModifyReplace(Handler handler, std::string_view replaceWith);
// ModifyByCallback(handler, modfunc): the runes of `modfunc` applied to the matched text, called
// once per match.
Handler ModifyByCallback(Handler handler, ModifyFunc modfunc);

// ---------------------------------------------------------------------------------------------
// Token makers (table T). When `handler` matches, a token maker adds a Token (the runes matched,
// the type `toktype`, a value) before the tokens made inside the match; the runes stay in the
// result too. A text type is kept (Any::Kept) when the maker is built, so each token carries it
// as a pointer.
//
// Conversions (Int ... Boolean) take the whole matched text. When it does not convert, the maker
// does not match and stores "<type> token invalid (parsing \"<text>\": invalid syntax)" or
// "... value out of range)" with API::SetTokenError; any API of the run (and the parser API)
// reads it back with TokenError():
//   "float64 token invalid (parsing \"1e400\": value out of range)"
//   "uint8 token invalid (parsing \"+8\": invalid syntax)"
// Rules: signed forms take an optional "+" or "-"; unsigned forms take no sign at all; digits
// only, no white space or underscores. Bases 2 to 36 use 0-9 then a-z (either case); base 0
// reads "0x"/"0X" as base 16 and a leading "0" as base 8, else base 10; any other base fails
// every conversion ("parsing \"ff\": invalid base 1"). Floats: an optional sign, digits with an
// optional "." (a digit on at least one side), an optional exponent; or "inf"/"infinity" (any
// case, sign allowed) and "nan" (any case, no sign); rounded to the nearest value of the
// precision, too large is out of range, too small gives 0 or a subnormal. Booleans: "1", "t",
// "T", "TRUE", "true", "True" and "0", "f", "F", "FALSE", "false", "False".
// ---------------------------------------------------------------------------------------------

// What ByCallback asks for a token's value: given the fork the handler matched on.
using MakeValueFunc = std::function<Any(API&)>;

// MakeStrLiteralToken(toktype, handler): value the matched text.
//
//   T.Str("t", A.Digits) on "12" adds t("12").
Handler MakeStrLiteralToken(Any toktype, Handler handler);
// MakeStrInterpretedToken(toktype, handler): value the matched text with backslash escapes
// read: \a \b \f \n \r \t \v, \\, \", \xHH, \uHHHH, \UHHHHHHHH (a surrogate gives U+FFFD) and
// \ooo (at most 255). An unescaped double quote, \', an escape above U+10FFFF or any other
// escape ends the value there; that is no failure.
//
//   on the text a\tb the value is "a", tab, "b"; on a\qb it is "a".
Handler MakeStrInterpretedToken(Any toktype, Handler handler);
// MakeByteToken(toktype, handler): value the low 8 bits of the first matched rune (uint8_t).
// Does not match when the handler matched no rune.
Handler MakeByteToken(Any toktype, Handler handler);
// MakeRuneToken(toktype, handler): value the first matched rune (Rune). Does not match when the
// handler matched no rune.
Handler MakeRuneToken(Any toktype, Handler handler);
// MakeIntToken: signed decimal, 64 bits, value `long long` (type name "int").
Handler MakeIntToken(Any toktype, Handler handler);
// MakeInt8Token: signed decimal, -128 to 127, value std::int8_t ("int8").
Handler MakeInt8Token(Any toktype, Handler handler);
// MakeInt16Token: signed decimal, 16 bits, value std::int16_t ("int16").
Handler MakeInt16Token(Any toktype, Handler handler);
// MakeInt32Token: signed decimal, 32 bits, value std::int32_t ("int32"; it prints as a rune).
Handler MakeInt32Token(Any toktype, Handler handler);
// MakeInt64Token: signed decimal, 64 bits, value std::int64_t ("int64").
Handler MakeInt64Token(Any toktype, Handler handler);
// MakeInt64BaseToken(toktype, base, handler): signed in `base`, 64 bits, value std::int64_t.
//
//   T.Int64Base(Any(), 16, h) on "ff" gives 255; on "0xff" it fails (invalid syntax).
Handler MakeInt64BaseToken(Any toktype, std::int64_t base, Handler handler);
// MakeUintToken: unsigned decimal, 64 bits, value `unsigned long long` ("uint").
Handler MakeUintToken(Any toktype, Handler handler);
// MakeUint8Token: unsigned decimal, 0 to 255, value std::uint8_t ("uint8").
Handler MakeUint8Token(Any toktype, Handler handler);
// MakeUint16Token: unsigned decimal, 16 bits, value std::uint16_t ("uint16").
Handler MakeUint16Token(Any toktype, Handler handler);
// MakeUint32Token: unsigned decimal, 32 bits, value std::uint32_t (type name "unit32").
Handler MakeUint32Token(Any toktype, Handler handler);
// MakeUint64Token: unsigned decimal, 64 bits, value std::uint64_t ("uint64").
Handler MakeUint64Token(Any toktype, Handler handler);
// MakeUint64BaseToken(toktype, base, handler): unsigned in `base`, value std::uint64_t.
Handler MakeUint64BaseToken(Any toktype, std::int64_t base, Handler handler);
// MakeFloat32Token: decimal floating point rounded to single precision directly, value float.
//
//   on "1.0000000596046447753906251" the value is 1.00000011920928955078125.
Handler MakeFloat32Token(Any toktype, Handler handler);
// MakeFloat64Token: decimal floating point, double precision, value double.
//
//   on "1e-400" the value is 0; on "1e400" it fails (value out of range).
Handler MakeFloat64Token(Any toktype, Handler handler);
// MakeBooleanToken: one of the twelve boolean words, value bool.
//
//   on "True" the value is true; on "yes" it fails (invalid syntax).
Handler MakeBooleanToken(Any toktype, Handler handler);
// MakeTokenByValue(toktype, handler, value): value `value`, the same for every match.
Handler MakeTokenByValue(Any toktype, Handler handler, Any value);
// MakeTokenByCallback(toktype, handler, makeValue): value what `makeValue` returns for the fork
// the handler matched on (its runes and tokens are the match's). The token's runes are taken
// before `makeValue` is called.
Handler MakeTokenByCallback(Any toktype, Handler handler, MakeValueFunc makeValue);
// MakeTokenGroup(toktype, handler): folds the tokens made inside the match into one token whose
// value is their list (a TokenList); the runes pass on unchanged.
//
//   T.Group("g", C.Seq(T.Str("a", A.Rune('a')), T.Str("b", A.Rune('b')))) on "ab" leaves the
//   one token g[a("a") b("b")].
Handler MakeTokenGroup(Any toktype, Handler handler);

// ---------------------------------------------------------------------------------------------
// The tables. Their members are function objects, so a call through a member still fills the
// defaulted `caller` with the calling line.
// ---------------------------------------------------------------------------------------------

namespace detail {

template <class... Types>
struct typeList {};

template <class Tuple, class Indices>
struct firstTypes;
template <class Tuple, std::size_t... I>
struct firstTypes<Tuple, std::index_sequence<I...>> {
  using type = typeList<std::tuple_element_t<I, Tuple>...>;
};

// The element type E of a list builder's one parameter std::span<const E>; void for others.
template <class Params>
struct listElement {
  using type = void;
};
template <class Element>
struct listElement<typeList<std::span<const Element>>> {
  using type = Element;
};

// What a table member needs to know of its builder function: whether its last parameter is the
// call site, the parameters before that, and the element type when it builds from a list.
template <class Function>
struct builderSignature;
template <class... Params>
struct builderSignature<Handler (*)(Params...)> {
  static constexpr bool takesCaller = [] {
    constexpr bool isCaller[] = {false, std::is_same_v<std::remove_cvref_t<Params>, filepos>...};
    return isCaller[sizeof...(Params)];
  }();
  using Leading =
      typename firstTypes<std::tuple<Params...>,
                          std::make_index_sequence<sizeof...(Params) - takesCaller>>::type;
  using Element = typename listElement<typeList<Params...>>::type;
};

// A member of the tables C, A, M and T: it calls the builder function `Build` with its
// arguments, so that C.Seq(a, b) is MatchSeq(a, b) and T.Str("t", h) is MakeStrLiteralToken("t",
// h). It takes the builder's parameters; where the builder's last one is the call site, the
// member defaults it, so that it names the line that called the member. A member for a list
// builder also takes the list's items one by one: C.Any(a, b), A.Runes('e', 'E').
template <auto Build, class Leading = typename builderSignature<decltype(Build)>::Leading>
struct Builder;
// clang-format off
template <auto Build, class... Leading>
struct Builder<Build, typeList<Leading...>> {
  using Signature = builderSignature<decltype(Build)>;
  using Element   = typename Signature::Element;

  Handler operator()(Leading... args) const
    requires(!Signature::takesCaller)
  {
    return Build(std::move(args)...);
  }

  Handler operator()(Leading... args, filepos caller = filepos::here()) const
    requires(Signature::takesCaller)
  {
    return Build(std::move(args)..., caller);
  }

  template <class... Items>
    requires(!std::is_void_v<Element> && (listItemOf<Items, Element> && ...))
  Handler operator()(const Items&... items) const {
    return buildFromItems<Element>(Build, items...);
  }
};
// clang-format on

}  // namespace detail

// Table C: the combinator builders, constant.
struct Combinators {
  // Each member calls the combinator function of its name: C.Any is MatchAny, C.Seq MatchSeq.
  detail::Builder<static_cast<detail::ListBuilder<Handler>>(MatchAny)> Any;
  detail::Builder<MatchNot> Not;
  detail::Builder<static_cast<detail::ListBuilder<Handler>>(MatchSeq)> Seq;
  detail::Builder<MatchMin> Min;
  detail::Builder<MatchMax> Max;
  detail::Builder<MatchRep> Repeated;
  detail::Builder<MatchOptional> Optional;
  detail::Builder<MatchZeroOrMore> ZeroOrMore;
  detail::Builder<MatchOneOrMore> OneOrMore;
  detail::Builder<MatchMinMax> MinMax;
  detail::Builder<MatchSeparated> Separated;
  detail::Builder<MatchExcept> Except;
  detail::Builder<MatchFollowedBy> FollowedBy;
  detail::Builder<MatchNotFollowedBy> NotFollowedBy;
};

// Table A: seven builders and 79 ready-made handlers. Members that match the same thing
// (RoundOpen and LeftParen) are equal but separate handlers.
struct Atoms {
  // The builders call the matcher function of their name (A.Rune is MatchRune); the handlers
  // are the ready-made matchers their names say, made by makeAtoms (handlers_builtin.cpp).
  detail::Builder<MatchRune> Rune;
  detail::Builder<static_cast<detail::ListBuilder<tokenize::Rune>>(MatchRunes)> Runes;
  detail::Builder<MatchRuneRange> RuneRange;
  detail::Builder<MatchStr> Str;
  detail::Builder<MatchStrNoCase> StrNoCase;
  Handler EndOfLine;
  Handler EndOfFile;
  Handler UntilEndOfLine;
  Handler AnyRune;
  Handler ValidRune;
  Handler InvalidRune;
  Handler InvalidByte;
  Handler Space;
  Handler Tab;
  Handler CR;
  Handler LF;
  Handler CRLF;
  Handler Excl;
  Handler DoubleQuote;
  Handler Hash;
  Handler Dollar;
  Handler Percent;
  Handler Amp;
  Handler SingleQuote;
  Handler RoundOpen;
  Handler LeftParen;
  Handler RoundClose;
  Handler RightParen;
  Handler Asterisk;
  Handler Multiply;
  Handler Plus;
  Handler Add;
  Handler Comma;
  Handler Minus;
  Handler Subtract;
  Handler Dot;
  Handler Slash;
  Handler Divide;
  Handler Colon;
  Handler Semicolon;
  Handler AngleOpen;
  Handler LessThan;
  Handler Equal;
  Handler AngleClose;
  Handler GreaterThan;
  Handler Question;
  Handler At;
  Handler SquareOpen;
  Handler Backslash;
  Handler SquareClose;
  Handler Caret;
  Handler Underscore;
  Handler Backquote;
  Handler CurlyOpen;
  Handler Pipe;
  Handler CurlyClose;
  Handler Tilde;
  Handler Newline;
  Handler Blank;
  Handler Blanks;
  Handler Whitespace;
  Handler UnicodeSpace;
  Handler Digit;
  Handler DigitNotZero;
  Handler Digits;
  Handler Zero;
  Handler Float;
  Handler Boolean;
  Handler Integer;
  detail::Builder<MatchSigned> Signed;
  detail::Builder<MatchIntegerBetween> IntegerBetween;
  Handler ASCII;
  Handler ASCIILower;
  Handler ASCIIUpper;
  Handler Letter;
  Handler Lower;
  Handler Upper;
  Handler HexDigit;
  Handler Octet;
  Handler IPv4;
  Handler IPv4CIDRMask;
  Handler IPv4Netmask;
  Handler IPv4Net;
  Handler IPv6;
  Handler IPv6CIDRMask;
  Handler IPv6Net;
};

// Table M: the modifier builders, constant.
struct Modifiers {
  // Each member calls the modifier function of its name: M.Drop is ModifyDrop.
  detail::Builder<ModifyDrop> Drop;
  detail::Builder<ModifyTrim> Trim;
  detail::Builder<ModifyTrimLeft> TrimLeft;
  detail::Builder<ModifyTrimRight> TrimRight;
  detail::Builder<ModifyTrimSpace> TrimSpace;
  detail::Builder<ModifyToLower> ToLower;
  detail::Builder<ModifyToUpper> ToUpper;
  detail::Builder<ModifyReplace> Replace;
  detail::Builder<ModifyByCallback> ByCallback;
};

// Table T: the token maker builders, constant.
struct TokenMakers {
  // Each member calls the token maker of its name: T.Str is MakeStrLiteralToken, T.Int64
  // MakeInt64Token, T.ByValue MakeTokenByValue.
  detail::Builder<MakeStrLiteralToken> Str;
  detail::Builder<MakeStrInterpretedToken> StrInterpreted;
  detail::Builder<MakeByteToken> Byte;
  detail::Builder<MakeRuneToken> Rune;
  detail::Builder<MakeIntToken> Int;
  detail::Builder<MakeInt8Token> Int8;
  detail::Builder<MakeInt16Token> Int16;
  detail::Builder<MakeInt32Token> Int32;
  detail::Builder<MakeInt64Token> Int64;
  detail::Builder<MakeInt64BaseToken> Int64Base;
  detail::Builder<MakeUintToken> Uint;
  detail::Builder<MakeUint8Token> Uint8;
  detail::Builder<MakeUint16Token> Uint16;
  detail::Builder<MakeUint32Token> Uint32;
  detail::Builder<MakeUint64Token> Uint64;
  detail::Builder<MakeUint64BaseToken> Uint64Base;
  detail::Builder<MakeFloat32Token> Float32;
  detail::Builder<MakeFloat64Token> Float64;
  detail::Builder<MakeBooleanToken> Boolean;
  detail::Builder<MakeTokenByValue> ByValue;
  detail::Builder<MakeTokenByCallback> ByCallback;
  detail::Builder<MakeTokenGroup> Group;
};

namespace detail {
// Builds the 79 ready-made handlers of table A (handlers_builtin.cpp).
Atoms makeAtoms();
}  // namespace detail

// The combinators: C.Seq(a, b), C.Any(a, b), C.MinMax(1, 9, A.Digit), ...
inline constexpr Combinators C{};
// The modifiers: M.Drop(h), M.Replace(h, "Z"), ...
inline constexpr Modifiers M{};
// The token makers: T.Str("ip", h), T.Float64(Any(), h), T.Group("datetime", h), ...
inline constexpr TokenMakers T{};

// The atoms: A.Rune('x'), A.Digits, A.EndOfFile, ...
//
// A is an inline variable with dynamic initialisation. Such a variable is initialised before
// any ordinarily initialised global that a translation unit defines after including this header,
// so every other module's start-up code (a global built from A's members) finds it ready,
// whatever the link order. Its handlers are never changed afterwards. Each one makes its matcher
// the first time it is run or built into another, so a program pays only for the ones it uses.
inline const Atoms A = detail::makeAtoms();

}  // namespace quarnel::tokenize

// Dates and times: offset date-times, local date-times, local dates and local times. The
// matchers of `datetime` check the shape and tag each piece with its layout; parseDateTime reads
// the same forms by their shape alone (datetimeShape, which matches the runes of datetime's group
// token), takes the pieces from where they stand, converts them and checks the ranges.
#include <string>
#include <string_view>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/unicode/unicode.hpp"
#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

const ValueResult failed{nullptr, false};

constexpr bool isLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysIn(int month, int year) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The number written by the `count` digit runes at `at` of `runes`.
int digitsAt(std::span<const Rune> runes, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (runes[i] - '0');
  return value;
}

// Reads the runes of a datetimeShape match into `value` and points `type` at the name of its
// form. The pieces stand at fixed places: a date (YYYY-MM-DD) first when the fifth rune is "-",
// else a time; after a date a delimiter and a time (hh:mm:ss, or by TOML 1.1 hh:mm), or nothing;
// after a time with seconds "." and
// up to nine digits, or nothing; then a zone ("Z", or a sign, hh, ":" and mm), or nothing.
// Checks, left to right, the month, then hour, minute and second, then the zone's hours and
// minutes, and the day last; answers the name of the first field out of range, or the empty
// text.
std::string_view convertShape(std::span<const Rune> runes, ast::DateTime& value,
                              const ast::ValueType*& type) {
  std::size_t at     = 0;
  const bool hasDate = runes.size() >= 10 && runes[4] == '-';
  if (hasDate) {
    value.year  = digitsAt(runes, 0, 4);
    value.month = digitsAt(runes, 5, 2);
    value.day   = digitsAt(runes, 8, 2);
    if (value.month < 1 || value.month > 12) return "month";
    if (runes.size() == 10) {
      type = &ast::TypeDate;
      return value.day < 1 || value.day > daysIn(value.month, value.year) ? "day" : "";
    }
    at = 11;  // behind the delimiter
  }
  value.hour   = digitsAt(runes, at, 2);
  value.minute = digitsAt(runes, at + 3, 2);
  at += 5;
  // Seconds are left out only by TOML 1.1 (hh:mm), and then the fraction with them.
  if (at < runes.size() && runes[at] == ':') {
    value.second = digitsAt(runes, at + 1, 2);
    at += 3;
  }
  if (value.hour > 23) return "hour";
  if (value.minute > 59) return "minute";
  if (value.second > 59) return "second";
  if (at < runes.size() && runes[at] == '.') {
    int nanosecond     = 0;
    std::size_t digits = 0;
    for (++at; at < runes.size() && runes[at] >= '0' && runes[at] <= '9'; ++at, ++digits) {
      nanosecond = nanosecond * 10 + (runes[at] - '0');
    }
    for (; digits < 9; ++digits) nanosecond *= 10;
    value.nanosecond = nanosecond;
  }
  if (!hasDate) {
    type = &ast::TypeTime;
    return {};
  }
  if (at == runes.size()) {
    type = &ast::TypeDateTimeLocal;
  } else {
    type = &ast::TypeDateTime;
    if (runes[at] != 'Z') {
      const int hours   = digitsAt(runes, at + 1, 2);
      const int minutes = digitsAt(runes, at + 4, 2);
      if (hours > 23 || minutes > 59) return "time zone offset";
      const std::int64_t seconds = (std::int64_t{hours} * 60 + minutes) * 60;
      value.offsetSeconds        = runes[at] == '-' ? -seconds : seconds;
    }
  }
  if (value.day < 1 || value.day > daysIn(value.month, value.year)) return "day";
  return {};
}

// The rest of a time after its hours: ":mm:ss", then "." and one to nine digits or nothing;
// false on anything else, and on a fraction that is not one (a "." and no digit) or that goes
// on past nine digits.
bool takeTimeAfterHours(RuneScanner& s) {
  if (!s.TakeRune(':') || !s.TakeExactDigits(2) || !s.TakeRune(':') || !s.TakeExactDigits(2))
    return false;
  if (s.Next() != '.') return true;
  s.Take();
  return s.TakeDigits(9) > 0 && !s.NextIsDigit();
}

// datetimeShape's common forms in one pass, with the same runes: a local time, a date alone, or
// a date, "T", "t" or " ", a time and a zone ("Z" or an offset) or none. It refuses what those
// forms would read with a step back or a change of runes: a date followed by a delimiter and no
// time, a fraction of no digits or of more than nine, an offset cut short, and "z" (read as
// "Z"); datetimeShape reads those.
bool matchCommonDateTime(quarnel::tokenize::API& t) {
  RuneScanner s(t);
  if (!s.TakeExactDigits(2)) return false;
  if (s.Next() == ':') return takeTimeAfterHours(s);  // a local time
  if (!s.TakeExactDigits(2) || !s.TakeRune('-') || !s.TakeExactDigits(2) || !s.TakeRune('-') ||
      !s.TakeExactDigits(2)) {
    return false;
  }
  if (!s.NextIsIn<runes::dateTimeDelimiter>()) return true;  // a date alone
  s.Take();
  if (!s.TakeExactDigits(2) || !takeTimeAfterHours(s)) return false;
  if (s.Next() == 'Z') {
    s.Take();
    return true;
  }
  if (s.NextIsIn<runes::sign>()) {
    s.Take();
    return s.TakeExactDigits(2) && s.TakeRune(':') && s.TakeExactDigits(2);
  }
  return s.Next() != 'z';
}

}  // namespace

void Vocabulary::buildDateTimeMatchers() {
  // clang-format off
  year           = digit.Times(4);
  month          = digit.Times(2);
  day            = digit.Times(2);
  yyyymmdd       = c.Seq(year, a.Minus, month, a.Minus, day);
  dateTok        = tok.Str(datePiece, yyyymmdd);
  hour           = digit.Times(2);
  minute         = digit.Times(2);
  seconds        = digit.Times(2);
  hhmmss         = c.Seq(hour, a.Colon, minute, a.Colon, seconds);
  timeTok        = tok.Str(timePiece, hhmmss);
  micro          = a.Dot.Then(c.MinMax(1, 9, digit).Then(m.Drop(c.ZeroOrMore(digit))));
  microTok       = c.Optional(tok.Str(fractionPiece, micro));
  tdelimTok      = c.Any(tok.Str("T", a.Rune('T')), tok.Str("t", a.Rune('t')), tok.Str(" ", a.Rune(' ')));
  zulu           = m.Replace(runeSetMatcher(runes::zulu), "Z");
  offset         = c.Seq(runeSetMatcher(runes::sign), hour, a.Colon, minute);
  tzTok          = tok.Str(zonePiece, zulu.Or(offset));
  offsetDateTime = tok.Group(ast::TypeDateTime.String(), c.Seq(dateTok, tdelimTok, timeTok, microTok, tzTok));
  localDateTime  = tok.Group(ast::TypeDateTimeLocal.String(), c.Seq(dateTok, tdelimTok, timeTok, microTok));
  localDate      = tok.Group(ast::TypeDate.String(), dateTok);
  localTime      = tok.Group(ast::TypeTime.String(), c.Seq(timeTok, microTok));
  datetime       = c.Any(offsetDateTime, localDateTime, localDate, localTime);
  // clang-format on
  const TokenHandler tdelim   = runeSetMatcher(runes::dateTimeDelimiter);
  const TokenHandler fraction = c.Optional(micro);
  const TokenHandler zone     = zulu.Or(offset);
  // datetime's four forms, the date read once: every part is read without a step back, so a
  // date followed by a time and an optional zone, or else the date alone, or else a time, is the
  // first of the four forms that matches.
  datetimeShape =
      c.Any(c.Seq(yyyymmdd, c.Optional(c.Seq(tdelim, hhmmss, fraction, c.Optional(zone)))),
            c.Seq(hhmmss, fraction));
  const TokenHandler time110 =
      c.Seq(hour, a.Colon, minute, c.Optional(c.Seq(a.Colon, seconds, fraction)));
  datetimeShape110 =
      c.Any(c.Seq(yyyymmdd, c.Optional(c.Seq(tdelim, time110, c.Optional(zone)))), time110);
}

void Vocabulary::buildCommonDateTimeMatcher() {
  commonDateTime = scanner(runes::digit, matchCommonDateTime);
}

// The first form that matches wins, in the order offset date-time, local date-time, local date,
// local time; what follows a shorter form (a dangling "T", a zone on a local time) is left to
// the caller. Fractions beyond nanoseconds are cut off, never rounded.
ValueResult parser::parseDateTime(quarnel::parse::API& api) {
  // The one-pass form reads times with seconds only, the same under every rule set.
  const bool common = acceptShortcut(api, v_.commonDateTime);
  if (!common) v_.needDateTimes();
  if (!common && !api.Accept(rules_ == Rules::Toml110 ? v_.datetimeShape110 : v_.datetimeShape)) {
    api.Expected("a date and/or time");
    return failed;
  }
  // datetimeShape matches what datetime matches, and its runes are those of datetime's group
  // token; the form and its pieces follow from where the pieces stand.
  const std::span<const Rune> runes = api.Result().RuneView();
  ast::DateTime value;
  const ast::ValueType* type = nullptr;
  if (const std::string_view field = convertShape(runes, value, type); !field.empty()) {
    std::string text;
    for (const Rune r : runes) quarnel::unicode::AppendRune(text, r);
    const std::string reason = "parsing time " + quarnel::format::Quote(text) + ": " +
                               std::string(field) + " out of range";
    api.Error("invalid date/time value %s: %s", text, reason);
    return failed;
  }
  return {ast::NewValue(*type, value), true};
}

}  // namespace velkor::parse

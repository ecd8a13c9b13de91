// Dates and times: offset date-times, local date-times, local dates and local times. The
// matchers check the shape and tag each piece with its layout; parseDateTime converts the pieces
// and checks the ranges.
#include <string>
#include <string_view>

#include "quarnel/format/api.hpp"
#include "quarnel/format/fatal.hpp"
#include "quarnel/unicode/api.hpp"
#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

namespace {

const ValueResult failed{nullptr, false};

// The number written by the two (or four) digits at `at` of `text`.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

constexpr bool isLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysIn(int month, int year) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Reads the pieces of a matched date or time into `value`, left to right: the month in the date
// piece, then hour, minute and second in the time piece, then the zone's hours and minutes, and
// the day last. Answers the name of the first field out of range, or the empty text.
std::string_view convert(const quarnel::tokenize::TokenList& pieces, ast::DateTime& value) {
  bool hasDate = false;
  for (const quarnel::tokenize::Token& piece : pieces) {
    const std::string* text = piece.Value.Get<std::string>();
    if (text == nullptr) continue;
    if (piece.Type == datePiece) {
      hasDate     = true;
      value.year  = digitsAt(*text, 0, 4);
      value.month = digitsAt(*text, 5, 2);
      value.day   = digitsAt(*text, 8, 2);
      if (value.month < 1 || value.month > 12) return "month";
    } else if (piece.Type == timePiece) {
      value.hour   = digitsAt(*text, 0, 2);
      value.minute = digitsAt(*text, 3, 2);
      value.second = digitsAt(*text, 6, 2);
      if (value.hour > 23) return "hour";
      if (value.minute > 59) return "minute";
      if (value.second > 59) return "second";
    } else if (piece.Type == fractionPiece) {
      int nanosecond = 0;
      for (std::size_t i = 1; i < 10; ++i) {
        nanosecond = nanosecond * 10 + (i < text->size() ? (*text)[i] - '0' : 0);
      }
      value.nanosecond = nanosecond;
    } else if (piece.Type == zonePiece && *text != "Z") {
      const int hours   = digitsAt(*text, 1, 2);
      const int minutes = digitsAt(*text, 4, 2);
      if (hours > 23 || minutes > 59) return "time zone offset";
      const std::int64_t seconds = (std::int64_t{hours} * 60 + minutes) * 60;
      value.offsetSeconds        = (*text)[0] == '-' ? -seconds : seconds;
    }
  }
  if (hasDate && (value.day < 1 || value.day > daysIn(value.month, value.year))) return "day";
  return {};
}

}  // namespace

void Vocabulary::buildDateTimeMatchers() {
  // clang-format off
  year           = a.Digit.Times(4);
  month          = a.Digit.Times(2);
  day            = a.Digit.Times(2);
  yyyymmdd       = c.Seq(year, a.Minus, month, a.Minus, day);
  dateTok        = tok.Str(datePiece, yyyymmdd);
  hour           = a.Digit.Times(2);
  minute         = a.Digit.Times(2);
  seconds        = a.Digit.Times(2);
  hhmmss         = c.Seq(hour, a.Colon, minute, a.Colon, seconds);
  timeTok        = tok.Str(timePiece, hhmmss);
  micro          = a.Dot.Then(c.MinMax(1, 9, a.Digit).Then(m.Drop(c.ZeroOrMore(a.Digit))));
  microTok       = c.Optional(tok.Str(fractionPiece, micro));
  tdelimTok      = c.Any(tok.Str("T", a.Rune('T')), tok.Str("t", a.Rune('t')), tok.Str(" ", a.Rune(' ')));
  zulu           = m.Replace(a.Runes('Z', 'z'), "Z");
  offset         = c.Seq(a.Runes('+', '-'), hour, a.Colon, minute);
  tzTok          = tok.Str(zonePiece, zulu.Or(offset));
  offsetDateTime = tok.Group(ast::TypeDateTime, c.Seq(dateTok, tdelimTok, timeTok, microTok, tzTok));
  localDateTime  = tok.Group(ast::TypeDateTimeLocal, c.Seq(dateTok, tdelimTok, timeTok, microTok));
  localDate      = tok.Group(ast::TypeDate, dateTok);
  localTime      = tok.Group(ast::TypeTime, c.Seq(timeTok, microTok));
  datetime       = c.Any(offsetDateTime, localDateTime, localDate, localTime);
  // clang-format on
}

// The first form that matches wins, in the order offset date-time, local date-time, local date,
// local time; what follows a shorter form (a dangling "T", a zone on a local time) is left to
// the caller. Fractions beyond nanoseconds are cut off, never rounded.
ValueResult parser::parseDateTime(quarnel::parse::API& api) {
  if (!api.Accept(v_.datetime)) {
    api.Expected("a date and/or time");
    return failed;
  }
  const quarnel::tokenize::Token& group      = api.Result().Token(0);
  const quarnel::tokenize::TokenList* pieces = group.Value.Get<quarnel::tokenize::TokenList>();
  const std::string* type                    = group.Type.Get<std::string>();
  if (pieces == nullptr || type == nullptr) [[unlikely]] {
    quarnel::format::Panic("velkor.parse: a date/time match holds no group token");
  }
  ast::DateTime value;
  if (const std::string_view field = convert(*pieces, value); !field.empty()) {
    std::string text;
    for (const Rune r : group.Runes) quarnel::unicode::AppendRune(text, r);
    const std::string reason = "parsing time " + quarnel::format::Quote(text) + ": " +
                               std::string(field) + " out of range";
    api.Error("invalid date/time value %s: %s", text, reason);
    return failed;
  }
  return {ast::NewValue(*type, value), true};
}

}  // namespace velkor::parse

// Value dispatch: which kind of value starts at the parse position.
#include <cstddef>
#include <span>
#include <string_view>

#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

// Takes the runes of `word`; false at the first that differs.
bool takeWord(RuneScanner& s, std::string_view word) {
  for (const char c : word) {
    if (!s.TakeRune(c)) return false;
  }
  return true;
}

// The ValueKind of what stands at the read position, in one pass over the runes the detectors
// look at; the token holds it (ValueKind::none when no detector matches). It always matches.
bool matchValueKind(quarnel::tokenize::API& t) {
  ValueKind kind = ValueKind::none;
  {
    RuneScanner s(t);
    const Rune r = s.Next();
    if (r == '\'' || r == '"') {
      kind = ValueKind::string;
    } else if (r == 't' || r == 'f') {
      kind = takeWord(s, r == 't' ? "true" : "false") ? ValueKind::boolean : ValueKind::none;
    } else if (runes::sign.Contains(r)) {
      kind = ValueKind::number;
    } else if (r == 'i' || r == 'n') {
      kind = takeWord(s, r == 'i' ? "inf" : "nan") ? ValueKind::number : ValueKind::none;
    } else if (s.NextIsDigit()) {
      // Digits from 1 to 9 of a run or more are no date or time that the date forms read;
      // parseLongNumber tells them from the start of one by what follows them.
      const bool nonZero = s.Next() != '0';
      if (nonZero && s.TakeDigits(runChunk) == runChunk) {
        kind = ValueKind::number;
      } else {
        if (!nonZero) s.TakeDigits();
        kind = s.NextIsIn<runes::dateOrTimeSeparator>() ? ValueKind::dateTime : ValueKind::number;
      }
    } else if (r == '[') {
      kind = ValueKind::array;
    } else if (r == '{') {
      kind = ValueKind::inlineTable;
    }
  }
  quarnel::tokenize::Token& token = t.Result().NewToken();
  token.Runes.clear();
  token.Type  = quarnel::tokenize::Any();
  token.Value = static_cast<std::int64_t>(kind);
  return true;
}

}  // namespace

void Vocabulary::buildValueDetectors() {
  detectString         = a.SingleQuote.Or(a.DoubleQuote);
  detectBoolean        = a.Str("true").Or(a.Str("false"));
  detectNumberSpecials = c.Any(a.Plus, a.Minus, a.Str("inf"), a.Str("nan"));
  detectDateTime       = digits.Then(runeSetMatcher(runes::dateOrTimeSeparator));
  detectNumber         = digit;
  detectArray          = a.SquareOpen;
  detectInlineTable    = a.CurlyOpen;
  valueKind            = matchValueKind;
  valueStart           = c.Seq(a.AnyRune, c.MinMax(0, runChunk - 1, digit),
                               runeSetMatcher(runes::dateOrTimeSeparator).Optional());
}

// The detectors only peek at a prefix, so their order decides: a sign always means a number,
// and digits directly followed by "-" or ":" always mean a date or time. valueKind tells which
// detector matches first.
ValueResult parser::parseValue(quarnel::parse::API& api) {
  if (!detail::onePass) {
    // The detectors themselves, in their order; the first rune tells which of them can match,
    // so only those are peeked: a quote only detectString, "t" and "f" only detectBoolean, a
    // sign only detectNumberSpecials, "i" and "n" only it too, a digit detectDateTime and
    // else detectNumber, "[" and "{" only detectArray and detectInlineTable. After a digit,
    // valueStart has read what detectDateTime looks at, unless the digits are a run or more.
    if (api.Peek(v_.valueStart)) {
      const std::span<const Rune> start = api.Result().RuneView();
      switch (start[0]) {
        case '"':
        case '\'':
          return parseString(api);
        case 't':
        case 'f':
          // What parseBoolean reads where detectBoolean matches, and nothing elsewhere.
          if (api.Accept(v_.trueWord)) return {v_.trueValue, true};
          if (api.Accept(v_.falseWord)) return {v_.falseValue, true};
          break;
        case '+':
        case '-':
          return parseNumber(api);
        case 'i':
        case 'n':
          if (api.Peek(v_.detectNumberSpecials)) return parseNumber(api);
          break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
          // Digits from 1 to 9 of a run or more are no date or time (as valueKind).
          const bool separated = runes::dateOrTimeSeparator.Contains(start.back());
          if (start.size() - (separated ? 1 : 0) < static_cast<std::size_t>(runChunk)) {
            return separated ? parseDateTime(api) : parseNumber(api);
          }
          if (start[0] != '0') return parseNumber(api);
          return api.Peek(v_.detectDateTime) ? parseDateTime(api) : parseNumber(api);
        }
        case '[':
          return parseArray(api);
        case '{':
          return parseInlineTable(api);
        default:
          break;
      }
    }
    api.Expected("a value");
    return {nullptr, false};
  }
  api.Peek(v_.valueKind);
  switch (static_cast<ValueKind>(*api.Result().Value(0).Get<std::int64_t>())) {
    case ValueKind::string:
      return parseString(api);
    case ValueKind::boolean:
      return parseBoolean(api);
    case ValueKind::number:
      return parseNumber(api);
    case ValueKind::dateTime:
      return parseDateTime(api);
    case ValueKind::array:
      return parseArray(api);
    case ValueKind::inlineTable:
      return parseInlineTable(api);
    case ValueKind::none:
      break;
  }
  api.Expected("a value");
  return {nullptr, false};
}

}  // namespace velkor::parse

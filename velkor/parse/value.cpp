// Value dispatch: which kind of value starts at the parse position.
#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

void Vocabulary::buildValueDetectors() {
  detectString         = a.SingleQuote.Or(a.DoubleQuote);
  detectBoolean        = a.Str("true").Or(a.Str("false"));
  detectNumberSpecials = c.Any(a.Plus, a.Minus, a.Str("inf"), a.Str("nan"));
  detectDateTime       = a.Digits.Then(a.Minus.Or(a.Colon));
  detectNumber         = a.Digit;
  detectArray          = a.SquareOpen;
  detectInlineTable    = a.CurlyOpen;
}

// The detectors only peek at a prefix, so their order decides: a sign always means a number,
// and digits directly followed by "-" or ":" always mean a date or time.
ValueResult parser::parseValue(quarnel::parse::API& api) {
  if (api.Peek(v_.detectString)) return parseString(api);
  if (api.Peek(v_.detectBoolean)) return parseBoolean(api);
  if (api.Peek(v_.detectNumberSpecials)) return parseNumber(api);
  if (api.Peek(v_.detectDateTime)) return parseDateTime(api);
  if (api.Peek(v_.detectNumber)) return parseNumber(api);
  if (api.Peek(v_.detectArray)) return parseArray(api);
  if (api.Peek(v_.detectInlineTable)) return parseInlineTable(api);
  api.Expected("a value");
  return {nullptr, false};
}

}  // namespace velkor::parse

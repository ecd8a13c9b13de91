// Keys (bare, quoted and dotted) and key/value lines.
#include <algorithm>

#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

// A bare key of one part and its assignment, in one pass: the runes parseKey and
// startAssignment read for a key and " = " when no dot follows the key. It refuses every other
// start of a key/value line, which they read themselves.
bool matchBareKeyAssignment(quarnel::tokenize::API& t) {
  RuneScanner s(t);
  if (s.TakeIn<runes::bareKey>() == 0) return false;
  takeBlanks(s);
  if (!s.TakeRune('=')) return false;
  takeBlanks(s);
  return true;
}

}  // namespace

void Vocabulary::buildKeyMatchers() {
  keyAssignment     = c.Seq(whitespace, a.Equal, whitespace);
  bareKey           = c.OneOrMore(bareKeyRune);
  keySeparatorDot   = c.Seq(whitespace, a.Dot, whitespace);
  bareKeyAssignment = scanner(runes::bareKey, matchBareKeyAssignment);
}

void parser::startKeyValuePair(quarnel::parse::API& api) {
  ast::Key& key = key_;
  key.clear();
  ast::Position where = keyAt(api.Cursor());
  if (!parseKeyAndAssignment(api, key)) return;
  valueAt(where, api.Cursor());
  auto [value, ok] = parseValue(api);
  if (!ok) return;
  if (const quarnel::Error err = doc->SetKeyValuePair(key, std::move(value), where)) {
    api.Error("%s", err.Message());
    return;
  }
  if (!acceptEndOfLineOrComment(api) && !api.IsStoppedOrInError()) api.Expected("end of line");
}

// parseKey, then startAssignment; a bare key of one part and its "=" in one pass.
bool parser::parseKeyAndAssignment(quarnel::parse::API& api, ast::Key& key) {
  if (acceptShortcut(api, v_.bareKeyAssignment)) {
    const std::span<const Rune> runes = api.Result().RuneView();
    const auto end = std::find_if_not(runes.begin(), runes.end(),
                                      [](Rune r) { return runes::bareKey.Contains(r); });
    key.emplace_back(runes.begin(), end);
    return true;
  }
  if (!parseKey(api, key)) return false;
  return api.Handle([this](quarnel::parse::API& on) { startAssignment(on); });
}

// Reads the parts of a key one after the other, as long as a dot follows a part.
bool parser::parseKey(quarnel::parse::API& api, ast::Key& key) {
  do {
    if (api.Accept(v_.bareKey)) {
      key.push_back(api.Result().String());
    } else if (api.Peek(v_.a.SingleQuote)) {
      auto [part, ok] = parseLiteralString("key", api);
      if (!ok) return false;
      key.push_back(std::move(part));
    } else if (api.Peek(v_.a.DoubleQuote)) {
      auto [part, ok] = parseBasicString("key", api);
      if (!ok) return false;
      key.push_back(std::move(part));
    } else {
      api.Expected("a key name");
      return false;
    }
  } while (parseEndOfKeyOrDot(api));
  return true;
}

// The blanks before a dot are consumed only together with the dot.
bool parser::parseEndOfKeyOrDot(quarnel::parse::API& api) { return api.Accept(v_.keySeparatorDot); }

void parser::startAssignment(quarnel::parse::API& api) {
  if (!api.Accept(v_.keyAssignment)) api.Expected("a value assignment");
}

}  // namespace velkor::parse

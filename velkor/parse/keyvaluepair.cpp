// Keys (bare, quoted and dotted) and key/value lines.
#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

void Vocabulary::buildKeyMatchers() {
  keyAssignment   = c.Seq(whitespace, a.Equal, whitespace);
  bareKey         = c.OneOrMore(bareKeyRune);
  keySeparatorDot = c.Seq(whitespace, a.Dot, whitespace);
}

void parser::startKeyValuePair(quarnel::parse::API& api) {
  ast::Key key;
  if (!parseKey(api, key)) return;
  if (!api.Handle([this](quarnel::parse::API& on) { startAssignment(on); })) return;
  auto [value, ok] = parseValue(api);
  if (!ok) return;
  if (const quarnel::format::Error err = doc->SetKeyValuePair(key, std::move(value))) {
    api.Error("%s", err.Message());
    return;
  }
  if (!acceptEndOfLineOrComment(api)) api.Expected("end of line");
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

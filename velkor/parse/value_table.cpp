// Inline tables: key/value pairs between braces on one line, each table in a document of its own.
#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

void Vocabulary::buildInlineTableMatchers() {
  inlineTableOpen      = c.Seq(whitespace, a.CurlyOpen, whitespace);
  inlineTableSeparator = c.Seq(whitespace, a.Comma, whitespace);
  inlineTableClose     = c.Seq(whitespace, a.CurlyClose, whitespace);
}

// Reads one key/value pair of an inline table and files it in `table`, the inline table's own
// document, with where its key and value stand. Reports the error and answers false when the
// pair is broken or the document refuses it.
bool parser::parseInlinePair(quarnel::parse::API& api, ast::Document& table) {
  ast::Key& key = key_;
  key.clear();
  ast::Position where = keyAt(api.Cursor());
  // A bare key and its "=" in one match, which places the value without the cursor; else
  // parseKey, then startAssignment.
  if (!acceptBareKeyAssignment(api, key, &where)) {
    if (!parseKey(api, key)) return false;
    if (!api.Handle([this](quarnel::parse::API& on) { startAssignment(on); })) return false;
    valueAt(where, api.Cursor());
  }
  auto [value, ok] = parseValue(api);
  if (!ok) return false;
  // The key's last part moves into the table; key_ is cleared before the next key.
  if (const quarnel::Error err = table.SetKeyValuePair(std::move(key), std::move(value), where)) {
    api.Error("%s", err.Message());
    return false;
  }
  return true;
}

// Only blanks may separate the parts: no newlines, no comments, and no comma before "}" (until
// TOML 1.1, see parseInlineTable110). Key paths in messages are relative to the inline table,
// whose own document files its pairs.
ValueResult parser::parseInlineTable(quarnel::parse::API& api) {
  if (tooDeep(api)) return {nullptr, false};
  if (rules_ == Rules::Toml110) return parseInlineTable110(api);
  if (!api.Accept(v_.inlineTableOpen)) {
    api.Expected("an inline table");
    return {nullptr, false};
  }
  return parseInlineTablePairs(api);
}

ValueResult parser::parseInlineTablePairs(quarnel::parse::API& api) {
  ast::Document table = ast::NewDocument();
  parser inside(&table, rules_, depth_ + 1);
  inside.key_ = std::move(spareKey_);
  if (!api.Accept(v_.inlineTableClose)) {
    for (;;) {
      if (!inside.parseInlinePair(api, table)) return {nullptr, false};
      if (api.Accept(v_.inlineTableClose)) break;
      if (api.Accept(v_.inlineTableSeparator)) continue;
      api.Expected("an inline table separator");
      return {nullptr, false};
    }
  }
  table.Finish();
  spareKey_ = std::move(inside.key_);
  return {ast::NewValue(ast::TypeTable, table.Root()), true};
}

}  // namespace velkor::parse

namespace velkor::parse {

// TOML 1.1: newlines and comments may stand before and after every pair, and one comma after
// the last. A comma needs a pair before it: "{,}" is no inline table.
ValueResult parser::parseInlineTable110(quarnel::parse::API& api) {
  if (!api.Accept(v_.a.CurlyOpen)) {
    api.Expected("an inline table");
    return {nullptr, false};
  }
  ast::Document table = ast::NewDocument();
  parser inside(&table, rules_, depth_ + 1);
  inside.key_ = std::move(spareKey_);
  for (;;) {
    api.Accept(v_.whitespaceOrCommentToml);
    if (api.Accept(v_.a.CurlyClose)) break;
    if (!inside.parseInlinePair(api, table)) return {nullptr, false};
    api.Accept(v_.whitespaceOrCommentToml);
    if (api.Accept(v_.a.CurlyClose)) break;
    if (api.Accept(v_.a.Comma)) continue;
    api.Expected("an inline table separator");
    return {nullptr, false};
  }
  table.Finish();
  spareKey_ = std::move(inside.key_);
  return {ast::NewValue(ast::TypeTable, table.Root()), true};
}

}  // namespace velkor::parse

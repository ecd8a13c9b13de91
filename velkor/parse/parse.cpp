// The decoder's entry and the vocabulary's construction.
#include "velkor/parse/parse.hpp"

#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

Vocabulary::Vocabulary() {
  buildSharedMatchers();
  buildHeaderMatchers();
  buildKeyMatchers();
  buildValueDetectors();
  buildArrayMatchers();
  buildBooleanValues();
  buildInlineTableMatchers();
  buildStringMatchers();
  buildNumberMatchers();
  buildDateTimeMatchers();
}

const Vocabulary& vocabulary() {
  static const Vocabulary built;
  return built;
}

parser::parser(ast::Document* doc, Rules rules, int depth)
    : doc(doc), rules_(rules), classic_(rules == Rules::Classic), v_(vocabulary()), depth_(depth) {
  doc->Rules = classic_ ? ast::TableRules::Classic : ast::TableRules::Toml;
}

bool parser::tooDeep(quarnel::parse::API& api) {
  if (depth_ < MaxNestingDepth) return false;
  api.Error("nesting too deep: more than %d levels of arrays and inline tables", MaxNestingDepth);
  return true;
}

ParseResult detail::runGrammar(
    const Options& options,
    const std::function<quarnel::format::Error(const quarnel::parse::Func&)>& run) {
  ast::Document doc = ast::NewDocument();
  parser grammar(&doc, options.rules);
  const quarnel::parse::Func runner = quarnel::parse::NewWithoutSanityChecks(
      [&grammar](quarnel::parse::API& api) { grammar.startDocument(api); });
  quarnel::format::Error err = run(runner);
  return ParseResult{doc.Root, std::move(err)};
}

}  // namespace velkor::parse

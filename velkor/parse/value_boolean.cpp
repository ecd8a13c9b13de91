// Booleans: the two words and the two shared values every boolean of every document is.
#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

void Vocabulary::buildBooleanValues() {
  trueWord   = a.Str("true");
  falseWord  = a.Str("false");
  falseValue = ast::NewValue(ast::TypeBool, false);
  trueValue  = ast::NewValue(ast::TypeBool, true);
}

ValueResult parser::parseBoolean(quarnel::parse::API& api) {
  if (api.Accept(v_.trueWord)) return {v_.trueValue, true};
  if (api.Accept(v_.falseWord)) return {v_.falseValue, true};
  api.Expected("true or false");
  return {nullptr, false};
}

}  // namespace velkor::parse

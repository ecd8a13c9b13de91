/*
 * Passes text and streams straight to the parser without looking at the rules, and answers true
 * for Classic alone.
 */
#include "velkor/toml/decode.hpp"

#include "velkor/toml/parse.hpp"

namespace velkor::toml {

Expected<ast::TablePtr> Decode(std::string_view text, parse::Rules /*rules*/) {
  return ParseString(text);
}

Expected<ast::TablePtr> Decode(std::istream& input, parse::Rules /*rules*/) {
  return ParseStream(input);
}

bool DecodesNatively(parse::Rules rules) { return rules == parse::Rules::Classic; }

}  // namespace velkor::toml

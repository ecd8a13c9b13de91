// Reading a document by a chosen rule set: the one place where the velkor command, the writer's
// tests and its fuzz target pick the decoder for a rule set. Until the grammar reads TOML 1.0 and
// 1.1 itself, every rule set is read by the classic rules.
#pragma once

#include <iosfwd>
#include <string_view>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/toml/expected.hpp"

namespace velkor::toml {

// Reads the TOML document in `text` by `rules`; gives the root table or the positioned error
// (as ParseString).
Expected<ast::TablePtr> Decode(std::string_view text, parse::Rules rules);

// Reads one TOML document from `input` to its end by `rules` (as ParseStream).
Expected<ast::TablePtr> Decode(std::istream& input, parse::Rules rules);

// Whether Decode reads `rules` by those rules themselves, not by the classic ones.
bool DecodesNatively(parse::Rules rules);

}  // namespace velkor::toml

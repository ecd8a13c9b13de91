// velkor in one include: the document model (velkor/ast), the decoder (velkor/parse) and the
// conveniences for reading, writing and building documents (velkor/toml). Link velkor::velkor.
//
//   #include "velkor/velkor.hpp"
//   namespace toml = velkor::toml;
//
//   toml::Expected<velkor::ast::TablePtr> doc = toml::ParseFile("config.toml");
//   if (!doc) { std::cerr << "Error decoding TOML: " << doc.Err().Message() << "\n"; return 1; }
//   std::int64_t port = toml::Get<std::int64_t>(**doc, {"server", "port"}).ValueOr(8080);
#pragma once

#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"
#include "velkor/toml/access.hpp"
#include "velkor/toml/build.hpp"
#include "velkor/toml/expected.hpp"
#include "velkor/toml/parse.hpp"
#include "velkor/toml/path.hpp"
#include "velkor/toml/tagged_json.hpp"
#include "velkor/toml/write.hpp"

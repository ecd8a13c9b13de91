// velkor in one include: the document model (velkor/ast), the decoder (velkor/parse) and the
// conveniences for reading, writing and building documents (velkor/toml). Link velkor::velkor.
//
//   #include "velkor/velkor.hpp"
//   namespace vt = velkor::toml;   // "toml" would clash with toml++ in the same file
//
//   const vt::Expected<vt::Document, vt::ParseError> doc = vt::ParseFile("config.toml");
//   if (!doc) { std::cerr << "Error decoding TOML: " << doc.error().String() << "\n"; return 1; }
//   std::uint16_t port = vt::Get<std::uint16_t>(*doc, "server.port").value_or(8080);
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

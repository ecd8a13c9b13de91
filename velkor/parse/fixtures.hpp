// The grammar's fixture documents for tests: every document of testdata/ (read by the classic
// rules) and of testdata-toml/ (each beside the expected outcome of every rule set it is read
// by), listed for one rule set at a time. Tests beyond the grammar's own, a writer's round trip
// for one, walk the same documents this way.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "velkor/parse/rules.hpp"

namespace velkor::parse::testing {

// One fixture as a rule set reads it: the document and the file of its expected line, a .json
// (the conformance JSON of a valid document) or a .err (the decoder's whole error line).
struct Fixture {
  std::filesystem::path Document;
  std::filesystem::path Expected;
  bool Valid() const { return Expected.extension() == ".json"; }
};

// The expectation files of `document` for `rules`: <case>.<name>.json and <case>.<name>.err
// with the rule set's name ("classic", "1.0", "1.1"); by the classic rules also the plain
// <case>.json and <case>.err of testdata/.
inline std::vector<std::filesystem::path> ExpectationsOf(const std::filesystem::path& document,
                                                         Rules rules) {
  std::vector<std::filesystem::path> found;
  const std::string stem         = (document.parent_path() / document.stem()).string();
  std::vector<std::string> names = {stem + "." + std::string(RulesName(rules))};
  if (rules == Rules::Classic) names.push_back(stem);
  for (const std::string& name : names) {
    for (const char* extension : {".json", ".err"}) {
      if (std::filesystem::exists(name + extension)) found.emplace_back(name + extension);
    }
  }
  return found;
}

// The fixtures under `folders` that `rules` reads, sorted by document path: every <case>.toml
// with an expectation for the rule set (see ExpectationsOf). A document with two is listed
// with both, for the caller to refuse.
inline std::vector<Fixture> FixturesOf(Rules rules,
                                       const std::vector<std::filesystem::path>& folders) {
  std::vector<Fixture> fixtures;
  for (const std::filesystem::path& folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".toml") continue;
      for (std::filesystem::path& expected : ExpectationsOf(entry.path(), rules)) {
        fixtures.push_back(Fixture{entry.path(), std::move(expected)});
      }
    }
  }
  std::sort(fixtures.begin(), fixtures.end(),
            [](const Fixture& a, const Fixture& b) { return a.Document < b.Document; });
  return fixtures;
}

}  // namespace velkor::parse::testing

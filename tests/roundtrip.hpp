// The writer's properties, for tests and the fuzz target: a document written as TOML reads
// back (by the same rules) to the same conformance JSON, writing what was read back gives the
// same text again, and writing to a stream gives the same text as writing to a string. Checked
// under each of a set of layouts that steer every choice the writer makes (one-line tables, wrapped
// arrays, multi-line strings, sorted keys).
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/parse/rules.hpp"
#include "velkor/toml/parse.hpp"
#include "velkor/toml/write.hpp"

namespace velkor::testing {

// Layouts that between them take every branch of the writer's choices.
inline std::vector<toml::WriteOptions> WriterLayouts(parse::Rules rules) {
  std::vector<toml::WriteOptions> layouts;
  toml::WriteOptions plain;
  plain.Rules = rules;
  layouts.push_back(plain);
  toml::WriteOptions sorted = plain;
  sorted.SortKeys           = true;
  layouts.push_back(sorted);
  toml::WriteOptions sections    = plain;  // no one-line tables; every array wrapped
  sections.InlineTableWidth      = 0;
  sections.ArrayWidth            = 0;
  sections.MultiLineStringLength = 1;
  layouts.push_back(sections);
  toml::WriteOptions wide    = plain;  // long one-line tables, no wrapping, no multi-line strings
  wide.InlineTableWidth      = 100000;
  wide.ArrayWidth            = 100000;
  wide.MultiLineStringLength = 0;
  layouts.push_back(wide);
  return layouts;
}

// Checks the properties for the document `root` (read by `rules`) under `options`. Gives the
// empty text, or what went wrong. A value the rules cannot hold is no finding when `mayRefuse`.
inline std::string CheckWriteRoundTrip(const ast::Table& root, const toml::WriteOptions& options,
                                       bool mayRefuse) {
  const toml::Expected<std::string> first = toml::Write(root, options);
  // Written to a stream (through a buffer of its own), the same text or the same refusal.
  std::ostringstream stream;
  const toml::Expected<std::size_t> streamed = toml::Write(stream, root, options);
  if (!first) {
    if (streamed || streamed.Err().Message() != first.Err().Message()) {
      return "refused to write a string (" + first.Err().Message() + "), not a stream";
    }
    return mayRefuse ? "" : "refused to write: " + first.Err().Message();
  }
  if (!streamed) return "refused to write a stream: " + streamed.Err().Message();
  if (stream.str() != *first || *streamed != first->size()) {
    return "writing to a stream gives another text:\n" + stream.str() + "\n--- instead of:\n" +
           *first;
  }
  const toml::Expected<ast::TablePtr> again = toml::ParseString(*first, {.rules = options.Rules});
  if (!again) {
    return "the text written does not read back: " + again.Err().Message() + "\n--- text:\n" +
           *first;
  }
  const std::string json = root.MakeHarnwick(), jsonAgain = (*again)->MakeHarnwick();
  if (json != jsonAgain) {
    return "reads back to another document:\n" + jsonAgain + "\ninstead of\n" + json +
           "\n--- text:\n" + *first;
  }
  const toml::Expected<std::string> second = toml::Write(**again, options);
  if (!second) return "refused to write what it wrote: " + second.Err().Message();
  if (*second != *first) {
    return "writing again gives another text:\n" + *second + "\n--- instead of:\n" + *first;
  }
  return "";
}

// Decodes `text` by `rules` and, when it is valid, checks the properties under every layout and
// in every rule set the decoder reads natively that the document may be written in. Gives the
// empty text or the first finding, with the layout.
inline std::string CheckWriteRoundTrips(std::string_view text, parse::Rules rules) {
  const toml::Expected<ast::TablePtr> doc = toml::ParseString(text, {.rules = rules});
  if (!doc) return "";
  for (const parse::Rules target :
       {parse::Rules::Classic, parse::Rules::Toml100, parse::Rules::Toml110}) {
    for (const toml::WriteOptions& options : WriterLayouts(target)) {
      // A document read by some rules can be written by those very rules; into others only
      // what those can hold.
      const std::string finding = CheckWriteRoundTrip(**doc, options, target != rules);
      if (!finding.empty()) {
        return "written by " + std::string(parse::RulesName(target)) + " (inline width " +
               std::to_string(options.InlineTableWidth) + ", array width " +
               std::to_string(options.ArrayWidth) + ", multi-line from " +
               std::to_string(options.MultiLineStringLength) +
               (options.SortKeys ? ", sorted" : "") + "): " + finding;
      }
    }
  }
  return "";
}

}  // namespace velkor::testing

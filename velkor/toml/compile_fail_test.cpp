// Lines that must not compile, each under its own VELKOR_CASE; without one, the safe spellings,
// which must. Run by the tests velkor_toml.compile_fail.* (cmake/CompileFails.cmake), which
// check that each case fails for the reason its test names.
#include <complex>
#include <string_view>

#include "velkor/toml/access.hpp"
#include "velkor/toml/parse.hpp"

namespace vt  = velkor::toml;
namespace ast = velkor::ast;

int main() {
  const std::string_view text = "a = 1\n";
#if VELKOR_CASE == 1
  // The root of a temporary document: would dangle at the semicolon.
  const ast::Table& root = *vt::ParseString(text).value();
  return static_cast<int>(root.size());
#elif VELKOR_CASE == 2
  // The same through the conversion to a table.
  const ast::Table& root = vt::ParseString(text).value();
  return static_cast<int>(root.size());
#elif VELKOR_CASE == 3
  // A pointer into a temporary document.
  const ast::Value* a = vt::ParseString(text).value()->Get("a");
  return a == nullptr;
#elif VELKOR_CASE == 4
  // A type no TOML value converts to.
  const vt::Document doc = vt::ParseString(text).value();
  return static_cast<int>(vt::Get<std::complex<double> >(*doc, "a").value().real());
#else
  const vt::Document doc = vt::ParseString(text).value();
  const ast::Table& root = *doc;
  return static_cast<int>(vt::Get<int>(root, "a").value() - 1 + root.size() - 1);
#endif
}

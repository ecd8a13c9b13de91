// Uses the installed quarnel toolkit alone: reads "<digits>-<digits>" and reports an error.
#include <iostream>

#include "quarnel/parse/parse.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

int main() {
  using quarnel::tokenize::A;
  using quarnel::tokenize::C;
  const quarnel::parse::Func parse = quarnel::parse::New([](quarnel::parse::API& api) {
    if (!api.Accept(C.Seq(A.Digits, A.Minus, A.Digits))) api.Expected("a range");
  });
  std::cout << "12-34: " << (parse("12-34") ? parse("12-34").Message() : "ok") << "\n";
  std::cout << "12-x: " << parse("12-x").Message() << "\n";
  return 0;
}

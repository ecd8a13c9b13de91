// Parses a small document with the installed velkor and prints two values and its JSON.
#include <cstdint>
#include <iostream>
#include <string>

#include "velkor/velkor.hpp"

int main() {
  namespace toml = velkor::toml;
  const toml::Expected<velkor::ast::TablePtr> doc =
      toml::ParseString("[server]\nname = \"harbour\"\nport = 8443\n");
  if (!doc) {
    std::cerr << "Error decoding TOML: " << doc.error().Message() << "\n";
    return 1;
  }
  std::cout << toml::Get<std::string>(**doc, {"server", "name"}).value() << ":"
            << toml::Get<std::int64_t>(**doc, {"server", "port"}).value() << "\n";
  std::cout << (*doc)->MakeHarnwick() << "\n";
  const toml::Expected<velkor::ast::TablePtr> bad = toml::ParseString("port = 1e0x\n");
  std::cout << bad.error().Message() << "\n";
  return 0;
}

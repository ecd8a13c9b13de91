// read_config: reads the configuration of a file-sync service (examples/config.toml by default)
// with the conveniences of velkor::toml and prints a few of its values by type.
//
//   read_config [path]
//
// A document that can't be read or decoded prints "Error decoding TOML: <message>" and exits
// with status 1, as harnwick-tester does; a key the program needs that is missing or of another
// type prints "config: <message>" and exits with status 1 as well.

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "quarnel/format/format.hpp"
#include "velkor/velkor.hpp"

namespace {

namespace ast  = velkor::ast;
namespace toml = velkor::toml;

// A date or time in the document's own notation (the text form of the value).
std::string when(const ast::Table& table, const toml::KeyPath& path) {
  return toml::Get<ast::Value>(table, path)->String();
}

void printServer(const ast::Table& root) {
  const ast::Table& server = toml::Get<ast::Table>(root, {"server"}).Value();
  std::cout << "server: " << toml::Get<std::string_view>(server, {"host"}).Value() << ":"
            << toml::Get<std::int64_t>(server, {"port"}).Value() << ", up to "
            << toml::Get<std::int64_t>(server, {"max_clients"}).Value() << " clients\n";
  // A key the document leaves out, with the program's own default.
  std::cout << "  workers: " << toml::Get<std::int64_t>(server, {"workers"}).ValueOr(4) << "\n";
  std::cout << "  started: " << when(server, {"started"}) << "\n";

  // Dotted keys (tls.enabled) make nested tables; a key path walks them.
  const bool tls = toml::Get<bool>(server, {"tls", "enabled"}).Value();
  std::cout << "  tls: " << (tls ? "on" : "off") << ", ciphers:";
  for (const ast::Value& cipher : toml::Items(*toml::Get<ast::Array>(server, {"tls", "ciphers"}))) {
    std::cout << " " << toml::AsString(cipher).Value();
  }
  std::cout << "\n";

  // Floats, infinities included, printed in the shortest form.
  const ast::Table& timeouts = toml::Get<ast::Table>(server, {"timeouts"}).Value();
  for (const char* key : {"read_seconds", "write_seconds", "idle_seconds"}) {
    std::cout << "  " << key << ": "
              << quarnel::format::FormatFloat(toml::Get<double>(timeouts, {key}).Value()) << "\n";
  }
}

void printSchedule(const ast::Table& root) {
  const ast::DateTime& firstRun = toml::Get<ast::DateTime>(root, {"schedule", "first_run"}).Value();
  std::cout << "schedule: first run in " << firstRun.year << ", daily at "
            << when(root, {"schedule", "daily_at"}) << "\n";
}

// Every entry of [limits], in sorted key order, with its kind.
void printLimits(const ast::Table& root) {
  std::cout << "limits:\n";
  for (const toml::Entry& entry : toml::SortedEntries(*toml::Get<ast::Table>(root, {"limits"}))) {
    std::cout << "  " << entry.Key << " (" << toml::KindName(toml::KindOf(entry.Value))
              << ") = " << entry.Value.String() << "\n";
  }
}

// An array of tables: one table per [[folders]] header.
void printFolders(const ast::Table& root) {
  const ast::Array& folders = toml::Get<ast::Array>(root, {"folders"}).Value();
  std::cout << "folders: " << folders.Length() << "\n";
  for (const ast::Value& item : toml::Items(folders)) {
    const ast::Table& folder = toml::AsTable(item).Value();
    std::cout << "  " << toml::Get<std::string>(folder, {"name"}).Value() << " at "
              << toml::Get<std::string>(folder, {"path"}).Value()
              << (toml::Get<bool>(folder, {"readonly"}).Value() ? " (read-only)" : "") << ", kept "
              << toml::Get<std::int64_t>(folder, {"retention", "keep_days"}).ValueOr(30)
              << " days\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path                  = argc > 1 ? argv[1] : "examples/config.toml";
  const toml::Expected<ast::TablePtr> doc = toml::ParseFile(path);
  if (!doc) {
    std::cerr << "Error decoding TOML: " << doc.Err().Message() << "\n";
    return 1;
  }
  const ast::Table& root = **doc;

  try {
    std::cout << "title: " << toml::Get<std::string>(root, {"title"}).Value() << "\n";
    std::cout << "owner: " << toml::Get<std::string>(root, {"owner", "name"}).Value() << " <"
              << toml::Get<std::string>(root, {"owner", "email"}).Value() << ">\n";
    printServer(root);
    printSchedule(root);
    printLimits(root);
    printFolders(root);
    // What a wrong type looks like: the error names the key, the expected and the found kind.
    std::cout << "port as text: "
              << toml::Get<std::string>(root, {"server", "port"}).Err().Message() << "\n";
  } catch (const toml::BadAccess& failure) {
    std::cerr << "config: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

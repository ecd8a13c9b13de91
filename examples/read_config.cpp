// read_config: reads the configuration of a file-sync service (examples/config.toml by default)
// with the conveniences of velkor::toml and prints a few of its values by type.
//
//   read_config [path]
//
// A document that can't be read or decoded prints "Error decoding TOML: <message>" and exits
// with status 1, as harnwick-tester does; a key the program needs that is missing or of another
// type prints "config: <message>" and exits with status 1 as well.

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/format/format.hpp"
#include "velkor/velkor.hpp"

namespace {

// Short names that clash with nothing, toml++'s namespace toml included.
namespace ast = velkor::ast;
namespace vt  = velkor::toml;

// A date or time in the document's own notation (the text form of the value).
std::string when(const ast::Table& table, std::string_view path) {
  return vt::Get<ast::Value>(table, path)->String();
}

void printServer(const ast::Table& root) {
  const ast::Table& server = vt::Get<ast::Table>(root, "server").value();
  std::cout << "server: " << vt::Get<std::string_view>(server, "host").value() << ":"
            << vt::Get<std::uint16_t>(server, "port").value() << ", up to "
            << vt::Get<int>(server, "max_clients").value() << " clients\n";
  // A key the document leaves out, with the program's own default.
  std::cout << "  workers: " << vt::Get<int>(server, "workers").value_or(4) << "\n";
  std::cout << "  started: " << when(server, "started") << "\n";

  // Dotted keys (tls.enabled) make nested tables; a key path walks them.
  const bool tls = vt::Get<bool>(server, "tls.enabled").value();
  std::cout << "  tls: " << (tls ? "on" : "off") << ", ciphers:";
  for (const std::string& cipher :
       vt::Get<std::vector<std::string>>(server, "tls.ciphers").value()) {
    std::cout << " " << cipher;
  }
  std::cout << "\n";

  // Floats, infinities included, printed in the shortest form.
  const ast::Table& timeouts = vt::Get<ast::Table>(server, "timeouts").value();
  for (const char* key : {"read_seconds", "write_seconds", "idle_seconds"}) {
    std::cout << "  " << key << ": "
              << quarnel::format::FormatFloat(vt::Get<double>(timeouts, key).value()) << "\n";
  }
}

void printSchedule(const ast::Table& root) {
  const std::chrono::year_month_day firstRun =
      vt::Get<std::chrono::year_month_day>(root, "schedule.first_run").value();
  std::cout << "schedule: first run in " << static_cast<int>(firstRun.year()) << ", daily at "
            << when(root, "schedule.daily_at") << "\n";
}

// Every entry of [limits], in sorted key order, with its kind.
void printLimits(const ast::Table& root) {
  std::cout << "limits:\n";
  for (const vt::Entry& entry : vt::SortedEntries(*vt::Get<ast::Table>(root, "limits"))) {
    std::cout << "  " << entry.Key << " (" << vt::KindName(vt::KindOf(entry.Value))
              << ") = " << entry.Value.String() << "\n";
  }
}

// An array of tables: one table per [[folders]] header; an index in the path picks one.
void printFolders(const ast::Table& root) {
  const ast::Array& folders = vt::Get<ast::Array>(root, "folders").value();
  std::cout << "folders: " << folders.size() << "\n";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string at = "folders[" + std::to_string(i) + "].";
    const std::optional<int> keep =
        vt::Get<std::optional<int>>(root, at + "retention.keep_days").value();
    std::cout << "  " << vt::Get<std::string>(root, at + "name").value() << " at "
              << vt::Get<std::string>(root, at + "path").value()
              << (vt::Get<bool>(root, at + "readonly").value() ? " (read-only)" : "") << ", kept "
              << keep.value_or(30) << " days\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "examples/config.toml";
  const vt::Expected<vt::Document, vt::ParseError> doc = vt::ParseFile(path);
  if (!doc) {
    std::cerr << "Error decoding TOML: " << doc.error().String() << "\n";
    return 1;
  }
  const ast::Table& root = **doc;

  try {
    std::cout << "title: " << vt::Get<std::string>(root, "title").value() << "\n";
    std::cout << "owner: " << vt::Get<std::string>(root, "owner.name").value() << " <"
              << vt::Get<std::string>(root, "owner.email").value() << ">\n";
    printServer(root);
    printSchedule(root);
    printLimits(root);
    printFolders(root);
    // What a wrong type looks like: the error names the file, the line and column, the key, the
    // expected and the found kind.
    std::cout << "port as text: " << vt::Get<std::string>(*doc, "server.port").error().Message()
              << "\n";
  } catch (const vt::BadAccess& failure) {
    std::cerr << "config: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

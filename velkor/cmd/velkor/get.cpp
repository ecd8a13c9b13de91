// velkor get: one value of a TOML file by its key path.

#include "velkor/cmd/velkor/commands.hpp"

namespace velkor::cmd {

int Get(std::span<const std::string_view> /*args*/, Io& io) {
  io.Err << "velkor get: not built yet\n";
  return ExitUsage;
}

}  // namespace velkor::cmd

// Reading a subcommand's input file whole, with the system's reason when it can't be read.

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <istream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "velkor/cmd/velkor/commands.hpp"

namespace velkor::cmd {

namespace {

// Lower-cases the first letter so the text can follow a colon: "No such file or directory" becomes
// "no such file or directory".
std::string reason(int errnum) {
  std::string text = std::generic_category().message(errnum);
  // std::tolower is undefined for negative values other than EOF, hence the cast through unsigned
  // char.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::string_view InputName(std::string_view path) { return path == "-" ? "<stdin>" : path; }

// Returns std::nullopt on success and the reason on failure; after a failure `text` may hold the
// part already read.
std::optional<std::string> ReadInput(std::string_view path, Io& io, std::string& text) {
  text.clear();
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(io.In), std::istreambuf_iterator<char>());
    if (io.In.bad()) return "cannot read standard input";
    return std::nullopt;
  }
  // open needs a terminating NUL, which a string_view doesn't promise.
  const std::string name(path);
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return reason(errno);
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so the read's error is saved first.
      const int failure = errno;
      ::close(fd);
      return reason(failure);
    }
    if (n == 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace velkor::cmd

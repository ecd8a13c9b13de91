#include "velkor/toml/parse.hpp"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <istream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "quarnel/format/format.hpp"
#include "quarnel/read/read.hpp"
#include "velkor/parse/parse.hpp"

namespace velkor::toml {

namespace {

// The system's text for `errnum`, starting in lower case as in the rune reader's messages:
// "no such file or directory".
std::string reason(int errnum) {
  std::string text = std::generic_category().message(errnum);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Expected<ast::TablePtr> fromResult(velkor::parse::ParseResult result) {
  if (result.Err) return result.Err;
  return std::move(result.Root);
}

velkor::parse::Options parseOptions(const ParseOptions& options) {
  return velkor::parse::Options{.rules = options.rules};
}

// Closes a file descriptor when the read is over, also when a misuse failure ends it.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&)            = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

Expected<ast::TablePtr> ParseFile(const std::filesystem::path& path, const ParseOptions& options) {
  const std::string name = path.string();
  int fd                 = -1;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return quarnel::Error(quarnel::format::Sprintf("open %s: %s", name, reason(errno)));
  }
  const FileCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    return quarnel::Error(quarnel::format::Sprintf("read %s: %s", name, reason(EISDIR)));
  }
  return fromResult(velkor::parse::RunWithoutSanityChecks(
      quarnel::read::FileDescriptor{.fd = fd, .name = name.c_str()}, parseOptions(options)));
}

Expected<ast::TablePtr> ParseString(std::string_view text, const ParseOptions& options) {
  return fromResult(velkor::parse::RunWithoutSanityChecks(text, parseOptions(options)));
}

Expected<ast::TablePtr> ParseStream(std::istream& input, const ParseOptions& options) {
  return fromResult(velkor::parse::RunWithoutSanityChecks(input, parseOptions(options)));
}

}  // namespace velkor::toml

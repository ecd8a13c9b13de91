/*
 * Runs the TOML decoder over a file, a string or a stream and hands back either a Document or a
 * ParseError with its line and column as numbers. The three entry points differ in how they feed
 * the decoder; they share fromResult, which chooses between the two outcomes, and positioned,
 * which recovers the place from the decoder's message text. ParseFile also reports failures to
 * open the path before any decoding starts, and passes the path on as the source name.
 */
#include "velkor/toml/parse.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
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
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The decoder's error as data: its messages end in " at line L, column C", which becomes the
// line and the column; a message without a place keeps line and column 0.
ParseError positioned(const std::string& message, const std::string& source) {
  // The search runs from the right because the place stands last; an earlier " at line " inside
  // the message stays part of its text.
  const std::size_t at = message.rfind(" at line ");
  if (at != std::string::npos) {
    int line = 0, column = 0;
    // 9 is the length of " at line ", so p stands where the line's digits should begin.
    const char* p                                = message.c_str() + at + 9;
    const char* const end                        = message.c_str() + message.size();
    auto [afterLine, lineErr]                    = std::from_chars(p, end, line);
    static constexpr std::string_view columnWord = ", column ";
    if (lineErr == std::errc() &&
        std::string_view(afterLine, static_cast<std::size_t>(end - afterLine))
            .starts_with(columnWord)) {
      auto [afterColumn, columnErr] = std::from_chars(afterLine + columnWord.size(), end, column);
      // Text after the column's digits, or a number below 1, means this was no place, and the
      // whole message is kept with 0 and 0.
      if (columnErr == std::errc() && afterColumn == end && line > 0 && column > 0) {
        return ParseError(message.substr(0, at), line, column, source);
      }
    }
  }
  return ParseError(message, 0, 0, source);
}

Expected<Document, ParseError> fromResult(velkor::parse::ParseResult result,
                                          std::string source = {}) {
  if (result.Err) return positioned(result.Err.Message(), source);
  return Document(std::move(result.Root), std::move(source));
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

quarnel::Error detail::inSource(const Document& doc, const quarnel::Error& err) {
  if (doc.Source().empty()) return err;
  const std::string& message = err.Message();
  const bool placed          = !message.empty() && message[0] >= '1' && message[0] <= '9';
  return quarnel::Error(doc.Source() + (placed ? ":" : ": ") + message);
}

// A null root becomes a new empty table, so the accessors can dereference root_ without a check.
Document::Document(ast::TablePtr root, std::string source)
    : root_(root ? std::move(root) : ast::TablePtr(ast::NewTable())), source_(std::move(source)) {}

Expected<Document, ParseError> ParseFile(const std::filesystem::path& path,
                                         const ParseOptions& options) {
  const std::string name = path.string();
  int fd                 = -1;
  do {
    // A signal can interrupt open before it finishes, so EINTR means try again rather than fail.
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return ParseError(quarnel::format::Sprintf("open %s: %s", name, reason(errno)), 0, 0, name);
  }
  // Made only once fd is known to be valid, and destroyed after the decoder has finished reading.
  const FileCloser closer(fd);
  struct stat info {};
  // Opening a folder read-only succeeds, so it has to be caught here. If fstat itself fails, the
  // read goes ahead.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    return ParseError(quarnel::format::Sprintf("read %s: %s", name, reason(EISDIR)), 0, 0, name);
  }
  return fromResult(
      velkor::parse::RunWithoutSanityChecks(
          quarnel::read::FileDescriptor{.fd = fd, .name = name.c_str()}, parseOptions(options)),
      name);
}

Expected<Document, ParseError> ParseString(std::string_view text, const ParseOptions& options) {
  return fromResult(velkor::parse::RunWithoutSanityChecks(text, parseOptions(options)));
}

Expected<Document, ParseError> ParseStream(std::istream& input, const ParseOptions& options) {
  return fromResult(velkor::parse::RunWithoutSanityChecks(input, parseOptions(options)));
}

}  // namespace velkor::toml

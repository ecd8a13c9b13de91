// harnwick-tester: reads one TOML document on standard input and prints it as one line of
// conformance JSON, or prints one positioned error line and exits with status 1.
//
// Exit statuses: 0 after printing the JSON line; 1 for argument problems, invalid documents and
// output that cannot be written; 2 when a misuse failure of the toolkit (or a programming-error
// abort of the document model) ends the run.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

#include "quarnel/format/fatal.hpp"
#include "quarnel/read/read.hpp"
#include "velkor/ast/harnwick.hpp"
#include "velkor/parse/parse.hpp"

namespace {

// Writes all of `text` to `fd`, retrying short writes and interrupted calls. Returns 0 on
// success, else the errno of the failed write.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The log: bare lines on standard error, a newline added unless the text ends with one.
void logLine(std::string text) {
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  writeAll(STDERR_FILENO, text);
}

// The program's base name as the usage line shows it: the text after the last "/", trailing
// slashes ignored; "." for an empty name and "/" for a name made only of slashes.
std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

[[noreturn]] void usage(std::string_view program) {
  logLine("Usage: " + baseName(program) + " < <path to TOML-file>\n");
  std::exit(1);
}

// Checks the arguments after the program name by the usual flag rules. No option is defined,
// so the first option-shaped argument ends the run, and so does any positional argument.
void checkArguments(int argc, char** argv) {
  const std::string_view program = argc > 0 ? argv[0] : "";
  int i                          = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      logLine("bad flag syntax: " + std::string(arg));
      usage(program);
    }
    name = name.substr(0, name.find('='));
    if (name == "h" || name == "help") usage(program);
    logLine("flag provided but not defined: -" + std::string(name));
    usage(program);
  }
  if (i < argc) usage(program);
}

// The decoded document lives until the process ends: the system takes the whole tree back at
// exit at once, far cheaper than freeing it value by value. It stays reachable from here, so a
// leak checker counts it as in use.
const velkor::parse::ParseResult* keptDocument = nullptr;

int decode() {
  keptDocument = new velkor::parse::ParseResult(
      velkor::parse::RunWithoutSanityChecks(quarnel::read::FileDescriptor{STDIN_FILENO}));
  const velkor::parse::ParseResult& result = *keptDocument;
  if (result.Err) {
    logLine("Error decoding TOML: " + result.Err.Message());
    return 1;
  }
  // The JSON goes out in pieces as it is made, so the whole text never sits in memory.
  int err = 0;
  velkor::ast::WriteHarnwick(*result.Root, [&err](std::string_view piece) {
    if (err == 0) err = writeAll(STDOUT_FILENO, piece);
  });
  if (err == 0) err = writeAll(STDOUT_FILENO, "\n");
  if (err != 0) {
    logLine(std::string("Error writing output: ") + std::strerror(err));
    return 1;
  }
  return 0;
}

// Ends the process with `status` once its output is written (by write(2): nothing is left in a
// buffer). The exit handlers and static destructors are not run: they would free nothing the
// system does not take back anyway, and the code pages they touch, touched for nothing else,
// cost a small document's run a page fault each. Built with a sanitizer, or instrumented for a
// profile (cmake/Profile.cmake), the process exits normally, so that the sanitizer's checks at
// exit run and the profile's counts are written.
[[noreturn]] void finish(int status) {
#if defined(__SANITIZE_ADDRESS__) || defined(VELKOR_PROFILE_GENERATE)
  std::exit(status);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  std::exit(status);
#endif
#endif
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    checkArguments(argc, argv);
    finish(decode());
  } catch (const quarnel::format::Fatal& fatal) {
    logLine(fatal.what());
  } catch (const std::bad_alloc&) {
    logLine("out of memory");
  } catch (const std::exception& failure) {
    logLine(failure.what());
  }
  finish(2);
}

// Helpers shared by the tests of every layer (tests only; the library qv_testing, which every
// qv_test links): reading a file, running a program on a given standard input, the call-site
// text that misuse messages name, and checking a misuse failure (EXPECT_MISUSE, MisuseMessage).
#pragma once

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/format/fatal.hpp"

namespace tests {

// The whole content of the file at `path`, byte for byte; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A folder of this process's own under /tmp, made on first use, for the files tests write.
const std::filesystem::path& ScratchDir();

// What a program run did: its exit status (128 + the signal number when a signal ended it) and
// what it wrote on standard output and standard error.
struct CommandOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with the argument vector `argv` (argv[0] included; `program` alone when it is
// empty) and `input` on standard input, and captures both output streams.
CommandOutcome RunCommand(const std::string& program, const std::vector<std::string>& argv,
                          std::string_view input);

// As RunCommand, with standard input read from the file `stdinPath`, and standard output written
// to `stdoutPath` when that is given (e.g. /dev/full) instead of being captured.
CommandOutcome RunCommandWithFiles(const std::string& program, const std::vector<std::string>& argv,
                                   const std::string& stdinPath,
                                   const std::string& stdoutPath = "");

// The call-site text of `line` in the calling file ("<file>:<line>"), as misuse messages name it.
inline std::string At(int line, const char* file = __builtin_FILE()) {
  return std::string(file) + ":" + std::to_string(line);
}

// The message of the misuse failure (quarnel::format::Fatal) that `run` throws; "no misuse
// failure" when it returns, "other exception: <what>" when it throws something else.
std::string MisuseMessage(const std::function<void()>& run);

}  // namespace tests

// Expects `statement` to throw quarnel::format::Fatal with exactly `message`, in which "{caller}"
// stands for this file and the line of the EXPECT_MISUSE (keep the statement on that line).
#define EXPECT_MISUSE(statement, message)                                                          \
  do {                                                                                             \
    const std::string expectedMisuse = ::quarnel::format::ReplaceAll(                              \
        std::string(message), "{caller}", std::string(__FILE__) + ":" + std::to_string(__LINE__)); \
    try {                                                                                          \
      statement;                                                                                   \
      ADD_FAILURE() << "no misuse failure from: " #statement;                                      \
    } catch (const ::quarnel::format::Fatal& fatal) {                                              \
      EXPECT_EQ(std::string(fatal.what()), expectedMisuse);                                        \
    }                                                                                              \
  } while (false)

/*
 * Runs programs for tests in a child process whose standard streams are plain files, and turns
 * files and thrown failures into strings to compare. RunCommand stores its input in the scratch
 * folder and passes the path to RunCommandWithFiles, which forks, waits and reads the captured
 * output back. File names are fixed within one folder per process, so runs must follow one
 * another: a run overwrites what the last one captured.
 */
#include "tests/testing.hpp"

#include <exception>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace tests {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const fs::path& ScratchDir() {
  static const fs::path dir = [] {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[]   = "/tmp/velkor-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
      ADD_FAILURE() << "cannot make a scratch folder under /tmp";
      return fs::path("/tmp");
    }
    return fs::path(made);
  }();
  return dir;
}

CommandOutcome RunCommandWithFiles(const std::string& program, const std::vector<std::string>& argv,
                                   const std::string& stdinPath, const std::string& stdoutPath) {
  const fs::path outPath        = ScratchDir() / "stdout";
  const fs::path errPath        = ScratchDir() / "stderr";
  // Arguments are built before the fork, so the child only opens, redirects and executes; args
  // must stay unchanged while pointers refers into it.
  std::vector<std::string> args = argv.empty() ? std::vector<std::string>{program} : argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in  = ::open(stdinPath.c_str(), O_RDONLY);
    const int out = ::open(stdoutPath.empty() ? outPath.c_str() : stdoutPath.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips flushing the stdio buffers copied from the parent, whose text would otherwise
    // appear twice.
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(program.c_str(), pointers.data());
    ::_exit(127);
  }
  CommandOutcome outcome;
  if (pid < 0) {
    ADD_FAILURE() << "cannot fork to run " << program;
    return outcome;
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // A program ended by signal 9 gives 137.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (stdoutPath.empty()) outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  return outcome;
}

CommandOutcome RunCommand(const std::string& program, const std::vector<std::string>& argv,
                          std::string_view input) {
  const fs::path inPath = ScratchDir() / "stdin";
  // The temporary stream closes at the end of this statement, so the input is complete before the
  // child opens it.
  std::ofstream(inPath, std::ios::binary)
      .write(input.data(), static_cast<std::streamsize>(input.size()));
  return RunCommandWithFiles(program, argv, inPath.string());
}

std::string MisuseMessage(const std::function<void()>& run) {
  try {
    run();
  } catch (const quarnel::format::Fatal& fatal) {
    return fatal.what();
  } catch (const std::exception& other) {
    return std::string("other exception: ") + other.what();
  }
  return "no misuse failure";
}

}  // namespace tests

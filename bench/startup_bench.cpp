// Start-up of a decoder as a conformance harness runs it: one process per document. Each command
// is started with fork and exec, N times on an empty document and once per document of a folder
// of small documents (a suite pass), round-robin over the commands so that drift in machine speed
// hits all alike. Reports the median milliseconds per process of each, wall time (fork to the end
// of wait) and CPU time (the child's user and system time, which a loaded machine disturbs less),
// and the ratios of every command to every other one measured in the same run.
//
//   startup_bench [--runs N] [--rounds R] [--docs DIR] NAME=COMMAND...
//   startup_bench --runs 300 --docs small velkor=build/dev/harnwick-tester
//       tomlpp=$HOME/.cache/toml-bench/build/tomlpp_peer true=/bin/true
//
// Standard output and standard error of the commands go to /dev/null; an exit status other than
// 0 or 1 (a crash, a misuse failure) stops the run with a message. bench/startup.sh finds the
// peers and makes the documents.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::string path;
  std::vector<double> emptyMs;     // one sample per run
  std::vector<double> emptyCpuMs;  // the same runs' CPU time
  std::vector<double> suiteMs;     // one sample per round: ms per process over the suite
  std::vector<double> suiteCpuMs;
};

struct Times {
  double wallMs;
  double cpuMs;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "startup_bench: %s\n", message.c_str());
  std::exit(2);
}

// Runs `path` once with standard input read from `input`; returns the wall time from fork to
// the end of wait and the child's CPU time, in milliseconds.
Times runOnce(const std::string& path, const std::string& input) {
  const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("cannot open " + input);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid  = ::fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  ::close(in);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    fail(path + " < " + input + ": exit status " +
         (WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "by signal"));
  }
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {std::chrono::duration<double, std::milli>(end - start).count(),
          ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

void report(const char* title, const std::vector<Command>& commands,
            std::vector<double> Command::*samples) {
  std::printf("\n%s: median ms per process\n%-10s %9s", title, "command", "ms");
  for (const Command& c : commands) std::printf("  x %-8s", c.name.c_str());
  std::printf("\n");
  for (const Command& c : commands) {
    const double ms = median(c.*samples);
    std::printf("%-10s %9.3f", c.name.c_str(), ms);
    for (const Command& other : commands) std::printf("  %10.2f", ms / median(other.*samples));
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs   = 200;
  int rounds = 3;
  std::string docsDir;
  std::vector<Command> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--runs" || arg == "--rounds" || arg == "--docs") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--runs") runs = std::atoi(value.c_str());
      if (arg == "--rounds") rounds = std::atoi(value.c_str());
      if (arg == "--docs") docsDir = value;
    } else if (const std::size_t eq = arg.find('='); eq != std::string_view::npos && eq > 0) {
      commands.push_back(
          {std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1)), {}, {}, {}, {}});
    } else {
      fail("usage: startup_bench [--runs N] [--rounds R] [--docs DIR] NAME=COMMAND...");
    }
  }
  if (commands.empty()) fail("no command given (NAME=COMMAND)");
  for (const Command& c : commands) {
    if (::access(c.path.c_str(), X_OK) != 0) fail(c.path + " is not an executable file");
  }

  const std::filesystem::path empty = std::filesystem::temp_directory_path() /
                                      ("startup_bench_empty_" + std::to_string(::getpid()));
  std::fclose(std::fopen(empty.c_str(), "w"));
  std::vector<std::string> docs;
  if (!docsDir.empty()) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(docsDir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".toml") {
        docs.push_back(entry.path().string());
      }
    }
    std::sort(docs.begin(), docs.end());
    if (docs.empty()) fail("no .toml documents in " + docsDir);
  }

  for (Command& c : commands) runOnce(c.path, empty.string());  // warm the page cache
  for (int r = 0; r < runs; ++r) {
    for (Command& c : commands) {
      const Times t = runOnce(c.path, empty.string());
      c.emptyMs.push_back(t.wallMs);
      c.emptyCpuMs.push_back(t.cpuMs);
    }
  }
  for (int r = 0; r < rounds && !docs.empty(); ++r) {
    for (Command& c : commands) {
      Times total{0, 0};
      for (const std::string& doc : docs) {
        const Times t = runOnce(c.path, doc);
        total.wallMs += t.wallMs;
        total.cpuMs += t.cpuMs;
      }
      c.suiteMs.push_back(total.wallMs / static_cast<double>(docs.size()));
      c.suiteCpuMs.push_back(total.cpuMs / static_cast<double>(docs.size()));
    }
  }
  std::filesystem::remove(empty);

  std::printf("%d runs on an empty document", runs);
  if (!docs.empty())
    std::printf("; %d rounds of %zu documents (%s)", rounds, docs.size(), docsDir.c_str());
  std::printf("\n");
  report("empty document, wall", commands, &Command::emptyMs);
  report("empty document, CPU", commands, &Command::emptyCpuMs);
  if (!docs.empty()) {
    report("suite, one process per document, wall", commands, &Command::suiteMs);
    report("suite, one process per document, CPU", commands, &Command::suiteCpuMs);
  }
  return 0;
}

#include "quarnel/parse/parse.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <sys/resource.h>

#include "quarnel/format/fatal.hpp"
#include "quarnel/parse/api.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

#include "tests/counting_new.hpp"
#include "tests/testing.hpp"

namespace {

using quarnel::format::Fatal;
using quarnel::parse::API;
using quarnel::parse::Handler;
using quarnel::parse::New;
using quarnel::parse::NewWithoutSanityChecks;
using quarnel::tokenize::A;
using quarnel::tokenize::C;
using TokenHandler = quarnel::tokenize::Handler;

using tests::At;

// Runs `start` with sanity checks on over `input`: the misuse message it throws, else the
// recorded error's message, else "".
std::string outcome(const Handler& start, std::string_view input, bool sanityChecks = true) {
  try {
    const auto parse         = sanityChecks ? New(start) : NewWithoutSanityChecks(start);
    const quarnel::Error err = parse(input);
    return err ? err.Message() : std::string();
  } catch (const Fatal& e) {
    return e.what();
  }
}

std::string loopAt(std::string_view name, int line) {
  const std::string op(name);
  return "quarnel.parse.API." + op + "(): Loop detected in parser at " + At(line);
}

TEST(LoopCheck, CallSiteReachedAgainWithoutConsumingIsALoop) {
  const TokenHandler a       = A.Rune('a');
  const TokenHandler b       = A.Rune('b');
  const TokenHandler maybe   = A.Rune('x').Optional();
  int line                   = 0;  // the line of the call that loops, set by each case
  const Handler peekInHelper = [&](API& api) { line = __LINE__, api.Peek(a); };
  struct Case {
    std::string_view name;
    std::string_view input;
    Handler start;
    std::string_view loopIn;  // the operation that reports the loop; empty: no loop
  };
  const Case cases[] = {
      // Loops.
      {"same peek twice", "abc",
       [&](API& api) {
         for (;;) line = __LINE__, api.Peek(a);
       },
       "Peek"},
      {"failed accept twice", "abc",
       [&](API& api) {
         for (;;) line = __LINE__, api.Accept(b);
       },
       "Accept"},
      {"empty accept does not clear", "abc",
       [&](API& api) {
         for (;;) line = __LINE__, api.Accept(maybe);
       },
       "Accept"},
      {"accepting until the input stops matching", "aab",
       [&](API& api) {
         for (;;) line = __LINE__, api.Accept(a);
       },
       "Accept"},
      {"helper called from two lines", "abc",
       [&](API& api) {
         api.Handle(peekInHelper);
         api.Handle(peekInHelper);
       },
       "Peek"},
      {"consumed once, then looping", "abc",
       [&](API& api) {
         for (int i = 0;; ++i) {
           line = __LINE__, api.Peek(b);
           if (i == 0) api.Accept(a);
         }
       },
       "Peek"},
      // No loops.
      {"accepting while consuming", "aaa",
       [&](API& api) {
         while (api.Accept(a)) {
         }
       },
       ""},
      {"two peeks on different lines", "abc",
       [&](API& api) {
         api.Peek(a);
         api.Peek(a);
         api.Stop();
       },
       ""},
      {"peek and end-of-file check on one line", "",
       [&](API& api) {
         if (!api.Peek(a)) api.ExpectEndOfFile();
       },
       ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    line                  = 0;
    const std::string got = outcome(tc.start, tc.input);
    EXPECT_EQ(got, tc.loopIn.empty() ? std::string() : loopAt(tc.loopIn, line));
  }
}

TEST(LoopCheck, EachRunStartsAfresh) {
  const TokenHandler a             = A.Rune('a');
  const quarnel::parse::Func parse = New([&](API& api) {
    api.Peek(a);
    api.Stop();
  });
  EXPECT_FALSE(parse("a"));
  EXPECT_FALSE(parse("a"));
}

// Many call sites between two consuming Accepts (the set grows), sites that differ only in the
// file or only in the line, a file name spelt by another pointer to the same text, and sites
// of earlier rounds, which count no more once input is consumed.
TEST(LoopCheck, ManySitesAndSitesOfEarlierRounds) {
  const TokenHandler a      = A.Rune('a');
  const TokenHandler x      = A.Rune('x');
  static const char fileA[] = "one.cpp";
  static const char fileB[] = "two.cpp";
  static char copyOfA[]     = "one.cpp";  // the same text at another address
  struct Case {
    std::string_view name;
    std::function<void(API&)> start;
    std::string want;  // the loop message, or "" for none
  };
  const std::string loopInA500 = "quarnel.parse.API.Peek(): Loop detected in parser at one.cpp:500";
  const Case cases[]           = {
                {"3000 distinct lines",
                 [&](API& api) {
         for (int line = 1; line <= 3000; ++line) api.Peek(x, quarnel::filepos{fileA, line});
         api.Stop();
       },
                 ""},
                {"a line reached again after 2000 others",
                 [&](API& api) {
         for (int line = 1; line <= 2000; ++line) api.Peek(x, quarnel::filepos{fileA, line});
         api.Peek(x, quarnel::filepos{fileA, 500});
       },
                 loopInA500},
                {"the same file name at another address",
                 [&](API& api) {
         api.Peek(x, quarnel::filepos{fileA, 500});
         api.Peek(x, quarnel::filepos{copyOfA, 500});
       },
                 loopInA500},
                {"same line, other file",
                 [&](API& api) {
         for (int line = 1; line <= 100; ++line) {
           api.Peek(x, quarnel::filepos{fileA, line});
           api.Peek(x, quarnel::filepos{fileB, line});
         }
         api.Stop();
       },
                 ""},
                {"every site again after each consuming Accept",
                 [&](API& api) {
         for (int round = 0; round < 3; ++round) {
           for (int line = 1; line <= 700; ++line) api.Peek(x, quarnel::filepos{fileA, line});
           api.Accept(a, quarnel::filepos{fileB, 1});
         }
         api.Stop();
       },
                 ""},
                {"an earlier round's site, then a loop in this round",
                 [&](API& api) {
         for (int line = 1; line <= 700; ++line) api.Peek(x, quarnel::filepos{fileA, line});
         api.Accept(a, quarnel::filepos{fileB, 1});
         api.Peek(x, quarnel::filepos{fileA, 500});
         api.Peek(x, quarnel::filepos{fileA, 500});
       },
                 loopInA500},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(outcome(tc.start, "aaa"), tc.want);
  }
}

TEST(LoopCheck, OffWithoutSanityChecks) {
  const TokenHandler a = A.Rune('a');
  int peeks            = 0;
  const Handler start  = [&](API& api) {
    for (int i = 0; i < 3; ++i) peeks += api.Peek(a) ? 1 : 0;
    for (int i = 0; i < 3; ++i) api.Accept(A.Rune('x').Optional());
  };
  EXPECT_EQ(outcome(start, "abc", false),
            "unexpected input (expected end of file) at start of file");
  EXPECT_EQ(peeks, 3);
}

// Serves `total` bytes (rounded up to whole lines) of generated TOML-like lines, 64 KiB at a
// time, so a long input exists only while it is being read.
class GeneratedInput : public std::streambuf {
 public:
  explicit GeneratedInput(std::int64_t total) {
    const std::string line = "some_key = \"a value of moderate length\" # and a comment\n";
    while (block_.size() + line.size() <= 64 * 1024) block_ += line;
    linesPerBlock_ = static_cast<std::int64_t>(block_.size() / line.size());
    blocks_        = (total + static_cast<std::int64_t>(block_.size()) - 1) /
              static_cast<std::int64_t>(block_.size());
  }
  std::int64_t Lines() const { return blocks_ * linesPerBlock_; }
  std::int64_t Bytes() const { return blocks_ * static_cast<std::int64_t>(block_.size()); }

 protected:
  int_type underflow() override {
    if (served_ == blocks_) return traits_type::eof();
    ++served_;
    setg(block_.data(), block_.data(), block_.data() + block_.size());
    return traits_type::to_int_type(block_[0]);
  }

 private:
  std::string block_;
  std::int64_t linesPerBlock_ = 0, blocks_ = 0, served_ = 0;
};

std::int64_t peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// Debug builds read less, to stay fast.
#ifdef NDEBUG
constexpr bool optimised = true;
#else
constexpr bool optimised = false;
#endif

// Accepting flushes the consumed runes, so memory stays bounded by the longest look-ahead (one
// line here), not by the input: 100 MB go through one parse function line by line.
TEST(ParseRunner, AcceptKeepsMemoryBoundedByTheLookAhead) {
  const std::int64_t total = optimised ? 100'000'000 : 8'000'000;
  GeneratedInput input(total);
  std::istream stream(&input);
  const TokenHandler line          = C.Seq(A.UntilEndOfLine, A.Newline);
  std::int64_t lines               = 0;
  const quarnel::parse::Func parse = NewWithoutSanityChecks([&](API& api) {
    while (api.Accept(line)) ++lines;
  });

  const std::int64_t before = peakResidentKiB();
  const auto started        = std::chrono::steady_clock::now();
  const quarnel::Error err  = parse(stream);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::int64_t after = peakResidentKiB();

  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(lines, input.Lines());
  std::printf(
      "[ figures  ] %lld bytes, %lld lines in %.2f s (%.0f MB/s); peak RSS %lld KiB "
      "before, %lld KiB after\n",
      static_cast<long long>(input.Bytes()), static_cast<long long>(lines), seconds,
      static_cast<double>(input.Bytes()) / 1e6 / seconds, static_cast<long long>(before),
      static_cast<long long>(after));
  RecordProperty("peak_rss_growth_kib", static_cast<int>(after - before));
  EXPECT_LT(after - before, 8 * 1024) << "peak RSS grew by more than 8 MiB";
}

// Peek and Accept reuse what the run has: once the forks and the rune buffer have reached their
// working size, parsing line after line allocates nothing, with or without sanity checks.
TEST(ParseAPI, SteadyStatePeekAndAcceptDoNotAllocate) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "key = value # comment\n";
  const TokenHandler key   = A.Str("key");
  const TokenHandler equal = C.Seq(A.Blanks, A.Equal, A.Blanks);
  const TokenHandler rest  = C.Seq(A.UntilEndOfLine, A.Newline);
  for (const bool sanity : {true, false}) {
    SCOPED_TRACE(sanity ? "sanity checks on" : "sanity checks off");
    std::int64_t allocations = -1;
    std::size_t countedFrom  = 0;  // the allocations made before the counted stretch
    const Handler start      = [&](API& api) {
      for (int lineNumber = 0;; ++lineNumber) {
        if (lineNumber == 1000) countedFrom = qv::testing::Allocations();
        if (api.Peek(A.EndOfFile)) break;
        // One call per line: the loop check tells call sites apart by their lines.
        const bool matched = api.Accept(key) &&    //
                             api.Peek(equal) &&    //
                             api.Accept(equal) &&  //
                             api.Accept(rest);
        if (!matched) return api.Expected("a line");
      }
      allocations = static_cast<std::int64_t>(qv::testing::Allocations() - countedFrom);
      api.Stop();
    };
    EXPECT_EQ(outcome(start, text, sanity), "");
    EXPECT_EQ(allocations, 0);
  }
}

}  // namespace

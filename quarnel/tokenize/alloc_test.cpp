// Counts heap allocations (tests/counting_new.hpp), to show that the tokenizer's
// per-rune and per-fork operations allocate nothing once a run's storage has grown.
#include <cstddef>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "quarnel/tokenize/api.hpp"

#include "tests/counting_new.hpp"

namespace quarnel::tokenize {
namespace {

// Mixed ASCII and multi-byte text with line feeds.
std::string Input(std::size_t size) {
  const std::string piece = "key = \"v\xC3\xA9l\xE2\x82\xAC\" # \xF0\x9D\x84\x9E\n";
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

// Reads and accepts `count` runes on `t`; false at the end of the input.
bool ReadRunes(API& t, int count) {
  for (int i = 0; i < count; ++i) {
    if (t.NextRune().second) return false;
    t.Accept();
  }
  return true;
}

// One match the way the parser makes it: reset the root, fork, read, merge, dispose, flush.
// Inside, a sequence-like pattern: a fork per element, the last element failing with runes
// read (abandoned, as combinators leave a failed fork), then the parent going on.
bool ParserStep(API& root) {
  root.Reset();
  API& match = root.Fork();
  API& seq   = match.Fork();
  API& first = seq.Fork();
  if (!ReadRunes(first, 3)) return false;
  first.Merge();
  API& failed = seq.Fork();
  if (!ReadRunes(failed, 2)) return false;  // not merged: dropped
  seq.Merge();
  if (!ReadRunes(match, 1)) return false;  // goes on over the dropped fork's runes
  match.Merge();
  match.Dispose();
  return root.FlushInput();
}

TEST(Allocations, NoneInSteadyStateForkMergeDispose) {
  auto root = NewAPI(Input(1 << 20));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(ParserStep(*root));  // warm up
  const std::size_t before = qv::testing::Allocations();
  int steps                = 0;
  while (steps < 20000 && ParserStep(*root)) ++steps;
  const std::size_t made = qv::testing::Allocations() - before;
  EXPECT_GT(steps, 10000);
  EXPECT_EQ(made, 0u) << "over " << steps << " fork/merge/dispose steps";
}

TEST(Allocations, NoneInSteadyStateForkPerRune) {
  auto root       = NewAPI(Input(1 << 20));
  const auto loop = [&root](int count) {
    for (int i = 0; i < count; ++i) {
      API& f = root->Fork();
      if (f.NextRune().second) return false;
      f.Accept();
      f.Merge();
      f.Dispose();
      if (i % 256 == 255) {
        root->Reset();
        root->FlushInput();
      }
    }
    return true;
  };
  ASSERT_TRUE(loop(4096));
  const std::size_t before = qv::testing::Allocations();
  ASSERT_TRUE(loop(100000));
  EXPECT_EQ(qv::testing::Allocations() - before, 0u);
}

TEST(Allocations, NoneInSteadyStateNextRuneAccept) {
  std::istringstream stream(Input(1 << 20));
  auto root       = NewAPI(stream);
  const auto loop = [&root](int count) {
    for (int i = 0; i < count; ++i) {
      if (root->NextRune().second) return false;
      root->Accept();
      if (i % 4096 == 4095) {
        root->Reset();
        root->FlushInput();
      }
    }
    return true;
  };
  ASSERT_TRUE(loop(8192));
  const std::size_t before = qv::testing::Allocations();
  ASSERT_TRUE(loop(200000));
  EXPECT_EQ(qv::testing::Allocations() - before, 0u);
}

TEST(Allocations, NoneAtTheEndOfInput) {
  auto root = NewAPI("x");
  root->NextRune();
  root->Accept();
  root->NextRune();
  root->Reset();
  const std::size_t before = qv::testing::Allocations();
  for (int i = 0; i < 1000; ++i) {
    const auto [rune, err] = root->NextRune();
    EXPECT_TRUE(static_cast<bool>(err));
    root->Reset();
  }
  EXPECT_EQ(qv::testing::Allocations() - before, 0u);
}

// The rune storage grown for one long match goes back when the root is reset between matches;
// what is left is the rune buffer's storage, which keeps its capacity.
TEST(Allocations, StorageGrownForALongMatchIsFreedBetweenMatches) {
  // Runes accepted in one stretch stay in the rune buffer; a modifier copies them into the
  // run's rune stack, which grows for them and gives the growth back at the root's next Reset.
  constexpr std::int64_t runes = 1 << 22;
  for (const bool modified : {false, true}) {
    SCOPED_TRACE(modified ? "modified" : "accepted in one stretch");
    auto root                = NewAPI(std::string(runes, 'x'));
    const std::size_t before = qv::testing::LiveBytes();
    API& f                   = root->Fork();
    while (!f.NextRune().second) f.Accept();
    if (modified) f.Result().AddRune('y');
    f.Merge();
    f.Dispose();
    EXPECT_EQ(root->Result().RuneCount(), runes + (modified ? 1 : 0));
    root->FlushInput();
    EXPECT_EQ(root->Result().RuneCount(), runes + (modified ? 1 : 0));
    const std::size_t afterMatch = qv::testing::LiveBytes();
    root->Reset();
    const std::size_t afterReset = qv::testing::LiveBytes();
    if (modified) {
      EXPECT_GT(afterMatch - before, 3 * sizeof(Rune) * runes);
      EXPECT_GE(afterMatch - afterReset, sizeof(Rune) * runes);
    } else {
      EXPECT_LT(afterMatch - before, 2 * sizeof(Rune) * runes + 4096);
    }
    EXPECT_LT(afterReset - before, 2 * sizeof(Rune) * runes + 4096);
  }
}

TEST(Allocations, CounterSeesAllocations) {
  const std::size_t before = qv::testing::Allocations();
  auto root                = NewAPI("abc");
  EXPECT_GT(qv::testing::Allocations(), before);
}

}  // namespace
}  // namespace quarnel::tokenize

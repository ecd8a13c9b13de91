#include "quarnel/tokenize/api.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/read/read.hpp"
#include "quarnel/tokenize/testing.hpp"

namespace quarnel::tokenize {
namespace {

using tests::At;

const char* const kNextRuneTwice =
    "tokenize.API.NextRune(): NextRune() called at {caller} without a prior call to Accept()";
const char* const kAcceptFirst =
    "tokenize.API.Accept(): Accept() called at {caller} without first calling NextRune()";
const char* const kAcceptFailed =
    "tokenize.API.Accept(): Accept() called at {caller}, but the prior call to NextRune() failed";
const char* const kMergeNotForked =
    "tokenize.API.Merge(): Merge() called at {caller} on a non-forked API";

std::string WithCaller(std::string message, int line) {
  return format::ReplaceAll(std::move(message), "{caller}", At(line));
}

void AcceptRunes(API& t, int count) {
  for (int i = 0; i < count; ++i) {
    const auto [rune, err] = t.NextRune();
    ASSERT_FALSE(err) << "rune " << i;
    t.Accept();
  }
}

enum class Op { NextRune, Accept, Merge };

// Every misuse transition: from the state `prepare` leaves (on the API it returns), the
// offending operation fails with its message naming the line of that call.
TEST(APIMisuse, StateTable) {
  struct Case {
    const char* name;
    const char* input;
    std::function<API*(API& root)> prepare;
    Op op;
    const char* message;
  };
  const Case cases[] = {
      {"NextRune twice", "abc", [](API& t) { return (t.NextRune(), &t); }, Op::NextRune,
       kNextRuneTwice},
      {"NextRune after end of input", "", [](API& t) { return (t.NextRune(), &t); }, Op::NextRune,
       kNextRuneTwice},
      {"NextRune twice on a fork", "abc",
       [](API& t) {
         API& f = t.Fork();
         f.NextRune();
         return &f;
       },
       Op::NextRune, kNextRuneTwice},
      {"Accept on a fresh API", "abc", [](API& t) { return &t; }, Op::Accept, kAcceptFirst},
      {"Accept twice", "abc", [](API& t) { return (t.NextRune(), t.Accept(), &t); }, Op::Accept,
       kAcceptFirst},
      {"Accept after end of input", "", [](API& t) { return (t.NextRune(), &t); }, Op::Accept,
       kAcceptFailed},
      {"Accept after end of input on a fork", "a",
       [](API& t) {
         API& f = t.Fork();
         f.NextRune();
         f.Accept();
         f.NextRune();
         return &f;
       },
       Op::Accept, kAcceptFailed},
      {"Accept after Fork dropped the read", "abc",
       [](API& t) { return (t.NextRune(), t.Fork(), &t); }, Op::Accept, kAcceptFirst},
      {"Accept after Reset", "abc", [](API& t) { return (t.NextRune(), t.Reset(), &t); },
       Op::Accept, kAcceptFirst},
      {"Accept after Dispose", "abc",
       [](API& t) {
         API& f = t.Fork();
         f.NextRune();
         f.Dispose();
         return &f;
       },
       Op::Accept, kAcceptFirst},
      {"Accept after Merge of this fork", "abc",
       [](API& t) {
         API& f = t.Fork();
         f.NextRune();
         f.Merge();
         return &f;
       },
       Op::Accept, kAcceptFirst},
      {"Merge on the root", "abc", [](API& t) { return &t; }, Op::Merge, kMergeNotForked},
      {"Merge after the parent read", "abc",
       [](API& t) {
         API& f = t.Fork();
         AcceptRunes(f, 2);
         t.NextRune();
         return &f;
       },
       Op::Merge, kMergeNotForked},
      {"Merge after the parent reset", "abc",
       [](API& t) {
         API& f = t.Fork();
         t.Reset();
         return &f;
       },
       Op::Merge, kMergeNotForked},
      {"Merge after the parent merged", "abc",
       [](API& t) {
         API& f = t.Fork();
         API& g = f.Fork();
         f.Merge();
         return &g;
       },
       Op::Merge, kMergeNotForked},
      {"Merge after the parent was disposed", "abc",
       [](API& t) {
         API& f = t.Fork();
         API& g = f.Fork();
         f.Dispose();
         return &g;
       },
       Op::Merge, kMergeNotForked},
      {"Merge after Dispose", "abc",
       [](API& t) {
         API& f = t.Fork();
         f.Dispose();
         return &f;
       },
       Op::Merge, kMergeNotForked},
      {"Merge after a grandparent read", "abc",
       [](API& t) {
         API& g = t.Fork().Fork();
         t.NextRune();
         return &g;
       },
       Op::Merge, kMergeNotForked},
      {"Merge after a grandparent forked again", "abc",
       [](API& t) {
         API& f = t.Fork();
         API& g = f.Fork();
         API& h = g.Fork();
         f.Fork();  // hands out g's object afresh and detaches h
         return &h;
       },
       Op::Merge, kMergeNotForked},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto root   = NewAPI(tc.input);
    API* target = tc.prepare(*root);
    int line    = 0;
#define AT_LINE(call) (line = __LINE__, call)
    try {
      switch (tc.op) {
        case Op::NextRune:
          AT_LINE(target->NextRune());
          break;
        case Op::Accept:
          AT_LINE(target->Accept());
          break;
        case Op::Merge:
          AT_LINE(target->Merge());
          break;
      }
      ADD_FAILURE() << "no misuse reported";
    } catch (const format::Fatal& fatal) {
      EXPECT_EQ(std::string(fatal.what()), WithCaller(tc.message, line));
    }
#undef AT_LINE
  }
}

TEST(APIMisuse, MessageNamesTheCallingLine) {
  auto t                   = NewAPI("ab");
  const std::string before = "tokenize.API.Merge(): Merge() called at ";
  EXPECT_MISUSE(t->Merge(), before + At(__LINE__) + " on a non-forked API");
}

TEST(API, NextRuneReportsRunesThenEndOfInput) {
  auto t   = NewAPI("a\xC3\xA9");
  auto got = t->NextRune();
  EXPECT_EQ(got.first, 'a');
  EXPECT_FALSE(got.second);
  t->Accept();
  got = t->NextRune();
  EXPECT_EQ(got.first, 0xE9);
  t->Accept();
  got = t->NextRune();
  EXPECT_EQ(got.first, 0xFFFD);
  EXPECT_TRUE(got.second == read::EndOfFile());
  t->Reset();  // drops the failed read
  got = t->NextRune();
  EXPECT_TRUE(got.second == read::EndOfFile());
}

TEST(API, NextRuneThenForkDropsThePendingRead) {
  auto t = NewAPI("xy");
  EXPECT_EQ(t->NextRune().first, 'x');
  API& f = t->Fork();
  EXPECT_EQ(f.NextRune().first, 'x');
  EXPECT_EQ(t->NextRune().first, 'x');  // no misuse: the read was dropped
  t->Accept();
  EXPECT_EQ(t->Result().String(), "x");
}

TEST(API, ParentReadDetachesTheChildWhichKeepsItsWork) {
  auto t = NewAPI("abc");
  API& f = t->Fork();
  AcceptRunes(f, 2);
  EXPECT_TRUE(f.IsForked());
  const auto [rune, err] = t->NextRune();
  EXPECT_EQ(rune, 'a');  // the parent's own position never moved
  EXPECT_FALSE(f.IsForked());
  t->Accept();  // writes where the child's runes began
  EXPECT_EQ(t->Result().String(), "a");
  EXPECT_EQ(f.Result().String(), "ab");
  EXPECT_EQ(f.Result().Offset(), 2);
  EXPECT_EQ(f.Result().Cursor().Column, 2);
  // The detached fork may go on reading.
  f.NextRune();
  f.Accept();
  EXPECT_EQ(f.Result().String(), "abc");
  EXPECT_EQ(t->Result().String(), "a");
}

TEST(API, MergeMovesWorkToTheParentAndTheForkGoesOn) {
  auto t = NewAPI("xabc");
  AcceptRunes(*t, 1);
  API& f = t->Fork();
  AcceptRunes(f, 2);
  f.Result().AddToken(Token{{'a', 'b'}, "ab", Any()});
  f.Merge();
  EXPECT_EQ(t->Result().String(), "xab");
  EXPECT_EQ(t->Result().Offset(), 3);
  EXPECT_EQ(t->Result().Cursor(), f.Result().Cursor());
  EXPECT_EQ(t->Result().TokenCount(), 1);
  EXPECT_EQ(f.Result().RuneCount(), 0);
  EXPECT_EQ(f.Result().TokenCount(), 0);
  EXPECT_TRUE(f.IsForked());
  AcceptRunes(f, 1);
  f.Merge();
  EXPECT_EQ(t->Result().String(), "xabc");
  EXPECT_EQ(t->Result().Offset(), 4);
}

TEST(API, ResetDropsRunesButNotThePosition) {
  auto t = NewAPI("abcd");
  AcceptRunes(*t, 3);
  t->Result().AddToken(Token{{}, "t", Any()});
  t->Reset();
  EXPECT_EQ(t->Result().RuneCount(), 0);
  EXPECT_EQ(t->Result().TokenCount(), 0);
  EXPECT_EQ(t->NextRune().first, 'd');
  EXPECT_EQ(t->Result().Cursor().Rune, 3);
}

TEST(API, DisposeDetachesTheForkAndItsDescendants) {
  auto t = NewAPI("abc");
  API& f = t->Fork();
  API& g = f.Fork();
  AcceptRunes(g, 1);
  f.Dispose();
  EXPECT_FALSE(f.IsForked());
  EXPECT_FALSE(g.IsForked());
  EXPECT_EQ(f.Result().RuneCount(), 0);
  EXPECT_EQ(g.Result().String(), "a");  // descendants keep their work
  AcceptRunes(*t, 1);
  EXPECT_EQ(t->Result().String(), "a");
}

TEST(API, ForkStartsAtTheParentsPosition) {
  auto t = NewAPI("a\nbc");
  AcceptRunes(*t, 2);
  API& f = t->Fork();
  EXPECT_EQ(f.Depth(), 1u);
  EXPECT_EQ(f.Result().RuneCount(), 0);
  EXPECT_EQ(f.Result().Offset(), 2);
  EXPECT_EQ(f.Result().Cursor(), t->Result().Cursor());
  EXPECT_EQ(f.NextRune().first, 'b');
  EXPECT_EQ(f.Fork().Depth(), 2u);
}

// A fork dropped unfinished and then detached by its parent's next Fork keeps its own state;
// the new fork is another object, and only it merges.
TEST(API, ForkingAgainKeepsTheAbandonedFork) {
  auto t  = NewAPI("abcd");
  API& c1 = t->Fork();
  AcceptRunes(c1, 2);
  API& c2 = t->Fork();
  AcceptRunes(c2, 1);
  EXPECT_NE(&c1, &c2);
  EXPECT_FALSE(c1.IsForked());
  EXPECT_TRUE(c2.IsForked());
  EXPECT_EQ(c1.Result().String(), "ab");
  EXPECT_EQ(c1.Result().Offset(), 2);
  EXPECT_EQ(c1.Result().Cursor().Column, 2);
  EXPECT_EQ(c2.Result().String(), "a");
  EXPECT_EQ(c2.Result().Offset(), 1);
  EXPECT_MISUSE(c1.Merge(), kMergeNotForked);
  c2.Merge();
  EXPECT_EQ(t->Result().String(), "a");
  EXPECT_EQ(t->Result().Offset(), 1);
  // The abandoned fork goes on reading on its own, over the runes the new fork read.
  AcceptRunes(c1, 1);
  EXPECT_EQ(c1.Result().String(), "abc");
  EXPECT_EQ(t->Result().String(), "a");
}

// Every way of detaching an unfinished fork keeps it when the parent forks again afterwards;
// its own children, abandoned with it, keep theirs as well.
TEST(API, AbandonedForksKeepTheirStateWhateverDetachedThem) {
  const std::vector<std::pair<const char*, std::function<void(API&)>>> detachers = {
      {"Fork", [](API&) {}},
      {"NextRune", [](API& t) { t.NextRune(); }},
      {"Reset", [](API& t) { t.Reset(); }},
      {"DropPendingRead", [](API& t) { t.DropPendingRead(); }},
  };
  for (const auto& [name, detach] : detachers) {
    SCOPED_TRACE(name);
    auto t = NewAPI("abcdef");
    API& f = t->Fork();
    AcceptRunes(f, 2);
    API& g = f.Fork();
    AcceptRunes(g, 1);
    detach(*t);
    API& h = t->Fork();
    AcceptRunes(h, 3);
    API& k = h.Fork();
    AcceptRunes(k, 2);
    EXPECT_NE(&f, &h);
    EXPECT_NE(&g, &k);
    EXPECT_EQ(f.Result().String(), "ab");
    EXPECT_EQ(g.Result().String(), "c");
    EXPECT_EQ(g.Result().Offset(), 3);
    EXPECT_FALSE(f.IsForked());
    EXPECT_FALSE(g.IsForked());
    EXPECT_EQ(h.Result().String(), "abc");
    k.Merge();
    h.Merge();
    EXPECT_EQ(t->Result().String(), "abcde");
  }
}

// A merged or disposed fork is finished: the parent's next fork reuses its object afresh.
TEST(API, FinishedForksAreHandedOutAgain) {
  auto t    = NewAPI("abc");
  API& done = t->Fork();
  AcceptRunes(done, 1);
  done.Merge();
  API& next = t->Fork();
  EXPECT_EQ(&done, &next);
  EXPECT_EQ(next.Result().RuneCount(), 0);
  EXPECT_EQ(next.Result().Offset(), 1);
  AcceptRunes(next, 1);
  next.Dispose();
  API& again = t->Fork();
  EXPECT_EQ(&again, &next);
  EXPECT_EQ(again.Result().Offset(), 1);
  // A fork that was merged and then read on is unfinished again: it is kept.
  AcceptRunes(again, 1);
  again.Merge();
  AcceptRunes(again, 1);
  API& other = t->Fork();
  EXPECT_NE(&other, &again);
  EXPECT_EQ(again.Result().String(), "c");
}

// A merged fork that forks again is in use: when its parent has detached it, the parent's next
// fork leaves it, and its own child, as they are.
TEST(API, AMergedForkThatForksAgainIsKept) {
  auto t     = NewAPI("abcd");
  API& first = t->Fork();
  AcceptRunes(first, 1);
  first.Merge();
  t->DropPendingRead();
  t->NextRune();  // detaches `first`
  API& below = first.Fork();
  AcceptRunes(below, 1);
  API& next = t->Fork();
  EXPECT_NE(&next, &first);
  EXPECT_FALSE(first.IsForked());
  EXPECT_TRUE(below.IsForked());
  below.Merge();
  EXPECT_EQ(first.Result().String(), "b");
  EXPECT_EQ(first.Result().Offset(), 2);
}

TEST(API, DeepChainsMergeBackToTheRoot) {
  std::string input(300, 'x');
  auto t = NewAPI(input);
  std::vector<API*> chain{t.get()};
  for (int depth = 1; depth <= 300; ++depth) {
    API& f = chain.back()->Fork();
    AcceptRunes(f, 1);
    chain.push_back(&f);
  }
  for (std::size_t at = chain.size() - 1; at > 0; --at) chain[at]->Merge();
  EXPECT_EQ(t->Result().String(), input);
  EXPECT_EQ(t->Result().Cursor().Column, 300);
}

TEST(API, RunesHandedOutKeepTheirContents) {
  auto t = NewAPI("abcdef");
  API& f = t->Fork();
  AcceptRunes(f, 2);
  const std::vector<Rune> before = f.Result().Runes();
  f.Merge();
  AcceptRunes(f, 2);
  f.Merge();
  t->Reset();
  AcceptRunes(*t, 2);
  EXPECT_EQ(before, (std::vector<Rune>{'a', 'b'}));
  EXPECT_EQ(t->Result().String(), "ef");
}

// A view of accepted runes keeps its contents while other forks read on: past the runes at
// hand, over a growth of the rune buffer, and over the end of its storage after a flush.
TEST(API, RuneViewsStayValidWhileOtherForksReadOn) {
  struct Case {
    const char* name;
    int flushedFirst;  // runes accepted and flushed on the root first
    int readOn;        // runes the second fork reads
  };
  const Case cases[] = {
      {"a few runes on", 0, 5},
      {"over a growth", 0, 200000},
      {"over the end of the storage after flushes", 3000, 150000},
  };
  std::string input;
  for (int i = 0; input.size() < 400000; ++i) input += i % 7 == 0 ? "\xC3\xA9\n" : "abc";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream stream(input);
    auto t = NewAPI(stream);
    for (int i = 0; i < c.flushedFirst; ++i) {
      AcceptRunes(*t, 1);
      if (i % 100 == 99) {
        t->Reset();
        t->FlushInput();
      }
    }
    API& first = t->Fork();
    AcceptRunes(first, 6);
    const std::vector<Rune> want     = first.Result().Runes();
    const std::span<const Rune> view = first.Result().RuneView();
    API& second                      = t->Fork();
    AcceptRunes(second, c.readOn);
    ASSERT_EQ(std::vector<Rune>(view.begin(), view.end()), want);
    EXPECT_EQ(first.Result().Runes(), want);
    EXPECT_EQ(second.Result().RuneCount(), c.readOn);
  }
}

// The root keeps the runes it accepted over flushes, however far it reads on (the rune buffer
// wraps around and grows meanwhile), until it resets.
TEST(API, RootKeepsItsRunesOverFlushes) {
  std::string input;
  for (int i = 0; input.size() < 300000; ++i) input += i % 5 == 0 ? "\xE2\x82\xAC\n" : "xyz";
  std::istringstream stream(input);
  auto t              = NewAPI(stream);
  const auto wantUpTo = [&](std::int64_t runes) {
    auto reader = NewAPI(input);
    AcceptRunes(*reader, static_cast<int>(runes));
    return reader->Result().Runes();
  };
  std::int64_t accepted = 0;
  for (const int stretch : {10, 5000, 70000}) {
    for (int i = 0; i < stretch; ++i) {
      AcceptRunes(*t, 1);
      if (++accepted % 97 == 0) t->FlushInput();
    }
    API& f = t->Fork();  // a fork reading far on, then merged
    AcceptRunes(f, stretch);
    f.Merge();
    accepted += stretch;
    t->FlushInput();
    ASSERT_EQ(t->Result().Runes(), wantUpTo(accepted)) << stretch;
  }
  t->Reset();
  EXPECT_EQ(t->Result().RuneCount(), 0);
  AcceptRunes(*t, 2);
  const std::vector<Rune> all = wantUpTo(accepted + 2);
  EXPECT_EQ(t->Result().Runes(), std::vector<Rune>(all.end() - 2, all.end()));
}

// Runes accepted by a fork are its own whichever way the parent's were gathered: accepted in one
// stretch, changed by a modifier, or left behind by a reset of the fork.
TEST(API, MergeJoinsRunesHoweverTheyWereGathered) {
  struct Case {
    const char* name;
    std::function<void(API& parent, API& fork)> steps;
    const char* want;
  };
  const Case cases[] = {
      {"one stretch", [](API&, API& f) { AcceptRunes(f, 2); }, "xab"},
      {"fork reset after reading",
       [](API&, API& f) { AcceptRunes(f, 1), f.Reset(), AcceptRunes(f, 1); }, "xb"},
      {"fork's runes set", [](API&, API& f) { AcceptRunes(f, 1), f.Result().SetRunes("Q"); }, "xQ"},
      {"fork adds after accepting",
       [](API&, API& f) { AcceptRunes(f, 1), f.Result().AddRune('Q'), AcceptRunes(f, 1); }, "xaQb"},
      {"parent changed first", [](API& p, API& f) { AcceptRunes(f, 2), p.Result().AddRune('P'); },
       "xPab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = NewAPI("xabc");
    AcceptRunes(*t, 1);
    API& f = t->Fork();
    c.steps(*t, f);
    f.Merge();
    EXPECT_EQ(t->Result().String(), c.want);
    EXPECT_EQ(t->Result().Offset(), 3 - (c.want == std::string("xQ")));
    EXPECT_EQ(f.Result().RuneCount(), 0);
    AcceptRunes(f, 1);  // the fork goes on after the merge
    f.Merge();
    EXPECT_EQ(t->Result().String(),
              std::string(c.want) + (c.want == std::string("xQ") ? "b" : "c"));
  }
}

TEST(API, ChildMergesAfterTheParentChangedItsRunes) {
  auto t = NewAPI("abc");
  API& f = t->Fork();
  AcceptRunes(f, 2);
  t->Result().SetRunes("XYZW");  // grows over where the child's runes lie
  f.Merge();
  EXPECT_EQ(t->Result().String(), "XYZWab");
  EXPECT_EQ(t->Result().Offset(), 2);
}

struct CursorCase {
  const char* name;
  std::string input;
  std::int64_t byte, rune, column, line;
  const char* text;
};

TEST(API, CursorCountsWhatAcceptConsumes) {
  const CursorCase cases[] = {
      {"a LF b", "a\nb", 3, 3, 1, 1, "line 2, column 2"},
      {"e acute", "\xC3\xA9", 2, 1, 1, 0, "line 1, column 2"},
      {"CR", "\r", 1, 1, 1, 0, "line 1, column 2"},
      {"CR LF", "\r\n", 2, 2, 0, 1, "line 2, column 1"},
      {"tab", "\tx", 2, 2, 2, 0, "line 1, column 3"},
      {"three-byte rune", "\xE2\x82\xAC", 3, 1, 1, 0, "line 1, column 2"},
      {"four-byte rune", "\xF0\x9D\x84\x9E", 4, 1, 1, 0, "line 1, column 2"},
      {"invalid byte counts as U+FFFD", "\xFF", 3, 1, 1, 0, "line 1, column 2"},
      {"U+FFFD", "\xEF\xBF\xBD", 3, 1, 1, 0, "line 1, column 2"},
      {"two line feeds", "\n\n", 2, 2, 0, 2, "line 3, column 1"},
      {"line feed only", "\n", 1, 1, 0, 1, "line 2, column 1"},
  };
  for (const CursorCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto t = NewAPI(tc.input);
    while (!t->NextRune().second) t->Accept();
    const Cursor& c = t->Result().Cursor();
    EXPECT_EQ(c.Byte, tc.byte);
    EXPECT_EQ(c.Rune, tc.rune);
    EXPECT_EQ(c.Column, tc.column);
    EXPECT_EQ(c.Line, tc.line);
    EXPECT_EQ(c.String(), tc.text);
  }
}

TEST(API, CursorAfterCarriageReturnThenLineFeed) {
  auto t = NewAPI("\r\n");
  AcceptRunes(*t, 1);
  EXPECT_EQ(t->Result().Cursor().Column, 1);
  EXPECT_EQ(t->Result().Cursor().Line, 0);
  AcceptRunes(*t, 1);
  EXPECT_EQ(t->Result().Cursor().Column, 0);
  EXPECT_EQ(t->Result().Cursor().Line, 1);
}

TEST(API, CursorAtStartIgnoresAByteOrderMark) {
  auto t = NewAPI("\xEF\xBB\xBF");
  EXPECT_TRUE(t->NextRune().second == read::EndOfFile());
  EXPECT_EQ(t->Result().Cursor().String(), "start of file");
}

TEST(API, FlushInput) {
  auto t = NewAPI("abcd");
  EXPECT_FALSE(t->FlushInput());
  AcceptRunes(*t, 2);
  const Cursor before = t->Result().Cursor();
  EXPECT_TRUE(t->FlushInput());
  EXPECT_EQ(t->Result().Offset(), 0);
  EXPECT_EQ(t->Result().Cursor(), before);
  EXPECT_FALSE(t->FlushInput());
  EXPECT_EQ(t->NextRune().first, 'c');
  t->Accept();
  EXPECT_EQ(t->Result().String(), "abc");
  EXPECT_EQ(t->Result().Cursor().Column, 3);
}

// The cursor is counted from the runes when asked for; across flushes (which drop runes the
// count still needs until it has caught up), the rune storage moving its runes to its front and
// growing, read from memory and from a stream, and on forks, it agrees with MoveByRune per rune.
TEST(API, CursorAgreesWithARuneByRuneCountAcrossFlushes) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += "ab\xC3\xA9\n\xE2\x82\xAC\r\t\xF0\x9D\x84\x9Ex\xFF";
    text += std::string(static_cast<std::size_t>(i % 97), 'q');
    if (i % 5 == 0) text += "\n\n";
  }
  struct FlushCase {
    const char* name;
    int step;   // runes accepted between flushes (and between cursor looks)
    bool look;  // whether the cursor is asked for before each flush
    bool fromStream;
  };
  const FlushCase cases[] = {
      {"one rune at a time, looking", 1, true, false},
      {"seven runes, not looking", 7, false, false},
      {"long steps, looking", 1000, true, false},
      {"long steps, not looking", 5000, false, false},
      {"seven runes from a stream, looking", 7, true, true},
      {"long steps from a stream, not looking", 3333, false, true},
  };
  for (const FlushCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::istringstream stream(text);
    auto t = tc.fromStream ? NewAPI(stream) : NewAPI(text);
    Cursor want;
    int count = 0;
    for (bool more = true; more;) {
      API& fork = t->Fork();
      for (int i = 0; i < tc.step; ++i) {
        const auto [rune, err] = fork.NextRune();
        if (err) {
          more = false;
          break;
        }
        fork.Accept();
        want.MoveByRune(rune);
        if (++count % 13 == 0) {
          ASSERT_EQ(fork.Result().Cursor(), want) << count;
        }
      }
      ASSERT_EQ(fork.Result().Cursor(), want) << count;
      fork.Merge();
      if (tc.look) {
        ASSERT_EQ(t->Result().Cursor(), want) << count;
      }
      t->Reset();
      t->FlushInput();
    }
    EXPECT_EQ(t->Result().Cursor(), want);
    EXPECT_EQ(t->Result().Cursor().Rune, count);
  }
}

// AcceptWhile does what NextRune and Accept per rune do, up to the first refused rune.
TEST(API, AcceptWhileMatchesNextRuneAndAcceptPerRune) {
  const auto notSpace = [](Rune r) { return r != ' '; };
  const auto any      = [](Rune) { return true; };
  struct Case {
    const char* name;
    std::string input;
    std::function<bool(Rune)> test;
    std::int64_t max;
  };
  const std::string long1 = std::string(5000, 'x') + "\xC3\xA9" + std::string(5000, 'y') + " z";
  const Case cases[]      = {
           {"up to a refused rune", "ab cd", notSpace, -1},
           {"refused at once", " ab", notSpace, -1},
           {"up to the end of the input", "ab\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", any, -1},
           {"empty input", "", any, -1},
           {"invalid bytes read as U+FFFD",
            "a\xFF\xC3"
                 "b",
            any, -1},
           {"lines and CR LF", "a\nb\r\nc\rd", any, -1},
           {"at most max", "abcdef", any, 4},
           {"max zero", "abc", any, 0},
           {"max beyond the input", "abc", any, 10},
           {"across read blocks", long1, notSpace, -1},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    for (const bool fromStream : {false, true}) {
      SCOPED_TRACE(fromStream ? "stream" : "text");
      std::istringstream stream1(tc.input), stream2(tc.input);
      auto got                 = fromStream ? NewAPI(stream1) : NewAPI(tc.input);
      auto want                = fromStream ? NewAPI(stream2) : NewAPI(tc.input);
      const std::int64_t count = got->AcceptWhile(tc.test, tc.max);
      std::int64_t wantCount   = 0;
      while (wantCount != tc.max) {
        const auto [rune, err] = want->NextRune();
        if (err || !tc.test(rune)) break;
        want->Accept();
        ++wantCount;
      }
      static_cast<void>(want->Fork());  // drops the refused rune's read
      EXPECT_EQ(count, wantCount);
      EXPECT_EQ(got->Result().String(), want->Result().String());
      EXPECT_EQ(got->Result().Cursor(), want->Result().Cursor());
      EXPECT_EQ(got->Result().Offset(), want->Result().Offset());
      // Nothing is pending: the next read is the refused rune (or the end of the input).
      const auto next = got->NextRune(), wantNext = want->NextRune();
      EXPECT_EQ(next.first, wantNext.first);
      EXPECT_TRUE(next.second == wantNext.second);
    }
  }
}

TEST(API, AcceptWhileDropsAPendingReadAndDetachesTheChild) {
  auto t = NewAPI("abc def");
  API& f = t->Fork();
  AcceptRunes(f, 1);
  static_cast<void>(t->NextRune());
  EXPECT_EQ(t->AcceptWhile([](Rune r) { return r != ' '; }), 3);
  EXPECT_FALSE(f.IsForked());
  EXPECT_EQ(t->Result().String(), "abc");
  EXPECT_EQ(t->NextRune().first, ' ');
}

TEST(API, DropPendingReadKeepsThePositionAndMakesNoFork) {
  auto t = NewAPI("ab");
  API& f = t->Fork();
  AcceptRunes(f, 1);
  EXPECT_EQ(t->NextRune().first, 'a');
  t->DropPendingRead();
  t->DropPendingRead();  // nothing pending: nothing happens
  EXPECT_FALSE(f.IsForked());
  EXPECT_EQ(f.Result().String(), "a");  // a detached fork keeps its work
  EXPECT_EQ(t->Result().RuneCount(), 0);
  EXPECT_EQ(t->Result().Offset(), 0);
  EXPECT_EQ(t->NextRune().first, 'a');
  t->Accept();
  EXPECT_EQ(t->Result().String(), "a");
}

// PeekRuneFast shows the rune at the read position once it has been decoded, and changes nothing.
TEST(API, PeekRuneFastShowsARuneAtHand) {
  auto t    = NewAPI("x\xC3\xA9");
  Rune rune = 0;
  static_cast<void>(t->NextRune());
  t->DropPendingRead();
  ASSERT_TRUE(t->PeekRuneFast(rune));
  EXPECT_EQ(rune, 'x');
  EXPECT_EQ(t->NextRune().first, 'x');  // no read was pending
  t->Accept();
  static_cast<void>(t->NextRune());
  t->DropPendingRead();
  ASSERT_TRUE(t->PeekRuneFast(rune));
  EXPECT_EQ(rune, 0xE9);
  t->NextRune();
  t->Accept();
  EXPECT_FALSE(t->PeekRuneFast(rune));  // the end of the input: only NextRune tells
  EXPECT_EQ(t->Result().String(), "x\xC3\xA9");
}

// NextRuneIsInvalidByte tells the U+FFFD read for an invalid byte from an encoded one, at the
// read position of each API (a fork's own included), once that rune has been read; the runes
// themselves are the same, and so are the cursor's counts (3 bytes each).
TEST(API, NextRuneIsInvalidByteTellsTheTwoReplacementRunesApart) {
  auto t = NewAPI("\xFF\xEF\xBF\xBDz\xFF");
  EXPECT_FALSE(t->NextRuneIsInvalidByte());  // nothing read yet
  EXPECT_EQ(t->NextRune().first, 0xFFFD);
  EXPECT_TRUE(t->NextRuneIsInvalidByte());
  API& f = t->Fork();
  static_cast<void>(f.NextRune());
  EXPECT_TRUE(f.NextRuneIsInvalidByte());
  f.Accept();
  EXPECT_EQ(f.NextRune().first, 0xFFFD);
  EXPECT_FALSE(f.NextRuneIsInvalidByte());  // the encoded one
  EXPECT_TRUE(t->NextRuneIsInvalidByte());  // the parent still stands at the invalid byte
  f.Accept();
  static_cast<void>(f.NextRune());
  f.Accept();
  Rune rune = 0;
  EXPECT_FALSE(f.PeekRuneFast(rune));  // not decoded yet
  EXPECT_EQ(f.NextRune().first, 0xFFFD);
  EXPECT_TRUE(f.NextRuneIsInvalidByte());
  f.Accept();
  f.Merge();
  EXPECT_EQ(t->Result().String(), "\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD");
  EXPECT_EQ(t->Result().Cursor().Byte, 10);
  EXPECT_TRUE(t->NextRune().second == read::EndOfFile());
  EXPECT_FALSE(t->NextRuneIsInvalidByte());  // the end of the input
}

TEST(API, TokenErrorIsOneSlotPerRun) {
  auto t = NewAPI("1");
  API& f = t->Fork();
  API& g = f.Fork();
  EXPECT_EQ(t->TokenError(), "");
  g.SetTokenError("int64 token invalid (parsing \"9x\": invalid syntax)");
  EXPECT_EQ(t->TokenError(), "int64 token invalid (parsing \"9x\": invalid syntax)");
  EXPECT_EQ(f.TokenError(), t->TokenError());
  t->ClearTokenError();
  EXPECT_EQ(g.TokenError(), "");
  auto other = NewAPI("1");
  other->SetTokenError("x");
  EXPECT_EQ(t->TokenError(), "");
}

// A token error set deep in a line of forks goes up with their merges, and goes once a fork that
// does not hold it merges where it was dropped, whether that fork's object was made before the
// error, after it, or handed out again.
TEST(API, TokenErrorFollowsMergesAndDrops) {
  struct Case {
    const char* name;
    std::function<void(API&)> steps;
    const char* want;
  };
  const Case cases[] = {
      {"carried up by merges",
       [](API& t) {
         API& f = t.Fork();
         API& g = f.Fork();
         g.SetTokenError("e");
         g.Merge();
         f.Merge();
       },
       "e"},
      {"dropped, then a fork made before the error merges",
       [](API& t) {
         API& f = t.Fork();
         API& g = f.Fork();
         AcceptRunes(g, 1);
         g.Merge();  // g's object is the next fork of f
         API& h = f.Fork();
         API& i = h.Fork();
         i.SetTokenError("e");
         i.Dispose();
         h.Dispose();
         API& j = f.Fork();  // g's object again
         j.Merge();
       },
       ""},
      {"dropped, then a fork made after the error merges",
       [](API& t) {
         API& f = t.Fork();
         API& g = f.Fork();
         g.SetTokenError("e");
         g.Drop();
         API& h = f.Fork();  // g's object, handed out again
         AcceptRunes(h, 1);
         h.Merge();
       },
       ""},
      {"made below a fork that merges without it",
       [](API& t) {
         API& f = t.Fork();
         API& g = f.Fork();
         g.SetTokenError("e");
         f.Merge();
       },
       ""},
      {"cleared, then later merges carry nothing",
       [](API& t) {
         API& f = t.Fork();
         f.SetTokenError("e");
         f.ClearTokenError();
         f.Merge();
         API& g = t.Fork();
         g.SetTokenError("again");
         g.Merge();
       },
       "again"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto t = NewAPI("abc");
    tc.steps(*t);
    EXPECT_EQ(t->TokenError(), tc.want);
  }
}

// The cursor stays exact over inputs far longer than the rune storage, which drops the runes
// behind the flush point from time to time: every mix of line lengths, multi-byte runes and
// invalid bytes, read from memory or a stream, flushed often or seldom, asked for often or
// seldom.
TEST(API, CursorStaysExactOverLongInputs) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // repeated in a pseudo-random order
  };
  const Case cases[] = {
      {"short lines", {"ab", "\n", "c\xC3\xA9", "\xE2\x82\xAC\n", "xyz "}},
      {"one long line", {"abcdefgh", "\xC3\xA9", "\xF0\x9D\x84\x9E", "\xE6\x97\xA5"}},
      {"long lines", {"abcdefghijklmnopqrstuvwxyz", "\xC3\xA9", "\n\n", "0123456789"}},
      {"invalid bytes", {"a\xFF", "\xE2\x82", "\n", "\xEF\xBF\xBD", "bc", "\x80\x80"}},
  };
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const Case& tc : cases) {
    std::string input;
    std::uint32_t seed = 7;
    while (input.size() < 300000) {
      seed                     = seed * 1103515245U + 12345U;
      const std::string& piece = tc.pieces[(seed >> 8) % tc.pieces.size()];
      // Now and then a long stretch of one piece, so that lines run on past the storage.
      const int times = (seed >> 20) % 64 == 0 ? 5000 : 1;
      for (int i = 0; i < times; ++i) input += piece;
    }
    inputs.emplace_back(tc.name, input);
  }
  // Lines about as long as the rune storage and longer, each line feed soon after a stretch
  // without one.
  std::string around;
  for (const std::size_t length : {32767, 32768, 32769, 40000, 65541, 3, 70000}) {
    around += std::string(length, 'a') + "\n";
  }
  inputs.emplace_back("lines around the storage size", around);
  inputs.emplace_back("line feeds only", std::string(100000, '\n'));
  for (const auto& [name, input] : inputs) {
    for (const bool stream : {false, true}) {
      for (const std::int64_t flushEach : {1, 100, 5000}) {
        for (const std::int64_t askEach : {1, 977, 100000}) {
          SCOPED_TRACE(name + (stream ? ", stream" : ", text") + ", flush every " +
                       std::to_string(flushEach) + ", cursor every " + std::to_string(askEach));
          std::istringstream source(input);
          auto t = stream ? NewAPI(source) : NewAPI(input);
          Cursor want;
          std::int64_t count = 0;
          for (;;) {
            // Every other rune through a fork, as matchers read.
            API& f                 = count % 2 == 0 ? t->Fork() : *t;
            const auto [rune, err] = f.NextRune();
            if (err) break;
            f.Accept();
            if (&f != t.get()) f.Merge();
            want.MoveByRune(rune);
            ++count;
            if (count % askEach == 0) {
              ASSERT_EQ(t->Result().Cursor(), want) << "rune " << count;
            }
            if (count % flushEach == 0) {
              t->Reset();
              t->FlushInput();
            }
          }
          EXPECT_EQ(t->Result().Cursor(), want);
        }
      }
    }
  }
}

TEST(API, ReadsFromAStream) {
  std::istringstream stream("k\xC3\xA9y");
  auto t = NewAPI(stream);
  while (!t->NextRune().second) t->Accept();
  EXPECT_EQ(t->Result().String(), "k\xC3\xA9y");
  EXPECT_EQ(t->Result().Cursor().Byte, 4);
}

TEST(API, UnsupportedInputIsMisuse) {
  EXPECT_MISUSE(NewAPI(42), "quarnel.read.New(): no support for input of type int32");
}

TEST(Handler, WrapsCallablesAndSharesThem) {
  const Handler letterA = [](API& t) {
    const auto [rune, err] = t.NextRune();
    if (err || rune != 'a') return false;
    t.Accept();
    return true;
  };
  const Handler copy = letterA;
  EXPECT_TRUE(static_cast<bool>(copy));
  EXPECT_EQ(copy.Node(), letterA.Node());
  auto t = NewAPI("ab");
  EXPECT_TRUE(copy(*t));
  EXPECT_FALSE(letterA(*t));  // 'b'; the read stays pending
  EXPECT_EQ(t->Result().String(), "a");
}

TEST(Handler, EmptyHandler) {
  const Handler none;
  EXPECT_FALSE(static_cast<bool>(none));
  EXPECT_FALSE(static_cast<bool>(Handler(nullptr)));
  auto t = NewAPI("");
  EXPECT_MISUSE(none(*t), "tokenize.Handler: an empty Handler was called");
}

// ---- A plain model of the API (own lists per API, copies on merge), run side by side with the
// real one over random operation sequences. ----

struct ModelAPI {
  int parent = -1;  // slot index, -1: none
  int child  = -1;
  std::vector<Rune> runes;
  std::vector<std::string> tokens;
  std::int64_t offset = 0;
  std::int64_t column = 0;
  bool pending        = false;
  bool finished       = false;  // merged or disposed since it was handed out
};

struct Model {
  std::string input;            // ASCII
  std::vector<ModelAPI> slots;  // slot d is the API at depth d

  void detachChild(int at, bool finish = false) {
    for (int c = slots[at].child; c != -1;) {
      const int next  = slots[c].child;
      slots[c].parent = -1;
      slots[c].child  = -1;
      slots[c].finished |= finish;
      c = next;
    }
    slots[at].child = -1;
  }
  void clear(int at) {
    slots[at].runes.clear();
    slots[at].tokens.clear();
    slots[at].pending = false;
  }
};

TEST(API, MatchesAPlainModelOverRandomOperations) {
  constexpr int kDepth = 5;
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    Model model;
    for (int i = 0; i < 400; ++i) model.input += static_cast<char>('a' + random() % 26);
    model.slots.resize(kDepth + 1);
    auto root = NewAPI(model.input);
    std::vector<API*> apis(kDepth + 1, nullptr);
    apis[0] = root.get();
    for (int step = 0; step < 400; ++step) {
      // Choose an API that exists.
      int at = static_cast<int>(random() % (kDepth + 1));
      while (apis[at] == nullptr) --at;
      API& t       = *apis[at];
      ModelAPI& m  = model.slots[at];
      const int op = static_cast<int>(random() % 12);
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " op " +
                   std::to_string(op) + " at " + std::to_string(at));
      switch (op) {
        case 0:
        case 1:
        case 2: {  // read and accept
          if (m.pending) break;
          if (m.offset >= static_cast<std::int64_t>(model.input.size())) break;
          t.NextRune();
          model.detachChild(at);
          m.finished = false;
          t.Accept();
          m.runes.push_back(model.input[m.offset]);
          ++m.offset;
          ++m.column;
          break;
        }
        case 3: {  // read only
          if (m.pending || m.offset >= static_cast<std::int64_t>(model.input.size())) break;
          t.NextRune();
          model.detachChild(at);
          m.finished = false;
          m.pending  = true;
          break;
        }
        case 4:
        case 5: {  // fork
          if (at == kDepth) break;
          API& f = t.Fork();
          model.detachChild(at);
          m.pending   = false;
          m.finished  = false;  // forking from it is using it
          ModelAPI& c = model.slots[at + 1];
          if (apis[at + 1] != nullptr && !c.finished) {
            // Not finished: the old fork keeps its own object (checked elsewhere); the new one
            // is another, and the old one's descendants are no longer followed here.
            EXPECT_NE(&f, apis[at + 1]);
            for (int d = at + 2; d <= kDepth; ++d) {
              apis[d]        = nullptr;
              model.slots[d] = ModelAPI{};
            }
          }
          model.detachChild(at + 1);
          c            = ModelAPI{};
          c.parent     = at;
          c.offset     = m.offset;
          c.column     = m.column;
          m.child      = at + 1;
          apis[at + 1] = &f;
          break;
        }
        case 6: {  // merge
          if (m.parent == -1) break;
          t.Merge();
          ModelAPI& p = model.slots[m.parent];
          p.runes.insert(p.runes.end(), m.runes.begin(), m.runes.end());
          p.tokens.insert(p.tokens.end(), m.tokens.begin(), m.tokens.end());
          p.offset   = m.offset;
          p.column   = m.column;
          p.finished = false;
          m.finished = true;
          model.clear(at);
          model.detachChild(at);
          break;
        }
        case 7:  // reset
          t.Reset();
          model.clear(at);
          model.detachChild(at);
          break;
        case 8:  // dispose
          t.Dispose();
          model.clear(at);
          model.detachChild(at, true);
          m.finished = true;
          if (m.parent != -1) model.detachChild(m.parent);
          break;
        case 9: {  // a token
          const std::string type = "t" + std::to_string(step);
          t.Result().AddToken(Token{{'x'}, type, Any(step)});
          m.tokens.push_back(type);
          break;
        }
        case 10: {  // a modifier replacing the runes
          if (random() % 2 == 0) {
            t.Result().SetRunes("Z");
            m.runes = {'Z'};
          } else {
            t.Result().ClearRunes();
            m.runes.clear();
          }
          break;
        }
        case 11:  // a modifier adding runes after those accepted
          t.Result().AddRunes({"Q", 'R'});
          m.runes.push_back('Q');
          m.runes.push_back('R');
          break;
      }
      // Every API, attached or not, holds what the model says.
      for (int d = 0; d <= kDepth; ++d) {
        if (apis[d] == nullptr) continue;
        const Result& r      = apis[d]->Result();
        const ModelAPI& want = model.slots[d];
        ASSERT_EQ(r.Runes(), want.runes) << "depth " << d;
        ASSERT_EQ(r.TokenCount(), static_cast<std::int64_t>(want.tokens.size())) << "depth " << d;
        for (std::size_t i = 0; i < want.tokens.size(); ++i) {
          ASSERT_TRUE(r.Token(static_cast<std::int64_t>(i)).Type == want.tokens[i])
              << "depth " << d;
        }
        ASSERT_EQ(r.Offset(), want.offset) << "depth " << d;
        ASSERT_EQ(r.Cursor().Column, want.column) << "depth " << d;
        ASSERT_EQ(apis[d]->IsForked(), want.parent != -1) << "depth " << d;
      }
    }
  }
}

}  // namespace
}  // namespace quarnel::tokenize

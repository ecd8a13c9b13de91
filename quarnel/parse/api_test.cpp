/*
 * Exercises the parse API through whole parses: a start function is run over a small input, and
 * the message of the resulting error is compared with the exact text wanted. Checks inside the
 * start function look at results and positions midway, which the final message cannot show. When a
 * start function returns without having stopped or failed, the runner adds its own check for the
 * end of input, so one that leaves input unread has to call Stop() or record an error to avoid
 * that message. Misuse of the API is a thrown Fatal instead of a returned error, and misuse()
 * turns it into text. Many tests repeat with sanity checks on and off, to pin down what both
 * runners share.
 */
#include "quarnel/parse/api.hpp"

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/format/fatal.hpp"
#include "quarnel/parse/parse.hpp"
#include "quarnel/read/read.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

#include "tests/testing.hpp"

namespace {

using quarnel::format::Fatal;
using quarnel::parse::API;
using quarnel::parse::Handler;
using quarnel::parse::New;
using quarnel::parse::NewWithoutSanityChecks;
using quarnel::tokenize::A;
using TokenHandler = quarnel::tokenize::Handler;

using tests::At;

// A matcher for `text`; none for the empty text (the cases that accept nothing).
TokenHandler literal(std::string_view text) {
  // Callers test for the empty text before passing the result to Accept(), because an empty
  // handler there is misuse and throws.
  return text.empty() ? TokenHandler() : A.Str(std::string(text));
}

// Runs `start` over `input`; the recorded error's message, or "" when there is none.
template <class Input>
std::string run(bool sanityChecks, const Handler& start, Input&& input) {
  // A new parse function is built for each call, so nothing carries over from one case to the
  // next.
  const quarnel::parse::Func parse = sanityChecks ? New(start) : NewWithoutSanityChecks(start);
  // Forwarding keeps a named stream an lvalue reference, so a test can look at its buffer after
  // the run.
  const quarnel::Error err         = parse(std::forward<Input>(input));
  return err ? err.Message() : std::string();
}

// Runs `start` over `input` and returns the misuse message it throws, or a note that it threw
// none.
std::string misuse(bool sanityChecks, const Handler& start, std::string_view input = "abc") {
  // Only Fatal is caught. Any other exception leaves this function and fails the test that called
  // it.
  try {
    // The returned message is dropped: a start function that merely records an error still ends at
    // the note below, which matches none of the wanted misuse texts.
    run(sanityChecks, start, input);
  } catch (const Fatal& e) {
    return e.what();
  }
  return "no misuse reported";
}

// A stream buffer that serves a text and counts how often it is asked for more.
class CountingBuf : public std::streambuf {
 public:
  explicit CountingBuf(std::string text) : text_(std::move(text)) {}
  // Counts refills, not characters: reading the text to its end takes one call that serves it
  // whole and at least one more that reports the end.
  int reads = 0;

 protected:
  int_type underflow() override {
    ++reads;
    if (served_) return traits_type::eof();
    served_ = true;
    // The get area points straight into text_, so the buffer must stay alive and in place while a
    // stream reads from it.
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    // An empty text has no first character to return, so the first call already reports the end.
    // to_int_type keeps a character with its high bit set from being taken for eof.
    return text_.empty() ? traits_type::eof() : traits_type::to_int_type(text_[0]);
  }

 private:
  std::string text_;
  bool served_ = false;
};

// A stream buffer whose device fails on the first read.
class FailingBuf : public std::streambuf {
 protected:
  // Nothing is remembered between calls, so a repeated read fails in the same way as the first.
  int_type underflow() override { throw std::runtime_error("device unplugged"); }
};

// Tests that loop over this demand the same outcome from New() and NewWithoutSanityChecks().
const bool sanityModes[] = {true, false};

TEST(ParseRunner, StartThatOnlyStopsReadsNothing) {
  for (const bool sanity : sanityModes) {
    SCOPED_TRACE(sanity ? "sanity checks on" : "sanity checks off");
    CountingBuf buf("unread input");
    std::istream stream(&buf);
    // The input is not used up, yet no error is wanted: after Stop() the runner must skip its
    // end-of-input check, which would have to read.
    EXPECT_EQ(run(
                  sanity, [](API& api) { api.Stop(); }, stream),
              "");
    // Zero refills also shows that neither building the reader nor starting the parse reads ahead.
    EXPECT_EQ(buf.reads, 0);
  }
}

TEST(ParseRunner, InsistsOnTheEndOfInput) {
  struct Case {
    std::string_view input;
    std::string_view accept;  // accepted by the start function; empty: it does nothing
    std::string_view want;
  };
  const Case cases[] = {
      {"", "", ""},
      {"ab", "ab", ""},
      {"abc", "", "unexpected input (expected end of file) at start of file"},
      {"abc", "ab", "unexpected input (expected end of file) at line 1, column 3"},
      {"ab\nc", "ab\n", "unexpected input (expected end of file) at line 2, column 1"},
      {"ab\n", "ab\n", ""},
  };
  for (const bool sanity : sanityModes) {
    for (const Case& tc : cases) {
      SCOPED_TRACE(std::string(tc.input) + (sanity ? " (sanity on)" : " (sanity off)"));
      // Captured by reference in start, which is fine because run() finishes before this scope
      // ends.
      const TokenHandler accept = literal(tc.accept);
      const Handler start       = [&](API& api) {
        if (!tc.accept.empty()) {
          EXPECT_TRUE(api.Accept(accept));
        }
      };
      EXPECT_EQ(run(sanity, start, tc.input), tc.want);
    }
  }
}

TEST(ParseAPI, AcceptPeekAndExpectedPositions) {
  for (const bool sanity : sanityModes) {
    SCOPED_TRACE(sanity ? "sanity checks on" : "sanity checks off");
    const TokenHandler ab = A.Str("ab");
    const TokenHandler c  = A.Rune('c');
    const std::string got = run(
        sanity,
        [&](API& api) {
          // A failing ASSERT returns from the lambda only. The parse then goes on to the runner's
          // end-of-input check, and the comparison after run() still takes place.
          ASSERT_TRUE(api.Accept(ab));
          EXPECT_EQ(api.Result().String(), "ab");
          // A result's cursor stands behind the match: two runes read from column 1 give column 3.
          EXPECT_EQ(api.Result().Cursor().String(), "line 1, column 3");
          ASSERT_TRUE(api.Peek(c));
          EXPECT_EQ(api.Result().String(), "c");
          // The failed Peek() discards the "c" result but leaves the position alone, so Expected()
          // below still reports column 3.
          EXPECT_FALSE(api.Peek(ab));
          api.Expected("x");
        },
        "abc");
    EXPECT_EQ(got, "unexpected input (expected x) at line 1, column 3");
  }
}

// Cursor() is where the parse stands: at the start before anything, after each Accept, and
// unmoved by a Peek or a failed Accept (where Result() would be misuse).
TEST(ParseAPI, CursorIsWhereTheParseStands) {
  for (const bool sanity : sanityModes) {
    SCOPED_TRACE(sanity ? "sanity checks on" : "sanity checks off");
    const TokenHandler ab = A.Str("ab\n");
    const TokenHandler c  = A.Rune('c');
    const std::string got = run(
        sanity,
        [&](API& api) {
          EXPECT_EQ(api.Cursor().String(), "start of file");
          ASSERT_TRUE(api.Accept(ab));
          EXPECT_EQ(api.Cursor().String(), "line 2, column 1");
          EXPECT_FALSE(api.Accept(ab));
          EXPECT_EQ(api.Cursor().String(), "line 2, column 1");
          ASSERT_TRUE(api.Peek(c));
          EXPECT_EQ(api.Cursor().String(), "line 2, column 1");
          ASSERT_TRUE(api.Accept(c));
          EXPECT_EQ(api.Cursor().Line, 1);
          EXPECT_EQ(api.Cursor().Column, 1);
        },
        "ab\nc");
    // The four runes are used up by the two successful Accept() calls, so the runner's own check
    // finds the end of input and adds no error.
    EXPECT_EQ(got, "");
  }
}

TEST(ParseAPI, PeekConsumesNothing) {
  const TokenHandler ab = A.Str("ab");
  const std::string got = run(
      true,
      [&](API& api) {
        EXPECT_TRUE(api.Peek(ab));
        // The input holds "ab" just once, so this match could not succeed if the Peek() before it
        // had consumed anything.
        EXPECT_TRUE(api.Accept(ab));
        EXPECT_TRUE(api.Peek(A.EndOfFile));
      },
      "ab");
  EXPECT_EQ(got, "");
}

TEST(ParseAPI, ResultWithoutAMatchIsMisuse) {
  const std::string tail = " without calling API.Peek() or API.Accept() on beforehand";
  const TokenHandler ab  = A.Str("ab");
  const TokenHandler x   = A.Rune('x');
  int line               = 0;  // the line of the offending call, set by each case
  struct Case {
    std::string_view name;
    Handler start;
  };
  // In each case the assignment and the offending call must stay on one source line, because the
  // message names the line of the call. The comma operator makes sure that line is set before the
  // call throws.
  const Case cases[] = {
      {"before any match", [&](API& api) { line = __LINE__, api.Result(); }},
      {"after a failed Accept", [&](API& api) { api.Accept(x), line = __LINE__, api.Result(); }},
      {"after a failed Peek",
       [&](API& api) {
         // The Accept() matches "ab" and leaves a result, but the failed Peek() after it clears
         // that result, so Result() is misuse again.
         api.Accept(ab), api.Peek(x);
         line = __LINE__, api.Result();
       }},
  };
  for (const bool sanity : sanityModes) {
    for (const Case& tc : cases) {
      SCOPED_TRACE(std::string(tc.name) + (sanity ? " (sanity on)" : " (sanity off)"));
      const std::string got = misuse(sanity, tc.start);
      // At(line) has to be evaluated after misuse() has returned, since running the case is what
      // sets line.
      EXPECT_EQ(got, "quarnel.parse.API.Result(): Result() called at " + At(line) + tail);
    }
  }
}

TEST(ParseAPI, ErrorAppendsThePosition) {
  struct Case {
    std::string_view input;
    std::string_view accept;
    std::string_view want;
  };
  const Case cases[] = {
      {"abc", "", "bad thing at start of file"},
      {"abc", "ab", "bad thing at line 1, column 3"},
      {"ab\ncd", "ab\nc", "bad thing at line 2, column 2"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.accept);
    const TokenHandler accept = literal(tc.accept);
    const Handler start       = [&](API& api) {
      if (!tc.accept.empty()) api.Accept(accept);
      // With the error recorded, the runner leaves out its end-of-input check: the unread rest of
      // "abc" does not replace this message.
      api.Error("bad %s", "thing");
    };
    EXPECT_EQ(run(true, start, tc.input), tc.want);
  }
  // Error() formats before it appends the position: %q puts the string in quotes and %v writes the
  // bool as a word.
  EXPECT_EQ(run(
                true, [](API& api) { api.Error("%d %q %v", 12, "x", true); }, ""),
            "12 \"x\" true at start of file");
}

// ErrorAt places the error where the parse stood earlier, whatever it has read since, and
// replaces an earlier error as Error does.
TEST(ParseAPI, ErrorAtPlacesTheErrorWhereTheCursorWas) {
  struct Case {
    std::string_view input;
    std::string_view before;  // accepted before the place is taken
    std::string_view after;   // accepted after it
    std::string_view want;
  };
  const Case cases[] = {
      {"ab   cd", "", "ab   ", "bad thing at start of file"},
      {"ab   cd", "ab", "   c", "bad thing at line 1, column 3"},
      {"ab\n\n  x", "ab\n", "\n  ", "bad thing at line 2, column 1"},
  };
  for (const bool sanity : sanityModes) {
    for (const Case& tc : cases) {
      SCOPED_TRACE(std::string(tc.before) + "|" + std::string(tc.after));
      const TokenHandler before = literal(tc.before);
      const TokenHandler after  = literal(tc.after);
      const Handler start       = [&](API& api) {
        if (!tc.before.empty()) api.Accept(before);
        // Taken as a value before the next Accept(), so the later match cannot move it.
        const quarnel::tokenize::Cursor at = api.Cursor();
        api.Accept(after);
        api.ErrorAt(at, "bad %s", "thing");
      };
      EXPECT_EQ(run(sanity, start, tc.input), tc.want);
    }
  }
  const Handler twice = [](API& api) {
    const quarnel::tokenize::Cursor at = api.Cursor();
    api.Error("first");
    api.ErrorAt(at, "second %d", 2);
  };
  // Both errors lie at the start of the file, so only the text tells which one was kept: the last
  // one recorded.
  EXPECT_EQ(run(false, twice, "x"), "second 2 at start of file");
}

TEST(ParseAPI, ExpectedNamesWhatWasFound) {
  struct Case {
    std::string_view input;
    std::string_view accept;
    std::string_view expected;
    std::string_view want;
  };
  // Two things vary here: whether input or the end of file follows the accepted text, and whether
  // a description is given. An empty description drops the whole "(expected ...)" part instead of
  // leaving empty brackets.
  const Case cases[] = {
      {"ab", "ab", "", "unexpected end of file at line 1, column 3"},
      {"ab", "ab", "x", "unexpected end of file (expected x) at line 1, column 3"},
      {"", "", "a value", "unexpected end of file (expected a value) at start of file"},
      {"abc", "ab", "", "unexpected input at line 1, column 3"},
      {"a\n\nb", "a\n\n", "a key", "unexpected input (expected a key) at line 3, column 1"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::string(tc.input) + "/" + std::string(tc.expected));
    const TokenHandler accept = literal(tc.accept);
    const Handler start       = [&](API& api) {
      if (!tc.accept.empty()) {
        ASSERT_TRUE(api.Accept(accept));
      }
      api.Expected(tc.expected);
      // Expected() does more than compose a message: it puts the parse in error, which is why the
      // runner adds no complaint about leftover input.
      EXPECT_TRUE(api.IsStoppedOrInError());
    };
    EXPECT_EQ(run(true, start, tc.input), tc.want);
  }
}

TEST(ParseAPI, ReadErrorSurfacesThroughExpected) {
  // The reason is the input source's own text, as the rune buffer reports it.
  FailingBuf probeBuf;
  std::istream probe(&probeBuf);
  // The reason is taken from a reader of its own, with its own buffer and stream, so that the
  // stream parsed below has not yet failed when the parse starts. RuneAt() returns the error as
  // the second part of its pair.
  const std::string streamReason = quarnel::read::New(probe)->RuneAt(0).second.Message();
  ASSERT_NE(streamReason, "");

  FailingBuf buf;
  std::istream stream(&buf);
  const Handler expectValue = [](API& api) { api.Expected("a value"); };
  EXPECT_EQ(run(true, expectValue, stream),
            "unexpected error '" + streamReason + "' (expected a value) at start of file");

  // A directory can be opened for reading, but read() on it fails, which gives a descriptor with a
  // dependable read error.
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const std::string dirReason =
      quarnel::read::New(quarnel::read::FileDescriptor{dir})->RuneAt(0).second.Message();
  ASSERT_NE(dirReason, "");
  EXPECT_EQ(run(
                false, [](API& api) { api.Expected(""); }, quarnel::read::FileDescriptor{dir}),
            "unexpected error '" + dirReason + "' at start of file");
  // The runner's own end-of-input check reports the read error the same way.
  EXPECT_EQ(run(
                true, [](API&) {}, quarnel::read::FileDescriptor{dir}),
            "unexpected error '" + dirReason + "' (expected end of file) at start of file");
  // The descriptor has to stay open until the last run is over: reading a closed one would fail
  // for another reason than the one stored in dirReason.
  close(dir);
}

TEST(ParseAPI, HandleStopsAtTheFirstStoppedOrFailedFunction) {
  struct Case {
    std::string_view name;
    Handler first;
    bool handled;
    std::string_view want;
  };
  const Case cases[] = {
      {"first stops", [](API& api) { api.Stop(); }, false, ""},
      {"first fails", [](API& api) { api.Error("boom"); }, false, "boom at start of file"},
      {"first runs on", [](API&) {}, true, ""},
  };
  for (const bool sanity : sanityModes) {
    for (const Case& tc : cases) {
      SCOPED_TRACE(std::string(tc.name) + (sanity ? " (sanity on)" : " (sanity off)"));
      // Declared inside the loop, so the count starts from zero for each case and each mode.
      int secondCalls      = 0;
      const Handler second = [&](API&) { ++secondCalls; };
      const Handler start  = [&](API& api) {
        // Handle() answers true only if the parse is still running after the listed functions. A
        // first function that stops or fails must keep the second from being called.
        EXPECT_EQ(api.Handle({tc.first, second}), tc.handled);
        // Without this Stop(), the case that runs on would end in the runner's message about the
        // unread "abc" instead of the empty text wanted.
        if (tc.handled) api.Stop();
      };
      EXPECT_EQ(run(sanity, start, "abc"), tc.want);
      EXPECT_EQ(secondCalls, tc.handled ? 1 : 0);
    }
  }
}

TEST(ParseAPI, HandleSingleFunctionAnswersTheState) {
  const TokenHandler ab = A.Str("ab");
  const std::string got = run(
      true,
      [&](API& api) {
        // The inner function works on the same parse: the "ab" it accepts moves the position, so
        // the error of the next call is reported at column 3.
        EXPECT_TRUE(api.Handle([&](API& inner) { EXPECT_TRUE(inner.Accept(ab)); }));
        // The answer reflects the state the function leaves behind. Expected() records an error,
        // so Handle() is false.
        EXPECT_FALSE(api.Handle([](API& inner) { inner.Expected("more"); }));
      },
      "abc");
  EXPECT_EQ(got, "unexpected input (expected more) at line 1, column 3");
}

TEST(ParseAPI, SanityChecksRejectCallsAfterStopOrError) {
  const TokenHandler ab = A.Str("ab");
  const Handler nothing = [](API&) {};
  int line              = 0;  // the line of the offending call, set by each case
  struct Call {
    std::string_view name;
    Handler call;
  };
  const Call calls[] = {
      {"Peek", [&](API& api) { line = __LINE__, api.Peek(ab); }},
      {"Accept", [&](API& api) { line = __LINE__, api.Accept(ab); }},
      {"Handle", [&](API& api) { line = __LINE__, api.Handle(nothing); }},
      {"Handle",
       [&](API& api) {
         line = __LINE__, api.Handle({nothing, nothing});
       }},
      {"Expected", [&](API& api) { line = __LINE__, api.Expected("x"); }},
      {"ExpectEndOfFile", [&](API& api) { line = __LINE__, api.ExpectEndOfFile(); }},
  };
  struct State {
    std::string_view name;
    Handler enter;
    std::string_view after;
  };
  // The last field is the call that the message blames. Expected() counts as Error() because it
  // records one, and when a parse is both stopped and in error, Stop() is named.
  const State states[] = {
      {"stopped", [](API& api) { api.Stop(); }, "Stop()"},
      {"in error", [](API& api) { api.Error("first"); }, "Error()"},
      {"expected", [](API& api) { api.Expected("first"); }, "Error()"},
      {"stopped and in error", [](API& api) { api.Error("first"), api.Stop(); }, "Stop()"},
  };
  // Each way of ending a parse is paired with each forbidden call, so a check missing from a
  // single method shows up under its own trace.
  for (const State& state : states) {
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(call.name) + " " + std::string(state.name));
      const Handler start = [&](API& api) {
        state.enter(api);
        call.call(api);
      };
      const std::string got = misuse(true, start);
      const std::string name(call.name);
      EXPECT_EQ(got, "quarnel.parse.API." + name + "(): Illegal call to " + name + "() at " +
                         At(line) + ": no calls allowed after API." + std::string(state.after));
    }
  }
}

TEST(ParseAPI, SanityChecksAllowStopErrorAndResultAfterStop) {
  const TokenHandler ab = A.Str("ab");
  const std::string got = run(
      true,
      [&](API& api) {
        ASSERT_TRUE(api.Accept(ab));
        api.Stop();
        api.Stop();
        EXPECT_TRUE(api.IsStoppedOrInError());
        EXPECT_EQ(api.Result().String(), "ab");
        // An error recorded after Stop() still reaches the caller, and a later one replaces it.
        // Both stand behind the accepted "ab", hence column 3 in the message below.
        api.Error("late %s", "error");
        api.Error("later %s", "error");
      },
      "abc");
  EXPECT_EQ(got, "later error at line 1, column 3");
}

TEST(ParseAPI, MissingHandlersAreAlwaysMisuse) {
  const Handler nothing = [](API&) {};
  const TokenHandler none;
  int line = 0;  // the line of the offending call, set by each case
  struct Case {
    std::string_view name;
    std::string_view message;
    Handler start;
  };
  // {name} stands for the method name and is filled in when the wanted message is put together, so
  // that one text serves two methods.
  const std::string_view nilToken = "{name}() called with nil tokenHandler argument at ";
  const std::string_view nilInput = "{name}() called with nil input at ";

  const Case cases[] = {
      {"Peek", nilToken, [&](API& api) { line = __LINE__, api.Peek(none); }},
      {"Accept", nilToken, [&](API& api) { line = __LINE__, api.Accept(none); }},
      {"Handle", nilInput, [&](API& api) { line = __LINE__, api.Handle(Handler()); }},
      {"Handle", nilInput,
       [&](API& api) {
         // One empty function is enough to make the whole list misuse, even behind a valid one.
         line = __LINE__, api.Handle({nothing, nullptr});
       }},
  };
  // An empty handler is misuse with its caller whether sanity checks are on or off.
  for (const bool sanityChecks : {true, false}) {
    for (const Case& tc : cases) {
      SCOPED_TRACE(std::string(tc.name) + (sanityChecks ? " with" : " without") + " checks");
      const std::string got  = misuse(sanityChecks, tc.start);
      // For Peek this gives "quarnel.parse.API.Peek(): Peek() called with nil tokenHandler
      // argument at " followed by the location: both placeholders are replaced by the same name.
      const std::string want = quarnel::format::ReplaceAll(
          "quarnel.parse.API.{name}(): " + std::string(tc.message) + At(line), "{name}", tc.name);
      EXPECT_EQ(got, want);
    }
  }
}

TEST(ParseRunner, MissingStartFunctionIsAlwaysMisuse) {
  // One text serves both cases: NewWithoutSanityChecks() reports its misuse under the name New()
  // too.
  const std::string head = "quarnel.parse.New(): New() called with nil input at ";
  int line               = 0;  // the line of the offending call, set by each case
  struct Case {
    std::string_view name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"New", [&] { line = __LINE__, New(Handler()); }},
      {"NewWithoutSanityChecks", [&] { line = __LINE__, NewWithoutSanityChecks(nullptr); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    try {
      // The throw must come from building the parse function. No input is ever given to it here.
      tc.make();
      ADD_FAILURE() << "no misuse reported";
    } catch (const Fatal& e) {
      EXPECT_EQ(std::string(e.what()), head + At(line));
    }
  }
}

TEST(ParseAPI, WithoutSanityChecksEveryOperationWorksInEveryState) {
  const TokenHandler ab = A.Str("ab");
  const TokenHandler c  = A.Rune('c');
  int firstCalls = 0, secondCalls = 0;
  const Handler first   = [&](API&) { ++firstCalls; };
  const Handler second  = [&](API&) { ++secondCalls; };
  const std::string got = run(
      false,
      [&](API& api) {
        // Leaves the parse in error from the start, so each match below shows that without the
        // checks an error does not block reading.
        api.Error("first");
        EXPECT_TRUE(api.Accept(ab));
        EXPECT_EQ(api.Result().String(), "ab");
        api.Stop();
        EXPECT_TRUE(api.Peek(c));
        EXPECT_EQ(api.Result().String(), "c");
        // The state is looked at after a function has run, not before: first is called once
        // although the parse is already stopped, then the answer is false and second is skipped.
        EXPECT_FALSE(api.Handle({first, second}));
        EXPECT_TRUE(api.Handle({}));
        // Replaces "first" and takes the present position: behind "ab", as the Peek() of 'c' moved
        // nothing.
        api.Error("second");
      },
      "abc");
  EXPECT_EQ(got, "second at line 1, column 3");
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
}

TEST(ParseAPI, WithoutSanityChecksASecondExpectedReplacesTheFirst) {
  const TokenHandler ab = A.Str("ab");
  const Handler start   = [&](API& api) {
    api.Accept(ab);
    api.Expected("x");
    api.Expected("y");
  };
  // The second call looks at the input again and composes a whole new message, so on "abc" it
  // finds input and on "ab" the end of file, with only "y" named.
  EXPECT_EQ(run(false, start, "abc"), "unexpected input (expected y) at line 1, column 3");
  EXPECT_EQ(run(false, start, "ab"), "unexpected end of file (expected y) at line 1, column 3");
}

TEST(ParseAPI, EmptyHandleListAnswersTrueInEveryState) {
  const Handler states[] = {
      [](API&) {},
      [](API& api) { api.Stop(); },
      [](API& api) { api.Error("boom"); },
  };
  for (const Handler& enter : states) {
    bool handled = false;
    // The returned message is ignored, since the third state ends in an error on purpose and only
    // the answer of Handle() counts.
    run(
        false, [&](API& api) { enter(api), handled = api.Handle({}); }, "");
    EXPECT_TRUE(handled);
  }
  bool handled = false;
  // With the checks on, only the running state is tried, because Handle() after Stop() or an error
  // would throw.
  run(
      true, [&](API& api) { handled = api.Handle({}); }, "");
  EXPECT_TRUE(handled);
}

TEST(ParseAPI, TokenErrorForwardsToTheTokenizer) {
  const TokenHandler failsConverting = [](quarnel::tokenize::API& t) {
    t.SetTokenError("int64 token invalid (overflow)");
    return false;
  };
  const std::string got = run(
      true,
      [&](API& api) {
        EXPECT_EQ(api.TokenError(), "");
        // The matcher returns false, so nothing is consumed, but the text it set can still be read
        // through the parse API.
        EXPECT_FALSE(api.Accept(failsConverting));
        EXPECT_EQ(api.TokenError(), "int64 token invalid (overflow)");
        api.ClearTokenError();
        EXPECT_EQ(api.TokenError(), "");
        // The "1" is still unread, and without this the runner would report it as unexpected
        // input.
        api.Stop();
      },
      "1");
  EXPECT_EQ(got, "");
}

TEST(ParseRunner, RunsAgainIndependentlyOnAnyInputKind) {
  const TokenHandler ab            = A.Str("ab");
  int runs                         = 0;
  const quarnel::parse::Func parse = New([&](API& api) {
    ++runs;
    // The outcome is ignored on purpose: on "xab" nothing matches, the parse stays at the start,
    // and the runner's check yields the error.
    api.Accept(ab);
  });
  EXPECT_FALSE(parse("ab"));
  EXPECT_EQ(parse(std::string("abc")).Message(),
            "unexpected input (expected end of file) at line 1, column 3");
  // The same parse function succeeds here right after a failed run, so neither the position nor
  // the error of the earlier run may persist.
  EXPECT_FALSE(parse(std::string_view("ab")));
  std::istringstream stream("ab");
  EXPECT_FALSE(parse(stream));
  EXPECT_EQ(parse("xab").Message(), "unexpected input (expected end of file) at start of file");
  // One call of the start function for each of the five parses, failed ones included.
  EXPECT_EQ(runs, 5);
}

}  // namespace

namespace {

// A conversion failure stays readable after the failed match, and is dropped once a later Peek
// or Accept matches (here without the refused conversion).
TEST(ParseAPI, TokenErrorLastsUntilAMatchSucceeds) {
  using quarnel::tokenize::C;
  using quarnel::tokenize::T;
  const std::string refused = "int8 token invalid (parsing \"300\": value out of range)";
  const TokenHandler int8   = T.Int8("n", A.Digits);
  // Tries the conversion first and falls back to plain digits, so on "300" it matches through its
  // second choice after the first has been refused.
  const TokenHandler either = C.Any(int8, T.Str("s", A.Digits));
  std::vector<std::string> seen;
  const std::string got = run(
      false,
      [&](API& api) {
        // Four steps on the same three digits: the refused Accept() leaves its text, the matching
        // Peek() drops it but consumes nothing, the next Accept() is refused at the same place,
        // and the last one takes the digits and clears the text again.
        seen.push_back(api.Accept(int8) ? "matched" : api.TokenError());
        seen.push_back(api.Peek(either) ? api.TokenError() : "no match");
        seen.push_back(api.Accept(int8) ? "matched" : api.TokenError());
        seen.push_back(api.Accept(A.Digits) ? api.TokenError() : "no match");
      },
      "300");
  EXPECT_EQ(got, "");
  EXPECT_EQ(seen, (std::vector<std::string>{refused, "", refused, ""}));
}

// A matcher of the vocabulary runs straight on the root tokenizer, a callable on a fork of it:
// both give the same outcome, position, result and conversion-failure text, also when the
// matcher fails after reading some way, and for what the next Accept finds.
TEST(ParseAPI, AcceptGivesTheSameOnTheRootAsOnAFork) {
  using quarnel::tokenize::C;
  using quarnel::tokenize::T;
  // On "1.x" the optional part reads the dot, fails at 'x' and gives the dot back, so the match is
  // just "1".
  const TokenHandler fraction = C.Seq(A.Digits, C.Optional(C.Seq(A.Dot, A.Digits)));
  // Matches nothing, leaving a conversion failure of its own.
  const TokenHandler complains = [](quarnel::tokenize::API& t) {
    t.SetTokenError("int8 token invalid (made up)");
    return true;
  };
  // The inputs cover a plain match, a refusal by value (300 does not fit in an int8), a failure
  // after some runes have been read ("30y"), and matchers that succeed although something inside
  // them failed.
  const struct {
    TokenHandler handler;
    std::string_view input;
  } cases[] = {
      {A.Str("ab"), "abc"},
      {C.Seq(A.Str("ab"), A.Rune('x')), "abc"},
      {T.Int8("n", A.Digits), "300"},
      {T.Int8("n", A.Digits), "30x"},
      {C.Optional(T.Int8("n", A.Digits)), "300"},
      {C.Any(T.Int8("n", A.Digits), T.Str("s", A.Digits)), "300"},
      {C.Seq(T.Int8("n", A.Digits), A.Rune('x')), "30y"},
      {T.Float64("f", fraction), "1.5x"},
      {T.Float64("f", fraction), "1.x"},
      {C.Seq(fraction, A.Rune('x')), "1.y"},
      {C.Optional(A.Rune('x')), "y"},
      {C.Seq(complains, A.Rune('a')), "ab"},
      {C.Seq(A.Rune('a'), C.Optional(C.Seq(complains, A.Rune('x')))), "ab"},
  };
  const auto outcome = [](const TokenHandler& handler, std::string_view input) {
    std::vector<std::string> seen;
    // Takes whatever the steps before it left, so the last entry shows the remaining input and the
    // runner has nothing left to report.
    const TokenHandler rest    = C.ZeroOrMore(A.AnyRune);
    // No input contains '#', so this matches with empty text. It shows what an empty success does
    // to a conversion failure left by the step before.
    const TokenHandler nothing = C.Optional(A.Rune('#'));
    const std::string err      = run(
             false,
             [&](API& api) {
          // The handler is tried again from wherever the earlier steps ended, which brings out any
          // state a match or a failure leaves behind.
          for (const TokenHandler& h : {handler, nothing, handler, handler, rest}) {
            if (!api.Accept(h)) {
              // Result() would be misuse after a failed match, so this branch records just the
              // conversion failure and the position.
              seen.push_back("no match, " + api.TokenError() + ", " + api.Cursor().String());
              continue;
            }
            std::string tokens;
            for (const auto& token : api.Result().TokenView()) tokens += token.String() + " ";
            seen.push_back(api.Result().String() + ", " + tokens + ", " + api.TokenError() + ", " +
                                api.Cursor().String());
          }
        },
             input);
    seen.push_back(err);
    return seen;
  };
  for (const auto& tc : cases) {
    const TokenHandler handler = tc.handler;
    // The lambda hides from Accept() that a matcher of the vocabulary is inside, so it is treated
    // as an arbitrary callable and runs on a fork.
    const TokenHandler onFork  = [handler](quarnel::tokenize::API& t) { return handler(t); };
    // The two ways are compared with each other, not with fixed texts, so this test alone does not
    // show that either outcome is the right one.
    EXPECT_EQ(outcome(handler, tc.input), outcome(onFork, tc.input)) << tc.input;
  }
}

// Accepted runes leave the rune buffer in blocks: across many of them the parse position, the
// loop check and the positioned errors go on as if each match had been flushed at once.
TEST(ParseAPI, ManyAcceptsAcrossFlushBlocks) {
  using quarnel::tokenize::C;
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "ab\ncd";
  input += "x";
  for (const bool checks : {false, true}) {
    std::int64_t accepted = 0;
    const std::string got = run(
        checks,
        [&](API& api) {
          const TokenHandler pair = C.Any(A.Str("ab"), A.Str("cd"));
          // The loop ends because each pass either consumes input or returns.
          for (;;) {
            if (api.Accept(pair)) {
              ++accepted;
              continue;
            }
            if (api.Accept(A.Newline)) {
              ++accepted;
              continue;
            }
            // Only peeked, so the error is placed at the 'x' and not behind it, while Result()
            // still holds its text.
            if (api.Peek(A.Rune('x'))) {
              api.Error("stopped at %s", api.Result().String());
              return;
            }
            // Reached only if a match goes wrong on the way. It ends the parse with another
            // message instead of looping forever.
            api.Expected("x");
            return;
          }
        },
        input);
    EXPECT_EQ(got, "stopped at x at line 3001, column 3");
    EXPECT_EQ(accepted, 9000);
  }
}

// Peek, Accept and Expected in any order give the same results with and without the checks: a
// Peek's result lasts until the next match, a failed Peek or Accept moves nothing, a first rune
// beyond ASCII that cannot start a matcher fails it, and a callable runs on a fork.
TEST(ParseAPI, PeekAcceptAndExpectedInterleaved) {
  using quarnel::tokenize::C;
  const TokenHandler callable = [](quarnel::tokenize::API& t) {
    // Without t.Accept() the rune would be looked at but not taken into the match. The comma turns
    // that call into a true value, and a rune other than 'c' gives false with nothing accepted.
    return t.NextRune().first == 'c' && (t.Accept(), true);
  };
  // The steps run in order on one parse, so each position depends on those before it. The accented
  // letter takes two bytes in UTF-8 but counts as one column, and 0xE8 must fail on 0xE9 even
  // though their encodings share the first byte.
  const struct {
    char op;  // 'P' Peek, 'A' Accept
    TokenHandler handler;
    std::string_view want;  // the result's text and the parse position after the call
  } steps[] = {
      {'P', A.Str("ab"), "ab, start of file"},
      {'A', A.Rune('a'), "a, line 1, column 2"},
      {'P', A.Str("bx"), "no match, line 1, column 2"},
      {'P', C.Seq(A.Rune('b'), A.Rune(0xE9)), "b\u00e9, line 1, column 2"},
      {'A', A.Rune('b'), "b, line 1, column 3"},
      {'P', A.Rune(0xE9), "\u00e9, line 1, column 3"},
      {'A', A.Rune(0xE8), "no match, line 1, column 3"},
      {'P', A.Rune('x'), "no match, line 1, column 3"},
      {'A', A.AnyRune, "\u00e9, line 1, column 4"},
      {'P', callable, "c, line 1, column 4"},
      {'A', callable, "c, line 1, column 5"},
      {'A', A.Str("  "), "no match, line 1, column 5"},
      {'A', C.Optional(A.Rune('x')), ", line 1, column 5"},
      {'A', A.Rune(' '), " , line 1, column 6"},
  };
  for (const bool checks : sanityModes) {
    std::vector<std::string> seen;
    const std::string got = run(
        checks,
        [&](API& api) {
          // Each step its own call site, as in a parse function (the loop check tells them apart).
          std::int64_t line = 0;
          for (const auto& step : steps) {
            const quarnel::filepos site{__FILE__, ++line};
            const bool matched =
                step.op == 'P' ? api.Peek(step.handler, site) : api.Accept(step.handler, site);
            // Result() is asked only after a match. An empty match, such as the optional 'x', is
            // recorded as empty text, which differs from "no match".
            seen.push_back((matched ? api.Result().String() : "no match") + ", " +
                           api.Cursor().String());
          }
          // After the last step the parse stands before 'd', at column 6, which shows that the
          // failed and peeked steps left no trace in the position.
          api.Expected("e");
        },
        "ab\u00e9c d");
    std::vector<std::string> want;
    for (const auto& step : steps) want.emplace_back(step.want);
    EXPECT_EQ(seen, want) << checks;
    EXPECT_EQ(got, "unexpected input (expected e) at line 1, column 6") << checks;
  }
}

}  // namespace

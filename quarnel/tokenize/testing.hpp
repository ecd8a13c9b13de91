// Test helpers of the matcher vocabulary (tests only): RunMatcher runs a handler on a fresh fork
// of a new run over a text and reports what it did, in printable columns; RunMatchCases checks a
// table of such runs. EXPECT_MISUSE and the other helpers every layer's tests share come with
// tests/testing.hpp.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "quarnel/unicode/unicode.hpp"

#include "tests/testing.hpp"

namespace quarnel::tokenize::testing {

// What one run of a handler did.
struct MatchOutcome {
  bool matched = false;
  std::string runes;       // the runes the match produced, as text (modifiers applied)
  std::string consumed;    // the input consumed (by the cursor's rune count)
  std::string rest;        // the input left unread
  std::string tokens;      // the tokens' texts, joined by " "
  std::string cursor;      // the cursor text after the match
  std::string tokenError;  // the run's token error slot
};

// The texts of `tokens`, joined by " ".
inline std::string TokensText(std::span<const Token> tokens) {
  std::string text;
  for (const Token& token : tokens) {
    if (!text.empty()) text += ' ';
    text += token.String();
  }
  return text;
}

// Runs `handler` on a fork of a new run over `input`, merges the fork when it matched, and reports.
// A handler that matches must leave no pending read behind (checked here for every test).
inline MatchOutcome RunMatcher(const Handler& handler, std::string_view input) {
  MatchOutcome outcome;
  auto root       = NewAPI(std::string(input));
  API& fork       = root->Fork();
  outcome.matched = handler(fork);
  if (outcome.matched) {
    try {
      static_cast<void>(fork.NextRune());
    } catch (const format::Fatal& fatal) {
      ADD_FAILURE() << "the handler matched and left a pending read: " << fatal.what();
    }
    fork.Merge();
    const tokenize::Result& result = root->Result();
    outcome.runes                  = result.String();
    outcome.tokens                 = TokensText(result.TokenView());
    outcome.cursor                 = result.Cursor().String();
    const std::vector<Rune> all    = unicode::DecodeRunes(input);
    const auto used                = static_cast<std::size_t>(result.Cursor().Rune);
    outcome.consumed               = unicode::EncodeRunes(std::span<const Rune>(all).first(used));
    outcome.rest                   = unicode::EncodeRunes(std::span<const Rune>(all).subspan(used));
  }
  outcome.tokenError = root->TokenError();
  return outcome;
}

// Whether `handler` matches at the start of `input`.
inline bool Matches(const Handler& handler, std::string_view input) {
  return RunMatcher(handler, input).matched;
}

// One row of a matcher table: a handler, its input, whether it matches and the input it
// consumes when it does.
struct MatchCase {
  std::string_view name;
  Handler handler;
  std::string input;
  bool matched;
  std::string consumed;
};

// Runs every case on a run of its own (traced by name and input) and checks whether it matched
// and, when it did, what it consumed; then `more(tc, outcome)` adds the table's own checks.
template <class More>
void RunMatchCases(const std::vector<MatchCase>& cases, More more) {
  for (const MatchCase& tc : cases) {
    SCOPED_TRACE(std::string(tc.name) + " on \"" + tc.input + "\"");
    const MatchOutcome got = RunMatcher(tc.handler, tc.input);
    EXPECT_EQ(got.matched, tc.matched);
    if (tc.matched) {
      EXPECT_EQ(got.consumed, tc.consumed);
    }
    more(tc, got);
  }
}

}  // namespace quarnel::tokenize::testing

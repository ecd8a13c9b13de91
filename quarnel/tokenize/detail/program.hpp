// The compiled form of a sequence of matchers: the parts that only move the read position (rune
// sets, runs of them, fixed texts, and choices and optional parts made of those) become steps of
// one loop over the run's runes, read straight from the rune buffer; a token made of such parts is
// made in line; any other matcher is called. Built by the sequence combinator. Not part of the
// public interface.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handler.hpp"

namespace quarnel::tokenize::detail {

// What a token maker publishes (describeInlineToken) when a compiled sequence may make its token
// itself: run the matched handler's steps in line, then have the token made of the runes taken.
class InlineToken {
 public:
  // The handler whose match the token is made of.
  virtual const Handler& Matched() const noexcept = 0;
  // Makes the token of `matched`, the runes the handler has just taken on `t` (accepted there),
  // as the token maker's own match does after its handler; false when the value cannot be made
  // (the token error is then set).
  virtual bool MakeToken(API& t, std::span<const Rune> matched) const = 0;

 protected:
  ~InlineToken() = default;
};

// The inline token maker of `h`, or null.
inline const InlineToken* inlineTokenOf(const Handler& h) noexcept {
  if (h.Node() == nullptr) return nullptr;
  return static_cast<const InlineToken*>(h.Node()->Describe(describeInlineToken));
}

// A sequence of handlers compiled into steps. Matching it is the same as matching each handler in
// order, each one that does not only append on a fork of its own (see SeqNode).
class Program {
 public:
  // Compiles the sequence `handlers`, which must outlive the program (it points into their
  // nodes).
  explicit Program(std::span<const Handler> handlers);

  // Matches the sequence on `t`.
  // Hot path: a switch per step, a bounds check and a set test per rune; no fork, no call but
  // for handlers that are not simple; no allocation.
  bool Run(API& t) const;

 private:
  struct Op {
    enum Kind : std::uint8_t {
      Enter,       // start reading directly (after the start, or a handler called)
      One,         // one rune of `set`
      Literal,     // the rune `rune`
      Opt,         // at most one rune of `set`
      Star,        // any number of runes of `set`
      Plus,        // at least one rune of `set`
      Run,         // `min` to `max` runes of `set` (max < 0: no bound)
      Choice,      // picks[table]: where to go by the next rune; else `node` called
      Jump,        // to `target`
      Maybe,       // an optional part up to `target` (MaybeEnd + 1), skipped where `node` cannot
                   // start, put back where it fails
      MaybeEnd,    // the end of a Maybe's part
      TokenBegin,  // the start of the runes of `token`
      TokenEnd,    // `token` made of the runes since TokenBegin
      Direct,      // `node` called on the API
      Forked,      // `node` called on a fork of the API
      Optional,    // `node` called on a fork of the API where it may start, merged if it matched
      End,         // matched; the reading is written back when `direct`
    };
    Kind kind;
    bool direct              = false;    // End: the program reads directly at its end
    Rune rune                = 0;        // Literal
    std::uint32_t target     = 0;        // Choice (the step after the choice), Jump, Maybe
    std::uint32_t table      = 0;        // Choice: its place in picks_
    const RuneSet* set       = nullptr;  // One, Opt, Star, Plus, Run: held by the element's node
    std::int64_t min         = 0;        // Run
    std::int64_t max         = 0;        // Run
    const HandlerNode* node  = nullptr;  // Choice, Maybe, Direct, Forked, Optional
    const InlineToken* token = nullptr;  // TokenEnd
  };

  // Per ASCII rune, where a choice goes: the first step of the one alternative that may start
  // with it, noAlternative, or severalAlternatives (the choice's node decides).
  static constexpr std::int32_t noAlternative       = -1;
  static constexpr std::int32_t severalAlternatives = -2;
  struct Picks {
    std::int32_t to[128];
  };

  // The most optional parts nested in one another that are compiled in line.
  static constexpr int maxNesting = 8;

  static bool isSimple(const Handler& h, int nesting);
  void compileSimple(const Handler& h);
  std::uint32_t here() const noexcept { return static_cast<std::uint32_t>(ops_.size()); }

  std::vector<Op> ops_;
  std::vector<Picks> picks_;
};

}  // namespace quarnel::tokenize::detail

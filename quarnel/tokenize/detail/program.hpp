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
  Program(const Program&)            = delete;
  Program& operator=(const Program&) = delete;

  // Matches the sequence on `t`.
  // Hot path: a switch per step, a bounds check and a set test per rune; no fork, no call but
  // for handlers that are not simple; no allocation.
  bool Run(API& t) const { return straight_ ? runStraight(t) : runAll(t); }

 private:
  // One step: 32 bytes, its parts used as its kind says.
  struct Op {
    enum Kind : std::uint8_t {
      One,         // one rune of `set`
      Literal,     // the rune `value`
      Opt,         // at most one rune of `set`
      Star,        // any number of runes of `set`
      Plus,        // at least one rune of `set`
      Run,         // `value` to `bound` runes of `set` (bound < 0: no bound)
      Choice,      // table `value` of picks_: where to go by the next rune; else `node`
                   // called, and on to `target`
      Jump,        // on to `target`
      Maybe,       // an optional part up to `target` (after its MaybeEnd), skipped where
                   // `node` cannot start, put back where it fails
      MaybeSet,    // a Maybe whose part starts with one rune of `set`, which this step takes
      MaybeEnd,    // the end of a Maybe's part
      TokenBegin,  // the start of the runes of a token
      TokenEnd,    // `token` made of the runes since TokenBegin
      Enter,       // start reading directly (at the start, or after a handler called)
      Direct,      // `node` called on the API (after writing the read back when `direct`)
      Forked,      // `node` called on a fork of the API
      Optional,    // `node` called on a fork of the API where it may start, merged if it matched
      End,         // matched (after writing the read back when `direct`)
    };
    Kind kind            = One;
    bool direct          = false;
    std::uint32_t target = 0;
    std::int32_t value   = 0;
    std::int32_t bound   = 0;
    union {
      const RuneSet* set = nullptr;
      const InlineToken* token;
    };
    const HandlerNode* node = nullptr;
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

  // Run for any program, and for a straight one: rune sets, runs and texts alone, read
  // directly from the start (a smaller loop, cheaper to enter).
  bool runAll(API& t) const;
  bool runStraight(API& t) const;

  static bool isSimple(const Handler& h, int nesting);
  void compileSimple(const Handler& h);
  void compileChoice(const Handler& h, const std::vector<Handler>& alternatives);
  void compileOptional(const Handler& body);
  // Appends a step of `kind` and returns it, to be filled in.
  Op& add(Op::Kind kind) {
    ops_.emplace_back().kind = kind;
    return ops_.back();
  }
  std::uint32_t here() const noexcept { return static_cast<std::uint32_t>(ops_.size()); }

  std::vector<Op> ops_;
  std::vector<Picks> picks_;
  // The step Run starts at: the first one, or the one after the Enter and the TokenBegin that
  // Run does before its loop.
  std::uint32_t first_ = 0;
  bool startsDirect_   = false;
  bool straight_       = false;
};

}  // namespace quarnel::tokenize::detail

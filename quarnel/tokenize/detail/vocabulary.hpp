// Internal pieces shared by the files of the matcher vocabulary: the rune set single-rune
// matchers are fused into, the facts vocabulary nodes publish through HandlerNode::Describe, and
// helpers of the repetition and token code. Not part of the public interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/filepos.hpp"
#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace quarnel::tokenize::detail {

// The facts a vocabulary node publishes through HandlerNode::Describe(kind).
enum DescribeKind : int {
  // A `const RuneSet*`: the node reads one rune and accepts it exactly when it is in the set.
  describeRuneSet = 0x71760001,
  // Non-null when the node, run straight on an API that already holds results, only appends to
  // them (it never reads or rewrites what was there) and, when it matches, leaves no pending
  // read: a sequence may then run it without a fork of its own.
  describeAppendsOnly = 0x71760002,
  // A `const std::vector<Handler>*`: the elements of a sequence, for flattening nested ones.
  describeSeq = 0x71760003,
  // A `const std::vector<Handler>*`: the alternatives of a choice, for flattening nested ones.
  describeAny = 0x71760004,
  // A `const FirstRunes*`: what every match of the node starts with.
  describeFirst = 0x71760005,
  // A `const RepeatSetFacts*`: the node is a repetition of a rune set.
  describeRepeatSet = 0x71760006,
  // Non-null when the node leaves no tokens of its own in the API it runs on and leaves those
  // that were there alone: what it adds to a Result is runes alone.
  describeTokenFree = 0x71760007,
  // A `const std::vector<Rune>*`: the node matches exactly these runes, in order.
  describeStr = 0x71760008,
  // A `const RepeatFacts*`: the node is a repetition of a general handler.
  describeRepeat = 0x71760009,
  // A `const Handler*`: the node stands for this handler, made on first use (a ready-made atom
  // of table A). Builders keep that handler instead of the stand-in.
  describeBuilt = 0x7176000A,
  // A `const InlineToken*` (detail/program.hpp): a token maker whose token a compiled sequence
  // may make itself.
  describeInlineToken = 0x7176000B,
};

// RuneSet is a set of runes tested in one step: an ASCII bitmap, sorted disjoint ranges for the
// rest, and class tests (Unicode letter, upper, lower) asked for runes outside ASCII. A set with
// class tests can be complemented only as a whole (a flag); one without is kept as plain ranges.
class RuneSet {
 public:
  // A class test for one rune. It must have no side effects: it is asked for ASCII in advance.
  using Predicate = bool (*)(Rune) noexcept;

  RuneSet() = default;

  // The runes lo..hi (signed; empty when hi < lo).
  static RuneSet Range(Rune lo, Rune hi);
  // The runes of `runes`.
  static RuneSet Of(std::span<const Rune> runes);
  // The runes of the ranges lo..hi of `ranges`, in any order (each empty when hi < lo).
  static RuneSet OfRanges(std::span<const std::pair<Rune, Rune>> ranges);
  // The runes for which `test` answers true.
  static RuneSet OfPredicate(Predicate test);

  // Adds the runes of `other`; false (nothing changed) when that cannot be held.
  bool Add(const RuneSet& other);
  // Removes the runes of `other`; false (nothing changed) when that cannot be held.
  bool Remove(const RuneSet& other);
  // The set of every rune not in this one.
  RuneSet Complement() const;

  // The ASCII members as a bitmap: bit r of word r / 64 (`word` is 0 or 1).
  std::uint64_t AsciiBits(int word) const noexcept { return ascii_[word]; }

  // Whether `r` is in the set.
  // Hot path: ASCII is one bit test; no allocation.
  bool Contains(Rune r) const noexcept {
    const auto code = static_cast<std::uint32_t>(r);
    if (code < 128) return (ascii_[code >> 6] >> (code & 63)) & 1;
    return containsSlow(r) != complement_;
  }

 private:
  using Ranges = std::vector<std::pair<Rune, Rune>>;
  static Ranges unite(const Ranges& a, const Ranges& b);
  static Ranges invert(const Ranges& a);
  void addRange(Rune lo, Rune hi);
  bool containsSlow(Rune r) const noexcept;

  std::uint64_t ascii_[2] = {0, 0};  // the ASCII members (complement applied)
  Ranges ranges_;                    // sorted, disjoint, non-adjacent, no ASCII runes
  std::vector<Predicate> predicates_;
  bool complement_ = false;  // only with predicates: the runes outside ASCII are inverted
};

// What a repetition of a rune set repeats (published as describeRepeatSet).
struct RepeatSetFacts {
  std::int64_t min;
  std::int64_t max;
  RuneSet set;
};

// What a repetition of a general handler repeats (published as describeRepeat).
struct RepeatFacts {
  std::int64_t min;
  std::int64_t max;
  Handler handler;
};

// The rune set of `h`, or null when `h` is no single-rune set matcher.
inline const RuneSet* runeSetOf(const Handler& h) noexcept {
  if (h.Node() == nullptr) return nullptr;
  return static_cast<const RuneSet*>(h.Node()->Describe(describeRuneSet));
}

// What every match of a node starts with: either it takes the rune at its position, and that
// rune is in `set`, or it takes nothing at all (possible only when `empty`; the end of the input
// and a read error count as taking nothing). So a node whose FirstRunes has `empty` false cannot
// match where the next rune is outside `set`, nor at the end of the input.
struct FirstRunes {
  RuneSet set;
  bool empty = false;
};

// The base of vocabulary nodes that may know what their matches start with: setFirst publishes
// it (describeFirst, and the ASCII start bits of HandlerNode).
class FirstKnowingNode : public HandlerNode {
 public:
  const void* Describe(int kind) const override {
    if (kind == describeTokenFree) return tokenFree_ ? this : nullptr;
    return kind == describeFirst && first_.has_value() ? &*first_ : nullptr;
  }

 protected:
  // Publishes `first` (none: nothing is known).
  void setFirst(std::optional<FirstRunes> first) noexcept;
  // Publishes that the node makes no tokens (describeTokenFree).
  void setTokenFree(bool tokenFree) noexcept { tokenFree_ = tokenFree; }

 private:
  std::optional<FirstRunes> first_;  // held in the node: no allocation of its own
  bool tokenFree_ = false;
};

// The base of vocabulary nodes that only append to the API they run on (see
// describeAppendsOnly).
class AppendingNode : public FirstKnowingNode {
 public:
  AppendingNode() noexcept { DeclareAppendsOnly(true); }
  const void* Describe(int kind) const override {
    if (kind == describeAppendsOnly) return this;
    return FirstKnowingNode::Describe(kind);
  }
};

// The base of vocabulary nodes that only append runes to the API they run on: no tokens.
class TokenFreeNode : public AppendingNode {
 protected:
  TokenFreeNode() noexcept { setTokenFree(true); }
};

// Whether `h` makes no tokens (see describeTokenFree).
inline bool tokenFree(const Handler& h) noexcept {
  return h.Node() != nullptr && h.Node()->Describe(describeTokenFree) != nullptr;
}

// Whether every one of `handlers` makes no tokens.
inline bool allTokenFree(std::span<const Handler> handlers) noexcept {
  for (const Handler& h : handlers) {
    if (!tokenFree(h)) return false;
  }
  return true;
}

// Whether `h` may run straight on an API that already holds results (see describeAppendsOnly).
inline bool appendsOnly(const Handler& h) noexcept {
  return h.Node() != nullptr && h.Node()->Describe(describeAppendsOnly) != nullptr;
}

// What `h` repeats when it is a repetition of a rune set, else null (see describeRepeatSet).
inline const RepeatSetFacts* repeatSetOf(const Handler& h) noexcept {
  if (h.Node() == nullptr) return nullptr;
  return static_cast<const RepeatSetFacts*>(h.Node()->Describe(describeRepeatSet));
}

// What `h` repeats when it is a repetition of a general handler, else null (see describeRepeat).
inline const RepeatFacts* repeatOf(const Handler& h) noexcept {
  if (h.Node() == nullptr) return nullptr;
  return static_cast<const RepeatFacts*>(h.Node()->Describe(describeRepeat));
}

// The elements of `h` when it is a node of the kind `describe` names (describeSeq or
// describeAny), else null.
inline const std::vector<Handler>* elementsOf(const Handler& h, int describe) noexcept {
  if (h.Node() == nullptr) return nullptr;
  return static_cast<const std::vector<Handler>*>(h.Node()->Describe(describe));
}

// `h`, or the handler it stands for when it is made on first use (see describeBuilt).
inline const Handler& builtOf(const Handler& h) {
  if (h.Node() == nullptr) return h;
  const auto* built = static_cast<const Handler*>(h.Node()->Describe(describeBuilt));
  return built != nullptr ? *built : h;
}

// The FirstRunes of `h`, or null when nothing is known.
inline const FirstRunes* firstOf(const Handler& h) noexcept {
  if (h.Node() == nullptr) return nullptr;
  return static_cast<const FirstRunes*>(h.Node()->Describe(describeFirst));
}
// The FirstRunes of a sequence of `handlers` (none when unknown).
std::optional<FirstRunes> firstOfSeq(std::span<const Handler> handlers);
// The FirstRunes of a choice among `handlers` (none when unknown).
std::optional<FirstRunes> firstOfAny(std::span<const Handler> handlers);
// The FirstRunes of `h`, made empty-capable when `mayBeEmpty` (none when unknown).
std::optional<FirstRunes> firstOfOne(const Handler& h, bool mayBeEmpty = false);
// Whether `h` surely does not match on `t` where the next rune is readable at once and outside
// what `h` starts with: then running it may be skipped.
// Hot path: an ASCII rune is one bit test of the node.
inline bool cannotStart(const Handler& h, API& t) noexcept { return CannotStartAt(h, t); }

// A handler matching one rune of `set` (atoms.cpp).
Handler makeRuneSetHandler(RuneSet set);

// Drops the pending read that a failed rune test left on `t` (the position is unchanged).
// Hot path: index moves only.
inline void dropPendingRead(API& t) { t.DropPendingRead(); }

// The repetition behind every repetition builder: `min` to `max` matches of `handler`, max < 0
// meaning no upper bound. Misuse: max >= 0 and min > max throws "Handler: {name} definition
// error at {caller}: max %d must not be < min %d" (combinators.cpp).
Handler matchMinMax(std::int64_t min, std::int64_t max, Handler handler, std::string_view name,
                    const quarnel::filepos& caller);

// The UTF-8 text of `runes`, each invalid rune written as U+FFFD.
std::string runesText(std::span<const Rune> runes);

// Reads the signed decimal text `runes` (an optional sign, then digits) as a 64-bit integer,
// saturating at the limits (numeric.cpp).
std::int64_t saturatingDecimal(std::span<const Rune> runes) noexcept;

}  // namespace quarnel::tokenize::detail

// Combinators: sequence, ordered choice, negation, repetition, exclusion and look-ahead, and the
// fluent Handler methods built on them. Single-rune matchers are fused into rune sets when a
// handler is built, so C.Any of them and repetitions of them test one set per rune.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/tokenize/detail/program.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace quarnel::tokenize {

namespace detail {
namespace {

// The ASCII runes a match of `node` may start with, as HandlerNode::StartAsciiBits (every one for
// an empty Handler's null node).
std::uint64_t startBits(const HandlerNode* node, int word) noexcept {
  return node == nullptr ? ~std::uint64_t{0} : node->StartAsciiBits(word);
}

// Every element in order, compiled when built into the steps of one loop (see Program): rune
// sets, runs of them, fixed texts, and choices and optional parts made of those are read in line
// (no call, no fork), and so is a token made of such parts; an element that only appends is
// called straight on `t` (a failure leaves `t` to be thrown away by the caller anyway); any other
// runs on a fork of its own.
class SeqNode final : public FirstKnowingNode {
 public:
  explicit SeqNode(std::vector<Handler> handlers)
      : handlers_(std::move(handlers)), program_(handlers_) {
    DeclareAppendsOnly(true);
    setFirst(firstOfSeq(handlers_));
    setTokenFree(allTokenFree(handlers_));
  }

  // Hot path: no call and no fork for the parts read in line, no fork for elements that only
  // append; no allocation.
  bool Match(API& t) const override { return program_.Run(t); }

  const void* Describe(int kind) const override {
    if (kind == describeSeq) return &handlers_;
    if (kind == describeAppendsOnly) return this;
    return FirstKnowingNode::Describe(kind);
  }

 private:
  std::vector<Handler> handlers_;
  Program program_;
};

// The first alternative that matches, each tried on a fresh fork. The last one tried runs
// straight on `t` when it only appends: nothing needs to survive its failure.
//
// When built, every ASCII rune gets the alternatives that may start with it (a jump table): at
// an ASCII rune only those are tried, and where there is one, it runs without a fork when it
// only appends. The table's entries are `Bits`, one bit per alternative: a byte each for a
// choice of up to eight (anyNodeOf), so that the node is not eight times larger than it needs.
template <class Bits>
class AnyNode final : public FirstKnowingNode {
 public:
  explicit AnyNode(std::vector<Handler> handlers)
      : handlers_(std::move(handlers)),
        lastDirect_(!handlers_.empty() && appendsOnly(handlers_.back())) {
    DeclareAppendsOnly(true);
    setFirst(firstOfAny(handlers_));
    setTokenFree(allTokenFree(handlers_));
    jump_ = handlers_.size() <= maxJump;
    if (!jump_) return;
    for (std::size_t i = 0; i < handlers_.size(); ++i) {
      if (appendsOnly(handlers_[i])) direct_ |= std::uint64_t{1} << i;
      // The alternative's bit at each rune it may start with.
      const HandlerNode* node = handlers_[i].Node();
      for (int word = 0; word < 2; ++word) {
        for (std::uint64_t left = startBits(node, word); left != 0; left &= left - 1) {
          table_[word * 64 + std::countr_zero(left)] |= static_cast<Bits>(Bits{1} << i);
        }
      }
    }
  }

  // Hot path: at an ASCII rune at hand one table load picks the alternatives to try; no
  // allocation.
  bool Match(API& t) const override {
    Rune next;
    if (jump_ && t.PeekRuneFast(next) && static_cast<std::uint32_t>(next) < 128) {
      std::uint64_t candidates = table_[next];
      if (candidates == 0) return false;
      API* tried = nullptr;
      for (;;) {
        const auto i = static_cast<std::size_t>(std::countr_zero(candidates));
        candidates &= candidates - 1;
        if (candidates == 0) {
          if ((direct_ >> i) & 1) {
            // It writes where a dropped alternative's runes lie: clear them first.
            if (tried != nullptr) tried->Dispose();
            return handlers_[i](t);
          }
          API& f = t.Fork();
          if (!handlers_[i](f)) return false;
          f.Merge();
          return true;
        }
        API& f = t.Fork();
        if (handlers_[i](f)) {
          f.Merge();
          return true;
        }
        f.Drop();
        tried = &f;
      }
    }
    return matchEach(t);
  }

  const void* Describe(int kind) const override {
    if (kind == describeAny) return &handlers_;
    if (kind == describeAppendsOnly) return this;
    return FirstKnowingNode::Describe(kind);
  }

 private:
  // The most alternatives the jump table takes (one bit each).
  static constexpr std::size_t maxJump = 8 * sizeof(Bits);

  // Every alternative in order, skipping those that cannot start at `t`.
  bool matchEach(API& t) const {
    const std::size_t count = handlers_.size();
    if (count == 0) return false;
    API* tried = nullptr;
    for (std::size_t i = 0; i + 1 < count; ++i) {
      if (cannotStart(handlers_[i], t)) continue;
      API& f = t.Fork();
      if (handlers_[i](f)) {
        f.Merge();
        return true;
      }
      f.Drop();
      tried = &f;
    }
    if (lastDirect_) {
      // The last alternative writes where the dropped one's runes lie: clear them first.
      if (tried != nullptr) tried->Dispose();
      return handlers_.back()(t);
    }
    API& f = t.Fork();
    if (!handlers_.back()(f)) return false;
    f.Merge();
    return true;
  }

  std::vector<Handler> handlers_;
  std::uint64_t direct_ = 0;  // with the jump table: bit i tells whether alternative i only appends
  bool lastDirect_;
  bool jump_       = false;
  Bits table_[128] = {};  // per ASCII rune: the alternatives that may start with it
};

// An AnyNode of `handlers`, its table as small as they allow (none used past 64 of them).
Handler anyNodeOf(std::vector<Handler> handlers);

// One rune where `handler` does not match.
class NotNode final : public AppendingNode {
 public:
  explicit NotNode(Handler handler) : handler_(std::move(handler)) { setTokenFree(true); }

  bool Match(API& t) const override {
    API& f = t.Fork();
    if (handler_(f)) return false;
    f.Dispose();
    const auto [rune, err] = t.NextRune();
    if (err) return false;
    t.Accept();
    return true;
  }

 private:
  Handler handler_;
};

// min to max matches of a general handler, each on its own fork.
class RepeatNode final : public AppendingNode {
 public:
  RepeatNode(std::int64_t min, std::int64_t max, Handler handler)
      : min_(min), max_(max), handler_(std::move(handler)), facts_{min_, max_, handler_} {
    setFirst(firstOfOne(handler_, min_ == 0));
    setTokenFree(tokenFree(handler_));
  }

  bool Match(API& t) const override {
    std::int64_t total = 0;
    while (total < min_) {
      if (cannotStart(handler_, t)) return false;
      API& f = t.Fork();
      if (!handler_(f)) return false;
      f.Merge();
      ++total;
    }
    while (max_ < 0 || total < max_) {
      if (cannotStart(handler_, t)) break;
      API& f = t.Fork();
      if (!handler_(f)) {
        f.Dispose();
        break;
      }
      const bool consumed = f.Result().Offset() != t.Result().Offset();
      f.Merge();
      ++total;
      // Unbounded: a match that consumed nothing would match again forever.
      if (!consumed && max_ < 0) break;
    }
    return true;
  }

  const void* Describe(int kind) const override {
    if (kind == describeRepeat) return &facts_;
    return AppendingNode::Describe(kind);
  }

 private:
  std::int64_t min_;
  std::int64_t max_;
  Handler handler_;
  RepeatFacts facts_;
};

// Zero or one to any number of matches of a choice among alternatives some of which are rune
// sets (or runs of one), compiled into one loop on `t`: at each step the next rune is looked at
// once; a set alternative that holds it takes its run of runes inline (no call, no fork), and
// the other alternatives are tried on a fork only where they may start.
class RepeatChoiceNode final : public AppendingNode {
 public:
  RepeatChoiceNode(std::int64_t min, Handler choice, const std::vector<Handler>& alternatives)
      : min_(min), choice_(std::move(choice)), facts_{min_, -1, choice_} {
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      const Handler& h = alternatives[i];
      Alternative alt;
      alt.handler = h;
      if (const RuneSet* set = runeSetOf(h)) {
        alt.set = set;
        // The first alternative is tried first again after it took a rune: taking its whole
        // run at once is the same. Later ones take one rune, then the earlier ones are retried.
        alt.max = i == 0 ? -1 : 1;
      } else if (const auto* run = repeatSetOf(h); run != nullptr && run->min == 1) {
        alt.set = &run->set;
        alt.max = i == 0 ? -1 : run->max;
      }
      for (int word = 0; word < 2; ++word) {
        starters_[word] |=
            alt.set != nullptr ? alt.set->AsciiBits(word) : startBits(h.Node(), word);
      }
      alternatives_.push_back(std::move(alt));
    }
    setFirst(firstOfOne(choice_, min_ == 0));
    setTokenFree(tokenFree(choice_));
  }

  // Hot path: a look at the next rune and a set test per step, a run of set runes in one
  // AcceptWhile; forks only for the other alternatives where they may start; no allocation.
  bool Match(API& t) const override {
    std::int64_t total = 0;
    for (;;) {
      Rune next  = 0;
      bool known = t.PeekRuneFast(next);
      if (!known) {
        t.DropPendingRead();
        const auto [rune, err] = t.NextRune();
        t.DropPendingRead();
        known = !err;
        next  = rune;
      }
      // An ASCII rune that starts no alternative ends the repetition at once.
      if (known && static_cast<std::uint32_t>(next) < 128 &&
          !((starters_[static_cast<std::uint32_t>(next) >> 6] >> (next & 63)) & 1)) {
        break;
      }
      const bool atMin = total < min_;
      bool matched     = false;
      for (const Alternative& alt : alternatives_) {
        if (alt.set != nullptr) {
          if (!known || !alt.set->Contains(next)) continue;
          const RuneSet& set = *alt.set;
          t.AcceptWhile([&set](Rune rune) { return set.Contains(rune); }, alt.max);
          matched = true;
          break;
        }
        if (known ? cannotStartWith(alt.handler, next) : cannotMatchEmpty(alt.handler)) continue;
        API& f = t.Fork();
        if (!alt.handler(f)) {
          f.Dispose();
          continue;
        }
        const bool consumed = f.Result().Offset() != t.Result().Offset();
        f.Merge();
        matched = true;
        // A match that consumed nothing would match again forever.
        if (!consumed && !atMin) return true;
        break;
      }
      if (!matched) break;
      ++total;
    }
    return total >= min_;
  }

  const void* Describe(int kind) const override {
    if (kind == describeRepeat) return &facts_;
    return AppendingNode::Describe(kind);
  }

 private:
  struct Alternative {
    Handler handler;
    const RuneSet* set = nullptr;  // a set alternative: held by the alternative's node
    std::int64_t max   = 1;        // a set alternative: the most runes it takes in one step
  };

  static bool cannotStartWith(const Handler& h, Rune next) noexcept {
    const HandlerNode* node = h.Node();
    if (node == nullptr) return false;
    const auto code = static_cast<std::uint32_t>(next);
    if (code < 128) return !node->MayStartWithAscii(code);
    return cannotStartBeyondAscii(h, next);
  }
  static bool cannotMatchEmpty(const Handler& h) noexcept {
    const FirstRunes* first = firstOf(h);
    return first != nullptr && !first->empty;
  }

  std::int64_t min_;
  Handler choice_;
  RepeatFacts facts_;
  std::vector<Alternative> alternatives_;
  std::uint64_t starters_[2] = {0, 0};  // the ASCII runes some alternative may start with
};

// min to max runes of a set, read and accepted in one loop on `t`. It only appends, and only
// runes (describeAppendsOnly, describeTokenFree); what its matches start with is its own
// first_, so it has no FirstKnowingNode base to hold that.
class RepeatSetNode final : public HandlerNode {
 public:
  RepeatSetNode(std::int64_t min, std::int64_t max, RuneSet set)
      : facts_{min, max, std::move(set)}, first_{facts_.set, min == 0 || max == 0} {
    DeclareAppendsOnly(true);
    if (!first_.empty) StartsOnlyWith(first_.set.AsciiBits(0), first_.set.AsciiBits(1));
  }

  // Hot path: one loop over the runes with a set test each; no fork, no allocation.
  bool Match(API& t) const override {
    const RuneSet& set = facts_.set;
    return t.AcceptWhile([&set](Rune rune) { return set.Contains(rune); }, facts_.max) >=
           facts_.min;
  }

  const void* Describe(int kind) const override {
    if (kind == describeRepeatSet) return &facts_;
    if (kind == describeFirst) return &first_;
    if (kind == describeAppendsOnly || kind == describeTokenFree) return this;
    return nullptr;
  }

 private:
  RepeatSetFacts facts_;  // the bounds and the set, which Match reads
  FirstRunes first_;
};

// `handler` straight on `t`, unless `except` matches on a fork.
class ExceptNode final : public FirstKnowingNode {
 public:
  ExceptNode(Handler handler, Handler except)
      : handler_(std::move(handler)), except_(std::move(except)), appends_(appendsOnly(handler_)) {
    DeclareAppendsOnly(appends_);
    setFirst(firstOfOne(handler_));
    setTokenFree(tokenFree(handler_));
  }

  bool Match(API& t) const override {
    API& f = t.Fork();
    if (except_(f)) return false;
    f.Dispose();
    return handler_(t);
  }

  const void* Describe(int kind) const override {
    if (kind == describeAppendsOnly) return appends_ ? this : nullptr;
    return FirstKnowingNode::Describe(kind);
  }

 private:
  Handler handler_;
  Handler except_;
  bool appends_;
};

// `handler`, then `lookAhead` on a fork that is never merged: wanted to match, or not to.
class FollowedByNode final : public AppendingNode {
 public:
  FollowedByNode(Handler lookAhead, Handler handler, bool wanted)
      : lookAhead_(std::move(lookAhead)),
        handler_(std::move(handler)),
        wanted_(wanted),
        direct_(appendsOnly(handler_)) {
    setFirst(firstOfOne(handler_));
    setTokenFree(tokenFree(handler_));
  }

  bool Match(API& t) const override {
    if (direct_) {
      if (!handler_(t)) return false;
      return lookAt(t);
    }
    API& c = t.Fork();
    if (!handler_(c) || !lookAt(c)) return false;
    c.Merge();
    return true;
  }

 private:
  bool lookAt(API& t) const {
    API& l          = t.Fork();
    const bool seen = lookAhead_(l);
    l.Dispose();
    return seen == wanted_;
  }

  Handler lookAhead_;
  Handler handler_;
  bool wanted_;
  bool direct_;
};

template <class Node, class... Args>
Handler make(Args&&... args) {
  return Handler(std::make_shared<const Node>(std::forward<Args>(args)...));
}

Handler anyNodeOf(std::vector<Handler> handlers) {
  if (handlers.size() <= 8 || handlers.size() > 64) {
    return make<AnyNode<std::uint8_t>>(std::move(handlers));
  }
  return make<AnyNode<std::uint64_t>>(std::move(handlers));
}

// `handlers` with every one that is a node of the kind `describe` names replaced by its
// elements, made at its size.
std::vector<Handler> flattened(std::span<const Handler> handlers, int describe) {
  std::size_t size = 0;
  for (const Handler& h : handlers) {
    const std::vector<Handler>* inner = elementsOf(h, describe);
    size += inner != nullptr ? inner->size() : 1;
  }
  std::vector<Handler> out;
  out.reserve(size);
  for (const Handler& h : handlers) {
    if (const std::vector<Handler>* inner = elementsOf(h, describe)) {
      out.insert(out.end(), inner->begin(), inner->end());
    } else {
      out.push_back(builtOf(h));
    }
  }
  return out;
}

}  // namespace

Handler matchMinMax(std::int64_t min, std::int64_t max, Handler handler, std::string_view name,
                    const quarnel::filepos& caller) {
  if (max >= 0 && min > max) {
    format::CallerPanic(name, caller,
                        "Handler: {name} definition error at {caller}: max %d must not be < min %d",
                        max, min);
  }
  if (const RuneSet* set = runeSetOf(handler)) return make<RepeatSetNode>(min, max, *set);
  handler = builtOf(handler);
  // An optional unbounded repetition from at most one time is the same repetition from zero
  // times, when the repeated handler cannot match without taking a rune (only empty matches,
  // repeated once more from one time, could tell them apart).
  if (const auto* inner = repeatOf(handler);
      inner != nullptr && min == 0 && max == 1 && inner->min <= 1 && inner->max < 0 &&
      firstOf(inner->handler) != nullptr && !firstOf(inner->handler)->empty) {
    return matchMinMax(0, -1, inner->handler, name, caller);
  }
  // An unbounded repetition of a choice with rune sets among its alternatives: one loop.
  if (const auto* alternatives = elementsOf(handler, describeAny);
      alternatives != nullptr && min <= 1 && max < 0) {
    bool anySet = false;
    for (const Handler& h : *alternatives) {
      const auto* run = repeatSetOf(h);
      anySet          = anySet || runeSetOf(h) != nullptr || (run != nullptr && run->min == 1);
    }
    if (anySet && alternatives->size() <= 64) {
      return make<RepeatChoiceNode>(min, std::move(handler), *alternatives);
    }
  }
  // Repeating from zero times a run of a set that needs at most one rune takes the same runes as
  // one longer run of the set: every inner run is greedy, so only the last one can stop short.
  if (const auto* inner = repeatSetOf(handler);
      inner != nullptr && min == 0 && inner->min <= 1 && inner->max != 0) {
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    if (max < 0 || inner->max < 0) return make<RepeatSetNode>(0, -1, inner->set);
    if (max <= limit / inner->max) return make<RepeatSetNode>(0, max * inner->max, inner->set);
  }
  return make<RepeatNode>(min, max, std::move(handler));
}

}  // namespace detail

using detail::RuneSet;

bool detail::cannotStartBeyondAscii(const Handler& handler, Rune next) noexcept {
  const FirstRunes* first = firstOf(handler);
  return first != nullptr && !first->empty && !first->set.Contains(next);
}

Handler MatchAny(std::span<const Handler> handlers) {
  std::vector<Handler> flat = detail::flattened(handlers, detail::describeAny);

  // Neighbouring rune sets become one set: they test the same single rune, in any order. A set
  // starts a group, which takes the sets after it as long as they can be added.
  std::size_t kept = 0;  // flat[0, kept) are the alternatives made so far
  for (std::size_t i = 0; i < flat.size();) {
    const RuneSet* set = detail::runeSetOf(flat[i]);
    std::size_t next   = i + 1;
    if (set != nullptr && next < flat.size() && detail::runeSetOf(flat[next]) != nullptr) {
      RuneSet fused = *set;
      while (next < flat.size()) {
        const RuneSet* more = detail::runeSetOf(flat[next]);
        if (more == nullptr || !fused.Add(*more)) break;
        ++next;
      }
      if (next > i + 1) {
        flat[kept++] = detail::makeRuneSetHandler(std::move(fused));
        i            = next;
        continue;
      }
    }
    if (kept != i) flat[kept] = std::move(flat[i]);
    ++kept;
    i = next;
  }
  flat.resize(kept);
  if (flat.size() == 1) return flat.front();
  return detail::anyNodeOf(std::move(flat));
}

Handler MatchNot(Handler handler) {
  if (const RuneSet* set = detail::runeSetOf(handler)) {
    return detail::makeRuneSetHandler(set->Complement());
  }
  return detail::make<detail::NotNode>(std::move(handler));
}

Handler MatchSeq(std::span<const Handler> handlers) {
  std::vector<Handler> flat = detail::flattened(handlers, detail::describeSeq);
  if (flat.size() == 1) return flat.front();
  return detail::make<detail::SeqNode>(std::move(flat));
}

Handler MatchMin(std::int64_t min, Handler handler, filepos caller) {
  if (min < 0) {
    format::CallerPanic("MatchMin", caller,
                        "Handler: {name} definition error at {caller}: min must be >= 0");
  }
  return detail::matchMinMax(min, -1, std::move(handler), "MatchMin", caller);
}

Handler MatchMax(std::int64_t max, Handler handler, filepos caller) {
  if (max < 0) {
    format::CallerPanic("MatchMax", caller,
                        "Handler: {name} definition error at {caller}: max must be >= 0");
  }
  return detail::matchMinMax(0, max, std::move(handler), "MatchMax", caller);
}

Handler MatchRep(std::int64_t times, Handler handler) {
  return detail::matchMinMax(times, times, std::move(handler), "MatchRep", filepos());
}

Handler MatchOptional(Handler handler) {
  return detail::matchMinMax(0, 1, std::move(handler), "MatchMinMax", filepos());
}

Handler MatchZeroOrMore(Handler handler) {
  return detail::matchMinMax(0, -1, std::move(handler), "MatchZeroOfMore", filepos());
}

Handler MatchOneOrMore(Handler handler) {
  return detail::matchMinMax(1, -1, std::move(handler), "MatchOneOrMore", filepos());
}

Handler MatchMinMax(std::int64_t min, std::int64_t max, Handler handler, filepos caller) {
  if (max < 0) {
    format::CallerPanic("MatchMinMax", caller,
                        "Handler: {name} definition error at {caller}: max must be >= 0");
  }
  if (min < 0) {
    format::CallerPanic("MatchMinMax", caller,
                        "Handler: {name} definition error at {caller}: min must be >= 0");
  }
  return detail::matchMinMax(min, max, std::move(handler), "MatchMinMax", caller);
}

Handler MatchSeparated(Handler separator, Handler separated) {
  Handler tail =
      detail::matchMinMax(0, -1, MatchSeq(separator, separated), "MatchZeroOfMore", filepos());
  return MatchSeq(separated, tail);
}

Handler MatchExcept(Handler handler, Handler except) {
  const RuneSet* set    = detail::runeSetOf(handler);
  const RuneSet* banned = detail::runeSetOf(except);
  if (set != nullptr && banned != nullptr) {
    RuneSet rest = *set;
    if (rest.Remove(*banned)) return detail::makeRuneSetHandler(std::move(rest));
  }
  return detail::make<detail::ExceptNode>(std::move(handler), std::move(except));
}

Handler MatchFollowedBy(Handler lookAhead, Handler handler) {
  return detail::make<detail::FollowedByNode>(std::move(lookAhead), std::move(handler), true);
}

Handler MatchNotFollowedBy(Handler lookAhead, Handler handler) {
  return detail::make<detail::FollowedByNode>(std::move(lookAhead), std::move(handler), false);
}

// ---- Handler methods ----

Handler Handler::Or(const Handler& other) const { return MatchAny(*this, other); }

Handler Handler::Then(const Handler& other) const { return MatchSeq(*this, other); }

// Like MatchRep, Times checks nothing: a negative count repeats without bounds.
Handler Handler::Times(std::int64_t n) const { return MatchRep(n, *this); }

Handler Handler::Optional() const { return MatchOptional(*this); }

}  // namespace quarnel::tokenize

// Combinators: sequence, ordered choice, negation, repetition, exclusion and look-ahead, and the
// fluent Handler methods built on them. Single-rune matchers are fused into rune sets when a
// handler is built, so C.Any of them and repetitions of them test one set per rune.

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace quarnel::tokenize {

namespace detail {
namespace {

// Every element in order. An element that only appends runs straight on `t` (a failure leaves
// `t` to be thrown away by the caller anyway); any other runs on a fork of its own.
class SeqNode final : public FirstKnowingNode {
 public:
  explicit SeqNode(std::vector<Handler> handlers) : handlers_(std::move(handlers)) {
    direct_.reserve(handlers_.size());
    for (const Handler& h : handlers_) direct_.push_back(appendsOnly(h));
    setFirst(firstOfSeq(handlers_));
  }

  // Hot path: no fork for elements that only append; no allocation.
  bool Match(API& t) const override {
    for (std::size_t i = 0; i < handlers_.size(); ++i) {
      if (direct_[i]) {
        if (!handlers_[i](t)) return false;
        continue;
      }
      API& s = t.Fork();
      if (!handlers_[i](s)) return false;
      s.Merge();
    }
    return true;
  }

  const void* Describe(int kind) const override {
    if (kind == describeSeq) return &handlers_;
    if (kind == describeAppendsOnly) return this;
    return FirstKnowingNode::Describe(kind);
  }

 private:
  std::vector<Handler> handlers_;
  std::vector<char> direct_;  // per element: whether it runs straight on the API (bytes, not bits)
};

// The first alternative that matches, each tried on a fresh fork. The last one runs straight on
// `t` when it only appends: nothing needs to survive its failure.
class AnyNode final : public FirstKnowingNode {
 public:
  explicit AnyNode(std::vector<Handler> handlers)
      : handlers_(std::move(handlers)),
        lastDirect_(!handlers_.empty() && appendsOnly(handlers_.back())) {
    setFirst(firstOfAny(handlers_));
  }

  bool Match(API& t) const override {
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

  const void* Describe(int kind) const override {
    if (kind == describeAny) return &handlers_;
    if (kind == describeAppendsOnly) return this;
    return FirstKnowingNode::Describe(kind);
  }

 private:
  std::vector<Handler> handlers_;
  bool lastDirect_;
};

// One rune where `handler` does not match.
class NotNode final : public AppendingNode {
 public:
  explicit NotNode(Handler handler) : handler_(std::move(handler)) {}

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
      : min_(min), max_(max), handler_(std::move(handler)) {
    setFirst(firstOfOne(handler_, min_ == 0));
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

 private:
  std::int64_t min_;
  std::int64_t max_;
  Handler handler_;
};

// What a repetition of a rune set repeats (published as describeRepeatSet).
struct RepeatSetFacts {
  std::int64_t min;
  std::int64_t max;
  RuneSet set;
};

// min to max runes of a set, read and accepted in one loop on `t`.
class RepeatSetNode final : public AppendingNode {
 public:
  RepeatSetNode(std::int64_t min, std::int64_t max, RuneSet set)
      : min_(min), max_(max), set_(std::move(set)), facts_{min, max, set_} {
    setFirst(std::make_shared<const FirstRunes>(FirstRunes{set_, min_ == 0 || max_ == 0}));
  }

  // Hot path: one loop over the runes with a set test each; no fork, no allocation.
  bool Match(API& t) const override {
    const RuneSet& set = set_;
    return t.AcceptWhile([&set](Rune rune) { return set.Contains(rune); }, max_) >= min_;
  }

  const void* Describe(int kind) const override {
    if (kind == describeRepeatSet) return &facts_;
    return AppendingNode::Describe(kind);
  }

 private:
  std::int64_t min_;
  std::int64_t max_;
  RuneSet set_;
  RepeatSetFacts facts_;
};

// `handler` straight on `t`, unless `except` matches on a fork.
class ExceptNode final : public FirstKnowingNode {
 public:
  ExceptNode(Handler handler, Handler except)
      : handler_(std::move(handler)), except_(std::move(except)), appends_(appendsOnly(handler_)) {
    setFirst(firstOfOne(handler_));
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

// The elements of `h` when it is a node of the kind `describe` names, else `h` alone.
void appendFlattened(std::vector<Handler>& out, const Handler& h, int describe) {
  if (h.Node() != nullptr) {
    if (const auto* inner =
            static_cast<const std::vector<Handler>*>(h.Node()->Describe(describe))) {
      out.insert(out.end(), inner->begin(), inner->end());
      return;
    }
  }
  out.push_back(h);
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
  // Repeating from zero times a run of a set that needs at most one rune takes the same runes as
  // one longer run of the set: every inner run is greedy, so only the last one can stop short.
  if (const auto* inner = static_cast<const RepeatSetFacts*>(
          handler.Node() ? handler.Node()->Describe(describeRepeatSet) : nullptr);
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
  std::vector<Handler> flat;
  for (const Handler& h : handlers) detail::appendFlattened(flat, h, detail::describeAny);

  // Neighbouring rune sets become one set: they test the same single rune, in any order.
  std::vector<Handler> alternatives;
  RuneSet fused;
  std::size_t fusedCount = 0;
  const auto flush       = [&]() {
    if (fusedCount > 1) alternatives.back() = detail::makeRuneSetHandler(std::move(fused));
    fused      = RuneSet();
    fusedCount = 0;
  };
  for (const Handler& h : flat) {
    const RuneSet* set = detail::runeSetOf(h);
    if (set != nullptr && fusedCount > 0 && fused.Add(*set)) {
      ++fusedCount;
      continue;
    }
    flush();
    alternatives.push_back(h);
    if (set != nullptr) {
      fused      = *set;
      fusedCount = 1;
    }
  }
  flush();
  if (alternatives.size() == 1) return alternatives.front();
  return detail::make<detail::AnyNode>(std::move(alternatives));
}

Handler MatchNot(Handler handler) {
  if (const RuneSet* set = detail::runeSetOf(handler)) {
    return detail::makeRuneSetHandler(set->Complement());
  }
  return detail::make<detail::NotNode>(std::move(handler));
}

Handler MatchSeq(std::span<const Handler> handlers) {
  std::vector<Handler> flat;
  for (const Handler& h : handlers) detail::appendFlattened(flat, h, detail::describeSeq);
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

// Handler: a tokenizer matcher — given a tokenizer API, it reads and accepts runes and answers
// whether it matched. A small cheap-to-copy handle to an immutable node shared by everything that
// uses it. The matcher vocabulary builds its nodes; the parser runs them.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "quarnel/filepos.hpp"

namespace quarnel::tokenize {

class API;

// HandlerNode is the immutable body of a Handler. Match runs it on `t`:
//   - true: `t` stands just after the matched input, its Result holding what was produced
//     (appended to what was there);
//   - false: `t` is left in whatever state was reached; the caller does not merge it.
// A node holds only its definition and may be shared and run any number of times.
class HandlerNode {
 public:
  virtual ~HandlerNode() = default;

  // Runs the matcher on the tokenizer `t`; whether it matched.
  virtual bool Match(API& t) const = 0;

  // A fact about this node for builders that fuse matchers (a rune set, a fixed text, ...), or
  // null when the node has none. `kind` selects the fact; the numbers and the types pointed to
  // belong to the builders that ask (the matcher vocabulary).
  virtual const void* Describe(int kind) const {
    static_cast<void>(kind);
    return nullptr;
  }

  // Whether a match of this node may start with the ASCII rune `r` (0..127). When it answers
  // false, the node does not match where `r` is the next rune. Every rune may start a match
  // unless the node's builder narrowed it down with StartsOnlyWith.
  // Hot path: one bit test.
  bool MayStartWithAscii(std::uint32_t r) const noexcept {
    return (startAscii_[r >> 6] >> (r & 63)) & 1;
  }
  // The same for every ASCII rune at once: rune r is bit r % 64 of word r / 64 (`word` is 0 or
  // 1), for builders that fuse nodes.
  std::uint64_t StartAsciiBits(int word) const noexcept { return startAscii_[word]; }

  // Whether the node's builder declared that it only appends to the API it runs on, never
  // reading or rewriting what was there, and leaves no pending read when it matches: the parser
  // then runs it straight on its root tokenizer instead of a fork. False unless declared.
  // Hot path: one load.
  bool AppendsOnly() const noexcept { return appendsOnly_; }

 protected:
  // Narrows the ASCII runes a match may start with to those whose bits are set: rune r is bit r of
  // `low` (r < 64) or bit r - 64 of `high`.
  // Only for a node that never matches without taking the rune at its position.
  void StartsOnlyWith(std::uint64_t low, std::uint64_t high) noexcept {
    startAscii_[0] = low;
    startAscii_[1] = high;
  }

  // Declares what AppendsOnly answers.
  void DeclareAppendsOnly(bool appendsOnly) noexcept { appendsOnly_ = appendsOnly; }

 private:
  std::uint64_t startAscii_[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
  bool appendsOnly_            = false;
};

namespace detail {

// Throws format::Fatal "tokenize.Handler: an empty Handler was called".
[[noreturn]] void emptyHandlerCalled();

// The node of a Handler made from a callable.
template <class Fn>
class FnNode final : public HandlerNode {
 public:
  explicit FnNode(Fn fn) : fn_(std::move(fn)) {}
  bool Match(API& t) const override { return static_cast<bool>(fn_(t)); }

 private:
  Fn fn_;
};

}  // namespace detail

// Handler is a matcher: `h(t)` runs it on the tokenizer API `t` and answers whether it matched
// (see HandlerNode for what that leaves in `t`). Copies share the node.
//
//   Handler letterA = [](API& t) {
//     auto [rune, err] = t.NextRune();
//     if (err || rune != 'a') return false;
//     t.Accept();
//     return true;
//   };
//   letterA(*NewAPI("abc")) == true
class Handler {
 public:
  // No matcher; `bool(h)` is false. Calling it throws format::Fatal.
  Handler() noexcept = default;
  Handler(std::nullptr_t) noexcept {}
  // A Handler running `node`.
  explicit Handler(std::shared_ptr<const HandlerNode> node) noexcept : node_(std::move(node)) {}
  // A Handler running the callable `fn`, any `bool(API&) const` (a lambda, a function, ...).
  template <class Fn>
  requires(!std::is_same_v<std::decay_t<Fn>, Handler> &&
           !std::is_convertible_v<Fn, std::shared_ptr<const HandlerNode>> &&
           std::is_invocable_r_v<bool, const std::decay_t<Fn>&, API&>) Handler(Fn fn)
      : node_(std::make_shared<const detail::FnNode<std::decay_t<Fn>>>(std::move(fn))) {}

  // Runs the matcher on `t`.
  // Hot path: one indirect call; no allocation.
  bool operator()(API& t) const {
    if (node_ == nullptr) [[unlikely]]
      detail::emptyHandlerCalled();
    return node_->Match(t);
  }

  // Whether a matcher is held.
  explicit operator bool() const noexcept { return node_ != nullptr; }

  // The node (null for an empty Handler), for builders that inspect or fuse matchers.
  const HandlerNode* Node() const noexcept { return node_.get(); }
  const std::shared_ptr<const HandlerNode>& NodePtr() const noexcept { return node_; }

  // Fluent composition, defined with the combinators of the matcher vocabulary:
  //   h.Or(other)    = MatchAny(h, other)
  //   h.Then(other)  = MatchSeq(h, other)
  //   h.Times(n)     = MatchRep(n, h): exactly n repetitions (a negative n repeats without bound)
  //   h.Optional()   = MatchOptional(h)
  Handler Or(const Handler& other) const;
  Handler Then(const Handler& other) const;
  Handler Times(std::int64_t n) const;
  Handler Optional() const;

 private:
  std::shared_ptr<const HandlerNode> node_;
};

}  // namespace quarnel::tokenize

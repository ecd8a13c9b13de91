// Result modifiers: drop a match's runes and tokens, or rewrite its runes (trim, case, replace,
// any text function) while keeping its tokens.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace quarnel::tokenize {

namespace detail {
namespace {

// Consumes what `handler` matches and contributes nothing.
class DropNode final : public AppendingNode {
 public:
  // The body reads the member handler_, because the parameter has already been moved from by the
  // time it runs.
  explicit DropNode(Handler handler) : handler_(std::move(handler)) {
    setFirst(firstOfOne(handler_));
    // Holds even when the wrapped handler makes tokens, since Match clears them before they can
    // reach the parent.
    setTokenFree(true);
  }

  // Hot path: one fork, a reset and a merge; no allocation.
  bool Match(API& t) const override {
    // All work happens on the fork, so a failed match returns without merging anything into t.
    API& c = t.Fork();
    if (!handler_(c)) return false;
    // Reset has to come before Merge: it clears the runes and tokens gathered on the fork but
    // leaves the consumed input in place. Dropping "ab" from "abc" therefore still moves past two
    // runes while adding none.
    c.Reset();
    c.Merge();
    return true;
  }

 private:
  Handler handler_;
};

// How a rewriting modifier turns the matched runes into new ones.
enum class Rewrite { Trim, TrimSpace, ToLower, ToUpper, Replace, Callback };

// Rewrites the runes of what `handler` matches; tokens stay. The rune-level rewrites give what
// the text functions would: invalid runes read as U+FFFD, as in the match's text.
class RewriteNode final : public AppendingNode {
 public:
  RewriteNode(Handler handler, Rewrite rewrite) : handler_(std::move(handler)), rewrite_(rewrite) {
    // Rewriting leaves tokens alone, so this node is token-free exactly when the wrapped handler
    // is.
    setTokenFree(tokenFree(handler_));
  }

  // The setters below run while the node is still mutable, before it is wrapped in a Handler that
  // holds it as const.
  RewriteNode& Cutset(std::string_view cutset, bool left, bool right) {
    const std::vector<Rune> runes = unicode::DecodeRunes(cutset);
    cutset_                       = RuneSet::Of(runes);
    trimLeft_                     = left;
    trimRight_                    = right;
    return *this;
  }
  RewriteNode& Replacement(std::string_view text) {
    // Decoded once here, so Match does no decoding and the caller's text need not outlive this
    // call.
    replacement_ = unicode::DecodeRunes(text);
    return *this;
  }
  RewriteNode& Callback(ModifyFunc modfunc) {
    modfunc_ = std::move(modfunc);
    return *this;
  }

  bool Match(API& t) const override {
    API& c = t.Fork();
    if (!handler_(c)) return false;
    tokenize::Result& result = c.Result();
    switch (rewrite_) {
      case Rewrite::Replace:
        result.SetRunes(std::span<const Rune>(replacement_));
        break;
      // The callback sees the matched runes as text, and the string it returns becomes the new
      // runes, whatever its length.
      case Rewrite::Callback:
        result.SetRunes(modfunc_(runesText(result.RuneView())));
        break;
      // The trims and case changes build a separate vector first, so the view into the result is
      // no longer needed when SetRunes replaces its runes.
      default:
        result.SetRunes(rewritten(result.RuneView()));
        break;
    }
    c.Merge();
    return true;
  }

 private:
  std::vector<Rune> rewritten(std::span<const Rune> matched) const {
    std::vector<Rune> runes(matched.begin(), matched.end());
    // Runs before any trimming, so a cutset containing U+FFFD also strips invalid runes.
    for (Rune& r : runes) {
      if (!unicode::IsValidRune(r)) r = unicode::RuneError;
    }
    // The kept runes are the half-open range [from, to). Trimming "abcab" with cutset "ab" moves
    // from to 2 and to back to 3, leaving "c".
    std::size_t from = 0;
    std::size_t to   = runes.size();
    switch (rewrite_) {
      case Rewrite::Trim:
        // The bound from < to stops the scan when every rune is in the cutset; the right-hand scan
        // then finds an empty range and the result is empty.
        if (trimLeft_) {
          while (from < to && cutset_.Contains(runes[from])) ++from;
        }
        if (trimRight_) {
          while (to > from && cutset_.Contains(runes[to - 1])) --to;
        }
        break;
      case Rewrite::TrimSpace:
        while (from < to && unicode::IsSpace(runes[from])) ++from;
        while (to > from && unicode::IsSpace(runes[to - 1])) --to;
        break;
      case Rewrite::ToLower:
        // Maps one rune to one rune, so the length never changes here.
        for (Rune& r : runes) r = unicode::ToLower(r);
        break;
      case Rewrite::ToUpper:
        for (Rune& r : runes) r = unicode::ToUpper(r);
        break;
      // Replace and Callback are handled in Match and do not get this far.
      default:
        break;
    }
    return std::vector<Rune>(runes.begin() + static_cast<std::ptrdiff_t>(from),
                             runes.begin() + static_cast<std::ptrdiff_t>(to));
  }

  Handler handler_;
  Rewrite rewrite_;
  RuneSet cutset_;
  bool trimLeft_  = false;
  bool trimRight_ = false;
  // Stays empty unless Replacement is called, in which case a match contributes these runes
  // instead of its own.
  std::vector<Rune> replacement_;
  ModifyFunc modfunc_;
};

Handler modifyTrim(Handler handler, std::string_view cutset, bool trimLeft, bool trimRight) {
  auto node = std::make_shared<RewriteNode>(std::move(handler), Rewrite::Trim);
  node->Cutset(cutset, trimLeft, trimRight);
  return Handler(std::shared_ptr<const HandlerNode>(std::move(node)));
}

// Suits the kinds that need no further data; Trim, Replace and Callback also need their setter
// called.
Handler rewrite(Handler handler, Rewrite kind) {
  return Handler(std::make_shared<const RewriteNode>(std::move(handler), kind));
}

}  // namespace
}  // namespace detail

Handler ModifyDrop(Handler handler) {
  return Handler(std::make_shared<const detail::DropNode>(std::move(handler)));
}

// The cutset is a set of single runes, not a prefix or suffix, so "ab" and "ba" trim alike and an
// empty one trims nothing.
Handler ModifyTrim(Handler handler, std::string_view cutset) {
  return detail::modifyTrim(std::move(handler), cutset, true, true);
}

Handler ModifyTrimLeft(Handler handler, std::string_view cutset) {
  return detail::modifyTrim(std::move(handler), cutset, true, false);
}

Handler ModifyTrimRight(Handler handler, std::string_view cutset) {
  return detail::modifyTrim(std::move(handler), cutset, false, true);
}

Handler ModifyTrimSpace(Handler handler) {
  return detail::rewrite(std::move(handler), detail::Rewrite::TrimSpace);
}

Handler ModifyToLower(Handler handler) {
  return detail::rewrite(std::move(handler), detail::Rewrite::ToLower);
}

Handler ModifyToUpper(Handler handler) {
  return detail::rewrite(std::move(handler), detail::Rewrite::ToUpper);
}

Handler ModifyReplace(Handler handler, std::string_view replaceWith) {
  auto node = std::make_shared<detail::RewriteNode>(std::move(handler), detail::Rewrite::Replace);
  node->Replacement(replaceWith);
  return Handler(std::shared_ptr<const HandlerNode>(std::move(node)));
}

// The function runs as soon as the wrapped handler matches, before any enclosing handler has
// finished, so its side effects can come from a match that is later discarded.
Handler ModifyByCallback(Handler handler, ModifyFunc modfunc) {
  auto node = std::make_shared<detail::RewriteNode>(std::move(handler), detail::Rewrite::Callback);
  node->Callback(std::move(modfunc));
  return Handler(std::shared_ptr<const HandlerNode>(std::move(node)));
}

}  // namespace quarnel::tokenize

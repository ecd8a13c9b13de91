// The mechanics of the grammar's hand-written one-pass matchers: the switch that turns them off,
// the rune scanner they read with, and the matcher node they are made as. The matchers
// themselves stand beside the rules they shorten, in those rules' files, each saying which forms
// it reads: the common forms of values, keys, headers, separators and line ends, read in one pass
// instead of through the combinators. Each answers true only where the rule it stands for would
// match the same runes to the same value; anything else it refuses, and the rule runs after it.
// The tables in testdata/ pin those outcomes, and with detail::onePass off every such matcher
// refuses, so that the tests can run the rules alone and compare.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "quarnel/parse/api.hpp"
#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "velkor/parse/runes.hpp"

namespace velkor::parse {

namespace detail {
// Whether the hand-written matchers and the grammar's short paths run: the build's
// VELKOR_ONE_PASS at start. Off, every matcher made by scanner() refuses and parseValue peeks
// the detectors its first rune leaves possible, so that the decoder reads by its combinator
// forms alone. Only the tests switch it, between two decodes.
extern bool onePass;
}  // namespace detail

// The rune at the read position of a tokenizer API: Next() tells it, Take() accepts it and
// looks at the next. At the end of the input or on a read error Next() is -1; what ended the
// input is left to the combinator forms to report.
class RuneScanner {
 public:
  explicit RuneScanner(quarnel::tokenize::API& t) : t_(t) { read(); }
  RuneScanner(const RuneScanner&)            = delete;
  RuneScanner& operator=(const RuneScanner&) = delete;

  quarnel::tokenize::Rune Next() const noexcept { return next_; }
  bool NextIsDigit() const noexcept { return inClass<runes::digit>(next_); }
  template <const RuneClass& runes>
  bool NextIsIn() const noexcept {
    return inClass<runes>(next_);
  }
  bool NextIs(quarnel::tokenize::Rune a, quarnel::tokenize::Rune b) const noexcept {
    return next_ == a || next_ == b;
  }

  // Accepts the rune Next() tells (which must not be -1) and reads the one after it.
  void Take() {
    t_.AcceptWhile([](quarnel::tokenize::Rune) { return true; }, 1);
    read();
  }

  // Takes the runes of the class `runes` that come next, at most `max` of them (no limit when
  // max < 0), and answers how many. The class is a template argument, so that its test is
  // compiled into the loop.
  template <const RuneClass& runes>
  std::int64_t TakeIn(std::int64_t max = -1) {
    return TakeWhile([](quarnel::tokenize::Rune r) { return inClass<runes>(r); }, max);
  }

  // Takes the runes that come next as long as `test(rune)` answers true, at most `max` of them
  // (no limit when max < 0), and answers how many.
  template <class Test>
  std::int64_t TakeWhile(const Test& test, std::int64_t max = -1) {
    const std::int64_t count = t_.AcceptWhile(test, max);
    read();
    return count;
  }

  // Takes the digits that come next, at most `max` of them (no limit when max < 0), and answers
  // how many.
  std::int64_t TakeDigits(std::int64_t max = -1) {
    if (!NextIsDigit()) return 0;
    const std::int64_t count =
        t_.AcceptWhile([](quarnel::tokenize::Rune r) { return inClass<runes::digit>(r); }, max);
    read();
    return count;
  }

  // Takes exactly `count` digits; false (some taken maybe) when fewer come.
  bool TakeExactDigits(std::int64_t count) { return TakeDigits(count) == count; }

  // Takes the rune `r`; false when Next() is another one.
  bool TakeRune(quarnel::tokenize::Rune r) {
    if (next_ != r) return false;
    Take();
    return true;
  }

 private:
  // Looks at the next rune without reading it pending.
  void read() {
    if (t_.PeekRuneFast(next_)) return;
    const auto [rune, err] = t_.NextRune();
    next_                  = err ? -1 : rune;
    t_.DropPendingRead();
  }

  quarnel::tokenize::API& t_;
  quarnel::tokenize::Rune next_ = -1;
};

// A hand-written matcher whose matches start with one of the ASCII runes of `starts` (or with a
// rune beyond ASCII), so that the parser skips it, without running it, where another ASCII rune
// comes next. Every hand-written matcher of the grammar is one of these, so that it refuses
// while detail::onePass is off. It only appends runes and tokens to the API it runs on and reads
// with RuneScanner, which leaves no read pending, so the parser runs it straight on its root.
template <class Scan>
class ScanNode final : public quarnel::tokenize::HandlerNode {
 public:
  ScanNode(const RuneClass& starts, Scan scan) : scan_(std::move(scan)) {
    StartsOnlyWith(starts.ascii[0], starts.ascii[1]);
    DeclareAppendsOnly(true);
  }

  bool Match(quarnel::tokenize::API& t) const override { return detail::onePass && scan_(t); }

 private:
  Scan scan_;
};

// The matcher `scan`, a bool(quarnel::tokenize::API&), starting only as ScanNode says.
template <class Scan>
quarnel::tokenize::Handler scanner(const RuneClass& starts, Scan scan) {
  return quarnel::tokenize::Handler(
      std::make_shared<const ScanNode<Scan>>(starts, std::move(scan)));
}

// Accepts what the hand-written matcher `shortcut` matches. While detail::onePass is off it is
// not run at all (it would refuse), so that reading by the rules alone costs no look at it.
inline bool acceptShortcut(quarnel::parse::API& api, const quarnel::tokenize::Handler& shortcut) {
  return detail::onePass && api.Accept(shortcut);
}

// `shortcut` where the hand-written matchers run, else `rule`: for a shortcut that stands in for
// a rule form (matching what it matches, or less, to the same result).
inline const quarnel::tokenize::Handler& shortcutOr(const quarnel::tokenize::Handler& shortcut,
                                                    const quarnel::tokenize::Handler& rule) {
  return detail::onePass ? shortcut : rule;
}

// Spaces and tabs, none or more.
inline void takeBlanks(RuneScanner& s) { s.TakeIn<runes::blank>(); }

// Spaces and tabs, fewer than runChunk (4096, see grammar.hpp) of them: false, some taken, on a
// longer run, which the grammar reads in runs.
inline bool takeShortBlanks(RuneScanner& s) { return s.TakeIn<runes::blank>(4096) < 4096; }

}  // namespace velkor::parse

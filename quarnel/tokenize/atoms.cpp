// Rune and text matchers: rune sets, literal texts, newlines, end of line and end of input.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/read/read.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace quarnel::tokenize {

namespace detail {

// ---- RuneSet ----

RuneSet RuneSet::Range(Rune lo, Rune hi) {
  RuneSet set;
  set.addRange(lo, hi);
  return set;
}

// ASCII runes go straight into two 64-bit words: r >> 6 picks the word and r & 63 the bit, so 'x'
// (120) is word 1, bit 56.
RuneSet RuneSet::Of(std::span<const Rune> runes) {
  RuneSet set;
  for (Rune r : runes) {
    if (r >= 0 && r < 128) {
      set.ascii_[r >> 6] |= std::uint64_t{1} << (r & 63);
      continue;
    }
    // A value that is no valid rune, such as -1 or the surrogate 0xD800, stands for U+FFFD here.
    // Range does no such mapping and keeps its bounds as given.
    if (!unicode::IsValidRune(r)) r = unicode::RuneError;
    set.addRange(r, r);
  }
  return set;
}

RuneSet RuneSet::OfRanges(std::span<const std::pair<Rune, Rune>> ranges) {
  // The ASCII runes as bits, the others as pieces made disjoint in one pass once in order.
  RuneSet set;
  Ranges pieces;
  // One input range can leave two pieces, one below zero and one above ASCII, hence twice the
  // room.
  pieces.reserve(2 * ranges.size());
  for (const auto& [lo, hi] : ranges) {
    if (hi < lo) continue;
    for (Rune r = std::max<Rune>(lo, 0); r <= std::min<Rune>(hi, 127); ++r) {
      set.ascii_[r >> 6] |= std::uint64_t{1} << (r & 63);
    }
    if (lo < 0) pieces.emplace_back(lo, std::min<Rune>(hi, -1));
    if (hi >= 128) pieces.emplace_back(std::max<Rune>(lo, 128), hi);
  }
  // unite relies on its input being in order of starts; unsorted pieces would be joined wrongly
  // and containsSlow could then miss runes.
  std::sort(pieces.begin(), pieces.end());
  // Uniting with an empty list joins the pieces among themselves: {128,300}, {150,160}, {200,400},
  // {401,401}, {403,410} become {128,401}, {403,410}.
  set.ranges_ = unite(pieces, Ranges());
  return set;
}

// The test's answers for ASCII are worked out once and kept as bits; the test itself stays in the
// set for the other runes. A set with a test can be added to others, but Remove refuses it.
RuneSet RuneSet::OfPredicate(Predicate test) {
  RuneSet set;
  for (Rune r = 0; r < 128; ++r) {
    if (test(r)) set.ascii_[r >> 6] |= std::uint64_t{1} << (r & 63);
  }
  set.predicates_.push_back(test);
  return set;
}

RuneSet::Ranges RuneSet::unite(const Ranges& a, const Ranges& b) {
  // Both in order of their starts at once, each range joining the last one where they touch.
  Ranges out;
  out.reserve(a.size() + b.size());
  auto nextA = a.begin();
  auto nextB = b.begin();
  while (nextA != a.end() || nextB != b.end()) {
    // Takes the range that starts first from either list, and the one from `a` when both start at
    // the same rune.
    const bool fromB    = nextA == a.end() || (nextB != b.end() && nextB->first < nextA->first);
    const auto [lo, hi] = fromB ? *nextB++ : *nextA++;
    // Compared in 64 bits, as adding 1 to a range that ends at the largest int32 would overflow.
    // The + 1 also joins mere neighbours, such as 400 and 401.
    if (!out.empty() && std::int64_t{lo} <= std::int64_t{out.back().second} + 1) {
      // The maximum is needed because a later range can end inside an earlier one: {150,160} after
      // {128,300} must not shorten it.
      out.back().second = std::max(out.back().second, hi);
    } else {
      out.emplace_back(lo, hi);
    }
  }
  return out;
}

RuneSet::Ranges RuneSet::invert(const Ranges& a) {
  // The gaps of `a` over all of int32, less the ASCII runes.
  Ranges gaps;
  // One past the end of the last range seen, held in 64 bits so that a range ending at the largest
  // int32 leaves `next` above it and no gap follows.
  std::int64_t next = std::numeric_limits<Rune>::min();
  for (const auto& [lo, hi] : a) {
    if (lo > next) gaps.emplace_back(static_cast<Rune>(next), lo - 1);
    next = std::int64_t{hi} + 1;
  }
  if (next <= std::numeric_limits<Rune>::max()) {
    gaps.emplace_back(static_cast<Rune>(next), std::numeric_limits<Rune>::max());
  }
  // Gaps may run across 0..127, which ranges_ must not hold since those runes live in ascii_. An
  // empty `a` has one gap, all of int32, and comes out as two ranges: the negatives, and 128
  // upwards.
  Ranges out;
  for (const auto& [lo, hi] : gaps) {
    if (lo < 0) out.emplace_back(lo, std::min<Rune>(hi, -1));
    if (hi >= 128) out.emplace_back(std::max<Rune>(lo, 128), hi);
  }
  return out;
}

void RuneSet::addRange(Rune lo, Rune hi) {
  // A reversed range adds nothing, so Range(5, 4) is the empty set.
  if (hi < lo) return;
  for (Rune r = std::max<Rune>(lo, 0); r <= std::min<Rune>(hi, 127); ++r) {
    ascii_[r >> 6] |= std::uint64_t{1} << (r & 63);
  }
  // A range wholly in ASCII is done once its bits are set, and ranges_ needs no merge.
  if (lo >= 0 && hi < 128) return;
  Ranges more;
  if (lo < 0) more.emplace_back(lo, std::min<Rune>(hi, -1));
  if (hi >= 128) more.emplace_back(std::max<Rune>(lo, 128), hi);
  // `more` is already in order and disjoint, so it can become ranges_ as it stands; otherwise
  // unite keeps that order.
  if (ranges_.empty()) {
    ranges_ = std::move(more);
  } else {
    ranges_ = unite(ranges_, more);
  }
}

bool RuneSet::Add(const RuneSet& other) {
  // A complemented set cannot be merged field by field, so the call returns false with this set
  // unchanged. Callers have to check the result, as firstOfSeq and firstOfAny do.
  if (complement_ || other.complement_) return false;
  ascii_[0] |= other.ascii_[0];
  ascii_[1] |= other.ascii_[1];
  if (ranges_.empty()) {
    ranges_ = other.ranges_;
  } else if (!other.ranges_.empty()) {
    ranges_ = unite(ranges_, other.ranges_);
  }
  for (Predicate test : other.predicates_) {
    // Tests are compared by address, so adding the same class twice does not make containsSlow run
    // its test twice.
    if (std::find(predicates_.begin(), predicates_.end(), test) == predicates_.end()) {
      predicates_.push_back(test);
    }
  }
  return true;
}

bool RuneSet::Remove(const RuneSet& other) {
  // What a test accepts cannot be cut out of ranges, so both sets must be free of tests. That also
  // turns away complemented sets, since Complement sets complement_ only where there are tests.
  if (!predicates_.empty() || !other.predicates_.empty()) return false;
  ascii_[0] &= ~other.ascii_[0];
  ascii_[1] &= ~other.ascii_[1];
  // Difference by way of complements: a less b is the inverse of (inverse of a, united with b).
  // {128,200} less {150,160} leaves {128,149} and {161,200}.
  ranges_ = invert(unite(invert(ranges_), other.ranges_));
  return true;
}

RuneSet RuneSet::Complement() const {
  RuneSet set   = *this;
  // The ASCII bits are flipped in both cases below, so complement_ concerns only the runes outside
  // ASCII.
  set.ascii_[0] = ~ascii_[0];
  set.ascii_[1] = ~ascii_[1];
  if (predicates_.empty()) {
    set.ranges_ = invert(ranges_);
  } else {
    // Ranges and tests stay as they are and only the flag turns, so complementing twice gives the
    // first set back.
    set.complement_ = !complement_;
  }
  return set;
}

bool RuneSet::containsSlow(Rune r) const noexcept {
  // Finds the first range starting after r; as the ranges are in order and disjoint, only the one
  // before it can hold r. With {128,401}, {403,410} and r = 402 that is the first, which ends too
  // early. complement_ is not looked at here, so the answer is that of the set before
  // complementing.
  const auto at =
      std::upper_bound(ranges_.begin(), ranges_.end(), r,
                       [](Rune value, const auto& range) { return value < range.first; });
  if (at != ranges_.begin() && r <= std::prev(at)->second) return true;
  for (Predicate test : predicates_) {
    if (test(r)) return true;
  }
  return false;
}

std::string runesText(std::span<const Rune> runes) {
  std::string text;
  text.reserve(runes.size());
  for (Rune r : runes) unicode::AppendRune(text, r);
  return text;
}

void FirstKnowingNode::setFirst(std::optional<FirstRunes> first) noexcept {
  first_ = std::move(first);
  // Start bits are published only for a handler that has to consume a rune. One that can match
  // nothing may succeed in front of a rune outside its set, so ruling it out by the next rune
  // would be wrong.
  if (first_.has_value() && !first_->empty) {
    StartsOnlyWith(first_->set.AsciiBits(0), first_->set.AsciiBits(1));
  }
}

std::optional<FirstRunes> firstOfOne(const Handler& h, bool mayBeEmpty) {
  const FirstRunes* first = firstOf(h);
  if (first == nullptr) return std::nullopt;
  std::optional<FirstRunes> made = *first;
  // The flag can only be raised here: a handler that may match nothing stays so, whatever
  // mayBeEmpty says.
  made->empty                    = made->empty || mayBeEmpty;
  return made;
}

std::optional<FirstRunes> firstOfSeq(std::span<const Handler> handlers) {
  // Starts as the sequence of no handlers, which matches without consuming.
  std::optional<FirstRunes> made = FirstRunes{RuneSet(), true};
  for (const Handler& h : handlers) {
    const FirstRunes* first = firstOf(h);
    if (first == nullptr || !made->set.Add(first->set)) return std::nullopt;
    // Handlers add their runes up to the first that must consume; what follows cannot come first.
    // An optional '-' before a digit gives '-' and 0 to 9, and the handlers after the digit are
    // not asked.
    if (!first->empty) {
      made->empty = false;
      break;
    }
  }
  return made;
}

std::optional<FirstRunes> firstOfAny(std::span<const Handler> handlers) {
  std::optional<FirstRunes> made = FirstRunes{};
  for (const Handler& h : handlers) {
    const FirstRunes* first = firstOf(h);
    // One alternative with unknown first runes, or with a set that cannot be added, makes the
    // whole choice unknown; a partial set would deny runes that can start a match.
    if (first == nullptr || !made->set.Add(first->set)) return std::nullopt;
    made->empty = made->empty || first->empty;
  }
  return made;
}

namespace {

// One rune of a set.
class RuneSetNode final : public HandlerNode {
 public:
  explicit RuneSetNode(RuneSet set) : first_{std::move(set), false} {
    StartsOnlyWith(first_.set.AsciiBits(0), first_.set.AsciiBits(1));
    DeclareAppendsOnly(true);
  }

  // Hot path: one read, one set test, one accept; no allocation.
  bool Match(API& t) const override {
    const RuneSet& set = first_.set;
    // With a limit of 1 the count is 1 on a match, and 0 for a rune outside the set, at the end of
    // input or at a read error.
    return t.AcceptWhile([&set](Rune rune) { return set.Contains(rune); }, 1) == 1;
  }

  const void* Describe(int kind) const override {
    if (kind == describeRuneSet) return &first_.set;
    // For these yes-or-no questions a non-null pointer is the whole answer; the other kinds return
    // a pointer into the node, good only while the node lives.
    if (kind == describeAppendsOnly || kind == describeTokenFree) return this;
    if (kind == describeFirst) return &first_;
    return nullptr;
  }

 private:
  FirstRunes first_;  // its set is the node's set: what the node matches is what it starts with
};

// One U+FFFD read from an invalid input byte.
class InvalidByteNode final : public TokenFreeNode {
 public:
  InvalidByteNode() {
    const Rune starts[] = {unicode::RuneError};
    setFirst(FirstRunes{RuneSet::Of(starts), false});
  }

  bool Match(API& t) const override {
    const auto [rune, err] = t.NextRune();
    // An encoded U+FFFD in the input reads as the same rune, so the API is asked, while the rune
    // is still pending, whether it came from an invalid byte.
    if (err || rune != unicode::RuneError || !t.NextRuneIsInvalidByte()) return false;
    t.Accept();
    return true;
  }
};

// One rune the caller's test accepts.
class CallbackNode final : public TokenFreeNode {
 public:
  // Nothing is known of what the callback accepts, so no first runes are set.
  explicit CallbackNode(std::function<bool(Rune)> callback) : callback_(std::move(callback)) {}

  bool Match(API& t) const override {
    const auto [rune, err] = t.NextRune();
    if (err || !callback_(rune)) return false;
    t.Accept();
    return true;
  }

 private:
  std::function<bool(Rune)> callback_;
};

// A fixed run of runes, compared one by one on the API itself.
class StrNode final : public TokenFreeNode {
 public:
  explicit StrNode(std::vector<Rune> runes) : runes_(std::move(runes)) {
    // An empty text matches anywhere without consuming, so it has no first rune to publish.
    if (!runes_.empty()) {
      setFirst(FirstRunes{RuneSet::Of({&runes_[0], 1}), false});
    }
  }

  // Hot path: a read and a compare per rune; no fork, no allocation.
  bool Match(API& t) const override {
    for (Rune expected : runes_) {
      const auto [rune, err] = t.NextRune();
      // Runes accepted before a mismatch stay accepted on `t`; going back to the start is up to
      // the caller, for instance by matching on a fork.
      if (err || rune != expected) return false;
      t.Accept();
    }
    return true;
  }

  const void* Describe(int kind) const override {
    if (kind == describeStr) return &runes_;
    return TokenFreeNode::Describe(kind);
  }

 private:
  std::vector<Rune> runes_;
};

// A fixed run of runes, each in one of two forms (upper and lower case).
class StrNoCaseNode final : public TokenFreeNode {
 public:
  explicit StrNoCaseNode(std::vector<std::pair<Rune, Rune>> forms) : forms_(std::move(forms)) {}

  bool Match(API& t) const override {
    for (const auto& [upper, lower] : forms_) {
      const auto [rune, err] = t.NextRune();
      // Only the two stored forms count: for U+01C5 they are U+01C4 and U+01C6, so the title case
      // rune itself is refused.
      if (err || (rune != upper && rune != lower)) return false;
      t.Accept();
    }
    return true;
  }

 private:
  std::vector<std::pair<Rune, Rune>> forms_;
};

// The newline starting with `rune`, read pending on `t`: LF, or CR and LF, accepted.
bool acceptNewline(API& t, Rune rune) {
  if (rune == '\n') {
    t.Accept();
    return true;
  }
  if (rune != '\r') return false;
  // The CR is accepted before the next rune is known, so after a lone CR the function returns
  // false with that CR already taken from `t`.
  t.Accept();
  const auto [next, nextErr] = t.NextRune();
  if (nextErr || next != '\n') return false;
  t.Accept();
  return true;
}

// CR LF or LF.
class NewlineNode final : public TokenFreeNode {
 public:
  NewlineNode() {
    const Rune starts[] = {'\r', '\n'};
    setFirst(FirstRunes{RuneSet::Of(starts), false});
  }
  bool Match(API& t) const override {
    const auto [rune, err] = t.NextRune();
    return !err && acceptNewline(t, rune);
  }
};

// The end of the input, looked at on a fork that is never merged.
class EndOfFileNode final : public TokenFreeNode {
 public:
  bool Match(API& t) const override {
    API& f         = t.Fork();
    // The result is copied out before the fork is disposed of.
    const auto got = f.NextRune();
    f.Dispose();
    // Compared with the end-of-file error itself, so another read error does not pass for the end
    // of the input.
    return got.second == read::EndOfFile();
  }
};

// A newline, or the end of the input (not consumed).
class EndOfLineNode final : public TokenFreeNode {
 public:
  bool Match(API& t) const override {
    const auto [rune, err] = t.NextRune();
    if (err) {
      if (!(err == read::EndOfFile())) return false;
      dropPendingRead(t);
      return true;
    }
    return acceptNewline(t, rune);
  }
};

// Whether a CR LF pair starts at `t`'s position, looked at on a fork of `t` (which also drops
// `t`'s pending read).
bool crlfAhead(API& t) {
  API& f = t.Fork();
  // The first rune is skipped untested: the caller must already have read a CR at this position.
  static_cast<void>(f.NextRune());
  f.Accept();
  const auto [next, err] = f.NextRune();
  const bool newline     = !err && next == '\n';
  f.Dispose();
  return newline;
}

// Every rune up to a newline or the end of the input.
class UntilEndOfLineNode final : public TokenFreeNode {
 public:
  // Hot path: a read, two compares and an accept per rune; a CR looks one rune ahead on a fork.
  bool Match(API& t) const override {
    for (;;) {
      const auto [rune, err] = t.NextRune();
      // A read error ends the text just as the end of input does, and the match still succeeds,
      // even with no rune taken.
      if (err || rune == '\n') break;
      if (rune == '\r') {
        if (crlfAhead(t)) return true;
        // The fork dropped the pending read, so the lone CR is read again before it is accepted.
        // In "a\r\r\nb" the first CR is taken this way and the second, which starts a CR LF, ends
        // the match at "a\r".
        static_cast<void>(t.NextRune());
      }
      t.Accept();
    }
    dropPendingRead(t);
    return true;
  }
};

// One or more of space, tab, CR LF and LF.
class WhitespaceNode final : public TokenFreeNode {
 public:
  WhitespaceNode() {
    const Rune starts[] = {' ', '\t', '\r', '\n'};
    setFirst(FirstRunes{RuneSet::Of(starts), false});
  }
  bool Match(API& t) const override {
    bool any = false;
    for (;;) {
      const auto [rune, err] = t.NextRune();
      if (err) break;
      if (rune == ' ' || rune == '\t' || rune == '\n') {
        t.Accept();
        any = true;
        continue;
      }
      if (rune != '\r') break;
      // A lone CR is not whitespace and stays unread: " \rx" matches just the space, while "\rx"
      // fails.
      if (!crlfAhead(t)) return any;
      // Both runes are known from the look ahead, so CR and LF are read again and accepted without
      // a test.
      static_cast<void>(t.NextRune());
      t.Accept();
      static_cast<void>(t.NextRune());
      t.Accept();
      any = true;
    }
    if (!any) return false;
    dropPendingRead(t);
    return true;
  }
};

Handler shared(std::shared_ptr<const HandlerNode> node) { return Handler(std::move(node)); }

// Plain functions with one address each, so RuneSet::Add can recognise a class it already holds.
bool isLetter(Rune r) noexcept { return unicode::IsLetter(r); }
bool isUpper(Rune r) noexcept { return unicode::IsUpper(r); }
bool isLower(Rune r) noexcept { return unicode::IsLower(r); }

}  // namespace

Handler makeRuneSetHandler(RuneSet set) {
  return Handler(std::make_shared<const RuneSetNode>(std::move(set)));
}

}  // namespace detail

using detail::makeRuneSetHandler;
using detail::RuneSet;

Handler MatchRune(Rune expected) { return makeRuneSetHandler(RuneSet::Range(expected, expected)); }

Handler MatchRunes(std::span<const Rune> expected) {
  return makeRuneSetHandler(RuneSet::Of(expected));
}

Handler MatchRuneRange(Rune start, Rune end, filepos caller) {
  // Equal ends are fine and give one rune. Without this check a reversed range would quietly
  // become an empty set that never matches.
  if (end < start) {
    format::CallerPanic(
        "MatchRuneRange", caller,
        "Handler: {name} definition error at {caller}: end %q must not be < start %q", end, start);
  }
  return makeRuneSetHandler(RuneSet::Range(start, end));
}

Handler MatchRuneByCallback(std::function<bool(Rune)> callback) {
  return Handler(std::make_shared<const detail::CallbackNode>(std::move(callback)));
}

Handler MatchStr(std::string_view expected) {
  std::vector<Rune> runes = unicode::DecodeRunes(expected);
  // A text of one rune becomes a rune set, which can answer describeRuneSet; an empty text stays a
  // StrNode and matches nothing consumed.
  if (runes.size() == 1) return makeRuneSetHandler(RuneSet::Range(runes[0], runes[0]));
  return Handler(std::make_shared<const detail::StrNode>(std::move(runes)));
}

Handler MatchStrNoCase(std::string_view expected) {
  std::vector<std::pair<Rune, Rune>> forms;
  for (Rune r : unicode::DecodeRunes(expected)) {
    // A rune without case, such as '1', gets the same form twice.
    forms.emplace_back(unicode::ToUpper(r), unicode::ToLower(r));
  }
  if (forms.size() == 1) return MatchRunes(forms[0].first, forms[0].second);
  return Handler(std::make_shared<const detail::StrNoCaseNode>(std::move(forms)));
}

Handler MatchEndOfLine() { return detail::shared(std::make_shared<const detail::EndOfLineNode>()); }

Handler MatchEndOfFile() {
  // Built once on the first call, also when threads race for it, and shared by the callers; the
  // node holds no state that a match could change.
  static const Handler endOfFile(std::make_shared<const detail::EndOfFileNode>());
  return endOfFile;
}

Handler MatchUntilEndOfLine() {
  return detail::shared(std::make_shared<const detail::UntilEndOfLineNode>());
}

Handler MatchAnyRune() {
  // The complement of the empty set holds the whole int32 range, so U+FFFD read from an invalid
  // byte matches too.
  static const Handler anyRune = makeRuneSetHandler(RuneSet().Complement());
  return anyRune;
}

Handler MatchValidRune() {
  // Leaves out U+FFFD however it came about, so a properly encoded U+FFFD is refused along with
  // invalid bytes.
  static const Handler validRune =
      makeRuneSetHandler(RuneSet::Range(unicode::RuneError, unicode::RuneError).Complement());
  return validRune;
}

Handler MatchInvalidRune() {
  static const Handler invalidRune =
      makeRuneSetHandler(RuneSet::Range(unicode::RuneError, unicode::RuneError));
  return invalidRune;
}

Handler MatchInvalidByte() {
  static const Handler invalidByte(std::make_shared<const detail::InvalidByteNode>());
  return invalidByte;
}

Handler MatchNewline() { return detail::shared(std::make_shared<const detail::NewlineNode>()); }

Handler MatchBlank() { return MatchRunes(' ', '\t'); }

Handler MatchBlanks() { return MatchOneOrMore(MatchBlank()); }

Handler MatchWhitespace() {
  return detail::shared(std::make_shared<const detail::WhitespaceNode>());
}

Handler MatchUnicodeSpace() {
  // The first two entries end up as ASCII bits, the others as ranges. U+200B, right after 0x200A,
  // is not in the table.
  static constexpr std::pair<Rune, Rune> spaces[] = {
      {0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680},
      {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
  return MatchOneOrMore(makeRuneSetHandler(RuneSet::OfRanges(spaces)));
}

Handler MatchASCII() { return makeRuneSetHandler(RuneSet::Range(0x00, 0x7F)); }
Handler MatchASCIILower() { return makeRuneSetHandler(RuneSet::Range('a', 'z')); }
Handler MatchASCIIUpper() { return makeRuneSetHandler(RuneSet::Range('A', 'Z')); }

Handler MatchUnicodeLetter() { return makeRuneSetHandler(RuneSet::OfPredicate(detail::isLetter)); }
Handler MatchUnicodeLower() { return makeRuneSetHandler(RuneSet::OfPredicate(detail::isLower)); }
Handler MatchUnicodeUpper() { return makeRuneSetHandler(RuneSet::OfPredicate(detail::isUpper)); }

Handler MatchHexDigit() {
  // The three ranges do not overlap, so their order has no effect on what matches.
  return MatchAny(MatchRuneRange('0', '9'), MatchRuneRange('a', 'f'), MatchRuneRange('A', 'F'));
}

}  // namespace quarnel::tokenize

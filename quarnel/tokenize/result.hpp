// Tokenizer results: the Token a token maker produces and the Result each tokenizer API gathers
// (accepted runes, made tokens, cursor, read position). Fed by the tokenizer API and the matcher
// vocabulary; read by the parser and the grammar.
//
// Storage: a Result of a run holds the runes it accepted as a stretch of the run's rune buffer
// (no copy); runes set by modifiers, and tokens, go to two stacks shared by all APIs of the run,
// a fork's stretch starting where its parent's ends, so forking and merging move indexes instead
// of copying lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/filepos.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/read/read.hpp"
#include "quarnel/tokenize/cursor.hpp"
#include "quarnel/tokenize/value.hpp"

namespace quarnel::tokenize {

// Token is what a token maker produces: the runes it was made from, its type and its value
// (each an Any; the toolkit and the grammar use short texts as types, such as "ip").
//
//   Token{{'1','0'}, "ip", "10"}.String() == "ip(\"10\")"
struct Token {
  // The runes the token was made from, its type and its value.
  std::vector<Rune> Runes;
  Any Type;
  Any Value;

  // The token's text: the type (empty when none, else its %v text), then
  //   - for a group value: the tokens' texts joined by " " between "[" and "]":
  //       net[ip("10.0.0.1") x(97)]
  //   - otherwise "(" + the value text + ")", the value text being empty for none, the quoted
  //     text (%q) for a text, the decimal code point for a rune, true/false for a boolean, and
  //     "(" + %T + ")" + %v for every other kind:
  //       ip("10.0.0.1")   ()   x(97)   n((int64)5)   f((float64)1.5)
  std::string String() const;

  friend bool operator==(const Token& a, const Token& b) {
    return a.Runes == b.Runes && a.Type == b.Type && a.Value == b.Value;
  }
};

class Result;

namespace detail {

class DirectRead;

// One Result's stretch of a run-wide stack: [start, end), or, once it had to make room for
// another Result's stretch, its own list `side`.
template <class Element>
struct Region {
  std::int64_t start = 0;
  std::int64_t end   = 0;
  bool aside         = false;
  std::vector<Element> side;
  std::size_t slot = static_cast<std::size_t>(-1);  // its place in the stack's list, if listed

  std::int64_t Size() const noexcept {
    return aside ? static_cast<std::int64_t>(side.size()) : end - start;
  }
};

// A stack of runes or tokens shared by the Results of one run. Regions follow their parent's
// region; merging a child that starts where its parent ends just moves the parent's end. When a
// region must grow over the live data of another one (a fork that was dropped without Dispose
// and is still readable), that data is copied aside first. Grown storage keeps the old block
// until the stack is trimmed (see Trim), so references handed out stay valid until then.
template <class Element>
class Stack {
 public:
  Stack()                        = default;
  Stack(const Stack&)            = delete;
  Stack& operator=(const Stack&) = delete;

  // Lists `region` as one whose data the stack keeps readable, or no longer (a region not
  // listed must hold its data aside or none).
  void Register(Region<Element>& region);
  void Unregister(Region<Element>& region) noexcept;
  // Copies the data of `region` aside, so nothing done on the stack can change it, and unlists
  // it. For a region that is no longer written by the stack's users in order.
  void Abandon(Region<Element>& region);
  // Empties `region` (its data aside included) and unlists it.
  void Release(Region<Element>& region) noexcept;
  // When no region holds data in the stack any more: frees the blocks left behind by growth,
  // and a block grown beyond `keep` elements (the next append starts a small one). Views of
  // the stack's data handed out earlier are invalid afterwards.
  // Hot path: a compare while the stack holds data or nothing was grown.
  void Trim(std::int64_t keep) noexcept {
    if (!grown_ || top_ != 0) return;
    trimSlow(keep);
  }
  // Whether Trim may have anything to free (blocks were retired or the block is large).
  bool Grown() const noexcept { return grown_; }

  // The elements of `region`, valid until the region changes.
  std::span<const Element> View(const Region<Element>& region) const noexcept {
    if (region.aside) return {region.side.data(), region.side.size()};
    if (region.end == region.start) return {};
    return {data_ + region.start, static_cast<std::size_t>(region.end - region.start)};
  }

  // Appends `value` to `region`.
  // Hot path: a region at the top of the stack, or an empty one (moved there), writes in place;
  // no allocation once grown.
  template <class Arg>
  QUARNEL_TOKENIZE_HOT void Append(Region<Element>& region, Arg&& value) {
    if (region.end != top_ && region.start == region.end) region.start = region.end = top_;
    if (!region.aside && region.end == top_ && region.end < capacity_) [[likely]] {
      data_[region.end] = std::forward<Arg>(value);
      top_              = ++region.end;
      return;
    }
    appendSlow(region, std::forward<Arg>(value));
  }

  // Appends a slot to `region` and returns it for the caller to fill in. A slot that held a
  // dropped element still holds it (and its storage, to be reused): overwrite every part.
  // Hot path: a region at the top of the stack, or an empty one (moved there), takes the next
  // slot in place; no allocation once grown.
  QUARNEL_TOKENIZE_HOT Element& AppendSlot(Region<Element>& region) {
    if (region.end != top_ && region.start == region.end) region.start = region.end = top_;
    if (!region.aside && region.end == top_ && region.end < capacity_) [[likely]] {
      Element& slot = data_[region.end];
      top_          = ++region.end;
      return slot;
    }
    return appendSlotSlow(region);
  }

  // The elements of `region`, to be changed in place; valid until the region changes.
  std::span<Element> MutableView(Region<Element>& region) noexcept {
    if (region.aside) return {region.side.data(), region.side.size()};
    if (region.end == region.start) return {};
    return {data_ + region.start, static_cast<std::size_t>(region.end - region.start)};
  }

  // Empties `region`.
  // Hot path: moves indexes only.
  QUARNEL_TOKENIZE_HOT void Clear(Region<Element>& region) noexcept {
    if (region.aside) [[unlikely]] {
      clearAside(region);
      return;
    }
    if (region.end == top_) top_ = region.start;
    region.end = region.start;
  }

  // Whether `region` holds nothing and keeps nothing aside: such a region may stand anywhere
  // (appending first moves it to the top), so forking and merging need not move it.
  static bool Bare(const Region<Element>& region) noexcept {
    return region.start == region.end && !region.aside;
  }
  // Bare for a listed region, in one compare: a listed region kept aside always has
  // start != end (only regions holding data are set aside; emptied, a listed one comes back).
  static bool ListedBare(const Region<Element>& region) noexcept {
    return region.start == region.end;
  }

  // Appends the elements of `child` to `parent` and empties `child`.
  // Hot path: a child that starts where its parent ends is taken over by moving the end.
  QUARNEL_TOKENIZE_HOT void MergeInto(Region<Element>& parent, Region<Element>& child) {
    if (!parent.aside && !child.aside && parent.end == child.start) [[likely]] {
      parent.end  = child.end;
      child.start = child.end;
      return;
    }
    mergeSlow(parent, child);
  }

  // Appends `count` elements from `from` (which must not lie in this stack's free part).
  // Hot path: a region at the top of the stack with room copies them in place.
  void AppendRange(Region<Element>& region, const Element* from, std::int64_t count) {
    if (!region.aside && region.end == top_ && count <= capacity_ - region.end) [[likely]] {
      std::copy(from, from + count, data_ + region.end);
      top_ = region.end += count;
      return;
    }
    for (std::int64_t i = 0; i < count; ++i) Append(region, from[i]);
  }

  // Moves an empty region that keeps no data aside to the top of the stack, where appending to
  // it writes in place.
  void PlaceAtTop(Region<Element>& region) noexcept {
    if (!region.aside && region.start == region.end) region.start = region.end = top_;
  }
  // Moves such an empty region to where `next` starts, so that `next` can be merged into it by
  // moving its end; `next` must keep no data aside either.
  void PlaceBefore(Region<Element>& region, const Region<Element>& next) noexcept {
    if (!region.aside && region.start == region.end && !next.aside) {
      region.start = region.end = next.start;
    }
  }

  // Drops what `child` held and starts it, empty, where `parent` ends.
  // Hot path: moves indexes only.
  QUARNEL_TOKENIZE_HOT void StartAfter(Region<Element>& child,
                                       const Region<Element>& parent) noexcept {
    if (child.aside) [[unlikely]] {
      child.side.clear();
      child.aside = false;
    } else if (child.end == top_) {
      top_ = child.start;
    }
    child.start = child.end = parent.aside ? top_ : parent.end;
  }

 private:
  // Runes are passed by value (nothing escapes to memory on the hot path), tokens by reference.
  void appendSlow(Region<Element>& region,
                  Element value) requires std::is_trivially_copyable_v<Element>;
  void appendSlow(Region<Element>& region,
                  const Element& value) requires(!std::is_trivially_copyable_v<Element>);
  void appendSlow(Region<Element>& region,
                  Element&& value) requires(!std::is_trivially_copyable_v<Element>);
  // Makes room for one element at region.end (in place); an empty region moves to the top first.
  void makeRoom(Region<Element>& region);
  Element& appendSlotSlow(Region<Element>& region);
  void clearAside(Region<Element>& region) noexcept;
  void trimSlow(std::int64_t keep) noexcept;
  void mergeSlow(Region<Element>& parent, Region<Element>& child);
  void setAside(Region<Element>& region);

  Element* data_         = nullptr;
  std::int64_t capacity_ = 0;
  std::int64_t top_      = 0;  // no region's data reaches beyond top_
  std::unique_ptr<Element[]> block_;
  std::vector<std::unique_ptr<Element[]>> retired_;
  bool grown_ = false;  // blocks were retired, or the block is beyond what Trim keeps
  std::vector<Region<Element>*> regions_;
};

// The two stacks of one run.
// The two stacks of one run, and where the run's input stands, from which every Result of the
// run computes its own cursor: the runes flushed so far, and the cursor at the oldest rune the
// rune buffer still holds (flushCursor.Rune + the buffer's Retained() == flushed).
struct Store {
  Stack<Rune> runes;
  Stack<Token> tokens;
  // The run's rune buffer; null for a Result made on its own, which holds its cursor itself.
  const read::Buffer* buffer = nullptr;
  // The root's Result, which may hold flushed runes in the buffer (see FlushInput); null for a
  // Result made on its own.
  Result* root         = nullptr;
  std::int64_t flushed = 0;
  Cursor flushCursor;

  // Trims both stacks (see Stack::Trim).
  // Hot path: one check while neither has grown.
  void TrimStacks(std::int64_t keep) noexcept {
    if (!runes.Grown() && !tokens.Grown()) [[likely]]
      return;
    runes.Trim(keep);
    tokens.Trim(keep);
  }
};

template <class Value>
inline constexpr bool isRuneSourceKind =
    std::is_same_v<Value, std::string> || std::is_same_v<Value, std::string_view> ||
    std::is_same_v<Value, const char*> || std::is_same_v<Value, char*> ||
    std::is_same_v<Value, Rune> || std::is_same_v<Value, char> || std::is_same_v<Value, char32_t> ||
    std::is_same_v<Value, Any> || std::is_convertible_v<const Value&, std::span<const Rune>> ||
    (std::is_array_v<Value> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<Value>>, char>);

}  // namespace detail

// RuneSource is one value given to SetRunes or AddRunes: a text (its runes; each byte that is not
// valid UTF-8 becomes U+FFFD), a list of runes, one rune (Rune or a char), or an Any holding a
// text or a rune. Any other value is accepted at compile time and rejected when used, naming its
// type: "tokenize.Result.SetRunes(): unsupported type 'int' used at {caller}" (a long long).
// It only looks at the value, which must outlive the call.
class RuneSource {
 public:
  // What the source holds: a text, a list of runes, one rune, or a value of another type.
  enum class Kind : std::uint8_t { Text, Runes, Rune, Unsupported };

  // A text, a list of runes, one rune, or an Any holding a text or a rune.
  RuneSource(std::string_view text) noexcept : kind_(Kind::Text), text_(text) {}
  RuneSource(const std::string& text) noexcept : RuneSource(std::string_view(text)) {}
  RuneSource(const char* text) noexcept
      : kind_(text ? Kind::Text : Kind::Unsupported),
        text_(text ? std::string_view(text) : std::string_view()),
        typeName_(format::TypeNameOf<std::nullptr_t>()) {}
  RuneSource(char* text) noexcept : RuneSource(static_cast<const char*>(text)) {}
  RuneSource(std::span<const Rune> runes) noexcept : kind_(Kind::Runes), runes_(runes) {}
  RuneSource(const std::vector<Rune>& runes) noexcept
      : RuneSource(std::span<const Rune>(runes.data(), runes.size())) {}
  RuneSource(Rune rune) noexcept : kind_(Kind::Rune), rune_(rune) {}
  RuneSource(char rune) noexcept
      : RuneSource(static_cast<Rune>(static_cast<unsigned char>(rune))) {}
  RuneSource(char32_t rune) noexcept : RuneSource(static_cast<Rune>(rune)) {}
  RuneSource(const Any& value) noexcept;

  // Other contiguous lists of runes (std::array<Rune, N>, ...).
  template <class Range>
  requires(!std::is_same_v<std::remove_cvref_t<Range>, std::vector<Rune>> &&
           !std::is_same_v<std::remove_cvref_t<Range>, std::span<const Rune>> &&
           std::is_convertible_v<const Range&, std::span<const Rune>>)
      RuneSource(const Range& runes)
  noexcept : RuneSource(std::span<const Rune>(runes)) {}

  // Any other value: rejected when used.
  template <class Other>
  requires(!detail::isRuneSourceKind<std::remove_cvref_t<Other>>) RuneSource(const Other&)
  noexcept : kind_(Kind::Unsupported), typeName_(format::TypeNameOf<Other>()) {}

  // What the source holds, and the text, the runes or the rune it holds.
  Kind kind() const noexcept { return kind_; }
  std::string_view Text() const noexcept { return text_; }
  std::span<const Rune> Runes() const noexcept { return runes_; }
  Rune SingleRune() const noexcept { return rune_; }
  // The %T name of an unsupported value.
  std::string_view TypeName() const noexcept { return typeName_; }

 private:
  Kind kind_;
  std::string_view text_;
  std::span<const Rune> runes_;
  Rune rune_ = 0;
  std::string_view typeName_;
};

class API;

// Result is what one tokenizer API has gathered: the accepted runes (plus those moved in by
// merges and set by modifiers), the tokens made, the Cursor, and the read position in the input.
// Lists handed out (Runes(), Tokens()) are copies and keep their contents whatever happens
// later; RuneView() and TokenView() are cheap views, valid until this Result changes.
// A Result made on its own (not by an API) has its own storage; a copy is such a Result.
//
//   after accepting "ab" and making one token: String() == "ab", TokenCount() == 1,
//   Cursor().String() == "line 1, column 3"
class Result {
 public:
  // An empty Result with its own storage: no runes, no tokens, cursor and offset 0.
  Result();
  // A Result with its own storage holding copies of other's runes, tokens, cursor and offset.
  Result(const Result& other);
  Result& operator=(const Result&) = delete;
  ~Result();

  // --- runes ---

  // A copy of the runes.
  std::vector<tokenize::Rune> Runes() const;
  // The rune at `idx` (0-based).
  // Misuse: an index outside 0..RuneCount()-1 throws format::Fatal
  // "tokenize.Result.Rune(): index 5 out of range at {caller}".
  tokenize::Rune Rune(std::int64_t idx, filepos caller = filepos::here()) const;
  // The number of runes.
  std::int64_t RuneCount() const noexcept;
  // The runes without copying; valid until this Result changes. Not noexcept: runes gathered
  // partly by a modifier and partly read since are first put together, which may allocate.
  std::span<const tokenize::Rune> RuneView() const;
  // The runes as UTF-8 text; a value that is not a Unicode scalar value is written as U+FFFD.
  std::string String() const;
  // Removes all runes (lists handed out earlier keep theirs).
  void ClearRunes() noexcept;
  // ClearRunes, then appends each value's runes in order (see RuneSource).
  // Misuse: an unsupported value throws format::Fatal
  // "tokenize.Result.SetRunes(): unsupported type 'int' used at {caller}"; the values before it
  // stay added.
  //
  //   r.SetRunes({"ab", 'c', std::vector<Rune>{'d', 'e'}})   leaves the runes "abcde"
  void SetRunes(std::initializer_list<RuneSource> values, filepos caller = filepos::here());
  void SetRunes(const RuneSource& value, filepos caller = filepos::here());
  // Appends each value's runes in order, like SetRunes without clearing ({name} "AddRunes").
  void AddRunes(std::initializer_list<RuneSource> values, filepos caller = filepos::here());
  void AddRunes(const RuneSource& value, filepos caller = filepos::here());
  // Appends one rune.
  // Hot path: no allocation once the run's storage has grown.
  void AddRune(tokenize::Rune rune);

  // --- tokens ---

  // A copy of the tokens.
  TokenList Tokens() const;
  // The token at `idx` (0-based), valid until this Result changes.
  // Misuse: an index outside 0..TokenCount()-1 throws format::Fatal
  // "tokenize.Result.Token(): index 2 out of range at {caller}".
  const tokenize::Token& Token(std::int64_t idx, filepos caller = filepos::here()) const;
  // The Value of the token at `idx`.
  // Misuse: as Token(), with {name} "Value".
  const Any& Value(std::int64_t idx, filepos caller = filepos::here()) const;
  // The number of tokens.
  std::int64_t TokenCount() const noexcept;
  // The tokens without copying; valid until this Result changes.
  std::span<const tokenize::Token> TokenView() const noexcept;
  // Removes all tokens (lists handed out earlier keep theirs).
  void ClearTokens() noexcept;
  // Appends tokens in order: AddTokens(a, b), AddTokens({a, b}), AddTokens(list).
  template <class... Tokens>
  requires(std::is_same_v<std::remove_cvref_t<Tokens>, tokenize::Token>&&...) void AddTokens(
      const Tokens&... tokens) {
    (AddToken(tokens), ...);
  }
  void AddTokens(std::initializer_list<tokenize::Token> tokens);
  void AddTokens(std::span<const tokenize::Token> tokens);
  // Appends a token for the caller to fill in and returns it, valid until this Result changes.
  // Its parts may still hold what an earlier, dropped token held (their storage is reused), so
  // set every one of them.
  //
  //   Token& token = r.NewToken();  token.Runes.assign(...);  token.Type = "x";  token.Value = 1;
  tokenize::Token& NewToken();
  // Moves the tokens out into a list of their own; this Result then has none.
  TokenList TakeTokens();
  // Appends one token.
  void AddToken(const tokenize::Token& token);
  void AddToken(tokenize::Token&& token);
  // ClearTokens, then AddTokens.
  template <class... Tokens>
  requires(std::is_same_v<std::remove_cvref_t<Tokens>, tokenize::Token>&&...) void SetTokens(
      const Tokens&... tokens) {
    ClearTokens();
    (AddToken(tokens), ...);
  }
  void SetTokens(std::initializer_list<tokenize::Token> tokens);
  void SetTokens(std::span<const tokenize::Token> tokens);

  // --- position ---

  // This API's place in the document.
  // Hot path: a compare when nothing was accepted since it was last asked for; otherwise a count
  // over the runes read since (line feeds and UTF-8 lengths), no allocation.
  const tokenize::Cursor& Cursor() const noexcept {
    if (store_->buffer == nullptr || cursor_.Rune == store_->flushed + offset_) {
      return cursor_;
    }
    return cursorSlow();
  }
  // This API's read position in the input, in runes from the input's flush point.
  std::int64_t Offset() const noexcept { return offset_; }

 private:
  friend class API;
  friend class detail::DirectRead;
  // The pending read (pending_): a rune read and not yet accepted, or one of these.
  static constexpr std::int32_t pendingNone  = -1;  // nothing pending
  static constexpr std::int32_t pendingError = -2;  // the read failed (pendingError_)
  // Nothing pending, and the API has a child (which its next read detaches).
  static constexpr std::int32_t pendingChild = -3;
  // Nothing pending, and the API is finished: merged, disposed or dropped, and neither read nor
  // forked since, so that its object may be handed out again (see API).
  static constexpr std::int32_t pendingFinished = -4;

  // What the API's fast paths need to know of it, in one word (flags_):
  // not an attached fork (the root, or a fork detached or disposed);
  static constexpr std::uint8_t flagDetached = 1;
  // it has a child attached;
  static constexpr std::uint8_t flagHasChild = 2;
  // its runes or tokens may be held in the stacks, or its runes may not start where its
  // parent's end: Merge and the reuse of its object take the long way.
  static constexpr std::uint8_t flagDirty = 4;
  // the run holds a token error that a merge may carry up or drop (set on every fork object of
  // the run while it does).
  static constexpr std::uint8_t flagTokenError = 8;
  // Notes that the stacks may hold runes or tokens of this Result.
  void markDirty() const noexcept { flags_ |= flagDirty; }

  explicit Result(detail::Store& store);
  // Appends the runes held in the rune buffer to those in the stack (all are then there).
  void moveRunesToStack() const;
  // Copies flushed runes held in the buffer into the stack: the buffer is about to drop them.
  void keepFlushedRunes() const {
    if (runeStart_ < 0) moveRunesToStack();
  }
  // Computes the cursor at offset_ into cursor_ (the cursor is a function of the offset: it
  // counts the runes before it), from cursor_ when that stands earlier within the buffer, else
  // from the flush point.
  const tokenize::Cursor& cursorSlow() const noexcept;
  // Token's and Value's misuse.
  [[noreturn, gnu::noinline]] static void tokenIndexOutOfRange(const char* name, std::int64_t idx,
                                                               filepos caller);
  void addRunes(std::string_view name, std::initializer_list<RuneSource> values,
                const filepos& caller);
  void addRunes(std::string_view name, const RuneSource& value, const filepos& caller);
  // Empties runes and tokens and drops the pending read.
  // Hot path: moves indexes only.
  QUARNEL_TOKENIZE_HOT void clear() noexcept {
    pending_ = pendingNone;
    ClearRunes();
    store_->tokens.Clear(tokens_);
  }

  std::unique_ptr<detail::Store> own_;  // set for a Result made on its own
  detail::Store* store_;
  // The runes: those in the stack region runes_ (set by modifiers, or moved in by merges), then
  // the run's rune buffer from runeStart_ up to offset_ (what was accepted in one stretch is not
  // copied). Usually one of the two is empty; a view of both first appends the second to the
  // first. A Result made on its own holds none in a buffer. The root's stretch may start before
  // the flush point (runeStart_ < 0): flushed runes the buffer still retains, copied to the stack
  // before it drops them.
  mutable std::int64_t runeStart_ = 0;
  mutable detail::Region<tokenize::Rune> runes_;
  detail::Region<tokenize::Token> tokens_;
  // The cursor at the absolute rune position cursor_.Rune: a cache in a run's Result (see
  // Cursor()), the cursor itself in a Result made on its own.
  mutable tokenize::Cursor cursor_;
  std::int64_t offset_ = 0;
  // The pending read of the last NextRune not yet accepted: its rune, or pendingNone, or
  // pendingError with the error in pendingError_.
  std::int32_t pending_       = pendingNone;
  mutable std::uint8_t flags_ = flagDetached;
  quarnel::Error pendingError_;
};

inline std::int64_t Result::RuneCount() const noexcept {
  return runes_.Size() + (offset_ - runeStart_);
}
inline std::span<const Rune> Result::RuneView() const {
  if (detail::Stack<tokenize::Rune>::Bare(runes_)) {
    if (runeStart_ == offset_) return {};
    return {store_->buffer->Data() + runeStart_, static_cast<std::size_t>(offset_ - runeStart_)};
  }
  if (runeStart_ != offset_) [[unlikely]]
    moveRunesToStack();
  return store_->runes.View(runes_);
}
inline void Result::AddRune(tokenize::Rune rune) {
  if (runeStart_ != offset_) moveRunesToStack();
  markDirty();
  store_->runes.Append(runes_, rune);
}
inline std::int64_t Result::TokenCount() const noexcept { return tokens_.Size(); }
inline const tokenize::Token& Result::Token(std::int64_t idx, filepos caller) const {
  if (idx < 0 || idx >= TokenCount()) [[unlikely]]
    tokenIndexOutOfRange("Token", idx, caller);
  return TokenView()[static_cast<std::size_t>(idx)];
}
inline const Any& Result::Value(std::int64_t idx, filepos caller) const {
  if (idx < 0 || idx >= TokenCount()) [[unlikely]]
    tokenIndexOutOfRange("Value", idx, caller);
  return TokenView()[static_cast<std::size_t>(idx)].Value;
}
inline std::span<const Token> Result::TokenView() const noexcept {
  return store_->tokens.View(tokens_);
}
inline void Result::ClearRunes() noexcept {
  if (!detail::Stack<tokenize::Rune>::Bare(runes_)) [[unlikely]]
    store_->runes.Clear(runes_);
  // Runes read since no longer start where the parent's end.
  if (runeStart_ != offset_) markDirty();
  runeStart_ = offset_;
}
inline void Result::ClearTokens() noexcept { store_->tokens.Clear(tokens_); }
inline Token& Result::NewToken() {
  markDirty();
  return store_->tokens.AppendSlot(tokens_);
}

}  // namespace quarnel::tokenize

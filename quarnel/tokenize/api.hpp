// The tokenizer API: the handle every matcher works on. It reads runes from the run's rune
// buffer by offset, accepts the wanted ones into its Result, and makes forks that are merged on
// success and dropped on failure. Reads quarnel/read; feeds the matcher vocabulary and the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/filepos.hpp"
#include "quarnel/read/read.hpp"
#include "quarnel/tokenize/cursor.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "quarnel/tokenize/result.hpp"
#include "quarnel/tokenize/value.hpp"

namespace quarnel::parse {
class API;
}

namespace quarnel::tokenize {

namespace detail {
struct Run;
class DirectRead;
}  // namespace detail

// API reads runes for a matcher. Per API the calling order is: NextRune, then Accept if the rune
// is wanted; a second NextRune needs an Accept, Fork, Reset, Dispose or Merge in between.
//
// Forks: Fork() makes a child at the same position; the child is merged into its parent with
// Merge() (success) or left alone (failure). An API has at most one child; a child is detached
// (no longer a fork: Merge fails) when it is disposed or when its parent or any ancestor calls
// NextRune, Fork, Reset, Dispose or Merge. A detached fork keeps its runes, tokens and position.
//
// Ownership: the root made by NewAPI owns the run: the rune buffer, the fork objects and the
// storage of all Results. Never free a fork; it lives as long as the root. A fork object is
// handed out again (by a later Fork() of the same parent) only once it is finished: merged,
// disposed (itself or an ancestor) or dropped, and neither read from nor forked from since. A
// fork left without that — abandoned, and then detached by its parent's next Fork, NextRune,
// Reset or Merge — keeps its own object, runes, tokens and position (it may go on reading; its
// Merge fails) while the parent's next fork is another object: until the next FlushInput() of
// the run, and for the 2048 most recently abandoned forks at least (older ones are then taken
// back for reuse). The matchers of the toolkit dispose or drop what they leave, so fork objects
// are reused and a run allocates nothing per fork once warm.
//
// Misuse (format::Fatal, {caller} the file and line of the offending call):
//   "tokenize.API.NextRune(): NextRune() called at {caller} without a prior call to Accept()"
//   "tokenize.API.Accept(): Accept() called at {caller} without first calling NextRune()"
//   "tokenize.API.Accept(): Accept() called at {caller}, but the prior call to NextRune() failed"
//   "tokenize.API.Merge(): Merge() called at {caller} on a non-forked API"
//
//   auto t = NewAPI("ab");
//   API& f = t->Fork();
//   f.NextRune(); f.Accept(); f.NextRune(); f.Accept(); f.Merge();
//   t->Result().String() == "ab",  t->Result().Cursor().String() == "line 1, column 3"
class API {
 public:
  API(const API&)            = delete;
  API& operator=(const API&) = delete;
  ~API();

  // A root API over `buffer` (NewAPI does this for an input).
  static std::unique_ptr<API> NewRoot(std::unique_ptr<read::Buffer> buffer);

  // NextRune returns the rune at the read position and no error, or U+FFFD and the error that
  // ended the input (read::EndOfFile() or a read error). Nothing is consumed; the read is
  // pending until Accept (or Fork, Reset, Dispose, Merge). Detaches this API's child.
  // Misuse: a read already pending.
  // Hot path: a buffer load and a pending-read record; no allocation, no formatting.
  std::pair<Rune, quarnel::Error> NextRune(filepos caller = filepos::here());

  // Accept consumes the pending rune: appends it to the runes, moves the cursor over it (only a
  // line feed starts a line; U+FFFD counts 3 bytes) and the read position by one.
  // Misuse: no read pending, or the pending read failed.
  // The cursor is not counted here: Result().Cursor() counts the accepted runes when asked.
  // Hot path: a check and an add (the accepted runes are read from the rune buffer, not
  // copied); no allocation.
  void Accept(filepos caller = filepos::here());

  // AcceptWhile(test, max) reads and accepts runes as long as `test(rune)` answers true, at most
  // `max` of them (no limit when max < 0), and returns how many it accepted: the same as
  // NextRune and Accept per rune, the refused rune's read dropped. It stops before the first
  // rune the test refuses, at the end of the input and at a read error. A pending read is
  // dropped first and the child detached, as by Fork. `test` is called once per rune read.
  // Hot path: a buffer load, the test and an add per rune; no allocation.
  template <class Test>
  std::int64_t AcceptWhile(const Test& test, std::int64_t max = -1);

  // DropPendingRead drops the pending read, if any, and detaches the child, as Fork does, but
  // makes no fork: the position does not move and what was read is not accepted.
  // Hot path: a store and a check.
  void DropPendingRead() noexcept {
    if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) [[unlikely]] {
      detachChild();
      return;
    }
    result_.pending_ = tokenize::Result::pendingNone;
  }

  // PeekRuneFast(rune) sets `rune` to the rune at the read position and answers true when that
  // can be had at once (see read::Buffer::TryDecodedAt); otherwise it answers false (the input may
  // have ended or the rune is not decoded yet) and only NextRune can tell. It reads nothing
  // pending and changes nothing that can be seen.
  // Hot path: a bounds check and a load.
  bool PeekRuneFast(Rune& rune) noexcept { return buffer_->TryDecodedAt(result_.offset_, rune); }

  // NextRuneIsInvalidByte answers whether the rune at the read position, once read (by NextRune
  // or PeekRuneFast), is a U+FFFD that stands for an input byte that is not valid UTF-8: NextRune
  // gives U+FFFD for such a byte and for an encoded U+FFFD alike, and this tells them apart
  // (see read::Buffer::InvalidByteAt). False for every other rune, and where nothing has been
  // read yet. A.InvalidByte is the matcher of such a rune.
  // Hot path: one compare while the run holds no invalid byte.
  bool NextRuneIsInvalidByte() const noexcept { return buffer_->InvalidDecodedAt(result_.offset_); }

  // Fork drops this API's pending read, detaches its child and returns a new child standing at
  // this API's position: same offset, a copy of the cursor, no runes, no tokens. The previous
  // child's object is reused when that child is finished (merged or disposed), else kept for it.
  // Hot path: reuses this API's finished fork object; no allocation once warm.
  API& Fork();

  // Merge appends this fork's runes and tokens to its parent's, moves the parent to this fork's
  // offset and cursor, empties this fork's Result (pending read included) and detaches this
  // fork's child. The fork stays attached and may go on and be merged again.
  // Misuse: this API is the root or a detached fork.
  // Hot path: moves indexes only.
  void Merge(filepos caller = filepos::here());

  // Reset empties the Result (runes, tokens, pending read) and detaches the child. The position
  // does not move back. On the root, with nothing held by any fork, it also frees rune and token
  // storage grown for an earlier long match (views of it handed out are invalid afterwards).
  // Hot path: moves indexes only.
  void Reset();

  // Dispose resets this API and detaches it (with its descendants) from its parent; it must not
  // be merged afterwards. It and its descendants are finished: their objects may be handed out
  // again by the next Fork of their parents.
  // Hot path: moves indexes only.
  void Dispose();

  // Drop says that this fork is done with, as Dispose does, but keeps its Result and its link to
  // the parent as they are until the parent forks, reads, resets or merges again (which detaches
  // it): for a fork whose failed match nobody reads. It and its descendants are finished; their
  // objects may be handed out again by the next Fork of their parents.
  // Hot path: a store and a check.
  void Drop() noexcept;

  // What this API has gathered.
  tokenize::Result& Result() noexcept { return result_; }
  const tokenize::Result& Result() const noexcept { return result_; }

  // FlushInput drops the runes before this API's read position from the rune buffer and makes
  // that position offset 0: true when there were any, false (nothing done) at offset 0. The
  // cursor keeps counting from the start of the document. Used by the parser on the root after
  // an accepted match; forks standing elsewhere must not be used afterwards (abandoned forks
  // kept for their holders are taken back for reuse). The root's Result keeps its runes; they
  // are copied out of the buffer only when it is about to drop them.
  // Hot path: a few compares and adds, and the buffer's flush.
  bool FlushInput();

  // The run's one slot for the failure text of a token conversion, shared by the root and all
  // forks: SetTokenError stores it, TokenError reads it ("" when none), ClearTokenError empties it.
  //
  // The text is that of the last failure that still counts: a failure made inside a fork that is
  // dropped no longer counts once a match around or after it succeeds — a later alternative of
  // C.Any matches, an optional or repeated part ends without it, or the parser's next Peek or
  // Accept matches — and the slot is then emptied. So after a failed match the slot tells why a
  // conversion refused the input, and after a match that succeeded it is empty.
  //
  //   C.Any(T.Int8("n", A.Digits), T.Str("s", A.Digits)) on "300": matches as s, TokenError() ""
  //   T.Int8("n", A.Digits) on "300": no match,
  //     TokenError() "int8 token invalid (parsing \"300\": value out of range)"
  //
  //   t.SetTokenError("int64 token invalid (parsing \"9x\": invalid syntax)")
  void SetTokenError(std::string text);
  const std::string& TokenError() const noexcept;
  void ClearTokenError() noexcept;

  // Whether this API is an attached fork (Merge would succeed).
  bool IsForked() const noexcept { return (result_.flags_ & tokenize::Result::flagDetached) == 0; }
  // How deep this API is: 0 for the root, its parent's depth + 1 for a fork.
  std::size_t Depth() const noexcept { return depth_; }

 private:
  friend struct detail::Run;
  friend class detail::DirectRead;
  friend class quarnel::parse::API;
  API(detail::Run* run, std::unique_ptr<detail::Run> owned, std::size_t depth);
  // The stand-in for a fork object not made yet (next_ of an API that never forked): never
  // finished, so Fork takes its long way. Shared by all runs and never changed.
  API();
  static API* noFork() noexcept;

  // Hands the abandoned fork objects back for reuse: all of them, or the older half.
  void recycleAbandoned() noexcept;
  void recycleOldestAbandoned() noexcept;
  // Empties `object` and its line of fork objects and makes them spare.
  void recycle(API* object) noexcept;
  // Gives this API a fresh fork object: the current one, if any, is abandoned and kept.
  API& newForkSlot();
  // Fork's rare cases: no fork object yet, one that is finished but holds runes or tokens in the
  // stacks (it is emptied), or one that is not finished (a fresh one is made, see newForkSlot).
  API& forkSlow();
  // Merge's rare cases: misuse, runes or tokens held in the stacks, runes that do not start
  // where the parent's end, a child to detach, a token error to carry.
  void mergeSlow(filepos caller);
  // Detaches the child line; `finish` also marks every API on it finished.
  void detachChild(bool finish = false) noexcept;
  // Merge's part for the runes when they cannot simply be taken over: one of the two holds them
  // in the stack, or this fork's do not follow the parent's in the buffer.
  void mergeRunesSlow(tokenize::Result& to);
  // For the parser's Accept, which runs a matcher straight on the root: after a failed match,
  // the root back at `offset` with nothing gathered and no read pending, its child line
  // detached and finished (as the Drop of a fork that failed). The offset is set first: the
  // cleared runes are the empty stretch that starts there.
  void rewind(std::int64_t offset) noexcept {
    result_.offset_ = offset;
    result_.clear();
    if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild(true);
  }
  // Sets or clears flagTokenError on every fork object of the run.
  void markTokenError(bool held) noexcept;
  // The token-error bookkeeping of a merge and a disposal (see TokenError).
  void tokenErrorOnMerge() noexcept;
  void tokenErrorOnDispose() noexcept;
  // NextRune's rare cases: a read pending (misuse), a child to detach, a rune not yet decoded,
  // the end of the input or a read error.
  std::pair<Rune, quarnel::Error> nextRuneSlow(filepos caller);
  [[noreturn]] static void failNextRune(filepos caller);
  [[noreturn]] static void failAccept(bool pendingFailed, filepos caller);
  [[noreturn]] static void failMerge(filepos caller);

  std::unique_ptr<detail::Run> owned_;  // the root owns its run
  detail::Run* run_;
  read::Buffer* buffer_;
  // The API this one forks from (attached to it unless flagDetached), or none for the root.
  API* parent_ = nullptr;
  API* child_  = nullptr;
  API* next_;  // this API's fork object, or noFork()
  std::size_t depth_;
  // Its pending read and flags also say whether it is finished (merged or disposed since it was
  // last handed out, and not used since: nothing may observe it any more), whether it is an
  // attached fork, has a child, and holds anything in the stacks (see Result).
  tokenize::Result result_;
};

namespace detail {

// One parse run: the buffer, the storage of every Result, the fork objects and the token-error
// slot.
struct Run {
  explicit Run(std::unique_ptr<read::Buffer> input) : buffer(std::move(input)) {}

  std::unique_ptr<read::Buffer> buffer;
  Store store;
  std::string tokenError;
  // Where the token error stands: set by the API at depth tokenErrorDepth and carried up by
  // merges, or, once a fork holding it was disposed, dropped below depth tokenErrorDepth.
  enum class ErrorState : std::uint8_t { None, Carried, Dropped };
  ErrorState tokenErrorState  = ErrorState::None;
  std::size_t tokenErrorDepth = 0;
  std::vector<std::unique_ptr<API>> forks;  // every fork object; destroyed before `store`
  std::vector<API*> spare;                  // fork objects free to be handed out
  std::vector<API*> abandoned;              // fork objects kept for an abandoned fork, oldest first
  // How many abandoned forks are kept at most; beyond, the older half is taken back.
  static constexpr std::size_t keptAbandoned = 4096;
  // The most elements a Result stack keeps allocated between two matches of the root.
  static constexpr std::int64_t keptStackSize = 1 << 16;
};

// DirectRead is a matcher's own reading of the runes at an API's read position, for the compiled
// sequences of the matcher vocabulary: the runes decoded so far are read straight from the run's
// rune buffer by a local offset, which is written back to the API when the matcher is done with
// it. Reading this way is the same as NextRune and Accept per rune: what it takes is accepted.
// Internal to the matcher vocabulary. Its operations are static, so that a matcher keeps the
// window in registers.
class DirectRead {
 public:
  // The runes decoded so far (Data[0, Decoded)) and the read position among them.
  struct Window {
    const Rune* Data;
    std::int64_t Decoded;
    std::int64_t Offset;
  };

  // Starts reading at the read position of `t`: the pending read is dropped and the child
  // detached first, as by API::AcceptWhile. Again after `t` itself was used meanwhile.
  // Hot path: a check, a store and three loads.
  QUARNEL_TOKENIZE_HOT static Window Enter(API& t) noexcept {
    tokenize::Result& result = t.result_;
    if ((result.flags_ & tokenize::Result::flagHasChild) != 0) [[unlikely]]
      t.detachChild();
    result.pending_ = tokenize::Result::pendingNone;
    return {t.buffer_->Data(), t.buffer_->Decoded(), result.offset_};
  }
  // Writes the read position `offset` back to `t`: what was read up to it is accepted.
  QUARNEL_TOKENIZE_HOT static void Leave(API& t, std::int64_t offset) noexcept {
    t.result_.offset_ = offset;
  }

  // For `offset` at the end of the decoded runes: decodes the rune there and gives the window
  // anew (Decoded beyond `offset`), or, at the end of the input or a read error, the window as
  // it was (Decoded at `offset`).
  static Window More(API& t, std::int64_t offset);
};

}  // namespace detail

// NewAPI(input) makes the root API of a new run over `input`: any input read::New accepts (text,
// an std::istream, a read::FileDescriptor, a read::Reader). Empty Result, cursor and offset 0.
// Misuse: an unsupported input kind throws read::New's format::Fatal.
//
//   auto t = NewAPI("key = 1");   auto u = NewAPI(std::cin);
template <class Input>
std::unique_ptr<API> NewAPI(Input&& input, filepos caller = filepos::here()) {
  return API::NewRoot(read::New(std::forward<Input>(input), caller));
}

QUARNEL_TOKENIZE_HOT std::pair<Rune, quarnel::Error> API::NextRune(filepos caller) {
  Rune rune;
  // A child attached shows as pendingChild: one compare covers both.
  if (result_.pending_ != tokenize::Result::pendingNone ||
      !buffer_->TryDecodedAt(result_.offset_, rune)) [[unlikely]] {
    return nextRuneSlow(caller);
  }
  result_.pending_ = rune;
  return {rune, quarnel::Error()};
}

QUARNEL_TOKENIZE_HOT void API::Accept(filepos caller) {
  const Rune rune = result_.pending_;
  if (rune < 0) [[unlikely]] {
    failAccept(rune == tokenize::Result::pendingError, caller);
  }
  result_.pending_ = tokenize::Result::pendingNone;
  // Runes accepted stay in the rune buffer: moving the offset takes them.
  ++result_.offset_;
}

template <class Test>
// AcceptWhile's definition; API describes it.
QUARNEL_TOKENIZE_HOT std::int64_t API::AcceptWhile(const Test& test, std::int64_t max) {
  if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild();
  result_.pending_     = tokenize::Result::pendingNone;
  read::Buffer& buffer = *buffer_;
  std::int64_t offset  = result_.offset_;
  std::int64_t count   = 0;
  for (; count != max; ++count) {
    Rune rune;
    if (!buffer.TryDecodedAt(offset, rune)) {
      const std::pair<Rune, quarnel::Error> got = buffer.RuneAt(offset);
      if (got.second) break;
      rune = got.first;
    }
    if (!test(rune)) break;
    ++offset;
  }
  result_.offset_ = offset;
  return count;
}

QUARNEL_TOKENIZE_HOT API& API::Fork() {
  API* reused = next_;
  // The common case: the fork object is finished and holds nothing in the stacks (it is this
  // API's child, merged and still attached, or no child is attached); handing it out again
  // attaches it afresh. Every other case is forkSlow's.
  if (reused->result_.pending_ != tokenize::Result::pendingFinished ||
      (reused->result_.flags_ & tokenize::Result::flagDirty) != 0) [[unlikely]] {
    reused = &forkSlow();
  }
  result_.pending_ = tokenize::Result::pendingChild;
  result_.flags_ |= tokenize::Result::flagHasChild;
  API& child           = *reused;
  child_               = &child;
  tokenize::Result& to = child.result_;
  to.pending_          = tokenize::Result::pendingNone;
  to.flags_ &= tokenize::Result::flagTokenError;
  to.offset_ = to.runeStart_ = result_.offset_;
  return child;
}

QUARNEL_TOKENIZE_HOT void API::Merge(filepos caller) {
  // The common case: an attached fork without a child, holding its runes in the buffer right
  // after its parent's and no tokens, and no token error to carry.
  if (result_.flags_ != 0) [[unlikely]] {
    mergeSlow(caller);
    return;
  }
  parent_->result_.offset_ = result_.runeStart_ = result_.offset_;
  result_.pending_                              = tokenize::Result::pendingFinished;
}

QUARNEL_TOKENIZE_HOT bool API::FlushInput() {
  if (!run_->abandoned.empty()) [[unlikely]]
    recycleAbandoned();
  if (result_.offset_ <= 0) return false;
  // The buffer keeps the flushed runes for a while: the cursor is counted over them when asked
  // for, or when the buffer drops them.
  run_->store.flushed += result_.offset_;
  buffer_->Reached(result_.offset_);  // NextRune reads without saying how far
  buffer_->Flush(result_.offset_);
  // Runes held in the buffer stay there, before the flush point, until the buffer drops them.
  result_.runeStart_ -= result_.offset_;
  result_.offset_ = 0;
  return true;
}

QUARNEL_TOKENIZE_HOT void API::Reset() {
  // A finished fork stays finished: there is nothing left to see in it.
  const bool finished = result_.pending_ == tokenize::Result::pendingFinished;
  result_.clear();
  if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild();
  if (finished) result_.pending_ = tokenize::Result::pendingFinished;
  if (depth_ == 0) {
    // The root between matches: storage grown for a long match goes back.
    run_->store.TrimStacks(detail::Run::keptStackSize);
  }
}

QUARNEL_TOKENIZE_HOT void API::Drop() noexcept {
  if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild(true);
  result_.pending_ = tokenize::Result::pendingFinished;
  if (run_->tokenErrorState != detail::Run::ErrorState::None) [[unlikely]] {
    tokenErrorOnDispose();
  }
}

QUARNEL_TOKENIZE_HOT void API::Dispose() {
  result_.clear();
  if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild(true);
  result_.pending_ = tokenize::Result::pendingFinished;
  // Emptied, it holds nothing in the stacks.
  result_.flags_ &= ~tokenize::Result::flagDirty;
  if ((result_.flags_ & tokenize::Result::flagDetached) == 0) {
    parent_->child_ = nullptr;
    parent_->result_.flags_ &= ~tokenize::Result::flagHasChild;
    parent_->result_.pending_ = tokenize::Result::pendingNone;
    result_.flags_ |= tokenize::Result::flagDetached;
  }
  if (run_->tokenErrorState != detail::Run::ErrorState::None) [[unlikely]] {
    tokenErrorOnDispose();
  }
}

}  // namespace quarnel::tokenize

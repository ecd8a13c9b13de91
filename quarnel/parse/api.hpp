// The parser API: what a hand-written parse function works with. It peeks at or accepts
// tokenizer matchers on the run's root tokenizer, hands over to other parse functions, stops the
// parse, or records the input error with the position where the parse stands. It reads the
// tokenizer layer (quarnel/tokenize) and feeds grammars such as velkor's TOML parser.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/filepos.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "quarnel/tokenize/result.hpp"

namespace quarnel::parse {

// The tokenizer's handler, as the parse API's Accept and Peek take it.
using TokenHandler = quarnel::tokenize::Handler;

class API;

// A parse function: it is given the parser API and returns nothing; what it achieved is in the
// API (input consumed, stopped, or an error recorded) and in whatever state it captured.
//
//   Handler start = [this](API& api) { startDocument(api); };
using Handler = std::function<void(API&)>;

// The parser API of one parse run. It holds the run's root tokenizer, the result of the last
// successful Peek or Accept, the recorded error, the stopped flag and, with sanity checks on,
// the loop check. The runner (parse.hpp) makes one per run and hands it to the start function.
//
// A run is running, stopped (Stop, a successful ExpectEndOfFile) or in error (Error, Expected);
// there is no way back. With sanity checks on, Peek, Accept, Handle, Expected and
// ExpectEndOfFile in a stopped or failed parse are misuse; with them off every operation works
// in every state and a later Error replaces the earlier one.
//
// Every operation that can report misuse takes the call site as its defaulted last parameter;
// the message names the line in the parse function that made the call.
class API {
 public:
  // A parser over `tokenAPI` (the root tokenizer of the run, which must outlive this API).
  // Normally made by the runner, not by hand.
  API(tokenize::API& tokenAPI, bool sanityChecksEnabled) noexcept;
  API(const API&)            = delete;
  API& operator=(const API&) = delete;

  // Runs `tokenHandler` on a fork of the root tokenizer at the parse position and answers
  // whether it matched. Nothing is consumed either way. On a match, Result() holds what the
  // matcher gathered until the next Peek or Accept; otherwise Result() has nothing to give.
  // Misuse: a matcher that holds nothing (always checked); with sanity checks on also a stopped
  // or failed parse, or the same call site reached again without input consumed since it was last
  // reached ("Loop detected in parser"). Call sites are told apart by file and line, so two Peek or
  // Accept calls written on one line count as one site.
  //
  //   api.Peek(A.Str("ab")) on "abc": true, Result().String() == "ab", nothing consumed.
  [[gnu::always_inline]] bool Peek(const TokenHandler& tokenHandler,
                                   filepos caller = filepos::here());

  // Like Peek, but a match is consumed: the parse position moves after it, Result() holds the
  // matched runes and tokens, and the consumed runes are flushed from the rune buffer (in blocks
  // of a few thousand, so the root tokenizer's Offset() need not be 0 afterwards). A match of
  // nothing is a success that consumes nothing. Misuse as for Peek.
  //
  //   api.Accept(A.Str("ab")) on "abc": true, Result().String() == "ab", "c" left to read.
  [[gnu::always_inline]] bool Accept(const TokenHandler& tokenHandler,
                                     filepos caller = filepos::here());

  // Hands over to `parseHandler`, then answers true when the parse is neither stopped nor in
  // error. Misuse: an empty handler (always checked:
  // "quarnel.parse.API.Handle(): Handle() called with nil input at {caller}"); with sanity
  // checks on also a stopped or failed parse.
  bool Handle(const Handler& parseHandler, filepos caller = filepos::here());

  // Hands over to each handler in turn while the parse is neither stopped nor in error; answers
  // true when all ran and the parse still runs. The empty list answers true. Misuse as above.
  //
  //   api.Handle({stops, never}) calls `stops` only and answers false.
  bool Handle(std::initializer_list<Handler> parseHandlers, filepos caller = filepos::here());

  // Stops the parse: every enclosing Handle answers false and the runner returns the recorded
  // error, if any. Always allowed.
  void Stop() noexcept { stopped_ = true; }

  // Whether the parse is stopped or an error has been recorded.
  bool IsStoppedOrInError() const noexcept { return stopped_ || static_cast<bool>(err_); }

  // Records the input error: the printf-style text, " at ", and the parse position (the end of
  // the last accepted match), replacing an earlier error. It stops nothing by itself: the parse
  // function returns, and Handle sees the error. Always allowed.
  //
  //   api.Error("bad %s", "thing") before any input: "bad thing at start of file".
  template <class... Args>
  void Error(std::string_view format, const Args&... args) {
    recordError(format::Sprintf(format, args...));
  }

  // Records the input error as Error does, but positioned at `at`, a place the parse has
  // already read past (a parse function that reads a long stretch in pieces before it can tell
  // whether what follows fits). Always allowed.
  //
  //   api.ErrorAt(before, "unexpected input (expected %s)", "a value assignment")
  template <class... Args>
  void ErrorAt(const tokenize::Cursor& at, std::string_view format, const Args&... args) {
    recordError(format::Sprintf(format, args...), at);
  }

  // Records what the parse found at its position instead of `expected`:
  //   "unexpected input (expected x) at line 1, column 3"      a rune stands there;
  //   "unexpected end of file (expected x) at ..."              the input has ended;
  //   "unexpected error 'reason' (expected x) at ..."           the input source failed.
  // An empty `expected` leaves out the parenthesised part. Call it at most once before the next
  // Peek or Accept. Misuse (sanity checks on): a stopped or failed parse.
  void Expected(std::string_view expected, filepos caller = filepos::here());

  // Stops the parse when the input has ended; otherwise records Expected("end of file").
  // Misuse (sanity checks on): a stopped or failed parse.
  void ExpectEndOfFile(filepos caller = filepos::here());

  // What the last successful Peek or Accept gathered (runes, tokens, cursor). Read it before
  // the next Peek or Accept. Misuse (always checked): no successful Peek or Accept since the
  // last one started, e.g. after a failed Accept.
  const tokenize::Result& Result(filepos caller = filepos::here()) const {
    if (result_ == nullptr) [[unlikely]]
      noResult(caller);
    return *result_;
  }

  // Where the parse stands: the cursor after everything accepted so far (line and column
  // counted from 0). Cheap: no allocation.
  const tokenize::Cursor& Cursor() const noexcept { return tokenAPI_.Result().Cursor(); }

  // The conversion-failure text a token maker left on the run's tokenizer (empty when none),
  // e.g. "int64 token invalid (parsing \"99999999999999999999\": value out of range)".
  const std::string& TokenError() const { return tokenAPI_.TokenError(); }

  // Forgets the conversion-failure text.
  void ClearTokenError() { tokenAPI_.ClearTokenError(); }

 private:
  friend class Func;

  void checkMatch(const char* name, const TokenHandler& tokenHandler, filepos caller);
  // Peek's run of the held matcher `node` of `tokenHandler` once the checks are done.
  bool peekRun(const tokenize::HandlerNode& node, const TokenHandler& tokenHandler);
  // After a successful Peek with a conversion failure on record: as a merge of its fork.
  [[gnu::noinline]] void peekMerged(tokenize::API& fork) noexcept;
  [[noreturn, gnu::noinline]] static void noResult(filepos caller);
  // Disposes the fork of the last successful Peek.
  [[gnu::noinline]] void disposePeeked() noexcept;
  // Empties the root tokenizer before a match, as its Reset does.
  void resetRoot();
  [[gnu::noinline]] void resetRootSlow();
  // Whether the held matcher `node` of `tokenHandler` cannot start at the parse position.
  bool cannotStart(const TokenHandler& tokenHandler, const tokenize::HandlerNode& node) noexcept;
  [[gnu::noinline]] static bool cannotStartBeyondAscii(const TokenHandler& tokenHandler,
                                                       tokenize::Rune next) noexcept;
  // Drops the root's pending read and detaches its child.
  [[gnu::noinline]] void dropRootRead() noexcept;
  // Accept's run of the held matcher `node` of `tokenHandler` once the checks are done.
  // `plain`: a run without checks (known at the call).
  template <bool plain>
  [[gnu::always_inline]] bool acceptRun(const tokenize::HandlerNode& node,
                                        const TokenHandler& tokenHandler, filepos caller);

  // Accept's way when the run's checks are on or no matcher is held: the checks first.
  [[gnu::noinline]] bool acceptChecked(const TokenHandler& tokenHandler, filepos caller);
  // Accept's way for a matcher that must run on a fork of its own (a callable, or a conversion
  // failure already pending): the handler on a fork of the reset root, merged.
  [[gnu::noinline]] bool acceptOnFork(const TokenHandler& tokenHandler, filepos caller);
  // After a failed match on the root that started at root offset `start`: the root put back.
  [[gnu::noinline]] void acceptFailed(std::int64_t start) noexcept;
  // After a successful match on the root with a conversion failure on record: as a merge.
  [[gnu::noinline]] void acceptMerged() noexcept;
  // After a successful Accept that started at root offset `start`: when it consumed input, the
  // loop check starts afresh and, once a block of runes has been read, they are flushed.
  void consumed(std::int64_t start);
  [[gnu::noinline]] void flush();
  // How many read runes the rune buffer keeps at most before Accept flushes them.
  static constexpr std::int64_t flushBlock = 4096;
  bool handleOne(const Handler& parseHandler, filepos caller);
  void checkNotStoppedOrInError(const char* name, filepos caller) const;
  void checkForLoops(const char* name, filepos caller);
  // Empties the loop-check set at once: the entries of older rounds no longer count.
  void initLoopCheck() noexcept {
    loopCount_ = 0;
    if (++loopRound_ == 0) {
      // After 2^32 rounds the stamps could repeat: start the table afresh.
      for (loopEntry& entry : loopCheck_) entry.round = 0;
      loopRound_ = 1;
    }
  }
  void recordError(std::string message);
  void recordError(std::string message, const tokenize::Cursor& at);

  tokenize::API& tokenAPI_;
  const tokenize::Result* result_ = nullptr;
  // The fork of the last successful Peek, which holds result_; disposed by the next match.
  tokenize::API* peeked_ = nullptr;
  bool sanityChecksEnabled_;
  // The Peek and Accept call sites reached since input was last consumed: an open-addressing
  // table by line, whose entries count only when stamped with the current round, so emptying it
  // is one add. A lookup and an insertion take constant time; the table keeps its room, so they
  // do not allocate in steady state.
  struct loopEntry {
    filepos site;
    std::uint32_t round = 0;
  };
  std::vector<loopEntry> loopCheck_;
  std::size_t loopCount_   = 0;  // entries of the current round
  std::uint32_t loopRound_ = 1;
  quarnel::Error err_;
  bool stopped_ = false;
  // Whether Expected has read the rune at the parse position since the last Peek or Accept, and
  // the error that read came with (none for a rune).
  bool readPending_ = false;
  // Whether the root holds nothing, reads nothing and has no fork since it was last reset: a
  // failed Accept leaves it so, and the next one need not reset it again.
  bool rootReset_ = false;
  quarnel::Error pendingReadError_;
};

// Accept's plain way, inlined where it is called: in a run without checks nothing is done before
// the match but disposing of the last Peek's fork, if any, and emptying the root; a matcher that
// only appends runs straight on the root; the rare cases are calls out of line.
inline bool API::Accept(const TokenHandler& tokenHandler, filepos caller) {
  const tokenize::HandlerNode* node = tokenHandler.Node();
  if (sanityChecksEnabled_ || node == nullptr) [[unlikely]]
    return acceptChecked(tokenHandler, caller);
  if (peeked_ != nullptr) disposePeeked();
  return acceptRun<true>(*node, tokenHandler, caller);
}

inline bool API::Peek(const TokenHandler& tokenHandler, filepos caller) {
  const tokenize::HandlerNode* node = tokenHandler.Node();
  if (sanityChecksEnabled_ || node == nullptr) [[unlikely]]
    checkMatch("Peek", tokenHandler, caller);
  return peekRun(*node, tokenHandler);
}

[[gnu::always_inline]] inline bool API::peekRun(const tokenize::HandlerNode& node,
                                                const TokenHandler& tokenHandler) {
  result_      = nullptr;
  readPending_ = false;
  if (peeked_ != nullptr) disposePeeked();
  if (!rootReset_) resetRoot();
  rootReset_ = true;
  // A matcher that cannot start with the next rune fails without being run.
  if (cannotStart(tokenHandler, node)) return false;
  tokenize::API& fork = tokenAPI_.Fork();
  rootReset_          = false;
  if (!node.Match(fork)) {
    fork.Drop();
    return false;
  }
  // The fork stays as it is, holding Result(), until the next Peek or Accept; conversion
  // failures dropped inside the match count no more, as after a merge.
  result_ = &fork.Result();
  peeked_ = &fork;
  if (tokenAPI_.run_->tokenErrorState != tokenize::detail::Run::ErrorState::None) [[unlikely]]
    peekMerged(fork);
  return true;
}

// Empties the root as its Reset does, without the steps that have nothing to do when the root has
// no child: the pending read, the runes, the tokens and the trim of the run's stacks.
[[gnu::always_inline]] inline void API::resetRoot() {
  tokenize::API& root = tokenAPI_;
  if (root.child_ != nullptr) [[unlikely]] {
    resetRootSlow();
    return;
  }
  root.DropPendingRead();
  root.result_.ClearRunes();
  root.result_.ClearTokens();
  root.run_->store.TrimStacks(tokenize::detail::Run::keptStackSize);
}

// CannotStartAt for a matcher known to be held, on the root.
[[gnu::always_inline]] inline bool API::cannotStart(const TokenHandler& tokenHandler,
                                                    const tokenize::HandlerNode& node) noexcept {
  tokenize::Rune next;
  if (!tokenAPI_.PeekRuneFast(next)) return false;
  const auto code = static_cast<std::uint32_t>(next);
  if (code < 128) [[likely]]
    return !node.MayStartWithAscii(code);
  return cannotStartBeyondAscii(tokenHandler, next);
}

template <bool plain>
[[gnu::always_inline]] inline bool API::acceptRun(const tokenize::HandlerNode& node,
                                                  const TokenHandler& tokenHandler,
                                                  filepos caller) {
  tokenize::API& root = tokenAPI_;
  result_             = nullptr;
  readPending_        = false;
  // After a failed Accept the root is still as the reset before it left it.
  if (!rootReset_) resetRoot();
  rootReset_ = true;
  if (cannotStart(tokenHandler, node)) return false;
  if (!node.AppendsOnly() || root.run_->tokenErrorState != tokenize::detail::Run::ErrorState::None)
      [[unlikely]] {
    return acceptOnFork(tokenHandler, caller);
  }
  // A vocabulary matcher that only appends runs straight on the root, which the reset left
  // empty: what it gathers there is what the fork's merge would have brought, and a failure
  // puts the root back where it stood. The root stands for the fork, so a fork of the root
  // counts one level deeper than it, and a conversion failure made inside the match is left as
  // the fork's merge or drop would leave it.
  const std::int64_t start = root.Result().Offset();
  if (!node.Match(root)) {
    acceptFailed(start);
    return false;
  }
  rootReset_ = false;
  // A matcher that only appends leaves no pending read when it matches; a child it may leave.
  if (root.child_ != nullptr) [[unlikely]]
    dropRootRead();
  if (root.run_->tokenErrorState != tokenize::detail::Run::ErrorState::None) [[unlikely]]
    acceptMerged();
  result_                = &root.Result();
  const std::int64_t end = root.Result().Offset();
  if (end != start) {
    if (!plain && sanityChecksEnabled_) [[unlikely]]
      initLoopCheck();
    // The rune buffer drops what was read in blocks, not after every match.
    if (end >= flushBlock) [[unlikely]]
      flush();
  }
  return true;
}

}  // namespace quarnel::parse

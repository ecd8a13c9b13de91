// The parser API's operations: Peek and Accept on forks of the root tokenizer, hand-over,
// error recording, the stopped-or-error checks and the loop check.
#include "quarnel/parse/api.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "quarnel/format/fatal.hpp"
#include "quarnel/read/read.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace quarnel::parse {

namespace {

constexpr std::string_view illegalCallTemplate =
    "quarnel.parse.API.{name}(): Illegal call to {name}() at {caller}: "
    "no calls allowed after API.%s";
constexpr std::string_view nilTokenHandlerTemplate =
    "quarnel.parse.API.{name}(): {name}() called with nil tokenHandler argument at {caller}";
constexpr std::string_view nilParseHandlerTemplate =
    "quarnel.parse.API.{name}(): {name}() called with nil input at {caller}";
constexpr std::string_view loopTemplate =
    "quarnel.parse.API.{name}(): Loop detected in parser at {caller}";
constexpr std::string_view noResultTemplate =
    "quarnel.parse.API.{name}(): {name}() called at {caller} without calling API.Peek() or "
    "API.Accept() on beforehand";

}  // namespace

API::API(tokenize::API& tokenAPI, bool sanityChecksEnabled) noexcept
    : tokenAPI_(tokenAPI), sanityChecksEnabled_(sanityChecksEnabled) {}

void API::checkNotStoppedOrInError(const char* name, filepos caller) const {
  if (!IsStoppedOrInError()) [[likely]]
    return;
  format::CallerPanic(name, caller, illegalCallTemplate, stopped_ ? "Stop()" : "Error()");
}

namespace {
// Where a call site's line starts its probe in a table of `size` (a power of two) entries.
std::size_t loopSlot(std::int64_t line, std::size_t size) noexcept {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(line) * 0x9E3779B97F4A7C15ULL >> 32) &
         (size - 1);
}
}  // namespace

void API::checkForLoops(const char* name, filepos caller) {
  if (2 * (loopCount_ + 1) > loopCheck_.size()) {
    // At most half full: a table twice the size, holding this round's entries.
    std::vector<loopEntry> table(std::max<std::size_t>(16, 2 * loopCheck_.size()));
    for (const loopEntry& entry : loopCheck_) {
      if (entry.round != loopRound_) continue;
      std::size_t at = loopSlot(entry.site.line, table.size());
      while (table[at].round == loopRound_) at = (at + 1) & (table.size() - 1);
      table[at] = entry;
    }
    loopCheck_.swap(table);
  }
  const std::size_t mask = loopCheck_.size() - 1;
  std::size_t at         = loopSlot(caller.line, loopCheck_.size());
  for (; loopCheck_[at].round == loopRound_; at = (at + 1) & mask) {
    if (loopCheck_[at].site == caller) [[unlikely]]
      format::CallerPanic(name, caller, loopTemplate);
  }
  loopCheck_[at] = loopEntry{caller, loopRound_};
  ++loopCount_;
}

// The checks of Peek and Accept that are off in a plain run: the stopped-or-error check and the
// loop check (sanity checks on), an empty matcher (always misuse: it names the caller here).
void API::checkMatch(const char* name, const TokenHandler& tokenHandler, filepos caller) {
  if (sanityChecksEnabled_) {
    checkNotStoppedOrInError(name, caller);
    checkForLoops(name, caller);
  }
  if (!tokenHandler) [[unlikely]]
    format::CallerPanic(name, caller, nilTokenHandlerTemplate);
}

void API::disposePeeked() noexcept {
  // The last Peek's fork held Result() until now.
  peeked_->Dispose();
  peeked_ = nullptr;
}

void API::resetRootSlow() { tokenAPI_.Reset(); }

bool API::cannotStartBeyondAscii(const TokenHandler& tokenHandler, tokenize::Rune next) noexcept {
  return tokenize::detail::cannotStartBeyondAscii(tokenHandler, next);
}

void API::dropRootRead() noexcept { tokenAPI_.DropPendingRead(); }

void API::peekMerged(tokenize::API& fork) noexcept { fork.tokenErrorOnMerge(); }

// Accept's way for a matcher that must run on a fork of its own (a callable, or a conversion
// failure already pending): the handler on a fork of the reset root, merged.
bool API::acceptOnFork(const TokenHandler& tokenHandler, filepos caller) {
  rootReset_               = false;
  const std::int64_t start = tokenAPI_.Result().Offset();
  tokenize::API& fork      = tokenAPI_.Fork();
  if (!tokenHandler(fork)) {
    fork.Drop();
    return false;
  }
  // The merged fork is finished and empty: the next Peek or Accept resets the root, which
  // detaches it, and hands its object out again.
  fork.Merge(caller);
  result_ = &tokenAPI_.Result();
  consumed(start);
  return true;
}

void API::consumed(std::int64_t start) {
  const std::int64_t end = tokenAPI_.Result().Offset();
  if (end == start) return;
  if (sanityChecksEnabled_) initLoopCheck();
  // The rune buffer drops what was read in blocks, not after every match.
  if (end >= flushBlock) tokenAPI_.FlushInput();
}

void API::flush() { tokenAPI_.FlushInput(); }

void API::acceptFailed(std::int64_t start) noexcept {
  tokenize::API& root = tokenAPI_;
  root.rewind(start);
  if (root.run_->tokenErrorState != tokenize::detail::Run::ErrorState::None) {
    // As dropping the fork: the failure counts no more once a later match succeeds.
    root.run_->tokenErrorState = tokenize::detail::Run::ErrorState::Dropped;
    root.run_->tokenErrorDepth = 0;
  }
}

void API::acceptMerged() noexcept {
  tokenize::API& root = tokenAPI_;
  // As merging the fork: only a failure made by the matcher itself and carried up to it stays.
  if (root.run_->tokenErrorState != tokenize::detail::Run::ErrorState::Carried ||
      root.run_->tokenErrorDepth != 0) {
    root.ClearTokenError();
  }
}

// Accept with the checks on or an empty matcher: the checks, then the same as the plain way.
bool API::acceptChecked(const TokenHandler& tokenHandler, filepos caller) {
  checkMatch("Accept", tokenHandler, caller);
  if (peeked_ != nullptr) disposePeeked();
  return acceptRun<false>(*tokenHandler.Node(), tokenHandler, caller);
}

bool API::handleOne(const Handler& parseHandler, filepos caller) {
  // An empty parse function is misuse whatever the checks.
  if (!parseHandler) [[unlikely]]
    format::CallerPanic("Handle", caller, nilParseHandlerTemplate);
  parseHandler(*this);
  return !IsStoppedOrInError();
}

bool API::Handle(const Handler& parseHandler, filepos caller) {
  if (sanityChecksEnabled_) checkNotStoppedOrInError("Handle", caller);
  return handleOne(parseHandler, caller);
}

bool API::Handle(std::initializer_list<Handler> parseHandlers, filepos caller) {
  if (sanityChecksEnabled_) checkNotStoppedOrInError("Handle", caller);
  for (const Handler& parseHandler : parseHandlers) {
    if (!handleOne(parseHandler, caller)) return false;
  }
  return true;
}

void API::recordError(std::string message) { recordError(std::move(message), Cursor()); }

void API::recordError(std::string message, const tokenize::Cursor& at) {
  message += " at ";
  message += at.String();
  err_ = quarnel::Error(std::move(message));
}

void API::Expected(std::string_view expected, filepos caller) {
  if (sanityChecksEnabled_) checkNotStoppedOrInError("Expected", caller);
  // The rune read stays pending on the root until the next Peek or Accept; a second Expected
  // before then (allowed with sanity checks off) looks at the outcome of that same read.
  if (!readPending_) {
    rootReset_        = false;
    pendingReadError_ = tokenAPI_.NextRune(caller).second;
    readPending_      = true;
  }
  const quarnel::Error& readError = pendingReadError_;
  const std::string expectation =
      expected.empty() ? std::string() : format::Sprintf(" (expected %s)", expected);
  if (!readError) {
    Error("unexpected input%s", expectation);
  } else if (readError == read::EndOfFile()) {
    Error("unexpected end of file%s", expectation);
  } else {
    Error("unexpected error '%s'%s", readError.Message(), expectation);
  }
}

void API::ExpectEndOfFile(filepos caller) {
  if (sanityChecksEnabled_) checkNotStoppedOrInError("ExpectEndOfFile", caller);
  // The look-ahead is this operation's own Peek: its call site is the line below, never one
  // of the parse function's Peek or Accept lines.
  if (Peek(tokenize::A.EndOfFile, filepos::here())) {
    Stop();
  } else {
    Expected("end of file", caller);
  }
}

void API::noResult(filepos caller) { format::CallerPanic("Result", caller, noResultTemplate); }

}  // namespace quarnel::parse

#include "quarnel/tokenize/api.hpp"

#include "quarnel/format/fatal.hpp"

namespace quarnel::tokenize {

API::API(detail::Run* run, std::unique_ptr<detail::Run> owned, std::size_t depth)
    : owned_(std::move(owned)),
      run_(run),
      buffer_(run->buffer.get()),
      next_(noFork()),
      depth_(depth),
      result_(run->store) {}

API::API() : run_(nullptr), buffer_(nullptr), next_(this), depth_(0) {}

API* API::noFork() noexcept {
  static API none;
  return &none;
}

API::~API() = default;

std::unique_ptr<API> API::NewRoot(std::unique_ptr<read::Buffer> buffer) {
  auto run         = std::make_unique<detail::Run>(std::move(buffer));
  detail::Run* at  = run.get();
  at->store.buffer = at->buffer.get();
  // Results hold the runes they accepted as stretches of the buffer.
  at->buffer->KeepReplacedStorage(true);
  at->buffer->SetDiscardHook(
      [](void* store, const Rune* runes, std::int64_t count) {
        // All the retained runes go: the cursor at the oldest rune left is where the decoded
        // runes reach, less the runes decoded after it (usually few) — counted back from the
        // decoding's own count rather than forward over the runes that go.
        auto* held                                = static_cast<detail::Store*>(store);
        const read::Buffer& buffer                = *held->buffer;
        const read::Buffer::DecodedPosition& upTo = buffer.DecodedUpTo();
        Cursor after;
        after.MoveByRunes(buffer.Data(), buffer.Decoded());
        Cursor& at = held->flushCursor;
        at.Byte    = upTo.bytes - after.Byte;
        at.Rune    = upTo.runes - after.Rune;
        if (after.Line == 0) {
          at.Column = upTo.column - after.Rune;
        } else {
          // The line feed before the runes left is among those that go, or earlier.
          std::int64_t last = count - 1;
          while (last >= 0 && runes[last] != '\n') --last;
          at.Column = last >= 0 ? count - 1 - last : at.Column + count;
        }
        at.Line = upTo.lines - after.Line;
        held->root->keepFlushedRunes();
      },
      &at->store);
  std::unique_ptr<API> root(new API(at, std::move(run), 0));
  at->store.root = &root->result_;
  return root;
}

void API::detachChild(bool finish) noexcept {
  for (API* at = child_; at != nullptr;) {
    API* next  = at->child_;
    at->child_ = nullptr;
    at->result_.flags_ =
        (at->result_.flags_ & ~tokenize::Result::flagHasChild) | tokenize::Result::flagDetached;
    if (finish) {
      at->result_.pending_ = tokenize::Result::pendingFinished;
    } else if (next != nullptr) {
      at->result_.pending_ = tokenize::Result::pendingNone;
    }
    at = next;
  }
  child_ = nullptr;
  result_.flags_ &= ~tokenize::Result::flagHasChild;
  result_.pending_ = tokenize::Result::pendingNone;
}

API& API::forkSlow() {
  if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild();
  API* reused = next_;
  if (reused == noFork() || reused->result_.pending_ != tokenize::Result::pendingFinished) {
    reused = &newForkSlot();
  }
  // What the finished fork held in the stacks goes (a fresh one holds nothing there).
  tokenize::Result& to = reused->result_;
  if (!detail::Stack<Rune>::ListedBare(to.runes_)) run_->store.runes.Clear(to.runes_);
  if (!detail::Stack<Token>::ListedBare(to.tokens_)) {
    run_->store.tokens.StartAfter(to.tokens_, result_.tokens_);
  }
  return *reused;
}

void API::mergeSlow(filepos caller) {
  if ((result_.flags_ & tokenize::Result::flagDetached) != 0) failMerge(caller);
  tokenize::Result& to = parent_->result_;
  if (to.offset_ != result_.runeStart_ || !detail::Stack<Rune>::ListedBare(result_.runes_)) {
    mergeRunesSlow(to);
    to.markDirty();
  }
  if (!detail::Stack<Token>::ListedBare(result_.tokens_)) {
    run_->store.tokens.MergeInto(to.tokens_, result_.tokens_);
    to.markDirty();
  }
  to.offset_ = result_.runeStart_ = result_.offset_;
  if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild();
  result_.pending_ = tokenize::Result::pendingFinished;
  // Emptied: its runes start where the parent's now end.
  result_.flags_ &= ~tokenize::Result::flagDirty;
  if (run_->tokenErrorState != detail::Run::ErrorState::None) tokenErrorOnMerge();
}

API& API::newForkSlot() {
  // The current fork object is someone's unfinished fork: it is kept as it is, with the fork
  // objects below it, their data copied out of the run's stacks.
  std::vector<API*>& abandoned = run_->abandoned;
  const std::size_t first      = abandoned.size();
  for (API* kept = next_; kept != noFork();) {
    API* below  = kept->next_;
    kept->next_ = noFork();
    abandoned.push_back(kept);
    kept = below;
  }
  // Deepest first: each one's data then lies at the top of the stacks when it is copied out.
  for (std::size_t at = abandoned.size(); at > first; --at) {
    API* kept = abandoned[at - 1];
    run_->store.runes.Abandon(kept->result_.runes_);
    run_->store.tokens.Abandon(kept->result_.tokens_);
  }
  if (abandoned.size() > detail::Run::keptAbandoned) recycleOldestAbandoned();
  API* fresh = nullptr;
  if (!run_->spare.empty()) {
    fresh = run_->spare.back();
    run_->spare.pop_back();
    run_->store.runes.Register(fresh->result_.runes_);
    run_->store.tokens.Register(fresh->result_.tokens_);
  } else {
    run_->forks.push_back(std::unique_ptr<API>(new API(run_, nullptr, 0)));
    fresh = run_->forks.back().get();
  }
  fresh->depth_  = depth_ + 1;
  fresh->parent_ = this;
  if (run_->tokenErrorState != detail::Run::ErrorState::None) {
    fresh->result_.flags_ |= tokenize::Result::flagTokenError;
  }
  next_ = fresh;
  return *fresh;
}

void API::recycle(API* object) noexcept {
  // The object takes its line of fork objects along; none of them is reachable from the live
  // tree.
  for (API* at = object; at != noFork();) {
    API* next            = at->next_;
    at->next_            = noFork();
    at->parent_          = nullptr;
    at->child_           = nullptr;
    at->result_.pending_ = tokenize::Result::pendingFinished;
    at->result_.flags_   = tokenize::Result::flagDetached;
    run_->store.runes.Release(at->result_.runes_);
    at->result_.runeStart_ = at->result_.offset_;
    run_->store.tokens.Release(at->result_.tokens_);
    run_->spare.push_back(at);
    at = next;
  }
}

void API::recycleOldestAbandoned() noexcept {
  std::vector<API*>& abandoned = run_->abandoned;
  const std::size_t oldest     = abandoned.size() / 2;
  for (std::size_t i = 0; i < oldest; ++i) recycle(abandoned[i]);
  abandoned.erase(abandoned.begin(), abandoned.begin() + static_cast<std::ptrdiff_t>(oldest));
}

void API::recycleAbandoned() noexcept {
  for (API* kept : run_->abandoned) recycle(kept);
  run_->abandoned.clear();
}

void API::SetTokenError(std::string text) {
  if (run_->tokenErrorState == detail::Run::ErrorState::None) markTokenError(true);
  run_->tokenError      = std::move(text);
  run_->tokenErrorState = detail::Run::ErrorState::Carried;
  run_->tokenErrorDepth = depth_;
}

const std::string& API::TokenError() const noexcept { return run_->tokenError; }

void API::ClearTokenError() noexcept {
  if (run_->tokenErrorState != detail::Run::ErrorState::None) markTokenError(false);
  run_->tokenError.clear();
  run_->tokenErrorState = detail::Run::ErrorState::None;
}

void API::markTokenError(bool held) noexcept {
  for (const std::unique_ptr<API>& fork : run_->forks) {
    if (held) {
      fork->result_.flags_ |= tokenize::Result::flagTokenError;
    } else {
      fork->result_.flags_ &= ~tokenize::Result::flagTokenError;
    }
  }
}

void API::tokenErrorOnMerge() noexcept {
  detail::Run& run = *run_;
  if (run.tokenErrorState == detail::Run::ErrorState::Carried) {
    if (run.tokenErrorDepth < depth_) return;  // made above this fork
    if (run.tokenErrorDepth == depth_) {       // made on this fork: it goes up with the work
      run.tokenErrorDepth = depth_ - 1;
      return;
    }
    // Made on a descendant that was never merged into this fork: dropped with it.
  } else if (run.tokenErrorDepth < depth_ - 1) {
    return;  // dropped below a fork that is still trying
  }
  ClearTokenError();
}

void API::tokenErrorOnDispose() noexcept {
  detail::Run& run = *run_;
  if (run.tokenErrorDepth < depth_ || depth_ == 0) return;
  run.tokenErrorState = detail::Run::ErrorState::Dropped;
  run.tokenErrorDepth = depth_ - 1;
}

std::pair<Rune, quarnel::Error> API::nextRuneSlow(filepos caller) {
  if (result_.pending_ >= 0 || result_.pending_ == tokenize::Result::pendingError) {
    failNextRune(caller);
  }
  if ((result_.flags_ & tokenize::Result::flagHasChild) != 0) detachChild();
  std::pair<Rune, quarnel::Error> got = buffer_->RuneAt(result_.offset_);
  if (got.second) {
    result_.pendingError_ = got.second;
    result_.pending_      = tokenize::Result::pendingError;
  } else {
    result_.pending_ = got.first;
  }
  return got;
}

void API::mergeRunesSlow(tokenize::Result& to) {
  // The parent's runes, then this fork's from the stack, then this fork's from the buffer: the
  // parent's from the buffer go to the stack first, this fork's from the stack are merged in
  // (a parent holding none there takes this fork's place), and the parent then holds this
  // fork's stretch of the buffer.
  tokenize::Result& from     = result_;
  detail::Stack<Rune>& runes = run_->store.runes;
  if (!detail::Stack<Rune>::Bare(from.runes_)) {
    to.moveRunesToStack();
    runes.PlaceBefore(to.runes_, from.runes_);
    runes.MergeInto(to.runes_, from.runes_);
  } else if (to.runeStart_ != to.offset_) {
    to.moveRunesToStack();
  }
  to.runeStart_ = from.runeStart_;
}

detail::DirectRead::Window detail::DirectRead::More(API& t, std::int64_t offset) {
  static_cast<void>(t.buffer_->RuneAt(offset));
  return {t.buffer_->Data(), t.buffer_->Decoded(), offset};
}

void API::failNextRune(filepos caller) {
  format::CallerPanic("NextRune", caller,
                      "tokenize.API.{name}(): {name}() called at {caller} without a prior call "
                      "to Accept()");
}

void API::failAccept(bool pendingFailed, filepos caller) {
  if (pendingFailed) {
    format::CallerPanic("Accept", caller,
                        "tokenize.API.{name}(): {name}() called at {caller}, but the prior call "
                        "to NextRune() failed");
  }
  format::CallerPanic("Accept", caller,
                      "tokenize.API.{name}(): {name}() called at {caller} without first calling "
                      "NextRune()");
}

void API::failMerge(filepos caller) {
  format::CallerPanic("Merge", caller,
                      "tokenize.API.{name}(): {name}() called at {caller} on a non-forked API");
}

}  // namespace quarnel::tokenize

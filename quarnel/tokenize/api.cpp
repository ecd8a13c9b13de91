#include "quarnel/tokenize/api.hpp"

#include "quarnel/format/fatal.hpp"

namespace quarnel::tokenize {

API::API(detail::Run* run, std::unique_ptr<detail::Run> owned, std::size_t depth)
    : owned_(std::move(owned)),
      run_(run),
      buffer_(run->buffer.get()),
      depth_(depth),
      result_(run->store) {}

API::~API() = default;

std::unique_ptr<API> API::NewRoot(std::unique_ptr<read::Buffer> buffer) {
  auto run        = std::make_unique<detail::Run>(std::move(buffer));
  detail::Run* at = run.get();
  return std::unique_ptr<API>(new API(at, std::move(run), 0));
}

API& API::newForkSlot() {
  // Forks of one API form a single chain, so the slots are made one depth at a time.
  while (run_->forks.size() <= depth_) {
    const std::size_t depth = run_->forks.size() + 1;
    run_->forks.push_back(std::unique_ptr<API>(new API(run_, nullptr, depth)));
  }
  next_ = run_->forks[depth_].get();
  return *next_;
}

bool API::FlushInput() {
  if (result_.offset_ <= 0) return false;
  buffer_->Flush(result_.offset_);
  result_.offset_ = 0;
  return true;
}

void API::SetTokenError(std::string text) { run_->tokenError = std::move(text); }

const std::string& API::TokenError() const noexcept { return run_->tokenError; }

void API::ClearTokenError() noexcept { run_->tokenError.clear(); }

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

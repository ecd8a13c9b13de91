// The parse runners: making a Func and running it over a root tokenizer.
#include "quarnel/parse/parse.hpp"

#include <utility>

#include "quarnel/format/fatal.hpp"

namespace quarnel::parse {

namespace {

constexpr std::string_view nilStartTemplate =
    "quarnel.parse.{name}(): {name}() called with nil input at {caller}";

}  // namespace

// The API lives for this one call, so the recorded error and the loop check's call sites start
// empty on each run.
quarnel::Error Func::run(tokenize::API& tokenAPI) const {
  API api(tokenAPI, sanityChecksEnabled_);
  // After Stop() or an error, Handle gives false and unread input is left alone.
  if (api.Handle(startHandler_)) api.ExpectEndOfFile();
  return api.err_;
}

Func New(Handler startHandler, filepos caller) {
  // Checked at creation, so the message names the line that made the Func, not one running it.
  if (!startHandler) format::CallerPanic("New", caller, nilStartTemplate);
  return Func(std::move(startHandler), true);
}

Func NewWithoutSanityChecks(Handler startHandler, filepos caller) {
  if (!startHandler) format::CallerPanic("New", caller, nilStartTemplate);
  return Func(std::move(startHandler), false);
}

}  // namespace quarnel::parse

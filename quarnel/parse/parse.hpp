// The parse runner: New and NewWithoutSanityChecks turn a start parse function into a Func,
// which makes the rune buffer and root tokenizer over an input, runs the start function on a
// fresh parser API and insists that the whole input was read. Grammars (velkor) call these.
#pragma once

#include <memory>
#include <utility>

#include "quarnel/error.hpp"
#include "quarnel/filepos.hpp"
#include "quarnel/parse/api.hpp"
#include "quarnel/tokenize/api.hpp"

namespace quarnel::parse {

class Func;

// A runner with sanity checks on: calls after Stop() or Error(), empty handlers and parse
// functions that loop without consuming input are reported as misuse, naming the line.
// Misuse: an empty `startHandler` throws
// "quarnel.parse.New(): New() called with nil input at <caller>".
Func New(Handler startHandler, filepos caller = filepos::here());

// A runner with sanity checks off: no misuse checks on the way (the empty start function and a
// missing Result() are still reported) and no loop check; for grammars that are known to behave.
Func NewWithoutSanityChecks(Handler startHandler, filepos caller = filepos::here());

// A runner: holds the start parse function and the sanity setting, nothing else, so it may be
// run any number of times, on any input, each run independent of the others.
class Func {
 public:
  // Runs the parse over `input`, any input kind of the rune buffer (text, std::istream&,
  // read::FileDescriptor, read::Reader, ...). Returns the recorded input error, or none when the
  // parse stopped without error. When the start function returns with the parse still running,
  // the rest of the input must be empty, else the error is
  // "unexpected input (expected end of file) at line L, column C".
  // Misuse: a toolkit call out of order throws format::Fatal naming the offending line; an
  // unsupported input kind throws "quarnel.read.New(): no support for input of type %T".
  //
  //   New([](API& api) { api.Accept(A.Str("ab")); })("ab")   -> no error
  //   the same on "abc" -> "unexpected input (expected end of file) at line 1, column 3"
  template <class Input>
  quarnel::Error operator()(Input&& input, filepos caller = filepos::here()) const {
    std::unique_ptr<tokenize::API> tokenAPI = tokenize::NewAPI(std::forward<Input>(input), caller);
    return run(*tokenAPI);
  }

 private:
  friend Func New(Handler startHandler, filepos caller);
  friend Func NewWithoutSanityChecks(Handler startHandler, filepos caller);
  Func(Handler startHandler, bool sanityChecksEnabled)
      : startHandler_(std::move(startHandler)), sanityChecksEnabled_(sanityChecksEnabled) {}

  quarnel::Error run(tokenize::API& tokenAPI) const;

  Handler startHandler_;
  bool sanityChecksEnabled_;
};

}  // namespace quarnel::parse

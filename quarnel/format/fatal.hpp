// Fatal: the one exception every misuse of the toolkit, and every programming-error abort of
// the libraries built on it, throws. Its message is the finished text; the decoder command
// prints it on standard error and exits with status 2. Input errors never throw.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "quarnel/filepos.hpp"
#include "quarnel/format/format.hpp"

namespace quarnel::format {

// A misuse failure or a programming-error abort; what() is the whole message.
class Fatal : public std::runtime_error {
 public:
  // The exception, carrying the whole message.
  explicit Fatal(const std::string& message) : std::runtime_error(message) {}
};

// Throws Fatal with `message` unchanged.
[[noreturn]] inline void Panic(const std::string& message) { throw Fatal(message); }

// Replaces every `placeholder` in `text` by `value`.
inline std::string ReplaceAll(std::string text, std::string_view placeholder,
                              std::string_view value) {
  std::size_t at = text.find(placeholder);
  while (at != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    at = text.find(placeholder, at + value.size());
  }
  return text;
}

// Builds a misuse message and throws it: the template's printf verbs are filled with `args`
// first, then every "{caller}" is replaced by the call site text and every "{name}" by `name`
// (so a placeholder inside a value is replaced too).
//
//   CallerPanic("Merge", caller,
//               "tokenize.API.{name}(): {name}() called at {caller} on a non-forked API")
//   throws "tokenize.API.Merge(): Merge() called at /src/x.cpp:42 on a non-forked API"
template <class... Args>
[[noreturn]] void CallerPanic(std::string_view name, const filepos& caller,
                              std::string_view messageTemplate, const Args&... args) {
  const std::string site = caller.String();
  std::string message    = Sprintf(messageTemplate, args...);
  message                = ReplaceAll(std::move(message), "{caller}", site);
  message                = ReplaceAll(std::move(message), "{name}", name);
  throw Fatal(message);
}

}  // namespace quarnel::format

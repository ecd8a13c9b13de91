// Error values: what an operation hands back when input or a source fails.
// Used by every layer: the rune buffer (end of input, read errors), the parser's runner and the
// TOML document model. Misuse of the toolkit is not an Error: it throws format::Fatal.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace quarnel {

// Error is none, or one error carrying a message. Copies share the error: two Errors are equal
// when they are the same error (both none, or copies of one), never merely by their texts, so a
// distinguished error such as the end of input can be recognised by comparison.
//
//   Error none;            // !none, none.Message() == ""
//   Error e("disk gone");  // bool(e), e.Message() == "disk gone", e != Error("disk gone")
class Error {
 public:
  // No error, or an error saying `message`.
  Error() = default;
  explicit Error(std::string message)
      : message_(std::make_shared<const std::string>(std::move(message))) {}

  // Whether this is an error (true) or none (false).
  explicit operator bool() const noexcept { return message_ != nullptr; }

  // The error's message; the empty text for none.
  const std::string& Message() const noexcept {
    static const std::string empty;
    return message_ ? *message_ : empty;
  }

  friend bool operator==(const Error& a, const Error& b) noexcept {
    return a.message_ == b.message_;
  }

 private:
  std::shared_ptr<const std::string> message_;
};

}  // namespace quarnel

// Expected<T>: a value, or the error that kept it from being made. Every convenience of
// velkor::toml (reading documents, typed access, lookups) returns one, so a caller may test it,
// read it with a fallback, or let Value() throw BadAccess, whichever suits the program.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "quarnel/error.hpp"
#include "quarnel/format/fatal.hpp"

namespace velkor::toml {

// What Expected's accessors throw when it holds an error; what() is the error's message, e.g.
// "key server.port: expected integer, found string". It is a std::runtime_error and never a
// quarnel::format::Fatal: a missing key or a bad document is not a programming error.
class BadAccess : public std::runtime_error {
 public:
  explicit BadAccess(const quarnel::Error& err) : std::runtime_error(err.Message()), err_(err) {}

  // The error the Expected held.
  const quarnel::Error& Err() const noexcept { return err_; }

 private:
  quarnel::Error err_;
};

// A value of type T, or an error. T may be an lvalue reference (Expected<const ast::Table&>),
// which refers into the document: it stays valid as long as the document does.
//
//   Expected<std::int64_t> port = Get<std::int64_t>(root, {"server", "port"});
//   if (!port) std::cerr << port.Err().Message() << "\n";   // key server.port not found
//   std::int64_t p = port.ValueOr(8080);                    // 8080 when absent or mistyped
//   std::int64_t q = port.Value();                          // throws BadAccess on error
template <class T>
class Expected {
  static constexpr bool isReference = std::is_lvalue_reference_v<T>;
  using Stored = std::conditional_t<isReference, std::remove_reference_t<T>*, T>;

 public:
  // What Value() and operator* give: T itself for a reference, else const T&.
  using Reference = std::conditional_t<isReference, T, const T&>;
  // What operator-> gives.
  using Pointer = std::conditional_t<isReference, std::remove_reference_t<T>*,
                                     const std::remove_reference_t<T>*>;
  // What ValueOr() and Value() on a temporary return: T without const and reference, or the
  // reference itself.
  using Fallback = std::conditional_t<isReference, T, std::remove_cvref_t<T>>;

  // Holds `value`.
  Expected(T value)  // implicit on purpose, so functions can return a plain value
      requires(!isReference)
      : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(T value) requires(isReference) : state_(std::in_place_index<0>, &value) {}

  // Holds `err`. Misuse: an Error that is none throws quarnel::format::Fatal
  // "velkor.toml.Expected: made from no error".
  Expected(quarnel::Error err) : state_(std::in_place_index<1>, std::move(err)) {
    if (!std::get<1>(state_)) [[unlikely]] {
      quarnel::format::Panic("velkor.toml.Expected: made from no error");
    }
  }

  // Whether it holds a value.
  bool HasValue() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return HasValue(); }

  // The value. Throws BadAccess with the error's message when it holds an error. On a
  // temporary Expected (as in Get<std::string>(root, {"title"}).Value()) a value that is not a
  // reference is handed out by value, so it can't dangle.
  Reference Value() const& {
    check();
    if constexpr (isReference) {
      return *std::get<0>(state_);
    } else {
      return std::get<0>(state_);
    }
  }
  Fallback Value() && {
    check();
    if constexpr (isReference) {
      return *std::get<0>(state_);
    } else {
      return std::move(std::get<0>(state_));
    }
  }
  Reference operator*() const& { return Value(); }
  Fallback operator*() && { return std::move(*this).Value(); }
  Pointer operator->() const { return &Value(); }

  // The value, or `fallback` when it holds an error (whatever the error says).
  Fallback ValueOr(Fallback fallback) const {
    if (!HasValue()) return fallback;
    return Value();
  }

  // The error; none while it holds a value.
  const quarnel::Error& Err() const noexcept {
    static const quarnel::Error none;
    return HasValue() ? none : std::get<1>(state_);
  }

 private:
  void check() const {
    if (!HasValue()) [[unlikely]]
      throw BadAccess(std::get<1>(state_));
  }

  std::variant<Stored, quarnel::Error> state_;
};

}  // namespace velkor::toml

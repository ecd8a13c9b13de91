// Expected<T, E>: a value, or the error that kept it from being made. Every convenience of
// velkor::toml (reading documents, typed access, lookups) returns one, so a caller may test it,
// read it with a fallback, or let value() throw BadAccess, whichever suits the program. Its
// members are spelt as C++23's std::expected spells them (has_value, value, value_or, error).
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
  // The exception for `err`.
  explicit BadAccess(const quarnel::Error& err) : std::runtime_error(err.Message()), err_(err) {}

  // The error the Expected held (for an error type other than quarnel::Error, one carrying
  // the text that error writes).
  const quarnel::Error& Err() const noexcept { return err_; }
  const quarnel::Error& error() const noexcept { return err_; }

 private:
  quarnel::Error err_;
};

namespace detail {
// The text an error of type E writes into BadAccess: String() where E has one (it carries a
// place), else Message().
template <class E>
quarnel::Error asError(const E& err) {
  if constexpr (std::is_same_v<E, quarnel::Error>) {
    return err;
  } else if constexpr (requires { err.String(); }) {
    return quarnel::Error(err.String());
  } else {
    return quarnel::Error(err.Message());
  }
}
}  // namespace detail

// A value of type T, or an error of type E (quarnel::Error unless said otherwise; the reading
// calls use ParseError, which also carries a place). T may be an lvalue reference
// (Expected<const ast::Table&>), which refers into the document: it stays valid as long as the
// document does.
//
//   Expected<std::int64_t> port = Get<std::int64_t>(root, "server.port");
//   if (!port) std::cerr << port.error().Message() << "\n";   // key server.port not found
//   std::int64_t p = port.value_or(8080);                     // 8080 when absent or mistyped
//   std::int64_t q = port.value();                            // throws BadAccess on error
template <class T, class E = quarnel::Error>
class Expected {
  static constexpr bool isReference = std::is_lvalue_reference_v<T>;
  using Stored = std::conditional_t<isReference, std::remove_reference_t<T>*, T>;

 public:
  // The value's type and the error's type.
  using value_type = T;
  using error_type = E;
  // What value() and operator* give: T itself for a reference, else const T&.
  using Reference = std::conditional_t<isReference, T, const T&>;
  // What operator-> gives.
  using Pointer = std::conditional_t<isReference, std::remove_reference_t<T>*,
                                     const std::remove_reference_t<T>*>;
  // What value_or() and value() on a temporary return: T without const and reference, or the
  // reference itself.
  using Fallback = std::conditional_t<isReference, T, std::remove_cvref_t<T>>;

  // Holds `value`.
  Expected(T value)  // implicit on purpose, so functions can return a plain value
      requires(!isReference)
      : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(T value) requires(isReference) : state_(std::in_place_index<0>, &value) {}

  // Holds `err`. Misuse: an error that is none throws quarnel::format::Fatal
  // "velkor.toml.Expected: made from no error".
  Expected(E err) : state_(std::in_place_index<1>, std::move(err)) {
    if (!static_cast<bool>(std::get<1>(state_))) [[unlikely]] {
      quarnel::format::Panic("velkor.toml.Expected: made from no error");
    }
  }

  // Converts an Expected of another value and error type whose value converts to T and whose
  // error converts to E, as std::expected does: Expected<ast::TablePtr> from what ParseString
  // gives (Expected<Document, ParseError>) holds the root, or the error as its String().
  template <class U, class F>
  requires(!std::is_same_v<Expected<U, F>, Expected> && !isReference &&
           std::is_convertible_v<U, T> && std::is_convertible_v<const F&, E>)
      Expected(Expected<U, F> other)
      : state_(convert(std::move(other))) {}

  // Whether it holds a value.
  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // The value. Throws BadAccess with the error's message when it holds an error. On a
  // temporary Expected (as in Get<std::string>(root, "title").value()) a value that is not a
  // reference is handed out by value, so it can't dangle.
  Reference value() const& {
    check();
    if constexpr (isReference) {
      return *std::get<0>(state_);
    } else {
      return std::get<0>(state_);
    }
  }
  Fallback value() && {
    check();
    if constexpr (isReference) {
      return *std::get<0>(state_);
    } else {
      return std::move(std::get<0>(state_));
    }
  }
  Reference operator*() const& { return value(); }
  Fallback operator*() && { return std::move(*this).value(); }
  Pointer operator->() const { return &value(); }

  // The value, or `fallback` when it holds an error (whatever the error says).
  Fallback value_or(Fallback fallback) const& {
    if (!has_value()) return fallback;
    return value();
  }
  Fallback value_or(Fallback fallback) && {
    if (!has_value()) return fallback;
    return std::move(*this).value();
  }

  // The error; none while it holds a value.
  const E& error() const noexcept {
    static const E none{};
    return has_value() ? none : std::get<1>(state_);
  }

  // The older spellings of has_value, value, value_or and error, kept for existing callers.
  bool HasValue() const noexcept { return has_value(); }
  Reference Value() const& { return value(); }
  Fallback Value() && { return std::move(*this).value(); }
  Fallback ValueOr(Fallback fallback) const { return has_value() ? Fallback(value()) : fallback; }
  const E& Err() const noexcept { return error(); }

 private:
  void check() const {
    if (!has_value()) [[unlikely]]
      throw BadAccess(detail::asError(std::get<1>(state_)));
  }

  template <class U, class F>
  static std::variant<Stored, E> convert(Expected<U, F>&& other) {
    if (other.has_value())
      return std::variant<Stored, E>(std::in_place_index<0>, T(std::move(other).value()));
    return std::variant<Stored, E>(std::in_place_index<1>, E(other.error()));
  }

  std::variant<Stored, E> state_;
};

}  // namespace velkor::toml

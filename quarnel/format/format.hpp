// Text formatting shared by the whole toolkit: printf-style Sprintf (%s, %d, %v, %q, %T and
// more), the quoted text and rune forms (%q), the shortest float form and integer text, and the
// type names printed for %T. Sprintf packs its arguments into a small array of type-erased views
// and hands them to one compiled formatter, so each call site costs little code.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "quarnel/error.hpp"

namespace quarnel::format {

// A Unicode code point (the same type as unicode::Rune).
using Rune = std::int32_t;

// The %T name of a type. Specialise it for a type of your own:
//
//   template <> struct quarnel::format::TypeName<MyType> {
//     static constexpr std::string_view value = "mypackage.MyType";
//   };
//
// Specialise it before the first use of the type's name. Types without a specialisation get
// the compiler's spelling of their name ("velkor::ast::Value"). A plain char counts as a byte
// ("uint8", printed as a number), signed char as "int8".
template <class T>
struct TypeName;

// The names of the standard types, as the %T verb prints them.
// clang-format off
template <> struct TypeName<std::string>      { static constexpr std::string_view value = "string"; };
template <> struct TypeName<std::string_view> { static constexpr std::string_view value = "string"; };
template <> struct TypeName<const char*>      { static constexpr std::string_view value = "string"; };
template <> struct TypeName<char*>            { static constexpr std::string_view value = "string"; };
template <> struct TypeName<bool>             { static constexpr std::string_view value = "bool"; };
template <> struct TypeName<char>             { static constexpr std::string_view value = "uint8"; };
template <> struct TypeName<signed char>      { static constexpr std::string_view value = "int8"; };
template <> struct TypeName<short>            { static constexpr std::string_view value = "int16"; };
template <> struct TypeName<int>              { static constexpr std::string_view value = "int32"; };
template <> struct TypeName<long>             { static constexpr std::string_view value = "int64"; };
template <> struct TypeName<long long>        { static constexpr std::string_view value = "int"; };
template <> struct TypeName<unsigned char>    { static constexpr std::string_view value = "uint8"; };
template <> struct TypeName<unsigned short>   { static constexpr std::string_view value = "uint16"; };
template <> struct TypeName<unsigned int>     { static constexpr std::string_view value = "uint32"; };
template <> struct TypeName<unsigned long>    { static constexpr std::string_view value = "uint64"; };
template <> struct TypeName<unsigned long long> { static constexpr std::string_view value = "uint"; };
template <> struct TypeName<char32_t>         { static constexpr std::string_view value = "int32"; };
template <> struct TypeName<float>            { static constexpr std::string_view value = "float32"; };
template <> struct TypeName<double>           { static constexpr std::string_view value = "float64"; };
template <> struct TypeName<std::nullptr_t>   { static constexpr std::string_view value = "<nil>"; };
template <> struct TypeName<Error>            { static constexpr std::string_view value = "error"; };
// clang-format on

namespace detail {

template <class T>
concept hasTypeName = requires {
  { TypeName<T>::value } -> std::convertible_to<std::string_view>;
};

// The type's name as the compiler spells it, cut out of the signature of this function.
template <class T>
constexpr std::string_view compilerTypeName() noexcept {
  std::string_view signature = __PRETTY_FUNCTION__;
#if defined(__clang__)
  constexpr std::string_view before = "[T = ";
  constexpr std::string_view after  = "]";
#else
  constexpr std::string_view before = "[with T = ";
  constexpr std::string_view after  = ";";
#endif
  const std::size_t start = signature.find(before);
  if (start == std::string_view::npos) return "?";
  signature.remove_prefix(start + before.size());
  const std::size_t end = signature.find(after);
  if (end != std::string_view::npos) signature = signature.substr(0, end);
  if (!signature.empty() && signature.back() == ']') signature.remove_suffix(1);
  return signature;
}

}  // namespace detail

// The %T name of T (cv and reference qualifiers ignored; char arrays are "string").
template <class T>
constexpr std::string_view TypeNameOf() noexcept {
  using U = std::remove_cvref_t<T>;
  if constexpr (detail::hasTypeName<U>) {
    return TypeName<U>::value;
  } else if constexpr (std::is_array_v<U> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
    return "string";
  } else {
    return detail::compilerTypeName<U>();
  }
}

// Appends the decimal text of v to `out` (the whole range, INT64_MIN included).
void AppendInt(std::string& out, std::int64_t v);
// Appends the decimal text of v to `out`.
void AppendUint(std::string& out, std::uint64_t v);
// The decimal text of v.
std::string FormatInt(std::int64_t v);

// Appends the shortest general form of v to `out`: the fewest digits that read back as v,
// written plainly when the decimal exponent is from -4 to 5 ("100000", "3.14", "0.0001", "1")
// and as d[.ddd]e±XX otherwise ("1e+06", "1.234567e+06", "1e-05"); "-0" for negative zero,
// "+Inf", "-Inf" and "NaN".
void AppendFloat(std::string& out, double v);
// The shortest general form of v (see AppendFloat).
std::string FormatFloat(double v);
// Appends the shortest general form of v with the fewest digits that read back as the same float.
void AppendFloat32(std::string& out, float v);
// The shortest general form of a float (see AppendFloat32).
std::string FormatFloat32(float v);

// Appends the quoted form of `text` to `out`: between double quotes, \" and \\ escaped, printable
// runes (Unicode 10.0) and the space unchanged, \a \b \f \n \r \t \v, other runes below U+0020 as
// \xNN, other unprintable runes as \uNNNN (below U+10000) or \UNNNNNNNN, and each byte that is not
// valid UTF-8 as \xNN (lower-case hex throughout).
void AppendQuoted(std::string& out, std::string_view text);
// The quoted form of `text` (see AppendQuoted): what %q prints for a text.
std::string Quote(std::string_view text);
// Appends the quoted form of the rune r between single quotes: the single quote is escaped, the
// double quote is not. An invalid code point (negative, a surrogate or above 10FFFF) is quoted as
// U+FFFD, which is printable and so appears as itself.
void AppendQuotedRune(std::string& out, Rune r);
// The quoted form of the rune r (see AppendQuotedRune): what %q prints for an integer.
std::string QuoteRune(Rune r);

namespace detail {

// One Sprintf argument, viewed without copying. Lives only during the call.
struct Arg {
  enum class Kind : std::uint8_t {
    Signed,
    Unsigned,
    Bool,
    Float32,
    Float64,
    Text,
    Nil,
    Err,
    Obj,  // a value of another type, with its String() or without
    Ptr,  // another pointer: obj.object is its address
  };
  using AppendFn = void (*)(std::string& out, const void* object);

  struct TextView {
    const char* data;
    std::size_t size;
  };
  struct ObjectView {
    const void* object;
    AppendFn append;  // the %v text; null when the type has no String()
  };

  Kind kind;
  std::string_view typeName;  // the %T name
  union {
    std::int64_t i;
    std::uint64_t u;
    bool b;
    double f;
    TextView text;
    const Error* error;
    ObjectView obj;
  };
};

template <class T>
concept hasStringMember = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string>;
};

template <class T>
void appendStringOf(std::string& out, const void* object) {
  out += static_cast<const T*>(object)->String();
}

template <class T>
Arg makeArg(const T& v) noexcept {
  using U = std::remove_cvref_t<T>;
  Arg a{};
  a.typeName = TypeNameOf<U>();
  if constexpr (std::is_same_v<U, std::nullptr_t>) {
    a.kind = Arg::Kind::Nil;
  } else if constexpr (std::is_same_v<U, bool>) {
    a.kind = Arg::Kind::Bool;
    a.b    = v;
  } else if constexpr (std::is_same_v<U, char>) {
    a.kind = Arg::Kind::Unsigned;
    a.u    = static_cast<unsigned char>(v);
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    a.kind = Arg::Kind::Signed;
    a.i    = static_cast<std::int64_t>(v);
  } else if constexpr (std::is_integral_v<U>) {
    a.kind = Arg::Kind::Unsigned;
    a.u    = static_cast<std::uint64_t>(v);
  } else if constexpr (std::is_same_v<U, float>) {
    a.kind = Arg::Kind::Float32;
    a.f    = v;
  } else if constexpr (std::is_floating_point_v<U>) {
    a.kind = Arg::Kind::Float64;
    a.f    = static_cast<double>(v);
  } else if constexpr (std::is_array_v<U> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
    // A character array: its text up to the first NUL.
    std::size_t n = 0;
    while (n < std::extent_v<U> && v[n] != '\0') ++n;
    a.kind      = Arg::Kind::Text;
    a.text.data = v;
    a.text.size = n;
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    if (v == nullptr) {
      a.kind = Arg::Kind::Nil;
    } else {
      const std::string_view s(v);
      a.kind      = Arg::Kind::Text;
      a.text.data = s.data();
      a.text.size = s.size();
    }
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    a.kind      = Arg::Kind::Text;
    a.text.data = v.data();
    a.text.size = v.size();
  } else if constexpr (std::is_same_v<U, Error>) {
    a.kind  = Arg::Kind::Err;
    a.error = &v;
  } else if constexpr (hasStringMember<U>) {
    a.kind       = Arg::Kind::Obj;
    a.obj.object = &v;
    a.obj.append = &appendStringOf<U>;
  } else if constexpr (std::is_enum_v<U>) {
    using Base = std::underlying_type_t<U>;
    if constexpr (std::is_signed_v<Base>) {
      a.kind = Arg::Kind::Signed;
      a.i    = static_cast<std::int64_t>(v);
    } else {
      a.kind = Arg::Kind::Unsigned;
      a.u    = static_cast<std::uint64_t>(v);
    }
  } else if constexpr (std::is_pointer_v<U> && std::is_object_v<std::remove_pointer_t<U>>) {
    // Other pointers print their address in hex (%v) or "<nil>".
    if (v == nullptr) {
      a.kind = Arg::Kind::Nil;
    } else {
      a.kind       = Arg::Kind::Ptr;
      a.obj.object = static_cast<const void*>(v);
      a.obj.append = nullptr;
    }
  } else {
    a.kind       = Arg::Kind::Obj;
    a.obj.object = &v;
    a.obj.append = nullptr;
  }
  return a;
}

// Formats `format` with `args` and appends the text to `out`.
void vappendf(std::string& out, std::string_view format, std::span<const Arg> args);

}  // namespace detail

// Appends `format` to `out` with its verbs filled from `args` in order:
//   %v  the default form: integers in decimal (8-bit ones too), true/false, floats in the
//       shortest general form, texts as they are, an Error's message, String() of a type that
//       has one, "<nil>" for nullptr
//   %s  a text, an Error's message, or String()
//   %d  an integer in decimal          %x %X  an integer or a text's bytes in hex
//   %q  a text quoted (Quote); an integer quoted as a rune (QuoteRune)
//   %c  an integer as the UTF-8 of that rune      %t  a bool
//   %f %e %g  a float in fixed, exponent or general form (precision 6 unless given; %g with
//       no precision is the shortest form)        %p  a pointer's address
//   %T  the argument's type name (TypeNameOf)      %%  a percent sign
// Flags '-', '+', '0', ' ' and '#', a width and a precision may stand between % and the verb.
// It never throws for a bad format: a verb that does not suit its argument writes
// "%!d(string=text)", a missing argument "%!d(MISSING)", unused arguments "%!(EXTRA int32=1)"
// and a lone % at the end "%!(NOVERB)".
template <class... Args>
void Appendf(std::string& out, std::string_view format, const Args&... args) {
  const std::array<detail::Arg, sizeof...(Args)> packed{detail::makeArg(args)...};
  detail::vappendf(out, format, std::span<const detail::Arg>(packed.data(), packed.size()));
}

// The text of `format` with its verbs filled from `args` (see Appendf).
//
//   Sprintf("%s at %d: %q", "key", 3, "a\tb")   gives  key at 3: "a\tb"
//   Sprintf("%q", Rune('x'))                    gives  'x'
//   Sprintf("%T %v", 1e6, 1e6)                  gives  float64 1e+06
template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  std::string out;
  Appendf(out, format, args...);
  return out;
}

}  // namespace quarnel::format

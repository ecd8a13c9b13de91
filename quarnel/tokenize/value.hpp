// Any: the small value that token types and token values are held in — none, a text, a rune, an
// integer or float of a given width, a boolean, a token group, or any value a caller supplies.
// Keeps the exact kind (so "int64" and "int" stay apart) and prints it the way tokens print.
// Built by the token makers; read by the grammar and by Token::String.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarnel/format/format.hpp"

namespace quarnel::tokenize {

// A Unicode code point, held as a signed 32-bit integer (the same type as int32_t).
using Rune = std::int32_t;

struct Token;
// A list of tokens; as a token value it is a token group.
using TokenList = std::vector<Token>;

namespace detail {

// A caller's value of a kind Any has no slot for, kept behind a shared pointer.
class AnyHolder {
 public:
  virtual ~AnyHolder()                               = default;
  virtual std::string_view TypeName() const noexcept = 0;
  virtual void AppendString(std::string& out) const  = 0;
  virtual const void* Address() const noexcept       = 0;
  virtual bool Equals(const AnyHolder& other) const  = 0;
  // One address per held type, so Get<Value>() needs no run-time type information.
  virtual const void* TypeId() const noexcept = 0;
};

template <class Value>
inline constexpr char anyTypeId = 0;

template <class Value>
class AnyHolderOf final : public AnyHolder {
 public:
  explicit AnyHolderOf(Value value) : value_(std::move(value)) {}
  std::string_view TypeName() const noexcept override { return format::TypeNameOf<Value>(); }
  void AppendString(std::string& out) const override { format::Appendf(out, "%v", value_); }
  const void* Address() const noexcept override { return &value_; }
  const void* TypeId() const noexcept override { return &anyTypeId<Value>; }
  bool Equals(const AnyHolder& other) const override {
    if (other.TypeId() != TypeId()) return false;
    if constexpr (std::equality_comparable<Value>) {
      return value_ == *static_cast<const Value*>(other.Address());
    } else {
      return &other == this;
    }
  }

 private:
  Value value_;
};

}  // namespace detail

// Any holds a value of one of these kinds, or none:
//
//   kind      C++ type                 %T name     %v text
//   none      (Any(), Any(nullptr))    "<nil>"     "<nil>"
//   text      std::string              "string"    the text itself
//   rune      Rune (int32_t), char     "int32"     decimal code point: 'a' -> "97"
//   byte      uint8_t                  "uint8"     decimal
//   int8/16   int8_t, int16_t          "int8"...   decimal
//   int       long long                "int"       decimal
//   int64     int64_t (long)           "int64"     decimal
//   uint      unsigned long long       "uint"      decimal
//   uint64    uint64_t (unsigned long) "uint64"    decimal
//   uint16/32 uint16_t, uint32_t       "uint16"... decimal
//   float32   float                    "float32"   shortest form: "1e+06", "0.5"
//   float64   double                   "float64"   shortest form
//   bool      bool                     "bool"      "true" / "false"
//   group     TokenList                "[]tokenize.Token"  "[" tokens joined by " " "]"
//   other     Any::Of(value)           format::TypeNameOf  its String(), or format's %v
//
// A rune and an int32 are one kind, as are a byte and a uint8; a char is taken as a rune. No value
// (Any()) differs from the empty text (Any("")). Copies are cheap: a group or another value is
// shared, a text is copied, and a kept text (Any::Kept, which the token makers use for their
// types) is shared for the life of the process, so copying it copies a pointer.
//
//   Any("ip") == "ip";   Any(std::int64_t{5}).TypeName() == "int64";   Any('a').String() == "97"
class Any {
 public:
  // The kind of datum an Any holds.
  enum class Kind : std::uint8_t {
    None,
    Text,
    Rune,
    Byte,
    Int8,
    Int16,
    Int,
    Int64,
    Uint,
    Uint64,
    Uint16,
    Uint32,
    Float32,
    Float64,
    Bool,
    Group,
    Other,
  };

  // No value.
  Any() noexcept : kind_(Kind::None), scalar_{} {}
  Any(std::nullptr_t) noexcept : Any() {}

  // Texts.
  Any(std::string text) : kind_(Kind::Text), storage_(Storage::Text) {
    new (&text_) std::string(std::move(text));
  }
  Any(std::string_view text) : Any(std::string(text)) {}
  Any(const char* text) : Any(std::string(text ? text : "")) {}
  Any(char* text) : Any(static_cast<const char*>(text)) {}

  // Runes: Rune (int32_t), char and char32_t.
  Any(int rune) noexcept : kind_(Kind::Rune), scalar_{} { scalar_.rune = rune; }
  Any(char rune) noexcept : Any(static_cast<int>(static_cast<unsigned char>(rune))) {}
  Any(char32_t rune) noexcept : Any(static_cast<int>(rune)) {}

  // Integers, each its own kind.
  Any(unsigned char v) noexcept : kind_(Kind::Byte), scalar_{} { scalar_.byte = v; }
  Any(signed char v) noexcept : kind_(Kind::Int8), scalar_{} { scalar_.i8 = v; }
  Any(short v) noexcept : kind_(Kind::Int16), scalar_{} { scalar_.i16 = v; }
  Any(long long v) noexcept : kind_(Kind::Int), scalar_{} { scalar_.int_ = v; }
  Any(long v) noexcept : kind_(Kind::Int64), scalar_{} { scalar_.i64 = v; }
  Any(unsigned long long v) noexcept : kind_(Kind::Uint), scalar_{} { scalar_.uint = v; }
  Any(unsigned long v) noexcept : kind_(Kind::Uint64), scalar_{} { scalar_.u64 = v; }
  Any(unsigned short v) noexcept : kind_(Kind::Uint16), scalar_{} { scalar_.u16 = v; }
  Any(unsigned int v) noexcept : kind_(Kind::Uint32), scalar_{} { scalar_.u32 = v; }

  // Floats and booleans.
  Any(float v) noexcept : kind_(Kind::Float32), scalar_{} { scalar_.f32 = v; }
  Any(double v) noexcept : kind_(Kind::Float64), scalar_{} { scalar_.f64 = v; }
  Any(bool v) noexcept : kind_(Kind::Bool), scalar_{} { scalar_.b = v; }

  // A token group.
  Any(TokenList group);

  // Pointers other than texts would turn into booleans: wrap them with Any::Of.
  template <class Pointee>
  Any(Pointee*) = delete;

  // Any::Of(value) holds `value` of any copyable type: a kind listed above becomes that kind,
  // anything else is kept by shared pointer, named by format::TypeNameOf and printed with its
  // String() member (or format's %v).
  //
  //   Any::Of(std::int64_t{7}).TypeName() == "int64";   Any::Of(MyDate{...}).Get<MyDate>() !=
  //   nullptr
  template <class Value>
  static Any Of(Value value);

  // The text `text`, kept once for the life of the process (each distinct text the first time
  // it is kept): a value like Any(text) in every way, whose copies copy a pointer. For the few
  // texts that many values carry, such as token types; every distinct text stays in memory.
  //
  //   Any::Kept("ip") == Any("ip");   Any::Kept("ip").Get<std::string>() ==
  //   Any::Kept("ip").Get<std::string>()
  static Any Kept(std::string_view text);
  // A copy of this value whose text, when it holds one, is kept (Any::Kept).
  Any KeptCopy() const;

  // Copies and moves of a value.
  // Hot path: a value that owns no storage (none, a scalar, a kept text) is copied as a word.
  Any(const Any& other) : kind_(other.kind_), storage_(other.storage_), scalar_{} {
    if (storage_ == Storage::Plain) [[likely]] {
      scalar_ = other.scalar_;
      return;
    }
    copyFrom(other);
  }
  Any(Any&& other) noexcept : kind_(other.kind_), storage_(other.storage_), scalar_{} {
    if (storage_ == Storage::Plain) [[likely]] {
      scalar_ = other.scalar_;
      return;
    }
    moveFrom(std::move(other));
  }
  Any& operator=(const Any& other) {
    if (storage_ == Storage::Plain && other.storage_ == Storage::Plain) [[likely]] {
      kind_   = other.kind_;
      scalar_ = other.scalar_;
      return *this;
    }
    return assignSlow(other);
  }
  // Moves `other` in.
  Any& operator=(Any&& other) noexcept {
    if (storage_ == Storage::Plain && other.storage_ == Storage::Plain) [[likely]] {
      kind_   = other.kind_;
      scalar_ = other.scalar_;
      return *this;
    }
    return moveAssignSlow(std::move(other));
  }
  ~Any() {
    if (storage_ != Storage::Plain) destroy();
  }

  // The kind held.
  Kind kind() const noexcept { return kind_; }
  // Whether no value is held.
  bool IsNone() const noexcept { return kind_ == Kind::None; }

  // Get<Value>() points at the held value when it is exactly of type Value (Get<std::string>()
  // for a text, Get<Rune>() for a rune, Get<std::int64_t>() for an int64, Get<TokenList>() for a
  // group, Get<MyType>() for Any::Of(MyType)), and is null for every other kind.
  template <class Value>
  const Value* Get() const noexcept;

  // True only for a text equal to `text`; false for every other kind. Never fails.
  bool operator==(std::string_view text) const noexcept;
  bool operator==(const char* text) const noexcept {
    return text != nullptr && *this == std::string_view(text);
  }
  bool operator==(const std::string& text) const noexcept {
    return *this == std::string_view(text);
  }
  // Equal kinds holding equal values (groups token by token; other values by their ==, or by
  // identity when they have none). A kept text equals any text of the same bytes.
  friend bool operator==(const Any& a, const Any& b);

  // The %v text (see the table above).
  std::string String() const;
  // Appends the %v text to `out`.
  void AppendString(std::string& out) const;
  // The %T name (see the table above).
  std::string_view TypeName() const noexcept;

 private:
  // What the union holds: a scalar (or nothing, or a kept text's pointer), an owned text, or a
  // shared group or other value.
  enum class Storage : std::uint8_t { Plain, Text, Group, Other };

  // The held text of a Text kind, owned or kept.
  const std::string& text() const noexcept {
    return storage_ == Storage::Plain ? *scalar_.kept : text_;
  }

  Any& assignSlow(const Any& other);
  Any& moveAssignSlow(Any&& other) noexcept;
  // Out of line, off the hot paths above: ends an owned text or a shared value (storage_ then
  // Plain), and constructs the union from `other`'s (storage_ already being other's).
  void destroy() noexcept;
  void copyFrom(const Any& other);
  void moveFrom(Any&& other) noexcept;

  // The scalar kinds and a kept text; `raw` first, so that value-initialising sets every byte.
  union Scalar {
    unsigned long long raw;
    Rune rune;
    unsigned char byte;
    signed char i8;
    short i16;
    long long int_;
    long i64;
    unsigned long long uint;
    unsigned long u64;
    unsigned short u16;
    unsigned int u32;
    float f32;
    double f64;
    bool b;
    const std::string* kept;  // a kept text (Kind::Text with Storage::Plain)
  };

  Kind kind_;
  Storage storage_ = Storage::Plain;
  union {
    Scalar scalar_;
    std::string text_;
    std::shared_ptr<const TokenList> group_;
    std::shared_ptr<const detail::AnyHolder> other_;
  };
};

namespace detail {
template <class Value>
inline constexpr bool isAnyKind =
    std::is_same_v<Value, std::string> || std::is_same_v<Value, std::string_view> ||
    std::is_same_v<Value, const char*> || std::is_same_v<Value, char*> ||
    std::is_same_v<Value, int> || std::is_same_v<Value, char> || std::is_same_v<Value, char32_t> ||
    std::is_same_v<Value, unsigned char> || std::is_same_v<Value, signed char> ||
    std::is_same_v<Value, short> || std::is_same_v<Value, long long> ||
    std::is_same_v<Value, long> || std::is_same_v<Value, unsigned long long> ||
    std::is_same_v<Value, unsigned long> || std::is_same_v<Value, unsigned short> ||
    std::is_same_v<Value, unsigned int> || std::is_same_v<Value, float> ||
    std::is_same_v<Value, double> || std::is_same_v<Value, bool> ||
    std::is_same_v<Value, TokenList> || std::is_same_v<Value, std::nullptr_t>;
}  // namespace detail

template <class Value>
Any Any::Of(Value value) {
  using Held = std::remove_cv_t<Value>;
  if constexpr (std::is_same_v<Held, Any>) {
    return value;
  } else if constexpr (detail::isAnyKind<Held>) {
    return Any(std::move(value));
  } else {
    Any any;
    any.kind_    = Kind::Other;
    any.storage_ = Storage::Other;
    new (&any.other_) std::shared_ptr<const detail::AnyHolder>(
        std::make_shared<const detail::AnyHolderOf<Held>>(std::move(value)));
    return any;
  }
}

template <class Value>
const Value* Any::Get() const noexcept {
  using V       = std::remove_cv_t<Value>;
  const auto is = [this](Kind k) { return kind_ == k; };
  if constexpr (std::is_same_v<V, std::string>) {
    return is(Kind::Text) ? &text() : nullptr;
  } else if constexpr (std::is_same_v<V, int>) {
    return is(Kind::Rune) ? &scalar_.rune : nullptr;
  } else if constexpr (std::is_same_v<V, unsigned char>) {
    return is(Kind::Byte) ? &scalar_.byte : nullptr;
  } else if constexpr (std::is_same_v<V, signed char>) {
    return is(Kind::Int8) ? &scalar_.i8 : nullptr;
  } else if constexpr (std::is_same_v<V, short>) {
    return is(Kind::Int16) ? &scalar_.i16 : nullptr;
  } else if constexpr (std::is_same_v<V, long long>) {
    return is(Kind::Int) ? &scalar_.int_ : nullptr;
  } else if constexpr (std::is_same_v<V, long>) {
    return is(Kind::Int64) ? &scalar_.i64 : nullptr;
  } else if constexpr (std::is_same_v<V, unsigned long long>) {
    return is(Kind::Uint) ? &scalar_.uint : nullptr;
  } else if constexpr (std::is_same_v<V, unsigned long>) {
    return is(Kind::Uint64) ? &scalar_.u64 : nullptr;
  } else if constexpr (std::is_same_v<V, unsigned short>) {
    return is(Kind::Uint16) ? &scalar_.u16 : nullptr;
  } else if constexpr (std::is_same_v<V, unsigned int>) {
    return is(Kind::Uint32) ? &scalar_.u32 : nullptr;
  } else if constexpr (std::is_same_v<V, float>) {
    return is(Kind::Float32) ? &scalar_.f32 : nullptr;
  } else if constexpr (std::is_same_v<V, double>) {
    return is(Kind::Float64) ? &scalar_.f64 : nullptr;
  } else if constexpr (std::is_same_v<V, bool>) {
    return is(Kind::Bool) ? &scalar_.b : nullptr;
  } else if constexpr (std::is_same_v<V, TokenList>) {
    return is(Kind::Group) ? group_.get() : nullptr;
  } else {
    if (!is(Kind::Other) || other_->TypeId() != &detail::anyTypeId<V>) return nullptr;
    return static_cast<const V*>(other_->Address());
  }
}

}  // namespace quarnel::tokenize

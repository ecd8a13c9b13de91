/*
 * Implements a value that can hold nothing, text, a number, a token list or a foreign object in
 * one tagged union. Two tags steer it: kind_ says how the value reads and drives comparison and
 * printing, while storage_ says which union member is alive and drives copying and destruction.
 * They are separate because text comes in two forms, a string the value owns and a pointer to a
 * shared kept string that is stored like a plain number. Assignment ends the old member, sets both
 * tags and then builds the new member, in that order.
 */
#include "quarnel/tokenize/value.hpp"

#include <functional>
#include <mutex>
#include <set>

#include "quarnel/format/format.hpp"
#include "quarnel/tokenize/result.hpp"

namespace quarnel::tokenize {

// Placement new is needed because no union member is alive yet. The list becomes const and shared,
// so copies of the value point at one list and do not duplicate its tokens.
Any::Any(TokenList group) : kind_(Kind::Group), storage_(Storage::Group) {
  new (&group_)
      std::shared_ptr<const TokenList>(std::make_shared<const TokenList>(std::move(group)));
}

// Returns a text value that points at the one shared string with these characters. Equal texts get
// the same pointer, which the comparison below relies on.
Any Any::Kept(std::string_view text) {
  // Every text kept so far, for the life of the process (never destroyed, so values kept in
  // static objects stay readable while those are destroyed). Set nodes do not move.
  static auto* const kept  = new std::set<std::string, std::less<>>;
  static auto* const guard = new std::mutex;
  // Covers both lookup and insertion. The returned pointer is read later without the lock, which
  // works because entries are neither changed nor erased.
  const std::lock_guard<std::mutex> lock(*guard);
  // The transparent comparator lets a string_view be looked up directly; a std::string is built
  // only for a text not seen before.
  auto found = kept->find(text);
  if (found == kept->end()) found = kept->emplace(text).first;
  Any any;
  // Only the kind becomes Text. The storage stays plain, since the value holds a bare pointer and
  // must not run a string destructor.
  any.kind_        = Kind::Text;
  any.scalar_.kept = &*found;
  return any;
}

// Only owned text needs converting; kept text and other kinds are returned as ordinary copies.
Any Any::KeptCopy() const {
  if (storage_ != Storage::Text) return *this;
  return Kept(text_);
}

// Chosen by storage, not kind, because kept text has the kind Text but nothing to destroy.
void Any::destroy() noexcept {
  switch (storage_) {
    case Storage::Text:
      text_.~basic_string();
      break;
    case Storage::Group:
      group_.~shared_ptr();
      break;
    case Storage::Other:
      other_.~shared_ptr();
      break;
    case Storage::Plain:
      break;
  }
  // Makes a second call harmless. The kind is left as it was, so the caller has to set it.
  storage_ = Storage::Plain;
}

// Builds the member only. The union must hold no live owner beforehand, and the tags are the
// caller's task. Plain storage is copied whole, whichever number or kept pointer it carries.
void Any::copyFrom(const Any& other) {
  switch (other.storage_) {
    case Storage::Text:
      new (&text_) std::string(other.text_);
      break;
    case Storage::Group:
      new (&group_) std::shared_ptr<const TokenList>(other.group_);
      break;
    case Storage::Other:
      new (&other_) std::shared_ptr<const detail::AnyHolder>(other.other_);
      break;
    case Storage::Plain:
      new (&scalar_) Scalar(other.scalar_);
      break;
  }
}

// The source keeps its tags and a moved-from member, which its own destructor or next assignment
// still ends properly.
void Any::moveFrom(Any&& other) noexcept {
  switch (other.storage_) {
    case Storage::Text:
      new (&text_) std::string(std::move(other.text_));
      break;
    case Storage::Group:
      new (&group_) std::shared_ptr<const TokenList>(std::move(other.group_));
      break;
    case Storage::Other:
      new (&other_) std::shared_ptr<const detail::AnyHolder>(std::move(other.other_));
      break;
    case Storage::Plain:
      new (&scalar_) Scalar(other.scalar_);
      break;
  }
}

Any& Any::assignSlow(const Any& other) {
  // Without this check destroy would end the very member that is about to be copied.
  if (this == &other) return *this;
  // Owned text already has the kind Text on both sides, so the tags need no change.
  if (storage_ == Storage::Text && other.storage_ == Storage::Text) {
    text_ = other.text_;  // keeps the text's storage
    return *this;
  }
  // Must come before the tags change, as it reads the old storage to pick the destructor.
  destroy();
  kind_    = other.kind_;
  storage_ = other.storage_;
  copyFrom(other);
  return *this;
}

Any& Any::moveAssignSlow(Any&& other) noexcept {
  if (this == &other) return *this;
  destroy();
  kind_    = other.kind_;
  storage_ = other.storage_;
  moveFrom(std::move(other));
  return *this;
}

bool Any::operator==(std::string_view text) const noexcept {
  return kind_ == Kind::Text && std::string_view(this->text()) == text;
}

// Values of different kinds are never equal, even with the same number: an Int 1 differs from an
// Int64 1.
bool operator==(const Any& a, const Any& b) {
  if (a.kind_ != b.kind_) return false;
  using Kind = Any::Kind;
  switch (a.kind_) {
    case Kind::None:
      return true;
    case Kind::Text:
      if (a.storage_ == Any::Storage::Plain && b.storage_ == Any::Storage::Plain) {
        return a.scalar_.kept == b.scalar_.kept;  // one kept string per distinct text
      }
      // At least one side owns its string here, so the addresses say nothing and the characters
      // are compared.
      return a.text() == b.text();
    case Kind::Rune:
      return a.scalar_.rune == b.scalar_.rune;
    case Kind::Byte:
      return a.scalar_.byte == b.scalar_.byte;
    case Kind::Int8:
      return a.scalar_.i8 == b.scalar_.i8;
    case Kind::Int16:
      return a.scalar_.i16 == b.scalar_.i16;
    case Kind::Int:
      return a.scalar_.int_ == b.scalar_.int_;
    case Kind::Int64:
      return a.scalar_.i64 == b.scalar_.i64;
    case Kind::Uint:
      return a.scalar_.uint == b.scalar_.uint;
    case Kind::Uint64:
      return a.scalar_.u64 == b.scalar_.u64;
    case Kind::Uint16:
      return a.scalar_.u16 == b.scalar_.u16;
    case Kind::Uint32:
      return a.scalar_.u32 == b.scalar_.u32;
    case Kind::Float32:
      // Ordinary floating-point equality: NaN differs from itself, and 0 equals -0.
      return a.scalar_.f32 == b.scalar_.f32;
    case Kind::Float64:
      return a.scalar_.f64 == b.scalar_.f64;
    case Kind::Bool:
      return a.scalar_.b == b.scalar_.b;
    case Kind::Group:
      // Copies share one list, so the pointer test saves walking the tokens.
      return a.group_ == b.group_ || *a.group_ == *b.group_;
    case Kind::Other:
      return a.other_ == b.other_ || a.other_->Equals(*b.other_);
  }
  return false;
}

// Appends without clearing, so nested values can write into one buffer.
void Any::AppendString(std::string& out) const {
  switch (kind_) {
    case Kind::None:
      out += "<nil>";
      return;
    case Kind::Text:
      out += text();
      return;
    case Kind::Rune:
      // A rune prints as its code point number, not as a character.
      format::AppendInt(out, scalar_.rune);
      return;
    case Kind::Byte:
      format::AppendInt(out, scalar_.byte);
      return;
    case Kind::Int8:
      format::AppendInt(out, scalar_.i8);
      return;
    case Kind::Int16:
      format::AppendInt(out, scalar_.i16);
      return;
    case Kind::Int:
      format::AppendInt(out, scalar_.int_);
      return;
    case Kind::Int64:
      format::AppendInt(out, scalar_.i64);
      return;
    case Kind::Uint:
      format::AppendUint(out, scalar_.uint);
      return;
    case Kind::Uint64:
      format::AppendUint(out, scalar_.u64);
      return;
    case Kind::Uint16:
      format::AppendUint(out, scalar_.u16);
      return;
    case Kind::Uint32:
      format::AppendUint(out, scalar_.u32);
      return;
    case Kind::Float32:
      format::AppendFloat32(out, scalar_.f32);
      return;
    case Kind::Float64:
      format::AppendFloat(out, scalar_.f64);
      return;
    case Kind::Bool:
      out += scalar_.b ? "true" : "false";
      return;
    // Tokens are separated by single spaces, and an empty group prints as [].
    case Kind::Group: {
      out += '[';
      bool first = true;
      for (const Token& token : *group_) {
        if (!first) out += ' ';
        first = false;
        out += token.String();
      }
      out += ']';
      return;
    }
    case Kind::Other:
      other_->AppendString(out);
      return;
  }
}

std::string Any::String() const {
  std::string out;
  AppendString(out);
  return out;
}

// Int maps to long long and Int64 to long, which are distinct C++ types even where both have 64
// bits.
std::string_view Any::TypeName() const noexcept {
  switch (kind_) {
    case Kind::None:
      return format::TypeNameOf<std::nullptr_t>();
    case Kind::Text:
      return format::TypeNameOf<std::string>();
    case Kind::Rune:
      return format::TypeNameOf<Rune>();
    case Kind::Byte:
      return format::TypeNameOf<unsigned char>();
    case Kind::Int8:
      return format::TypeNameOf<signed char>();
    case Kind::Int16:
      return format::TypeNameOf<short>();
    case Kind::Int:
      return format::TypeNameOf<long long>();
    case Kind::Int64:
      return format::TypeNameOf<long>();
    case Kind::Uint:
      return format::TypeNameOf<unsigned long long>();
    case Kind::Uint64:
      return format::TypeNameOf<unsigned long>();
    case Kind::Uint16:
      return format::TypeNameOf<unsigned short>();
    case Kind::Uint32:
      return format::TypeNameOf<unsigned int>();
    case Kind::Float32:
      return format::TypeNameOf<float>();
    case Kind::Float64:
      return format::TypeNameOf<double>();
    case Kind::Bool:
      return format::TypeNameOf<bool>();
    case Kind::Group:
      return "[]tokenize.Token";
    case Kind::Other:
      return other_->TypeName();
  }
  return "?";
}

}  // namespace quarnel::tokenize

#include "quarnel/tokenize/value.hpp"

#include "quarnel/format/format.hpp"
#include "quarnel/tokenize/result.hpp"

namespace quarnel::tokenize {

Any::Any(TokenList group) : kind_(Kind::Group) {
  new (&group_)
      std::shared_ptr<const TokenList>(std::make_shared<const TokenList>(std::move(group)));
}

bool Any::operator==(std::string_view text) const noexcept {
  return kind_ == Kind::Text && std::string_view(text_) == text;
}

bool operator==(const Any& a, const Any& b) {
  if (a.kind_ != b.kind_) return false;
  using Kind = Any::Kind;
  switch (a.kind_) {
    case Kind::None:
      return true;
    case Kind::Text:
      return a.text_ == b.text_;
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
      return a.scalar_.f32 == b.scalar_.f32;
    case Kind::Float64:
      return a.scalar_.f64 == b.scalar_.f64;
    case Kind::Bool:
      return a.scalar_.b == b.scalar_.b;
    case Kind::Group:
      return a.group_ == b.group_ || *a.group_ == *b.group_;
    case Kind::Other:
      return a.other_ == b.other_ || a.other_->Equals(*b.other_);
  }
  return false;
}

void Any::AppendString(std::string& out) const {
  switch (kind_) {
    case Kind::None:
      out += "<nil>";
      return;
    case Kind::Text:
      out += text_;
      return;
    case Kind::Rune:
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

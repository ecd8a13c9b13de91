// The formatter behind Sprintf, and the number and quoting forms it uses. Everything appends to
// a caller's string; nothing builds temporary strings on the way.

#include "quarnel/format/format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "quarnel/unicode/unicode.hpp"

namespace quarnel::format {
namespace {

constexpr char lowerHex[] = "0123456789abcdef";
constexpr char upperHex[] = "0123456789ABCDEF";

// Appends the `digits` lowest hex digits of v.
void appendHex(std::string& out, std::uint32_t v, int digits) {
  char buf[8];
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = lowerHex[v & 0xF];
    v >>= 4;
  }
  out.append(buf, static_cast<std::size_t>(digits));
}

// Appends the escape of a rune that is not written as itself.
void appendEscapedRune(std::string& out, Rune r) {
  char named = 0;
  switch (r) {
    case '\a':
      named = 'a';
      break;
    case '\b':
      named = 'b';
      break;
    case '\f':
      named = 'f';
      break;
    case '\n':
      named = 'n';
      break;
    case '\r':
      named = 'r';
      break;
    case '\t':
      named = 't';
      break;
    case '\v':
      named = 'v';
      break;
    default:
      break;
  }
  if (named != 0) {
    const char escape[2] = {'\\', named};
    out.append(escape, 2);
  } else if (r < 0x20) {
    out.append("\\x", 2);
    appendHex(out, static_cast<std::uint32_t>(r), 2);
  } else if (r < 0x10000) {
    out.append("\\u", 2);
    appendHex(out, static_cast<std::uint32_t>(r), 4);
  } else {
    out.append("\\U", 2);
    appendHex(out, static_cast<std::uint32_t>(r), 8);
  }
}

// Which bytes are written as themselves between `quote` quotes: printable ASCII but the quote
// and the backslash.
struct PlainBytes {
  bool plain[256] = {};
  constexpr explicit PlainBytes(char quote) {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != quote && c != '\\';
  }
};
constexpr PlainBytes plainInDoubleQuotes('"');
constexpr PlainBytes plainInSingleQuotes('\'');

void appendQuotedWith(std::string& out, std::string_view text, char quote) {
  out.push_back(quote);
  const bool* plain   = quote == '"' ? plainInDoubleQuotes.plain : plainInSingleQuotes.plain;
  const char* s       = text.data();
  const std::size_t n = text.size();
  std::size_t i       = 0;
  while (i < n) {
    std::size_t run = i;
    while (run < n && plain[static_cast<unsigned char>(s[run])]) ++run;
    if (run > i) {
      out.append(s + i, run - i);
      i = run;
      if (i == n) break;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == static_cast<unsigned char>(quote) || c == '\\') {
        const char escape[2] = {'\\', static_cast<char>(c)};
        out.append(escape, 2);
      } else {
        appendEscapedRune(out, c);
      }
      ++i;
      continue;
    }
    const unicode::DecodeResult d = unicode::DecodeRune(text.substr(i));
    if (d.size == 1) {  // a byte that is not valid UTF-8 (a real U+FFFD takes three)
      out.append("\\x", 2);
      appendHex(out, c, 2);
    } else if (unicode::IsPrint(d.rune)) {
      out.append(s + i, static_cast<std::size_t>(d.size));
    } else {
      appendEscapedRune(out, d.rune);
    }
    i += static_cast<std::size_t>(d.size);
  }
  out.push_back(quote);
}

// Appends the shortest general form from the output of to_chars in scientific form:
// "[-]d[.ddd]e±XX".
void layoutShortest(std::string& out, const char* first, const char* last) {
  if (*first == '-') {
    out.push_back('-');
    ++first;
  }
  char digits[32];
  int n = 0;
  while (first != last && *first != 'e') {
    if (*first != '.' && n < static_cast<int>(sizeof digits)) digits[n++] = *first;
    ++first;
  }
  int exponent = 0;
  if (first != last) {
    ++first;  // 'e'
    std::from_chars(*first == '+' ? first + 1 : first, last, exponent);
  }
  while (n > 1 && digits[n - 1] == '0') --n;  // to_chars writes none, but be sure

  if (exponent < -4 || exponent >= 6) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    char buf[8];
    const auto result = std::to_chars(buf, buf + sizeof buf, magnitude);
    out.append(buf, result.ptr);
    return;
  }
  if (exponent < 0) {
    out.append("0.", 2);
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<std::size_t>(n));
    return;
  }
  const int whole = exponent + 1;  // digits before the point
  if (n <= whole) {
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(whole - n), '0');
    return;
  }
  out.append(digits, static_cast<std::size_t>(whole));
  out.push_back('.');
  out.append(digits + whole, static_cast<std::size_t>(n - whole));
}

template <class Float>
void appendFloatOf(std::string& out, Float v) {
  if (std::isnan(v)) {
    out.append("NaN", 3);
    return;
  }
  if (std::isinf(v)) {
    out.append(v > 0 ? "+Inf" : "-Inf", 4);
    return;
  }
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  layoutShortest(out, buf, result.ptr);
}

// ---- the formatter ----

using detail::Arg;
using Kind = Arg::Kind;

// The flags, width and precision of one verb.
struct Directive {
  bool minus = false;  // pad on the right
  bool plus  = false;  // always write a sign
  bool sharp = false;  // alternate form (0x prefix)
  bool space = false;  // a space where a plus sign would go
  bool zero  = false;  // pad numbers with leading zeros
  int width  = -1;     // -1: none
  int prec   = -1;     // -1: none
};

// Width and precision beyond this are refused (the directive is marked as bad).
constexpr int maxNumber = 1000000;

// The number of runes in `text`, each byte that is not valid UTF-8 counting as one.
std::size_t runeCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    at += static_cast<std::size_t>(unicode::DecodeRune(text.substr(at)).size);
  }
  return count;
}

// Pads what was written from `start` on to the directive's width. Zeros go behind a sign or a 0x
// prefix when `numeric` and the zero flag is set.
void pad(std::string& out, std::size_t start, const Directive& directive, bool numeric) {
  if (directive.width < 0) return;
  const std::size_t have = runeCount(std::string_view(out).substr(start));
  const auto want        = static_cast<std::size_t>(directive.width);
  if (have >= want) return;
  const std::size_t fill = want - have;
  if (directive.minus) {
    out.append(fill, ' ');
  } else if (numeric && directive.zero) {
    std::size_t at = start;
    if (at < out.size() && (out[at] == '-' || out[at] == '+' || out[at] == ' ')) ++at;
    if (at + 1 < out.size() && out[at] == '0' && (out[at + 1] == 'x' || out[at + 1] == 'X')) {
      at += 2;
    }
    out.insert(at, fill, '0');
  } else {
    out.insert(start, fill, ' ');
  }
}

// Appends an integer given as sign and magnitude in `base` (10 or 16).
void appendInteger(std::string& out, bool negative, std::uint64_t magnitude, int base, bool upper,
                   const Directive& directive) {
  if (negative) {
    out.push_back('-');
  } else if (directive.plus) {
    out.push_back('+');
  } else if (directive.space) {
    out.push_back(' ');
  }
  if (base == 16 && directive.sharp) out.append(upper ? "0X" : "0x", 2);
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, magnitude, base);
  auto length       = static_cast<std::size_t>(result.ptr - buf);
  if (directive.prec >= 0) {
    if (directive.prec == 0 && magnitude == 0) return;  // %.0d of zero writes no digits
    if (static_cast<std::size_t>(directive.prec) > length) {
      out.append(static_cast<std::size_t>(directive.prec) - length, '0');
    }
  }
  if (upper) {
    for (std::size_t i = 0; i < length; ++i) {
      if (buf[i] >= 'a') buf[i] = static_cast<char>(buf[i] - 'a' + 'A');
    }
  }
  out.append(buf, length);
}

// The rune an integer argument stands for; out of range gives U+FFFD.
Rune runeOf(const Arg& a) {
  if (a.kind == Kind::Signed) {
    return a.i >= std::numeric_limits<Rune>::min() && a.i <= std::numeric_limits<Rune>::max()
               ? static_cast<Rune>(a.i)
               : unicode::RuneError;
  }
  return a.u <= static_cast<std::uint64_t>(unicode::MaxRune) ? static_cast<Rune>(a.u)
                                                             : unicode::RuneError;
}

// The text of a text-like argument (texts, errors, values with String()); false for others.
// `scratch` holds a String() result.
bool textOf(const Arg& a, std::string& scratch, std::string_view& text) {
  switch (a.kind) {
    case Kind::Text:
      text = std::string_view(a.text.data, a.text.size);
      return true;
    case Kind::Err:
      if (!*a.error) return false;
      text = a.error->Message();
      return true;
    case Kind::Obj:
      if (a.obj.append == nullptr) return false;
      a.obj.append(scratch, a.obj.object);
      text = scratch;
      return true;
    default:
      return false;
  }
}

void appendValue(std::string& out, const Arg& a, std::string_view verb, const Directive& directive);

// Appends "%!verb(type=value)", the mark of a verb that does not suit its argument.
void appendBadVerb(std::string& out, const Arg& a, std::string_view verb) {
  out.append("%!", 2);
  out.append(verb);
  out.push_back('(');
  if (a.kind == Kind::Nil || (a.kind == Kind::Err && !*a.error)) {
    out.append("<nil>");
  } else if (a.kind == Kind::Obj && a.obj.append == nullptr) {
    out.append(a.typeName);  // no text form to show
  } else {
    out.append(a.typeName);
    out.push_back('=');
    appendValue(out, a, "v", Directive{});
  }
  out.push_back(')');
}

void appendFloatVerb(std::string& out, double f, bool isFloat32, char verb,
                     const Directive& directive) {
  if (std::isnan(f) || std::isinf(f) || verb == 'v' || (verb == 'g' && directive.prec < 0)) {
    if (!std::signbit(f) && !std::isnan(f) && !std::isinf(f)) {
      if (directive.plus)
        out.push_back('+');
      else if (directive.space)
        out.push_back(' ');
    }
    if (isFloat32) {
      appendFloatOf(out, static_cast<float>(f));
    } else {
      appendFloatOf(out, f);
    }
    return;
  }
  if (!std::signbit(f)) {
    if (directive.plus)
      out.push_back('+');
    else if (directive.space)
      out.push_back(' ');
  }
  const std::chars_format form = verb == 'f'   ? std::chars_format::fixed
                                 : verb == 'e' ? std::chars_format::scientific
                                               : std::chars_format::general;
  const int precision          = directive.prec >= 0 ? directive.prec : 6;
  // A fixed form of a huge number with a long precision can take hundreds of bytes.
  char small[128];
  auto result = std::to_chars(small, small + sizeof small, f, form, precision);
  if (result.ec == std::errc()) {
    out.append(small, result.ptr);
    return;
  }
  std::string big(static_cast<std::size_t>(precision) + 400, '\0');
  result = std::to_chars(big.data(), big.data() + big.size(), f, form, precision);
  out.append(big.data(), result.ptr);
}

// Appends one argument under one verb.
void appendValue(std::string& out, const Arg& a, std::string_view verb,
                 const Directive& directive) {
  const std::size_t start = out.size();
  const char v            = verb.size() == 1 ? verb[0] : '\0';
  bool numeric            = false;
  std::string scratch;
  std::string_view text;

  if (v == 'T') {
    out.append(a.kind == Kind::Nil ? std::string_view("<nil>") : a.typeName);
    pad(out, start, directive, false);
    return;
  }
  switch (a.kind) {
    case Kind::Signed:
    case Kind::Unsigned: {
      const bool negative = a.kind == Kind::Signed && a.i < 0;
      const std::uint64_t magnitude =
          a.kind == Kind::Unsigned ? a.u
          : negative               ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(a.i)
                                   : static_cast<std::uint64_t>(a.i);
      if (v == 'v' || v == 'd') {
        appendInteger(out, negative, magnitude, 10, false, directive);
        numeric = directive.prec < 0;
      } else if (v == 'x' || v == 'X') {
        appendInteger(out, negative, magnitude, 16, v == 'X', directive);
        numeric = directive.prec < 0;
      } else if (v == 'q') {
        AppendQuotedRune(out, runeOf(a));
      } else if (v == 'c') {
        unicode::AppendRune(out, runeOf(a));
      } else {
        appendBadVerb(out, a, verb);
      }
      break;
    }
    case Kind::Bool:
      if (v == 'v' || v == 't') {
        out.append(a.b ? "true" : "false");
      } else {
        appendBadVerb(out, a, verb);
      }
      break;
    case Kind::Float32:
    case Kind::Float64:
      if (v == 'v' || v == 'g' || v == 'f' || v == 'e') {
        appendFloatVerb(out, a.f, a.kind == Kind::Float32, v, directive);
        numeric = std::isfinite(a.f);
      } else {
        appendBadVerb(out, a, verb);
      }
      break;
    case Kind::Nil:
      if (v == 'v') {
        out.append("<nil>");
      } else {
        appendBadVerb(out, a, verb);
      }
      break;
    case Kind::Ptr:
      if (v == 'v' || v == 'p') {
        appendInteger(out, false, reinterpret_cast<std::uintptr_t>(a.obj.object), 16, false,
                      Directive{.sharp = true});
      } else {
        appendBadVerb(out, a, verb);
      }
      break;
    case Kind::Text:
    case Kind::Err:
    case Kind::Obj:
      if (!textOf(a, scratch, text)) {
        // A none Error prints as "<nil>"; a value without String() is marked.
        if (a.kind == Kind::Err && (v == 'v' || v == 's')) {
          out.append("<nil>");
        } else if (a.kind == Kind::Obj && v == 'v') {
          out.append("%!v(");
          out.append(a.typeName);
          out.push_back(')');
        } else {
          appendBadVerb(out, a, verb);
        }
        break;
      }
      if (v == 'v' || v == 's') {
        if (directive.prec >= 0) {
          // At most prec runes, each byte that is not valid UTF-8 counting as one.
          std::size_t cut = 0;
          for (int count = 0; cut < text.size() && count < directive.prec; ++count) {
            cut += static_cast<std::size_t>(unicode::DecodeRune(text.substr(cut)).size);
          }
          text = text.substr(0, cut);
        }
        out.append(text);
      } else if (v == 'q') {
        AppendQuoted(out, text);
      } else if (v == 'x' || v == 'X') {
        const char* digits = v == 'x' ? lowerHex : upperHex;
        for (const char c : text) {
          const auto b = static_cast<unsigned char>(c);
          out.push_back(digits[b >> 4]);
          out.push_back(digits[b & 0xF]);
        }
      } else {
        appendBadVerb(out, a, verb);
      }
      break;
  }
  pad(out, start, directive, numeric);
}

// Reads a decimal number at format[i...]; -2 when it exceeds maxNumber.
int readNumber(std::string_view format, std::size_t& i) {
  int n = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    if (n <= maxNumber) n = n * 10 + (format[i] - '0');
    ++i;
  }
  return n > maxNumber ? -2 : n;
}

}  // namespace

void AppendInt(std::string& out, std::int64_t v) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, result.ptr);
}

void AppendUint(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, result.ptr);
}

std::string FormatInt(std::int64_t v) {
  std::string out;
  AppendInt(out, v);
  return out;
}

void AppendFloat(std::string& out, double v) { appendFloatOf(out, v); }

std::string FormatFloat(double v) {
  std::string out;
  AppendFloat(out, v);
  return out;
}

void AppendFloat32(std::string& out, float v) { appendFloatOf(out, v); }

std::string FormatFloat32(float v) {
  std::string out;
  AppendFloat32(out, v);
  return out;
}

void AppendQuoted(std::string& out, std::string_view text) { appendQuotedWith(out, text, '"'); }

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendQuoted(out, text);
  return out;
}

void AppendQuotedRune(std::string& out, Rune r) {
  if (!unicode::IsValidRune(r)) r = unicode::RuneError;
  char bytes[unicode::UTFMax];
  const int size = unicode::EncodeRune(bytes, r);
  appendQuotedWith(out, std::string_view(bytes, static_cast<std::size_t>(size)), '\'');
}

std::string QuoteRune(Rune r) {
  std::string out;
  AppendQuotedRune(out, r);
  return out;
}

namespace detail {

void vappendf(std::string& out, std::string_view format, std::span<const Arg> args) {
  std::size_t next    = 0;  // the next argument
  std::size_t i       = 0;
  const std::size_t n = format.size();
  while (i < n) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    i = percent + 1;

    Directive directive;
    for (; i < n; ++i) {
      const char c = format[i];
      if (c == '-') {
        directive.minus = true;
      } else if (c == '+') {
        directive.plus = true;
      } else if (c == '#') {
        directive.sharp = true;
      } else if (c == ' ') {
        directive.space = true;
      } else if (c == '0') {
        directive.zero = true;
      } else {
        break;
      }
    }
    if (i < n && format[i] >= '1' && format[i] <= '9') {
      directive.width = readNumber(format, i);
      if (directive.width == -2) {
        out.append("%!(BADWIDTH)");
        directive.width = -1;
      }
    }
    if (i < n && format[i] == '.') {
      ++i;
      directive.prec = readNumber(format, i);
      if (directive.prec == -2) {
        out.append("%!(BADPREC)");
        directive.prec = -1;
      }
    }
    if (i >= n) {
      out.append("%!(NOVERB)");
      break;
    }
    // The verb is one rune (an odd one is marked whole, not byte by byte).
    const unicode::DecodeResult d = unicode::DecodeRune(format.substr(i));
    const std::string_view verb   = format.substr(i, static_cast<std::size_t>(d.size));
    i += static_cast<std::size_t>(d.size);
    if (verb == "%") {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out.append("%!");
      out.append(verb);
      out.append("(MISSING)");
      continue;
    }
    appendValue(out, args[next++], verb, directive);
  }
  if (next < args.size()) {
    out.append("%!(EXTRA ");
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out.append(", ");
      const Arg& a = args[k];
      if (a.kind == Kind::Nil) {
        out.append("<nil>");
        continue;
      }
      out.append(a.typeName);
      out.push_back('=');
      appendValue(out, a, "v", Directive{});
    }
    out.push_back(')');
  }
}

}  // namespace detail
}  // namespace quarnel::format

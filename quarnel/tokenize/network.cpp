// Network address matchers: IPv4 and IPv6 addresses, prefix lengths, netmasks and networks, with
// their canonical text forms. These matchers rewrite or read the whole result of the API they
// run on, so the combinators always give them a fork of their own.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/format/format.hpp"
#include "quarnel/tokenize/detail/vocabulary.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace quarnel::tokenize {

namespace detail {
namespace {

// Runs `h` on a fork of `t` and merges it when it matched, so a failure leaves `t` as it was.
bool tryOn(API& t, const Handler& h) {
  API& f = t.Fork();
  if (!h(f)) {
    f.Dispose();
    return false;
  }
  f.Merge();
  return true;
}

// One to three digits, 0 to 255; normalised without leading zeros.
class OctetNode final : public HandlerNode {
 public:
  explicit OctetNode(bool normalize)
      : digits_(MatchMinMax(1, 3, MatchRuneRange('0', '9'))), normalize_(normalize) {}

  bool Match(API& t) const override {
    if (!digits_(t)) return false;
    const std::span<const Rune> runes = t.Result().RuneView();
    int value                         = 0;
    for (Rune r : runes) value = value * 10 + (r - '0');
    if (value > 255) return false;
    if (normalize_ && runes.size() > 1 && runes[0] == '0') {
      std::size_t from = 0;
      while (runes.size() - from > 1 && runes[from] == '0') ++from;
      std::array<Rune, 3> rest{};
      const std::size_t count = runes.size() - from;
      for (std::size_t i = 0; i < count; ++i) rest[i] = runes[from + i];
      t.Result().SetRunes(std::span<const Rune>(rest.data(), count));
    }
    return true;
  }

 private:
  Handler digits_;
  bool normalize_;
};

// A prefix length 0 to bits, rewritten as plain decimal.
class CIDRMaskNode final : public HandlerNode {
 public:
  explicit CIDRMaskNode(std::int64_t bits) : plain_(MatchIntegerBetween(0, bits)) {}

  bool Match(API& t) const override {
    if (!plain_(t)) return false;
    t.Result().SetRunes(format::FormatInt(saturatingDecimal(t.Result().RuneView())));
    return true;
  }

 private:
  Handler plain_;
};

Handler matchCIDRMask(std::int64_t bits, bool normalize) {
  if (!normalize) return MatchIntegerBetween(0, bits);
  return Handler(std::make_shared<const CIDRMaskNode>(bits));
}

// Whether the 32-bit mask is a run of one bits followed only by zero bits.
bool canonicalMask(std::uint32_t mask) noexcept {
  const std::uint32_t zeros = ~mask;
  return (zeros & (zeros + 1)) == 0;
}

int leadingOnes(std::uint32_t mask) noexcept {
  int ones = 0;
  for (std::uint32_t bit = 0x80000000u; bit != 0 && (mask & bit) != 0; bit >>= 1) ++ones;
  return ones;
}

// A dotted netmask: four octets made Uint8 tokens, canonical, the tokens dropped afterwards.
class NetmaskNode final : public HandlerNode {
 public:
  explicit NetmaskNode(bool normalize) {
    const Handler o = MakeUint8Token(Any(), MatchOctet(normalize));
    const Handler d = MatchRune('.');
    netmask_        = MatchSeq(o, d, o, d, o, d, o);
  }

  bool Match(API& t) const override {
    if (!netmask_(t)) return false;
    const std::span<const Token> tokens = t.Result().TokenView();
    if (tokens.size() < 4) return false;
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t* octet = tokens[i].Value.Get<std::uint8_t>();
      if (octet == nullptr) return false;
      mask = (mask << 8) | *octet;
    }
    if (!canonicalMask(mask)) return false;
    t.Result().ClearTokens();
    return true;
  }

 private:
  Handler netmask_;
};

// The prefix length of a dotted mask text ("255.255.255.0" is 24).
int prefixOfMaskText(std::string_view text) {
  std::uint32_t mask = 0;
  std::uint32_t part = 0;
  for (const char c : text) {
    if (c == '.') {
      mask = (mask << 8) | (part & 0xFF);
      part = 0;
    } else {
      part = part * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  mask = (mask << 8) | (part & 0xFF);
  return leadingOnes(mask);
}

// An IPv4 address, "/" and a netmask or a prefix length.
class IPv4NetNode final : public HandlerNode {
 public:
  explicit IPv4NetNode(bool normalize) : normalize_(normalize) {
    ipnet_ = MatchSeq(MakeStrLiteralToken("ip", MatchIPv4(normalize)), MatchRune('/'),
                      MatchAny(MakeStrLiteralToken("mask", MatchIPv4Netmask(normalize)),
                               MakeUint8Token("cidr", matchCIDRMask(32, normalize))));
  }

  bool Match(API& t) const override {
    if (!ipnet_(t)) return false;
    if (!normalize_) return true;
    tokenize::Result& result = t.Result();
    if (result.TokenCount() < 2) return false;
    const Token& ip   = result.Token(0);
    const Token& mask = result.Token(1);
    int prefix        = 0;
    if (mask.Type == "cidr") {
      const std::uint8_t* bits = mask.Value.Get<std::uint8_t>();
      if (bits == nullptr) return false;
      prefix = *bits;
    } else {
      const std::string* text = mask.Value.Get<std::string>();
      if (text == nullptr) return false;
      prefix = prefixOfMaskText(*text);
    }
    const std::string* address = ip.Value.Get<std::string>();
    if (address == nullptr) return false;
    const std::string canonical = format::Sprintf("%s/%d", *address, prefix);
    result.SetRunes(canonical);
    result.ClearTokens();
    return true;
  }

 private:
  Handler ipnet_;
  bool normalize_;
};

// ---- IPv6 ----

using Groups = std::array<std::uint16_t, 8>;

// Reads `text` as an IPv6 address in colon-hex notation: groups of one to four hex digits
// separated by ":", with at most one "::" standing for one or more zero groups. No zone, no
// dotted IPv4 part.
std::optional<Groups> parseIPv6(std::string_view text) {
  std::vector<std::uint16_t> before, after;
  bool elided    = false;
  std::size_t at = 0;
  if (text.substr(0, 2) == "::") {
    elided = true;
    at     = 2;
  } else if (!text.empty() && text[0] == ':') {
    return std::nullopt;
  }
  while (at < text.size()) {
    std::uint32_t group = 0;
    std::size_t digits  = 0;
    for (; at < text.size() && unicode::DigitValue(text[at]) < 16; ++at, ++digits) {
      if (digits == 4) return std::nullopt;
      group = group * 16 + static_cast<std::uint32_t>(unicode::DigitValue(text[at]));
    }
    if (digits == 0) return std::nullopt;
    (elided ? after : before).push_back(static_cast<std::uint16_t>(group));
    if (at == text.size()) break;
    if (text[at] != ':') return std::nullopt;
    ++at;
    if (at < text.size() && text[at] == ':') {
      if (elided) return std::nullopt;
      elided = true;
      ++at;
    } else if (at == text.size()) {
      return std::nullopt;  // a single colon at the end
    }
  }
  const std::size_t total = before.size() + after.size();
  if (elided ? total > 7 : total != 8) return std::nullopt;
  Groups groups{};
  for (std::size_t i = 0; i < before.size(); ++i) groups[i] = before[i];
  for (std::size_t i = 0; i < after.size(); ++i) groups[8 - after.size() + i] = after[i];
  return groups;
}

// The canonical text: an IPv4-mapped address as its dotted IPv4 part; otherwise lower-case hex
// groups without leading zeros, the longest run of two or more zero groups (the first of equal
// runs) written as "::".
std::string canonicalIPv6(const Groups& g) {
  if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xFFFF) {
    return format::Sprintf("%d.%d.%d.%d", g[6] >> 8, g[6] & 0xFF, g[7] >> 8, g[7] & 0xFF);
  }
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i >= 2 && j - i > bestLength) {
      bestStart  = i;
      bestLength = j - i;
    }
    i = j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  const auto appendGroup      = [](std::string& out, std::uint16_t group) {
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (group >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out += hex[digit];
        started = true;
      }
    }
  };
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLength - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    appendGroup(out, g[i]);
  }
  return out;
}

// Hextets, "::" and single colons up to eight groups, then the text checked as an address.
// A "::" counts as one group: it stands for at least one.
class IPv6Node final : public HandlerNode {
 public:
  explicit IPv6Node(bool normalize)
      : hextet_(MatchMinMax(1, 4, MatchHexDigit())),
        colon_(MatchRune(':')),
        empty_(MatchSeq(MatchRune(':'), MatchRune(':'))),
        normalize_(normalize) {}

  bool Match(API& t) const override {
    int count = 0;
    while (count < 8) {
      if (tryOn(t, hextet_)) {
        ++count;
      } else if (tryOn(t, empty_)) {
        ++count;
      } else if (!tryOn(t, colon_)) {
        break;
      }
    }
    if (count == 0 || count > 8) return false;
    const std::optional<Groups> groups = parseIPv6(runesText(t.Result().RuneView()));
    if (!groups) return false;
    if (normalize_) t.Result().SetRunes(canonicalIPv6(*groups));
    return true;
  }

 private:
  Handler hextet_;
  Handler colon_;
  Handler empty_;
  bool normalize_;
};

template <class Node>
Handler make(bool normalize) {
  return Handler(std::make_shared<const Node>(normalize));
}

}  // namespace
}  // namespace detail

Handler MatchOctet(bool normalize) { return detail::make<detail::OctetNode>(normalize); }

Handler MatchIPv4(bool normalize) {
  const Handler o = MatchOctet(normalize);
  const Handler d = MatchRune('.');
  return MatchSeq(o, d, o, d, o, d, o);
}

Handler MatchIPv4CIDRMask(bool normalize) { return detail::matchCIDRMask(32, normalize); }

Handler MatchIPv4Netmask(bool normalize) { return detail::make<detail::NetmaskNode>(normalize); }

Handler MatchIPv4Net(bool normalize) { return detail::make<detail::IPv4NetNode>(normalize); }

Handler MatchIPv6(bool normalize) { return detail::make<detail::IPv6Node>(normalize); }

Handler MatchIPv6CIDRMask(bool normalize) { return detail::matchCIDRMask(128, normalize); }

Handler MatchIPv6Net(bool normalize) {
  return MatchSeq(MatchIPv6(normalize), MatchRune('/'), detail::matchCIDRMask(128, normalize));
}

}  // namespace quarnel::tokenize

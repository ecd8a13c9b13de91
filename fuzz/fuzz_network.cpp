// Fuzz target: the network address matchers of the atom table. A finding is a normalised match
// that does not match itself again unchanged, a plain and a normalising matcher that disagree on
// what they consume, an IPv6 match that disagrees with inet_pton(AF_INET6) on the text the
// matcher consumes, a canonical IPv6 text other than the one computed here, or an exception.

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "quarnel/tokenize/api.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace {

namespace tok = quarnel::tokenize;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz_network: %s\n", what.c_str());
  std::abort();
}

// What a matcher did on a text: whether it matched, its runes as text and how many runes of the
// input it consumed.
struct Outcome {
  bool matched = false;
  std::string text;
  std::int64_t consumed = 0;
};

Outcome run(const tok::Handler& handler, std::string_view input) {
  const auto root = tok::NewAPI(input);
  tok::API& fork  = root->Fork();
  if (!handler(fork)) return {};
  fork.Merge();
  return {true, root->Result().String(), root->Result().Cursor().Rune};
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text the IPv6 matcher's group loop takes: up to eight groups of one to four hex digits,
// "::" counting as one group, single colons counting none. `groups` gets the count.
std::string_view ipv6Stretch(std::string_view input, int& groups) {
  std::size_t at = 0;
  groups         = 0;
  while (groups < 8) {
    std::size_t digits = 0;
    while (digits < 4 && at + digits < input.size() && isHex(input[at + digits])) ++digits;
    if (digits > 0) {
      at += digits;
      ++groups;
    } else if (input.substr(at, 2) == "::") {
      at += 2;
      ++groups;
    } else if (input.substr(at, 1) == ":") {
      at += 1;
    } else {
      break;
    }
  }
  return input.substr(0, at);
}

// The canonical text of an IPv6 address: an IPv4-mapped address as its dotted IPv4 part, else
// lower-case groups without leading zeros, the first longest run of two or more zero groups
// written as "::".
std::string canonicalIPv6(const unsigned char (&bytes)[16]) {
  bool mapped = bytes[10] == 0xFF && bytes[11] == 0xFF;
  for (int i = 0; i < 10; ++i) mapped = mapped && bytes[i] == 0;
  if (mapped) {
    return std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." +
           std::to_string(bytes[14]) + "." + std::to_string(bytes[15]);
  }
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) bestStart = i, bestLength = j - i;
    i = j;
  }
  std::string text;
  char hex[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      i += bestLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    std::snprintf(hex, sizeof hex, "%x", groups[i]);
    text += hex;
  }
  return text;
}

// A matcher with normalisation on and the same matcher with it off.
struct Pair {
  const char* name;
  tok::Handler normalising;
  tok::Handler plain;
  bool ipv6;  // its normal form may be an IPv4 text (a mapped address)
};

void checkPair(const Pair& pair, std::string_view input) {
  const std::string name(pair.name);
  const Outcome normal = run(pair.normalising, input);
  const Outcome plain  = run(pair.plain, input);
  if (normal.matched != plain.matched || normal.consumed != plain.consumed) {
    // With normalisation off a signed prefix length does not convert to an unsigned byte.
    const bool signedPrefix = name == "IPv4Net" && normal.matched && !plain.matched &&
                              normal.consumed <= static_cast<std::int64_t>(input.size()) &&
                              (input.substr(0, normal.consumed).find("/+") != std::string::npos ||
                               input.substr(0, normal.consumed).find("/-") != std::string::npos);
    if (!signedPrefix) {
      finding(name + " on \"" + std::string(input) + "\": normalising " +
              (normal.matched ? "took " + std::to_string(normal.consumed) : "failed") + ", plain " +
              (plain.matched ? "took " + std::to_string(plain.consumed) : "failed"));
    }
  }
  if (plain.matched && plain.text != input.substr(0, plain.text.size())) {
    finding(name + " plain on \"" + std::string(input) + "\" changed the text to \"" + plain.text +
            "\"");
  }
  if (!normal.matched) return;
  if (pair.ipv6 && normal.text.find('.') != std::string::npos) return;  // a mapped address
  const Outcome again = run(pair.normalising, normal.text);
  if (!again.matched || again.text != normal.text ||
      again.consumed != static_cast<std::int64_t>(normal.text.size())) {
    finding(name + " on \"" + std::string(input) + "\" gave \"" + normal.text +
            "\", which re-matched gives " +
            (again.matched ? "\"" + again.text + "\" taking " + std::to_string(again.consumed)
                           : "no match"));
  }
}

void checkIPv6(std::string_view input) {
  int groups                   = 0;
  const std::string_view taken = ipv6Stretch(input, groups);
  unsigned char bytes[16];
  const std::string takenText(taken);
  const bool address   = groups > 0 && ::inet_pton(AF_INET6, takenText.c_str(), bytes) == 1;
  const Outcome plain  = run(tok::MatchIPv6(false), input);
  const Outcome normal = run(tok::A.IPv6, input);
  if (plain.matched != address) {
    finding("IPv6 on \"" + std::string(input) + "\": consumed text \"" + takenText + "\" is " +
            (address ? "" : "not ") + "an address, but the matcher " +
            (plain.matched ? "matched" : "did not match"));
  }
  if (!address) return;
  if (plain.text != takenText) {
    finding("IPv6 on \"" + std::string(input) + "\" took \"" + plain.text + "\", want \"" +
            takenText + "\"");
  }
  const std::string canonical = canonicalIPv6(bytes);
  if (!normal.matched || normal.text != canonical) {
    finding("IPv6 on \"" + std::string(input) + "\" normalised to \"" + normal.text +
            "\", want \"" + canonical + "\"");
  }
  if (canonical.find('.') != std::string::npos) {
    const Outcome v4 = run(tok::A.IPv4, canonical);
    if (!v4.matched || v4.text != canonical) {
      finding("the IPv4 text \"" + canonical + "\" of a mapped address does not match IPv4");
    }
  }
}

const Pair* pairs(std::size_t& count) {
  static const Pair table[] = {
      {"Octet", tok::MatchOctet(true), tok::A.Octet, false},
      {"IPv4", tok::A.IPv4, tok::MatchIPv4(false), false},
      {"IPv4CIDRMask", tok::A.IPv4CIDRMask, tok::MatchIPv4CIDRMask(false), false},
      {"IPv4Netmask", tok::A.IPv4Netmask, tok::MatchIPv4Netmask(false), false},
      {"IPv4Net", tok::A.IPv4Net, tok::MatchIPv4Net(false), false},
      {"IPv6", tok::A.IPv6, tok::MatchIPv6(false), true},
      {"IPv6CIDRMask", tok::A.IPv6CIDRMask, tok::MatchIPv6CIDRMask(false), false},
      {"IPv6Net", tok::A.IPv6Net, tok::MatchIPv6Net(false), true},
  };
  count = sizeof table / sizeof table[0];
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256) return 0;  // addresses are short; longer inputs only slow the search down
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    std::size_t count = 0;
    const Pair* table = pairs(count);
    for (std::size_t i = 0; i < count; ++i) checkPair(table[i], input);
    checkIPv6(input);
  } catch (const std::exception& failure) {
    finding(std::string("exception on \"") + std::string(input) + "\": " + failure.what());
  }
  return 0;
}

// Network address matchers: IPv4 and IPv6 addresses, prefix lengths, netmasks and networks.

#include "quarnel/tokenize/handlers_builtin.hpp"

namespace quarnel::tokenize {

Handler MatchOctet(bool normalize) {
  static_cast<void>(normalize);
  return MatchMinMax(1, 3, MatchDigit());
}
Handler MatchIPv4(bool normalize) {
  const Handler o = MatchOctet(normalize);
  const Handler d = MatchRune('.');
  return MatchSeq(o, d, o, d, o, d, o);
}
Handler MatchIPv4CIDRMask(bool normalize) {
  static_cast<void>(normalize);
  return MatchIntegerBetween(0, 32);
}
Handler MatchIPv4Netmask(bool normalize) { return MatchIPv4(normalize); }
Handler MatchIPv4Net(bool normalize) {
  return MatchSeq(MatchIPv4(normalize), MatchRune('/'), MatchIPv4CIDRMask(normalize));
}
Handler MatchIPv6(bool normalize) {
  static_cast<void>(normalize);
  return MatchOneOrMore(MatchAny(MatchHexDigit(), MatchRune(':')));
}
Handler MatchIPv6CIDRMask(bool normalize) {
  static_cast<void>(normalize);
  return MatchIntegerBetween(0, 128);
}
Handler MatchIPv6Net(bool normalize) {
  return MatchSeq(MatchIPv6(normalize), MatchRune('/'), MatchIPv6CIDRMask(normalize));
}

}  // namespace quarnel::tokenize

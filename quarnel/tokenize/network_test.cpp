/*
 * Runs the address matchers over tables of inputs and compares the verdict, the source text
 * consumed, the runes left as the result and the tokens. Consumed text and result are separate
 * columns because a normalising matcher reads the text as written but leaves its canonical form.
 * Trailing text does not make a match fail: several rows expect the matcher to stop early and
 * leave the rest unread. The last test puts the matchers inside sequences, where they must keep
 * the text and tokens that came before them.
 */
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/tokenize/testing.hpp"

namespace quarnel::tokenize {
namespace {

using testing::RunMatcher;

struct Case {
  std::string_view input;
  bool matched;
  std::string_view consumed;
  std::string_view runes;  // what the match left: the canonical text when normalised
  // A row that omits this expects no tokens at all, since the comparison with the empty text still
  // runs.
  std::string_view tokens = "";
};

// A row that expects no match is checked for its verdict alone, so its other columns are
// placeholders.
void runCases(const Handler& handler, const std::vector<Case>& cases) {
  for (const Case& tc : cases) {
    // Rows share the same expectation lines, so the trace is what tells which input failed.
    SCOPED_TRACE(std::string(tc.input));
    const testing::MatchOutcome got = RunMatcher(handler, tc.input);
    EXPECT_EQ(got.matched, tc.matched);
    if (!tc.matched) continue;
    EXPECT_EQ(got.consumed, tc.consumed);
    EXPECT_EQ(got.runes, tc.runes);
    EXPECT_EQ(got.tokens, tc.tokens);
  }
}

TEST(Network, Octet) {
  // This octet keeps its leading zeros. Up to three digits are taken first and the value is tested
  // after, so "256" fails rather than matching "25", while "1234" matches "123" and leaves the
  // "4".
  runCases(A.Octet, {
                        {"255", true, "255", "255"},
                        {"256", false, "", ""},
                        {"007", true, "007", "007"},
                        {"0", true, "0", "0"},
                        {"1234", true, "123", "123"},
                        {"x", false, "", ""},
                        {"", false, "", ""},
                    });
  // Stripping stops while one digit is left, so "000" becomes "0" and not an empty text. Digits
  // are read as decimal: "010" is 10.
  runCases(MatchOctet(true), {
                                 {"007", true, "007", "7"},
                                 {"000", true, "000", "0"},
                                 {"010", true, "010", "10"},
                                 {"255", true, "255", "255"},
                                 {"0", true, "0", "0"},
                             });
}

TEST(Network, IPv4) {
  runCases(A.IPv4, {
                       {"1.2.3.4", true, "1.2.3.4", "1.2.3.4"},
                       {"1.2.3", false, "", ""},
                       {"1.2.3.256", false, "", ""},
                       {"001.002.003.004", true, "001.002.003.004", "1.2.3.4"},
                       {"010.001.000.255", true, "010.001.000.255", "10.1.0.255"},
                       {"1.2.3.2555", true, "1.2.3.255", "1.2.3.255"},
                       {"1.2.3.4.5", true, "1.2.3.4", "1.2.3.4"},
                       {"1..2.3", false, "", ""},
                   });
  runCases(MatchIPv4(false), {{"001.002.003.004", true, "001.002.003.004", "001.002.003.004"}});
}

TEST(Network, PrefixLengths) {
  // The whole run of digits is compared with the bound, so "320" fails instead of matching as
  // "32". A sign is accepted when the value is in range: "-0" is 0 and is rewritten without its
  // sign.
  runCases(A.IPv4CIDRMask, {
                               {"32", true, "32", "32"},
                               {"33", false, "", ""},
                               {"320", false, "", ""},
                               {"+08", true, "+08", "8"},
                               {"08", true, "08", "8"},
                               {"-0", true, "-0", "0"},
                               {"0", true, "0", "0"},
                               {"-1", false, "", ""},
                           });
  // Without normalising, the sign and the leading zero stay in the result.
  runCases(MatchIPv4CIDRMask(false), {{"+08", true, "+08", "+08"}});
  runCases(A.IPv6CIDRMask, {
                               {"128", true, "128", "128"},
                               {"129", false, "", ""},
                               {"064", true, "064", "64"},
                           });
  runCases(MatchIPv6CIDRMask(false), {{"064", true, "064", "064"}});
}

TEST(Network, IPv4Netmask) {
  runCases(A.IPv4Netmask, {
                              {"255.255.255.0", true, "255.255.255.0", "255.255.255.0"},
                              {"0.0.0.0", true, "0.0.0.0", "0.0.0.0"},
                              {"255.255.255.255", true, "255.255.255.255", "255.255.255.255"},
                              {"255.255.254.0", true, "255.255.254.0", "255.255.254.0"},
                              {"128.0.0.0", true, "128.0.0.0", "128.0.0.0"},
                              {"255.0.255.0", false, "", ""},
                              {"255.255.255.1", false, "", ""},
                              {"0.255.255.255", false, "", ""},
                              {"255.255.255.000", true, "255.255.255.000", "255.255.255.0"},
                              {"255.255.256.0", false, "", ""},
                          });
  runCases(MatchIPv4Netmask(false),
           {{"255.255.255.000", true, "255.255.255.000", "255.255.255.000"}});
}

TEST(Network, IPv4Net) {
  runCases(A.IPv4Net,
           {
               {"10.0.0.1/255.0.0.0", true, "10.0.0.1/255.0.0.0", "10.0.0.1/8"},
               {"10.0.0.1/24", true, "10.0.0.1/24", "10.0.0.1/24"},
               {"10.0.0.1/33", false, "", ""},
               {"10.0.0.1/255.0.255.0", false, "", ""},
               {"10.0.0.1/24.5", true, "10.0.0.1/24", "10.0.0.1/24"},
               {"192.168.001.010/255.255.255.0", true, "192.168.001.010/255.255.255.0",
                "192.168.1.10/24"},
               {"10.0.0.0/08", true, "10.0.0.0/08", "10.0.0.0/8"},
               {"10.0.0.0/+8", true, "10.0.0.0/+8", "10.0.0.0/8"},
               {"10.0.0.0/0.0.0.0", true, "10.0.0.0/0.0.0.0", "10.0.0.0/0"},
               {"10.0.0.0/255.255.255.255", true, "10.0.0.0/255.255.255.255", "10.0.0.0/32"},
               {"10.0.0.0", false, "", ""},
           });
  // Without normalising, the matcher returns before it clears the tokens, so the address and
  // whichever of mask or cidr matched stay available to the caller.
  runCases(
      MatchIPv4Net(false),
      {
          {"10.0.0.1/24", true, "10.0.0.1/24", "10.0.0.1/24", "ip(\"10.0.0.1\") cidr((uint8)24)"},
          {"010.0.0.1/255.000.0.0", true, "010.0.0.1/255.000.0.0", "010.0.0.1/255.000.0.0",
           "ip(\"010.0.0.1\") mask(\"255.000.0.0\")"},
      });
}

// Not normalised, a signed prefix length passes the prefix matcher but is no unsigned number:
// the Uint8 conversion fails as any token maker's does, the network does not match, and the
// failure is stored.
TEST(Network, IPv4NetSignedPrefixWithoutNormalising) {
  const Handler net = MatchIPv4Net(false);
  // Both values, 8 and 0, lie within 0 to 32, so the sign alone causes the failure.
  for (std::string_view prefix : {"+8", "-0"}) {
    SCOPED_TRACE(prefix);
    const testing::MatchOutcome got = RunMatcher(net, "10.0.0.1/" + std::string(prefix));
    EXPECT_FALSE(got.matched);
    EXPECT_EQ(got.tokenError,
              "uint8 token invalid (parsing \"" + std::string(prefix) + "\": invalid syntax)");
  }
}

TEST(Network, IPv6) {
  runCases(A.IPv6, {
                       {"::1", true, "::1", "::1"},
                       {"::", true, "::", "::"},
                       {"2001:0DB8:0000:0000:0000:0000:0000:0001", true,
                        "2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
                       {"1::2::3", false, "", ""},
                       {":", false, "", ""},
                       {":::", false, "", ""},
                       {"1:", false, "", ""},
                       {"12345::", false, "", ""},
                       {"fe80::1%eth0", true, "fe80::1", "fe80::1"},
                       {"1:0:0:1:0:0:0:1", true, "1:0:0:1:0:0:0:1", "1:0:0:1::1"},
                       {"1:0:0:2:0:0:3:4", true, "1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
                       {"0:0:1:0:0:0:0:0", true, "0:0:1:0:0:0:0:0", "0:0:1::"},
                       {"0:0:0:0:0:0:0:0", true, "0:0:0:0:0:0:0:0", "::"},
                       {"1:0:2:3:4:5:6:7", true, "1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
                       {"FFFF::", true, "FFFF::", "ffff::"},
                       {"1:2:3:4:5:6:7::", true, "1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
                       {"1:2:3:4:5:6::7", true, "1:2:3:4:5:6::7", "1:2:3:4:5:6:0:7"},
                       {"::2:3:4:5:6:7:8", true, "::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
                       {"1:2:3:4:5:6:7::8", true, "1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
                       {"1:2:3:4:5:6:7:8", true, "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
                       {"1:2:3:4:5:6:7:8:9", true, "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
                       {"1:2:3:4:5:6:7", false, "", ""},
                       {"::ffff:102:304", true, "::ffff:102:304", "1.2.3.4"},
                       {"::FFFF:0102:0304", true, "::FFFF:0102:0304", "1.2.3.4"},
                       {"::ffff:1.2.3.4", true, "::ffff:1", "::ffff:1"},
                       {"::fffe:102:304", true, "::fffe:102:304", "::fffe:102:304"},
                       {"g::1", false, "", ""},
                   });
  // The text is still parsed as an address when it is not rewritten.
  runCases(MatchIPv6(false), {{"2001:0DB8::0001", true, "2001:0DB8::0001", "2001:0DB8::0001"}});
}

TEST(Network, IPv6Net) {
  // The slash must follow the address directly, so the zone in "fe80::1%eth0/64" makes the network
  // fail even though the address alone would match.
  runCases(A.IPv6Net, {
                          {"::/0", true, "::/0", "::/0"},
                          {"::1/129", false, "", ""},
                          {"2001:DB8:0:0::1/064", true, "2001:DB8:0:0::1/064", "2001:db8::1/64"},
                          {"fe80::1%eth0/64", false, "", ""},
                          {"::1", false, "", ""},
                      });
  runCases(MatchIPv6Net(false),
           {{"2001:DB8:0:0::1/064", true, "2001:DB8:0:0::1/064", "2001:DB8:0:0::1/064"}});
}

// Network matchers rewrite their own results; inside larger matchers they must not disturb what
// came before them.
TEST(Network, InsideOtherMatchers) {
  const Handler line =
      C.Seq(T.Str("host", C.OneOrMore(A.ASCIILower)), A.Space, A.IPv4, A.Space, A.IPv6Net);
  // By the time the first address matcher runs, "gw " and the host token are already in the outer
  // result. Replacing the runes there would lose them.
  const testing::MatchOutcome got = RunMatcher(line, "gw 010.0.0.001 2001:DB8::0:1/064");
  EXPECT_TRUE(got.matched);
  EXPECT_EQ(got.runes, "gw 10.0.0.1 2001:db8::1/64");
  EXPECT_EQ(got.tokens, "host(\"gw\")");
  // The second network must not overwrite the first one's text or the comma, and neither may leave
  // its ip, mask or cidr tokens behind.
  const testing::MatchOutcome net = RunMatcher(C.OneOrMore(C.Seq(A.IPv4Net, C.Optional(A.Comma))),
                                               "1.2.3.4/8,5.6.7.8/255.255.0.0");
  EXPECT_EQ(net.runes, "1.2.3.4/8,5.6.7.8/16");
  EXPECT_EQ(net.tokens, "");
}

}  // namespace
}  // namespace quarnel::tokenize

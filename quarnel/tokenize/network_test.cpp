#include <gtest/gtest.h>

#include "quarnel/tokenize/handlers_builtin.hpp"
#include "quarnel/tokenize/testing.hpp"

namespace quarnel::tokenize {
namespace {

TEST(Network, IPv4Matches) { EXPECT_TRUE(testing::Matches(A.IPv4, "1.2.3.4")); }

}  // namespace
}  // namespace quarnel::tokenize

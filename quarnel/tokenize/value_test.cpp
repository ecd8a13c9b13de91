#include "quarnel/tokenize/value.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/tokenize/result.hpp"

namespace valuetest {
struct Mark {
  std::string name;
  std::string String() const { return "mark " + name; }
  friend bool operator==(const Mark&, const Mark&) = default;
};
}  // namespace valuetest

template <>
struct quarnel::format::TypeName<valuetest::Mark> {
  static constexpr std::string_view value = "valuetest.Mark";
};

namespace quarnel::tokenize {
namespace {

// A kept text is the same value as an owned one of the same bytes, whatever the other side.
TEST(AnyKept, BehavesAsTheTextItKeeps) {
  const Any kept = Any::Kept("ip");
  EXPECT_EQ(kept.kind(), Any::Kind::Text);
  EXPECT_EQ(kept.TypeName(), "string");
  EXPECT_EQ(kept.String(), "ip");
  ASSERT_NE(kept.Get<std::string>(), nullptr);
  EXPECT_EQ(*kept.Get<std::string>(), "ip");
  EXPECT_TRUE(kept == "ip");
  EXPECT_FALSE(kept == "i");
  EXPECT_EQ(kept, Any("ip"));
  EXPECT_EQ(Any("ip"), kept);
  EXPECT_NE(kept, Any("ipv6"));
  EXPECT_NE(kept, Any::Kept("ipv6"));
  EXPECT_NE(kept, Any('i'));
  EXPECT_NE(Any::Kept(""), Any());
  EXPECT_EQ(Any::Kept(""), Any(""));
  EXPECT_EQ(Token({{'1'}, kept, Any()}).String(), "ip()");
  EXPECT_EQ(Token({{'1'}, Any(), Any::Kept("v")}).String(), "(\"v\")");
}

// One text is kept once: every kept value of it points at the same string, which lives on.
TEST(AnyKept, EachTextIsKeptOnce) {
  const Any built  = Any::Kept(std::string("na") + "me");
  const Any again  = Any::Kept("name");
  const Any copied = Any("name").KeptCopy();
  const Any other  = Any::Kept("other");
  const Any owned("name");
  const std::string* first = built.Get<std::string>();
  EXPECT_EQ(again.Get<std::string>(), first);
  EXPECT_EQ(copied.Get<std::string>(), first);
  EXPECT_EQ(*first, "name");
  EXPECT_NE(other.Get<std::string>(), first);
  // An owned text is a copy of its own.
  EXPECT_NE(owned.Get<std::string>(), first);
  // Other kinds are left as they are.
  EXPECT_EQ(Any(5LL).KeptCopy(), Any(5LL));
  EXPECT_TRUE(Any().KeptCopy().IsNone());
  const Any group(TokenList{Token{{}, Any("a"), Any()}});
  EXPECT_EQ(group.KeptCopy().Get<TokenList>(), group.Get<TokenList>());
}

// Copies, moves and assignments between every storage: kept texts, owned texts, scalars and
// shared values, each way; the source keeps its value after a copy.
TEST(AnyKept, CopiesAndAssignmentsAcrossStorages) {
  const std::vector<Any> values = {
      Any::Kept("kept"),
      Any(std::string(40, 'x')),  // an owned text beyond short storage
      Any("short"),
      Any(1.5),
      Any(),
      Any(TokenList{Token{{}, Any("t"), Any()}}),
      Any::Of(valuetest::Mark{"m"}),
  };
  for (const Any& from : values) {
    for (const Any& to : values) {
      SCOPED_TRACE(from.String() + " over " + to.String());
      Any copied = to;
      copied     = from;
      EXPECT_EQ(copied, from);
      EXPECT_EQ(copied.String(), from.String());
      Any moved  = to;
      Any source = from;
      moved      = std::move(source);
      EXPECT_EQ(moved, from);
      Any constructed(from);
      EXPECT_EQ(constructed, from);
      Any temporary(from);
      const Any moveConstructed(std::move(temporary));
      EXPECT_EQ(moveConstructed, from);
    }
  }
  Any self         = Any::Kept("self");
  const Any& alias = self;
  self             = alias;
  EXPECT_EQ(self, "self");
}

}  // namespace
}  // namespace quarnel::tokenize

/*
 * Builds tables, arrays and values through the builder calls and compares them with printed or
 * written text, which checks the stored type as well as the datum. The String() text expected here
 * has its keys sorted, whereas the Write text follows the order in which they were set.
 */
#include "velkor/toml/build.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "velkor/toml/access.hpp"
#include "velkor/toml/write.hpp"

namespace velkor::toml {
namespace {

TEST(Build, MakesValuesOfTheTypeTheirDatumNames) {
  const ast::MutableTablePtr root = MakeTable();
  Set(*root, "int", 8080);
  Set(*root, "short", static_cast<short>(-3));
  // Above the 32-bit signed maximum of 2147483647, so a detour through int would change it.
  Set(*root, "u32", std::uint32_t{4000000000});
  // Written as a subtraction because 9223372036854775808 alone does not fit a signed 64-bit
  // literal.
  Set(*root, "i64", std::int64_t{-9223372036854775807 - 1});
  Set(*root, "float", 0.5);
  Set(*root, "float32", 0.25f);
  Set(*root, "bool", true);
  Set(*root, "text", "x");
  Set(*root, "string", std::string("y"));
  Set(*root, "view", std::string_view("z"));
  Set(*root, "date", MakeLocalDate(1979, 5, 27));
  Set(*root, "time", MakeLocalTime(7, 32, 0, 500000000));
  Set(*root, "local", MakeLocalDateTime({.year = 1979, .month = 5, .day = 27, .hour = 7}));
  Set(*root, "zoned", MakeDateTime({.year = 1979, .month = 5, .day = 27, .offsetSeconds = -3600}));
  EXPECT_EQ(
      root->String(),
      R"({"bool": true, "date": 1979-05-27, "float": 0.5, "float32": 0.25, "i64": -9223372036854775808, )"
      R"("int": 8080, "local": 1979-05-27 07:00:00, "short": -3, "string": "y", "text": "x", )"
      R"("time": 07:32:00.5, "u32": 4000000000, "view": "z", "zoned": 1979-05-27T00:00:00-01:00})");
  EXPECT_EQ(KindOf(*root->Get("zoned")), Kind::DateTime);
  EXPECT_EQ(KindOf(*root->Get("local")), Kind::LocalDateTime);
}

TEST(Build, SetsReplacesAndErasesKeysInOrder) {
  const ast::MutableTablePtr root = MakeTable();
  for (int i = 0; i < 20; ++i) Set(*root, "k" + std::to_string(i), i);
  Set(*root, "k3", "three");
  EXPECT_TRUE(Erase(*root, "k0"));
  EXPECT_FALSE(Erase(*root, "k0"));
  // Takes k1 to k14, the replaced k3 among them; with k0 gone as well, 20 - 15 leaves the five
  // keys checked below.
  for (int i = 1; i < 15; ++i) EXPECT_TRUE(Erase(*root, "k" + std::to_string(i))) << i;
  EXPECT_EQ(root->Size(), 5u);
  EXPECT_EQ(Write(*root).Value(), "k15 = 15\nk16 = 16\nk17 = 17\nk18 = 18\nk19 = 19\n");
  EXPECT_EQ(root->Get("k3"), nullptr);
  EXPECT_EQ(AsInteger(*root->Get("k17")).Value(), 17);
}

TEST(Build, BuildsADocumentToWrite) {
  const ast::MutableTablePtr root = MakeTable();
  Set(*root, "title", "Harbour");
  ast::Table& server = SetTable(*root, "server");
  Set(server, "port", 8443);
  ast::MutableArrayPtr ports = MakeArray();
  // An error converts to true when it is set, so false means the item was accepted.
  EXPECT_FALSE(Append(*ports, 80));
  EXPECT_FALSE(Append(*ports, 443));
  // The refused text must leave no trace: the document written further down still shows ports =
  // [80, 443].
  EXPECT_EQ(Append(*ports, "x").Message(),
            "type mismatch in array of integers: found an item of type string");
  Set(server, "ports", ports);
  ast::Table& ines = AppendTable(*root, "users").Value();
  Set(ines, "login", "ines");
  ast::Table& tom = AppendTable(*root, "users").Value();
  Set(tom, "login", "tom");
  EXPECT_EQ(AppendTable(*root, "title").Err().Message(),
            "key title holds a string, not an array of tables");
  // Keys in the message are spelled as in a TOML document.
  Set(*root, "a-b", 1);
  // The space forces quotes around the key in the message, while the dash in a-b does not.
  Set(*root, "a b", 2);
  EXPECT_EQ(AppendTable(*root, "a-b").Err().Message(),
            "key a-b holds an integer, not an array of tables");
  EXPECT_EQ(AppendTable(*root, "a b").Err().Message(),
            "key \"a b\" holds an integer, not an array of tables");
  // The article goes with the type's name.
  Set(*root, "list", MakeArray());
  Set(*root, "ratio", 0.5);
  // An empty plain array is refused too, since the check goes by the type of the value and not by
  // its items.
  EXPECT_EQ(AppendTable(*root, "list").Err().Message(),
            "key list holds an array, not an array of tables");
  EXPECT_EQ(AppendTable(*root, "ratio").Err().Message(),
            "key ratio holds a float, not an array of tables");
  // Drops the keys that served only the message checks, so the final text holds title, server and
  // users alone.
  EXPECT_TRUE(Erase(*root, "list"));
  EXPECT_TRUE(Erase(*root, "ratio"));
  EXPECT_TRUE(Erase(*root, "a-b"));
  EXPECT_TRUE(Erase(*root, "a b"));
  EXPECT_EQ(Write(*root).Value(),
            "title = \"Harbour\"\n\n[server]\nport = 8443\nports = [80, 443]\n\n[[users]]\nlogin = "
            "\"ines\"\n\n[[users]]\nlogin = \"tom\"\n");
}

}  // namespace
}  // namespace velkor::toml

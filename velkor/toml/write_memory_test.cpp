// The heap that writing a document to a stream takes: this binary counts every allocation of the
// process (operator new is replaced, tests/counting_new.hpp), so it runs apart from the other
// writer tests.
#include <cstddef>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "velkor/ast/ast.hpp"
#include "velkor/toml/parse.hpp"
#include "velkor/toml/write.hpp"

#include "tests/counting_new.hpp"

namespace velkor::toml {
namespace {

struct Shape {
  const char* name;
  std::string document;
  WriteOptions options;
  std::size_t heap;  // the most the writing may take
};

std::vector<Shape> shapes() {
  constexpr int n = 20000;
  std::string keyLines, sections, arrays, inlines, strings, wide, mixed;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    keyLines += "key" + k + " = " + k + "\ndate" + k + " = 1979-05-27T07:32:00.999999-07:30\n";
    sections += "[section" + k + ".sub.table]\nx = " + k + "\ny = \"text " + k + "\"\n";
    arrays +=
        "[[fleet.vehicles]]\nid = " + k + "\n[[fleet.vehicles.variants]]\nsku = \"" + k + "\"\n";
    inlines += "[t" + k + "]\nk = 1\nv = { a = 1, b.c = [1, 2], d = { e = \"f\" } }\nw = [\"" +
               std::string(40, 'w') + "\", \"" + std::string(40, 'x') + "\"]\nu = { s = \"" +
               std::string(200, 'u') + "\" }\n";
    strings += "s" + k + " = \"" + std::string(static_cast<std::size_t>(i % 300), 's') +
               "\\n with 'quotes' and \\\\ and é\\u0001\"\n";
    mixed += "m" + k + " = " + k + "\n";
    if (i % 10 == 0) mixed += "[[m.a" + k + "]]\nx = 1\n";
  }
  wide = "a = [\"" + std::string(100000, 'x') + "\", \"" + std::string(100000, 'y') + "\"]\n";
  return {
      {"key lines", keyLines, {}, 0},
      {"sections", sections, {}, 0},
      {"arrays of tables", arrays, {}, 0},
      {"one-line tables and wrapped arrays", inlines, {}, 0},
      {"wide one-line tables", inlines, {.InlineTableWidth = 1000, .ArrayWidth = 1000}, 0},
      {"strings", strings, {.MultiLineStringLength = 30}, 0},
      {"long items in a wrapped array", wide, {}, 0},
      {"a root of many entries", mixed, {}, 0},
      // The sorted order of a section's keys is the one thing kept per entry (sorting takes
      // about as much again, for a while).
      {"sorted keys", keyLines, {.SortKeys = true}, 2 * n * 4 * sizeof(void*) + 1024},
  };
}

TEST(WriteMemory, WritingToAStreamTakesNoHeapOfItsOwn) {
  for (const Shape& shape : shapes()) {
    const Expected<ast::TablePtr> doc = ParseString(shape.document);
    ASSERT_TRUE(doc) << shape.name << ": " << doc.Err().Message();
    qv::testing::CountingBuf buf;
    std::ostream out(&buf);
    const std::size_t before = qv::testing::LiveBytes();
    qv::testing::ResetPeakLiveBytes();
    const Expected<std::size_t> count = Write(out, **doc, shape.options);
    const std::size_t peak            = qv::testing::PeakLiveBytes() - before;
    ASSERT_TRUE(count) << shape.name << ": " << count.Err().Message();
    EXPECT_EQ(buf.Count, *count) << shape.name;
    EXPECT_GT(*count, shape.document.size() / 2) << shape.name;
    EXPECT_LE(peak, shape.heap) << shape.name;
  }
}

}  // namespace
}  // namespace velkor::toml

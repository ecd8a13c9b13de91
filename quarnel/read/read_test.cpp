#include "quarnel/read/read.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/format/fatal.hpp"
#include "quarnel/unicode/unicode.hpp"

#include "tests/counting_new.hpp"
#include "tests/testing.hpp"

namespace quarnel::read {
namespace {

constexpr Rune FFFD = 0xFFFD;

// The runes a Buffer gives from offset 0 until its first error, and that error.
struct Runes {
  std::vector<Rune> runes;
  quarnel::Error err;
};

Runes collect(Buffer& buffer) {
  Runes out;
  for (std::int64_t i = 0;; ++i) {
    auto [rune, err] = buffer.RuneAt(i);
    if (err) {
      EXPECT_EQ(rune, FFFD);
      out.err = err;
      return out;
    }
    out.runes.push_back(rune);
  }
}

// The same, reading `step` runes ahead and flushing them each time.
Runes collectFlushing(Buffer& buffer, std::int64_t step) {
  Runes out;
  for (;;) {
    for (std::int64_t i = 0; i < step; ++i) {
      auto [rune, err] = buffer.RuneAt(i);
      if (err) {
        out.err = err;
        return out;
      }
      out.runes.push_back(rune);
    }
    buffer.Flush(step);
  }
}

// A source handing out its bytes `chunk` at a time, then `err` (EndOfFile() if none). Counts
// its reads.
class chunkSource : public ByteSource {
 public:
  chunkSource(std::string bytes, std::size_t chunk, quarnel::Error err = EndOfFile())
      : bytes_(std::move(bytes)), chunk_(chunk), err_(std::move(err)) {}

  std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t size) override {
    ++reads;
    if (at_ == bytes_.size()) return {0, err_};
    const std::size_t n = std::min({size, chunk_, bytes_.size() - at_});
    bytes_.copy(into, n, at_);
    at_ += n;
    return {n, quarnel::Error()};
  }

  int reads = 0;

 private:
  std::string bytes_;
  std::size_t chunk_;
  quarnel::Error err_;
  std::size_t at_ = 0;
};

using tests::MisuseMessage;

std::string withFile(std::string_view name, const std::string& content) {
  std::string path = ::testing::TempDir() + std::string(name);
  FILE* file       = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
  return path;
}

TEST(Buffer, EndOfInputEdgeCases) {
  struct Case {
    std::string_view name;
    std::string input;
    std::vector<Rune> runes;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"byte order mark only", "\xEF\xBB\xBF", {}},
      {"two byte order marks then a",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       {0xFEFF, 'a'}},
      {"byte order mark after a", "a\xEF\xBB\xBF", {'a', 0xFEFF}},
      {"FF between a and b",
       "a\xFF"
       "b",
       {'a', FFFD, 'b'}},
      {"NUL is a rune", std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto buffer     = New(tc.input);
    const Runes got = collect(*buffer);
    EXPECT_EQ(got.runes, tc.runes);
    EXPECT_TRUE(got.err == EndOfFile());
    // Sticky: every later offset gives the same error, the earlier ones their runes.
    for (std::int64_t offset :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, std::int64_t{1000}}) {
      auto [rune, err] = buffer->RuneAt(offset);
      if (offset < static_cast<std::int64_t>(tc.runes.size())) {
        EXPECT_EQ(rune, tc.runes[offset]);
        EXPECT_FALSE(err);
      } else {
        EXPECT_EQ(rune, FFFD);
        EXPECT_TRUE(err == EndOfFile());
      }
    }
  }
}

TEST(Buffer, LookAheadPastTheEndKeepsEarlierRunesAndReadsNoMore) {
  auto source = std::make_shared<chunkSource>("ab", 4096);
  auto buffer = New(Reader(source));
  EXPECT_EQ(buffer->Capacity(), 0);
  EXPECT_EQ(source->reads, 0);  // nothing is read before a rune is asked for

  auto [rune, err] = buffer->RuneAt(5);
  EXPECT_EQ(rune, FFFD);
  EXPECT_TRUE(err == EndOfFile());
  const int reads = source->reads;

  EXPECT_EQ(buffer->RuneAt(0).first, 'a');
  EXPECT_FALSE(buffer->RuneAt(0).second);
  EXPECT_EQ(buffer->RuneAt(1).first, 'b');
  EXPECT_FALSE(buffer->RuneAt(1).second);
  std::tie(rune, err) = buffer->RuneAt(2);
  EXPECT_EQ(rune, FFFD);
  EXPECT_TRUE(err == EndOfFile());
  EXPECT_EQ(source->reads, reads);
  // Only the runes read count as the buffer's size.
  EXPECT_EQ(buffer->Length(), 2);
}

TEST(Buffer, FlushThenRead) {
  auto buffer = New("abc");
  EXPECT_EQ(buffer->RuneAt(2).first, 'c');
  buffer->Flush(0);
  EXPECT_EQ(buffer->RuneAt(0).first, 'a');
  EXPECT_EQ(buffer->Length(), 3);

  EXPECT_EQ(MisuseMessage([&] { buffer->Flush(4); }),
            "quarnel.read.Buffer.Flush(): number of runes to flush (4) exceeds size of the "
            "buffer (3)");
  EXPECT_EQ(MisuseMessage([&] { buffer->Flush(-1); }),
            "quarnel.read.Buffer.Flush(): number of runes to flush (-1) is negative");
  EXPECT_EQ(buffer->Length(), 3);  // a refused flush changes nothing

  buffer->Flush(2);
  EXPECT_EQ(buffer->RuneAt(0).first, 'c');
  EXPECT_FALSE(buffer->RuneAt(0).second);
  EXPECT_TRUE(buffer->RuneAt(1).second == EndOfFile());
  buffer->Flush(1);
  EXPECT_EQ(buffer->Length(), 0);
  EXPECT_TRUE(buffer->RuneAt(0).second == EndOfFile());
  EXPECT_EQ(MisuseMessage([&] { buffer->Flush(1); }),
            "quarnel.read.Buffer.Flush(): number of runes to flush (1) exceeds size of the "
            "buffer (0)");
  EXPECT_EQ(MisuseMessage([&] { buffer->RuneAt(-1); }),
            "quarnel.read.Buffer.RuneAt(): offset (-1) is negative");
}

TEST(Buffer, GrowsFrom64To129Slots) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
  text += "\xE2\x82\xAC";  // a multi-byte rune after the growth
  auto buffer = New(text);

  EXPECT_EQ(buffer->Capacity(), 0);
  EXPECT_EQ(buffer->RuneAt(0).first, 'A');
  EXPECT_EQ(buffer->Capacity(), 64);
  EXPECT_EQ(buffer->RuneAt(63).first, 'A' + 63 % 26);
  EXPECT_EQ(buffer->Capacity(), 64);
  EXPECT_EQ(buffer->RuneAt(64).first, 'A' + 64 % 26);
  EXPECT_EQ(buffer->Capacity(), 129);
  EXPECT_EQ(buffer->Length(), 65);
  for (int i = 0; i < 65; ++i) EXPECT_EQ(buffer->RuneAt(i).first, 'A' + i % 26) << i;

  // Flushing keeps the storage; a shortfall of n after that grows to 2 x 129 + n.
  buffer->Flush(60);
  EXPECT_EQ(buffer->Capacity(), 129);
  EXPECT_EQ(buffer->RuneAt(0).first, 'A' + 60 % 26);
  EXPECT_EQ(buffer->RuneAt(140).first, 0x20AC);  // length 5, n = 136
  EXPECT_EQ(buffer->Capacity(), 2 * 129 + 136);

  // A single large look-ahead from nothing gets exactly what it needs.
  auto big = New(text);
  EXPECT_EQ(big->RuneAt(99).first, 'A' + 99 % 26);
  EXPECT_EQ(big->Capacity(), 100);
}

TEST(Buffer, StorageThatCannotBeHadIsTooLarge) {
  auto buffer                = New("ab");
  const std::string tooLarge = "quarnel.read.Buffer: too large";
  EXPECT_EQ(ErrTooLarge().Message(), tooLarge);
  // Offsets only known at run time, as the tokenizer's are.
  volatile std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(MisuseMessage([&] { buffer->RuneAt(largest); }), tooLarge);
  EXPECT_EQ(MisuseMessage([&] { buffer->RuneAt(largest / 4); }), tooLarge);
  // Still usable afterwards.
  EXPECT_EQ(buffer->RuneAt(1).first, 'b');
}

// Reads `bytes` through the memory path, a chunked source of the smallest block (so every rune
// straddles some block boundary), a one-byte-at-a-time source and the Reader alone.
void expectDecodes(const std::string& bytes, const std::vector<Rune>& want) {
  {
    SCOPED_TRACE("text");
    auto buffer = New(bytes);
    EXPECT_EQ(collect(*buffer).runes, want);
  }
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    auto buffer     = New(Reader(std::make_shared<chunkSource>(bytes, chunk), 16));
    const Runes got = collect(*buffer);
    EXPECT_EQ(got.runes, want);
    EXPECT_TRUE(got.err == EndOfFile());
  }
  {
    SCOPED_TRACE("Reader.ReadRune");
    Reader reader = Reader::FromText(bytes);
    std::vector<Rune> got;
    for (;;) {
      auto [rune, err] = reader.ReadRune();
      if (err) break;
      got.push_back(rune);
    }
    // The Reader does not drop a byte order mark; none of the cases start with one.
    EXPECT_EQ(got, want);
  }
}

TEST(Buffer, DecodesMalformedUTF8OneByteAtATime) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::vector<Rune> runes;
  };
  const Case cases[] = {
      {"valid 1 to 4 bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0xE9, 0x20AC, 0x1F600}},
      {"limits",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
      {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
      {"over-long 2 bytes", "\xC0\x80\xC1\xBF", {FFFD, FFFD, FFFD, FFFD}},
      {"over-long 3 bytes", "\xE0\x80\x80", {FFFD, FFFD, FFFD}},
      {"over-long 3 bytes, top", "\xE0\x9F\xBF", {FFFD, FFFD, FFFD}},
      {"over-long 4 bytes", "\xF0\x80\x80\x80", {FFFD, FFFD, FFFD, FFFD}},
      {"over-long 4 bytes, top", "\xF0\x8F\xBF\xBF", {FFFD, FFFD, FFFD, FFFD}},
      {"encoded surrogate", "\xED\xA0\x80", {FFFD, FFFD, FFFD}},
      {"encoded low surrogate",
       "\xED\xBF\xBF"
       "a",
       {FFFD, FFFD, FFFD, 'a'}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {FFFD, FFFD, FFFD, FFFD}},
      {"lead bytes F5 to FF", "\xF5\xF8\xFC\xFE\xFF", {FFFD, FFFD, FFFD, FFFD, FFFD}},
      {"lone continuation bytes",
       "\x80"
       "a\xBF\xBF",
       {FFFD, 'a', FFFD, FFFD}},
      {"3-byte rune cut to 2 bytes",
       "\xE2\x82"
       "a",
       {FFFD, FFFD, 'a'}},
      {"4-byte rune cut to 3 bytes",
       "\xF0\x9F\x98"
       "a",
       {FFFD, FFFD, FFFD, 'a'}},
      {"lead byte before a lead byte", "\xC3\xC3\xA9", {FFFD, 0xE9}},
      {"ASCII inside a sequence",
       "\xE2"
       "a\x82",
       {FFFD, 'a', FFFD}},
      {"invalid last byte", "ab\xFF", {'a', 'b', FFFD}},
      {"cut off by the end of the input", "ab\xE2\x82", {'a', 'b', FFFD, FFFD}},
      {"lone lead at the end", "\xF0", {FFFD}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    expectDecodes(tc.bytes, tc.runes);
    EXPECT_EQ(unicode::DecodeRunes(tc.bytes), tc.runes);  // the two decoders agree
    // Followed by more bytes, and after eight and twenty ASCII bytes: decoded from the block
    // at hand, a few bytes or sixteen at a time.
    for (const std::string& before :
         {std::string(), std::string("12345678"), std::string("0123456789abcdefghij")}) {
      for (const std::string& after : {std::string("wxyz"), std::string("wxyz0123456789abcdef")}) {
        SCOPED_TRACE("after \"" + before + "\", followed by \"" + after + "\"");
        std::vector<Rune> want(before.begin(), before.end());
        want.insert(want.end(), tc.runes.begin(), tc.runes.end());
        for (const char c : after) want.push_back(c);
        expectDecodes(before + tc.bytes + after, want);
        // Twice in a row, with ASCII between the two.
        const std::string twice = before + tc.bytes + "-" + tc.bytes + after;
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(before.size() + tc.runes.size()),
                    '-');
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(before.size() + tc.runes.size() + 1),
                    tc.runes.begin(), tc.runes.end());
        expectDecodes(twice, want);
      }
    }
  }
}

TEST(Buffer, RunesAcrossThe4096ByteBlockBoundary) {
  struct Case {
    std::string_view name;
    std::string tail;  // placed so that it starts at byte 4095 of the input
    std::vector<Rune> runes;
  };
  const Case cases[] = {
      {"3-byte rune straddling",
       "\xE2\x82\xAC"
       "b",
       {0x20AC, 'b'}},
      {"4-byte rune straddling", "\xF0\x9F\x98\x80", {0x1F600}},
      {"cut-off rune straddling",
       "\xE2\x82"
       "b",
       {FFFD, FFFD, 'b'}},
      {"invalid last byte of the block",
       "\xFF"
       "b",
       {FFFD, 'b'}},
      {"rune cut off at the end of the input", "\xF0\x9F\x98", {FFFD, FFFD, FFFD}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::string input = std::string(4095, 'a') + tc.tail;
    std::vector<Rune> want(4095, 'a');
    want.insert(want.end(), tc.runes.begin(), tc.runes.end());
    std::istringstream stream(input);
    auto buffer = New(stream);
    EXPECT_EQ(collect(*buffer).runes, want);
    auto flushing = New(Reader(std::make_shared<chunkSource>(input, 4096)));
    EXPECT_EQ(collectFlushing(*flushing, 7).runes, want);
  }
}

// The marks of a Buffer's runes from offset 0 until its first error, one character per rune: 'x'
// where InvalidByteAt says the U+FFFD stands for an invalid byte, '.' for any other rune. Reads
// `step` runes ahead and flushes them each time (step 0: no flush at all).
std::string marksOf(Buffer& buffer, std::int64_t step) {
  std::string marks;
  for (;;) {
    const std::int64_t ahead = step > 0 ? step : std::numeric_limits<std::int64_t>::max();
    for (std::int64_t i = 0; i < ahead; ++i) {
      const std::int64_t at = step > 0 ? i : static_cast<std::int64_t>(marks.size());
      auto [rune, err]      = buffer.RuneAt(at);
      if (err) {
        EXPECT_FALSE(buffer.InvalidByteAt(at));  // past the end: nothing decoded there
        return marks;
      }
      EXPECT_FALSE(buffer.InvalidByteAt(at + 1));  // not decoded yet
      const bool invalid = buffer.InvalidByteAt(at);
      if (invalid) {
        EXPECT_EQ(rune, FFFD);
      }
      marks.push_back(invalid ? 'x' : '.');
    }
    buffer.Flush(step);
  }
}

// Every U+FFFD is the same rune to a reader, and InvalidByteAt tells the one read for a byte that
// is not valid UTF-8 from one the input encodes (EF BF BD), whichever way the bytes arrive: from
// memory, from a stream, in chunks of any size, across the block boundary, flushed as they go.
TEST(Buffer, MarksTheRunesOfInvalidBytes) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string bom  = "\xEF\xBB\xBF";
  const std::string fill(4095, 'a');  // what comes next starts at byte 4095, one before the end
  const std::string dots(4095, '.');  // of the first 4096-byte block
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string marks;
  };
  const Case cases[] = {
      {"none", "ab\xC3\xA9", "..."},
      {"encoded U+FFFD", "a" + fffd + "b", "..."},
      {"invalid byte", "a\xFFz", ".x."},
      {"both side by side", fffd + "\xFF" + fffd + "\xFF", ".x.x"},
      {"first rune", "\xFFz", "x."},
      {"first rune after a byte order mark", bom + "\xFF" + fffd, "x."},
      {"encoded U+FFFD after a byte order mark", bom + fffd + "\xFF", ".x"},
      {"over-long form, surrogate, cut-off sequence", "\xC0\x80\xED\xA0\x80z\xE2\x82", "xxxxx.xx"},
      {"encoded U+FFFD across the block boundary", fill + fffd + "\xFF", dots + ".x"},
      {"encoded U+FFFD from the block's last two bytes", "a" + fill + fffd, "." + dots + "."},
      {"invalid byte last in the block", fill + "\xFF" + fffd, dots + "x."},
      {"cut-off sequence across the block boundary", fill + "\xEF\xBFz", dots + "xx."},
      {"many", std::string(300, '\xFF') + fffd, std::string(300, 'x') + "."},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    for (const std::int64_t step :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, std::int64_t{64}}) {
      SCOPED_TRACE("flushing every " + std::to_string(step));
      auto text = New(tc.bytes);
      EXPECT_EQ(marksOf(*text, step), tc.marks);
      std::istringstream stream(tc.bytes);
      auto fromStream = New(stream);
      EXPECT_EQ(marksOf(*fromStream, step), tc.marks);
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto chunked = New(Reader(std::make_shared<chunkSource>(tc.bytes, chunk), 16));
        EXPECT_EQ(marksOf(*chunked, step), tc.marks);
      }
    }
  }
}

// The marks move with their runes when some are flushed and the rest stay, and go with them.
TEST(Buffer, InvalidByteMarksFollowFlushes) {
  auto buffer = New("x\xFFy\xEF\xBF\xBD\xFFz");  // x, invalid, y, encoded, invalid, z
  EXPECT_EQ(buffer->RuneAt(5).first, 'z');
  EXPECT_TRUE(buffer->InvalidByteAt(1));
  EXPECT_FALSE(buffer->InvalidByteAt(-1));
  buffer->Flush(2);  // y, encoded, invalid, z
  EXPECT_FALSE(buffer->InvalidByteAt(0));
  EXPECT_FALSE(buffer->InvalidByteAt(1));
  EXPECT_TRUE(buffer->InvalidByteAt(2));
  EXPECT_FALSE(buffer->InvalidByteAt(3));
  buffer->Flush(3);  // z
  EXPECT_FALSE(buffer->InvalidByteAt(0));
  EXPECT_EQ(buffer->RuneAt(0).first, 'z');
  EXPECT_TRUE(buffer->RuneAt(1).second == EndOfFile());
  buffer->Flush(1);
  EXPECT_FALSE(buffer->InvalidByteAt(0));
}

TEST(Buffer, ReadErrorIsStickyAndKeptRelativeAcrossFlushes) {
  const quarnel::Error diskGone("disk gone");
  auto source = std::make_shared<chunkSource>("abcdef", 4, diskGone);
  auto buffer = New(Reader(source, 16));

  EXPECT_EQ(buffer->RuneAt(3).first, 'd');
  auto [rune, err] = buffer->RuneAt(8);
  EXPECT_EQ(rune, FFFD);
  EXPECT_TRUE(err == diskGone);
  EXPECT_FALSE(err == EndOfFile());
  EXPECT_EQ(err.Message(), "disk gone");
  const int reads = source->reads;

  EXPECT_EQ(buffer->RuneAt(5).first, 'f');
  EXPECT_TRUE(buffer->RuneAt(6).second == diskGone);  // where the error occurred

  buffer->Flush(4);  // "ef" left; the error now at offset 2
  EXPECT_EQ(buffer->RuneAt(0).first, 'e');
  EXPECT_EQ(buffer->RuneAt(1).first, 'f');
  EXPECT_FALSE(buffer->RuneAt(1).second);
  EXPECT_TRUE(buffer->RuneAt(2).second == diskGone);
  EXPECT_TRUE(buffer->RuneAt(100).second == diskGone);

  buffer->Flush(2);
  std::tie(rune, err) = buffer->RuneAt(0);
  EXPECT_EQ(rune, FFFD);
  EXPECT_TRUE(err == diskGone);
  EXPECT_EQ(source->reads, reads);  // the source is never read again
}

TEST(Buffer, ReadErrorAsTheFirstRead) {
  const quarnel::Error broken("broken");
  auto buffer = New(Reader(std::make_shared<chunkSource>("", 4, broken)));
  EXPECT_TRUE(buffer->RuneAt(0).second == broken);
  EXPECT_TRUE(buffer->RuneAt(3).second == broken);
  // A source that ends with bytes and an error together: the bytes come first.
  class bytesWithError : public ByteSource {
   public:
    std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t) override {
      if (done_) return {0, quarnel::Error("called again")};
      done_   = true;
      into[0] = 'x';
      into[1] = '\xC3';
      return {2, EndOfFile()};
    }

   private:
    bool done_ = false;
  };
  auto cut        = New(Reader(std::make_shared<bytesWithError>()));
  const Runes got = collect(*cut);
  EXPECT_EQ(got.runes, (std::vector<Rune>{'x', FFFD}));
  EXPECT_TRUE(got.err == EndOfFile());
}

// A document touching every decoding path: a leading byte order mark, ASCII, multi-byte runes,
// invalid bytes, a later byte order mark, and a 3-byte rune across the 4096-byte boundary.
std::string sampleDocument() {
  std::string doc =
      "\xEF\xBB\xBF"
      "key = \"v\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n\xFF\xED\xA0\x80";
  doc += "\xEF\xBB\xBF";
  while (doc.size() < 4095) doc += "abc\n";
  doc.resize(4095, 'x');
  doc += "\xE2\x82\xAC";
  for (int i = 0; i < 3000; ++i) doc += "z\xC3\xA9";
  doc += "\xE2\x82";  // cut off by the end
  return doc;
}

std::vector<Rune> sampleRunes() {
  const std::string doc = sampleDocument();
  std::vector<Rune> runes;
  Reader reader = Reader::FromText(std::string_view(doc).substr(3));  // without the mark
  for (;;) {
    auto [rune, err] = reader.ReadRune();
    if (err) break;
    runes.push_back(rune);
  }
  return runes;
}

TEST(New, EveryInputKindGivesTheSameRunes) {
  const std::string doc        = sampleDocument();
  const std::vector<Rune> want = sampleRunes();
  ASSERT_GT(want.size(), 9000U);
  EXPECT_EQ(want[0], 'k');
  EXPECT_EQ(want.back(), FFFD);
  EXPECT_EQ(want, unicode::DecodeRunes(std::string_view(doc).substr(3)));

  const std::string path = withFile("quarnel_read_sample.txt", doc);

  struct Case {
    std::string_view kind;
    std::function<std::unique_ptr<Buffer>()> make;
  };
  Reader shared = Reader::FromText(doc);
  Reader wrapped(std::make_shared<chunkSource>(doc, 1000));
  Reader pointed(std::make_shared<chunkSource>(doc, 77));
  std::istringstream cinLike(doc);
  const Case cases[] = {
      {"std::string", [&] { return New(doc); }},
      {"std::string temporary", [&] { return New(std::string(doc)); }},
      {"std::string_view", [&] { return New(std::string_view(doc)); }},
      {"const char*", [&] { return New(doc.c_str()); }},
      {"Reader temporary", [&] { return New(Reader::FromText(doc)); }},
      {"Reader const (copied)",
       [&] {
         const Reader original = Reader::FromText(doc);
         return New(original);
       }},
      {"Reader by reference", [&] { return New(shared); }},
      {"std::reference_wrapper<Reader>", [&] { return New(std::ref(wrapped)); }},
      {"Reader*", [&] { return New(&pointed); }},
      {"std::istream&", [&] { return New(static_cast<std::istream&>(cinLike)); }},
      {"std::istringstream temporary", [&] { return New(std::istringstream(doc)); }},
      {"FileDescriptor",
       [&] {
         const int fd = ::open(path.c_str(), O_RDONLY);
         EXPECT_GE(fd, 0);
         return New(FileDescriptor{fd});  // the test leaks the descriptor; fine
       }},
      {"std::FILE*",
       [&] {
         std::FILE* file = std::fopen(path.c_str(), "rb");
         EXPECT_NE(file, nullptr);
         return New(file);  // the test leaks the stream; fine
       }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.kind);
    auto buffer     = tc.make();
    const Runes got = collect(*buffer);
    EXPECT_EQ(got.runes, want);
    EXPECT_TRUE(got.err == EndOfFile());
  }
  for (std::int64_t step : {1, 63, 64, 65, 5000}) {
    SCOPED_TRACE("flushing every " + std::to_string(step));
    auto buffer = New(doc);
    EXPECT_EQ(collectFlushing(*buffer, step).runes, want);
  }
}

TEST(New, ReaderByValueIsACopyByReferenceShared) {
  // A literal is text too.
  Reader original = Reader::FromText("x\xC3\xA9yz");
  {
    const Reader& constant = original;
    auto copy              = New(constant);
    EXPECT_EQ(copy->RuneAt(2).first, 'y');
  }
  EXPECT_EQ(original.ReadRune().first, 'x');  // the copy did not move the original

  auto shared = New(original);
  EXPECT_EQ(shared->RuneAt(1).first, 'y');  // decodes exactly two runes
  EXPECT_EQ(original.ReadRune().first, 'z');
  auto [rune, err] = original.ReadRune();
  EXPECT_TRUE(err == EndOfFile());
  EXPECT_TRUE(shared->RuneAt(2).second == EndOfFile());

  // A copied Reader over a stream has its own unread bytes and shares the stream.
  std::istringstream stream("abcdef");
  Reader first(stream);
  EXPECT_EQ(first.ReadRune().first, 'a');  // the whole stream is now in first's block
  Reader second = first;
  EXPECT_EQ(second.ReadRune().first, 'b');
  EXPECT_EQ(first.ReadRune().first, 'b');

  auto literal = New("lit");
  EXPECT_EQ(collect(*literal).runes, (std::vector<Rune>{'l', 'i', 't'}));
}

TEST(New, UnsupportedInputKinds) {
  struct Case {
    std::string_view name;
    std::function<void()> run;
    std::string message;
  };
  const Case cases[] = {
      {"int", [] { New(12345); }, "quarnel.read.New(): no support for input of type int32"},
      {"long long", [] { New(12345LL); }, "quarnel.read.New(): no support for input of type int"},
      {"double", [] { New(1.5); }, "quarnel.read.New(): no support for input of type float64"},
      {"nullptr", [] { New(nullptr); }, "quarnel.read.New(): no support for input of type <nil>"},
      {"null const char*", [] { New(static_cast<const char*>(nullptr)); },
       "quarnel.read.New(): no support for input of type <nil>"},
      {"null Reader*", [] { New(static_cast<Reader*>(nullptr)); },
       "quarnel.read.New(): no support for input of type <nil>"},
      {"null std::FILE*", [] { New(static_cast<std::FILE*>(nullptr)); },
       "quarnel.read.New(): no support for input of type <nil>"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(MisuseMessage(tc.run), tc.message);
  }
}

// A C stream is a byte stream: stdin itself, and a failing stream's error named after its
// descriptor with the system's reason.
TEST(New, CStreamsAreByteStreams) {
  {
    std::FILE* dir = std::fopen("/", "r");
    ASSERT_NE(dir, nullptr);
    auto buffer      = New(dir);
    auto [rune, err] = buffer->RuneAt(0);
    EXPECT_EQ(rune, FFFD);
    EXPECT_EQ(err.Message(), "read fd " + std::to_string(::fileno(dir)) + ": is a directory");
    std::fclose(dir);
  }
  {
    // stdin, pointed at a file holding a document.
    const std::string path = withFile("cstream_stdin.txt", "k = \"v\xC3\xA9\"\n");
    const int saved        = ::dup(0);
    ASSERT_GE(saved, 0);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 0), 0);
    ::close(fd);
    std::clearerr(stdin);
    auto buffer     = New(stdin);
    const Runes got = collect(*buffer);
    ::dup2(saved, 0);
    ::close(saved);
    std::clearerr(stdin);
    EXPECT_EQ(got.runes, (std::vector<Rune>{'k', ' ', '=', ' ', '"', 'v', 0xE9, '"', '\n'}));
    EXPECT_TRUE(got.err == EndOfFile());
  }
}

TEST(New, FileDescriptorReadErrorsKeepTheSystemsReason) {
  const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  {
    auto buffer      = New(FileDescriptor{dir});
    auto [rune, err] = buffer->RuneAt(0);
    EXPECT_EQ(rune, FFFD);
    EXPECT_FALSE(err == EndOfFile());
    EXPECT_EQ(err.Message(), "read fd " + std::to_string(dir) + ": is a directory");
  }
  {
    auto buffer = New(FileDescriptor{dir, "/etc"});
    EXPECT_EQ(buffer->RuneAt(0).second.Message(), "read /etc: is a directory");
  }
  {
    // Standard input is named as such.
    const int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(dir, 0), 0);
    auto buffer               = New(FileDescriptor{0});
    const std::string message = buffer->RuneAt(0).second.Message();
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_EQ(message, "read /dev/stdin: is a directory");
  }
  ::close(dir);

  auto closed = New(FileDescriptor{-1});
  EXPECT_EQ(closed->RuneAt(0).second.Message(), "read fd -1: bad file descriptor");

  // A pipe: the end of the input when the writer closes it.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "p\xC3\xA9", 3), 3);
  ::close(ends[1]);
  auto piped      = New(FileDescriptor{ends[0]});
  const Runes got = collect(*piped);
  EXPECT_EQ(got.runes, (std::vector<Rune>{'p', 0xE9}));
  EXPECT_TRUE(got.err == EndOfFile());
  ::close(ends[0]);

  // A non-blocking pipe whose writer is late: the read waits instead of failing.
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(::write(ends[1], "late", 4), 4);
    ::close(ends[1]);
  });
  auto waiting          = New(FileDescriptor{ends[0]});
  const Runes lateRunes = collect(*waiting);
  writer.join();
  EXPECT_EQ(lateRunes.runes, (std::vector<Rune>{'l', 'a', 't', 'e'}));
  EXPECT_TRUE(lateRunes.err == EndOfFile());
  ::close(ends[0]);
}

TEST(New, StreamStates) {
  // A stream buffer that gives "ok" and then throws: std::istream turns that into badbit.
  class failingBuf : public std::streambuf {
   protected:
    int_type underflow() override {
      if (calls_++ == 0) {
        setg(text_, text_, text_ + 2);
        return traits_type::to_int_type(text_[0]);
      }
      throw std::runtime_error("device unplugged");
    }

   private:
    char text_[2] = {'o', 'k'};
    int calls_    = 0;
  };
  failingBuf bad;
  std::istream badStream(&bad);
  auto buffer     = New(badStream);
  const Runes got = collect(*buffer);
  EXPECT_EQ(got.runes, (std::vector<Rune>{'o', 'k'}));
  EXPECT_FALSE(got.err == EndOfFile());
  EXPECT_EQ(got.err.Message(), "read stream: input/output error (badbit)");

  // With exceptions switched on, the stream's end is still just the end of the input.
  std::istringstream throwing("xy");
  throwing.exceptions(std::ios::failbit | std::ios::eofbit);
  auto quiet      = New(throwing);
  const Runes end = collect(*quiet);
  EXPECT_EQ(end.runes, (std::vector<Rune>{'x', 'y'}));
  EXPECT_TRUE(end.err == EndOfFile());

  // A stream already at its end reads as empty input.
  std::istringstream empty("");
  empty.get();
  EXPECT_TRUE(New(empty)->RuneAt(0).second == EndOfFile());
}

TEST(Buffer, SteadyStateReadingDoesNotAllocate) {
  std::string doc;
  for (int i = 0; i < 20000; ++i) doc += "ab\xC3\xA9z";
  std::istringstream stream(doc);
  auto buffer        = New(stream);
  std::int64_t total = 0;
  // Warm up: the first block and the first storage.
  for (int i = 0; i < 16; ++i) total += buffer->RuneAt(i).first;
  buffer->Flush(16);
  const std::size_t before = qv::testing::Allocations();
  std::int64_t runes       = 16;
  for (;;) {
    bool done = false;
    for (int i = 0; i < 16; ++i) {
      auto [rune, err] = buffer->RuneAt(i);
      if (err) {
        done = true;
        break;
      }
      total += rune;
      ++runes;
    }
    if (done) break;
    buffer->Flush(16);
  }
  EXPECT_EQ(qv::testing::Allocations(), before);
  EXPECT_EQ(runes, 80000);
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace quarnel::read

// Fuzz target: the rune buffer over every kind of input gives the runes of a plain reference
// UTF-8 decoder (U+FFFD per byte that is not part of valid UTF-8, a byte order mark dropped only
// as the very first rune), whatever look-aheads and flushes are made in between.
//
// Input layout: the first byte is the number of script bytes that follow it; each script byte is
// one buffer operation (see runScript); the rest of the input is the text read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/read/read.hpp"

namespace {

using quarnel::Error;
using quarnel::read::Buffer;
using quarnel::read::Reader;
using Rune = std::int32_t;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz_buffer: %s\n", what.c_str());
  std::abort();
}

// The reference decoder.
std::vector<Rune> referenceRunes(std::string_view text) {
  std::vector<Rune> runes;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0     = static_cast<unsigned char>(text[i]);
    std::size_t len   = 0;
    std::uint32_t cp  = 0;
    std::uint32_t min = 0;
    if (b0 < 0x80) {
      len = 1, cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07u, min = 0x10000;
    }
    bool valid = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      valid        = (b & 0xC0u) == 0x80u;
      cp           = (cp << 6) | (b & 0x3Fu);
    }
    valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (valid) {
      runes.push_back(static_cast<Rune>(cp));
      i += len;
    } else {
      runes.push_back(0xFFFD);
      ++i;
    }
  }
  if (!runes.empty() && runes.front() == 0xFEFF) runes.erase(runes.begin());
  return runes;
}

// A byte source handing out the text in pieces of the sizes `pieces` names (cyclically), then
// ending with `end` (the end of the input, or a read error of its own).
class PieceSource final : public quarnel::read::ByteSource {
 public:
  PieceSource(std::string text, std::string_view pieces, Error end)
      : text_(std::move(text)), pieces_(pieces), end_(std::move(end)) {}

  std::pair<std::size_t, Error> Read(char* into, std::size_t size) override {
    if (at_ >= text_.size()) return {0, end_};
    const std::size_t wanted =
        pieces_.empty() ? 4096 : static_cast<unsigned char>(pieces_[turn_++ % pieces_.size()]);
    std::size_t piece = 1 + wanted;
    piece             = std::min({piece, size, text_.size() - at_});
    std::copy_n(text_.data() + at_, piece, into);
    at_ += piece;
    // Now and then the last bytes come together with the end.
    if (at_ == text_.size() && piece % 2 == 0) return {piece, end_};
    return {piece, Error()};
  }

 private:
  std::string text_;
  std::string pieces_;
  Error end_;
  std::size_t at_   = 0;
  std::size_t turn_ = 0;
};

// Checks one buffer against the reference runes while running the script on it.
class Checker {
 public:
  Checker(const std::vector<Rune>& want, Error end, std::string kind)
      : want_(want), end_(std::move(end)), kind_(std::move(kind)) {}

  void runeAt(Buffer& buffer, std::int64_t offset) {
    const auto [rune, err] = buffer.RuneAt(offset);
    const std::int64_t at  = flushed_ + offset;
    if (at < static_cast<std::int64_t>(want_.size())) {
      if (err) fail("RuneAt(" + std::to_string(offset) + ") failed: " + err.Message(), at);
      if (rune != want_[static_cast<std::size_t>(at)]) {
        fail("RuneAt(" + std::to_string(offset) + ") = " + std::to_string(rune) + ", want " +
                 std::to_string(want_[static_cast<std::size_t>(at)]),
             at);
      }
      known_ = std::max(known_, offset + 1);
    } else {
      if (!(err == end_))
        fail("RuneAt(" + std::to_string(offset) + ") gave no end: '" + err.Message() + "'", at);
      if (rune != 0xFFFD) fail("RuneAt past the end gave rune " + std::to_string(rune), at);
    }
    if (buffer.Capacity() < capacity_) fail("the storage shrank", at);
    capacity_ = buffer.Capacity();
  }

  // Flushes at most `n` of the runes read successfully.
  void flush(Buffer& buffer, std::int64_t n) {
    n = std::min(n, known_);
    buffer.Flush(n);
    flushed_ += n;
    known_ -= n;
    // The moved runes: the front ones and the last one.
    for (std::int64_t i = 0; i < known_; i = (i == 63 && known_ > 65) ? known_ - 1 : i + 1) {
      if (buffer.Data()[i] != want_[static_cast<std::size_t>(flushed_ + i)]) {
        fail("the runes kept after Flush(" + std::to_string(n) + ") differ", flushed_ + i);
      }
    }
  }

  // Reads from offset 0 on up to `n` runes or the end and flushes what was read, as the parser
  // does after an accepted match.
  void readAndFlush(Buffer& buffer, std::int64_t n) {
    std::int64_t i = 0;
    for (; i < n && flushed_ + i < static_cast<std::int64_t>(want_.size()); ++i) runeAt(buffer, i);
    runeAt(buffer, i);
    flush(buffer, i);
  }

  // Reads everything that is left and checks the end is sticky.
  void drain(Buffer& buffer) {
    while (flushed_ < static_cast<std::int64_t>(want_.size())) readAndFlush(buffer, 97);
    runeAt(buffer, 0);
    runeAt(buffer, 3);
    runeAt(buffer, 0);
    buffer.Flush(0);
    runeAt(buffer, 1);
  }

  void runScript(Buffer& buffer, std::string_view script) {
    for (const char c : script) {
      const auto byte        = static_cast<unsigned char>(c);
      const std::int64_t arg = byte >> 2;
      // Script bytes: a short look-ahead, a long one (growth), a flush of runes read, or an
      // accepted match of up to 63 runes.
      // clang-format off
      switch (byte & 3u) {
        case 0: runeAt(buffer, arg); break;
        case 1: runeAt(buffer, arg * 37); break;
        case 2: flush(buffer, arg); break;
        default: readAndFlush(buffer, arg); break;
      }
      // clang-format on
    }
    drain(buffer);
  }

 private:
  [[noreturn]] void fail(const std::string& what, std::int64_t at) const {
    finding(kind_ + ": " + what + " (rune " + std::to_string(at) + " of " +
            std::to_string(want_.size()) + ", " + std::to_string(flushed_) + " flushed)");
  }

  const std::vector<Rune>& want_;
  Error end_;
  std::string kind_;
  std::int64_t flushed_  = 0;
  std::int64_t known_    = 0;  // runes from offset 0 on known to be read successfully
  std::int64_t capacity_ = 0;
};

// A descriptor reading `text`: a pipe filled and closed beforehand when it fits the pipe, else a
// memory file. -1 when neither can be made.
int descriptorOver(std::string_view text, bool preferPipe) {
  if (preferPipe && text.size() <= 32768) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    return fds[0];
  }
  const int fd = ::memfd_create("fuzz_buffer", 0);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

void check(const std::string& kind, std::unique_ptr<Buffer> buffer, const std::vector<Rune>& want,
           const Error& end, std::string_view script) {
  Checker checker(want, end, kind);
  checker.runScript(*buffer, script);
}

void fuzzOne(std::string_view script, const std::string& text) {
  const Error& eof                = quarnel::read::EndOfFile();
  const std::vector<Rune> want    = referenceRunes(text);
  const std::string beforeNul     = text.substr(0, text.find('\0'));
  const std::vector<Rune> wantNul = referenceRunes(beforeNul);

  check("std::string_view", quarnel::read::New(std::string_view(text)), want, eof, script);
  check("std::string", quarnel::read::New(std::string(text)), want, eof, script);
  check("const char*", quarnel::read::New(beforeNul.c_str()), wantNul, eof, script);
  {
    std::istringstream stream(text);
    check("std::istream&", quarnel::read::New(stream), want, eof, script);
  }
  check("std::istringstream temporary", quarnel::read::New(std::istringstream(text)), want, eof,
        script);
  check("Reader by value (text)", quarnel::read::New(Reader::FromText(text)), want, eof, script);
  {
    const Reader reader(std::make_shared<PieceSource>(text, script, eof), 16);
    check("Reader by value (pieces)", quarnel::read::New(reader), want, eof, script);
  }
  {
    Reader reader(std::make_shared<PieceSource>(text, script, eof), 16 + script.size());
    check("Reader& (pieces)", quarnel::read::New(reader), want, eof, script);
  }
  {
    std::istringstream stream(text);
    Reader reader(stream);
    check("std::reference_wrapper<Reader> (stream)", quarnel::read::New(std::ref(reader)), want,
          eof, script);
  }
  {
    const Error broken("read pieces: the source broke");
    Reader reader(std::make_shared<PieceSource>(text, script, broken), 16);
    check("Reader& (failing source)", quarnel::read::New(reader), want, broken, script);
  }
  for (const bool pipe : {true, false}) {
    const int fd = descriptorOver(text, pipe);
    if (fd < 0) continue;
    check(pipe ? "FileDescriptor (pipe)" : "FileDescriptor (memfd)",
          quarnel::read::New(quarnel::read::FileDescriptor{fd}), want, eof, script);
    ::close(fd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t scriptSize = std::min<std::size_t>(data[0], size - 1);
  const std::string_view script(reinterpret_cast<const char*>(data) + 1, scriptSize);
  const std::string text(reinterpret_cast<const char*>(data) + 1 + scriptSize,
                         size - 1 - scriptSize);
  try {
    fuzzOne(script, text);
  } catch (const std::exception& failure) {
    finding(std::string("exception: ") + failure.what());
  }
  return 0;
}

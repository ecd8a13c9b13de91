// Rune input: the byte sources (memory, std::istream, file descriptors), the Reader's block
// filling and UTF-8 decoding, and the Buffer's lazy reading, growth and flushing.
#include "quarnel/read/read.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <poll.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quarnel/unicode/unicode.hpp"

namespace quarnel::read {

const quarnel::Error& EndOfFile() {
  static const quarnel::Error endOfFile("EOF");
  return endOfFile;
}

const quarnel::Error& ErrTooLarge() {
  static const quarnel::Error tooLarge("quarnel.read.Buffer: too large");
  return tooLarge;
}

namespace {

constexpr std::size_t minimumBlockSize = 16;
// The smallest capacity of the rune storage.
constexpr std::int64_t smallBufferSize = 64;
// The storage size up to which reaching its end with many runes still to be read doubles it
// (with KeepReplacedStorage).
constexpr std::int64_t wrapGrowthLimit = std::int64_t{1} << 15;
// The most rune slots the storage may have: its size in bytes must fit a ptrdiff_t.
constexpr std::int64_t maxSlots =
    std::numeric_limits<std::ptrdiff_t>::max() / static_cast<std::int64_t>(sizeof(Rune));

// The system's text for errno value `code`, starting in lower case ("is a directory").
std::string systemReason(int code) {
  std::string reason = std::strerror(code);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return reason;
}

// The name of descriptor `fd` in read errors: "/dev/stdin" for 0, else "fd <n>".
std::string descriptorName(int fd) { return fd == 0 ? "/dev/stdin" : "fd " + std::to_string(fd); }

// Reads an std::istream. The end of the stream is the end of the input; a stream that went bad
// (or failed without reaching its end, or threw) gives a read error.
class streamSource final : public ByteSource {
 public:
  streamSource(std::istream& stream, std::shared_ptr<void> keepAlive)
      : keepAlive_(std::move(keepAlive)), stream_(stream) {}

  std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t size) override {
    const auto most = static_cast<std::streamsize>(
        std::min<std::size_t>(size, std::numeric_limits<std::streamsize>::max()));
    std::string thrown;
    try {
      if (stream_.good()) {
        // What the stream holds already, without waiting for more.
        const std::streamsize some = stream_.readsome(into, most);
        if (some > 0) return {static_cast<std::size_t>(some), quarnel::Error()};
        // Nothing held: wait for one byte, then take what arrived with it.
        if (stream_.good() && stream_.read(into, 1) && stream_.gcount() == 1) {
          std::streamsize got = 1;
          try {
            if (most > 1) got += std::max<std::streamsize>(0, stream_.readsome(into + 1, most - 1));
          } catch (...) {
            // The byte read counts; the stream's state reports the rest on the next read.
          }
          return {static_cast<std::size_t>(got), quarnel::Error()};
        }
      }
    } catch (const std::exception& e) {
      // A stream with exceptions switched on: its state bits still say what happened.
      thrown = e.what();
    } catch (...) {
      thrown = "unknown exception";
    }
    if (stream_.bad()) return {0, quarnel::Error("read stream: input/output error (badbit)")};
    if (stream_.eof()) return {0, EndOfFile()};
    if (thrown.empty() || stream_.fail()) {
      return {0, quarnel::Error("read stream: stream failed (failbit)")};
    }
    return {0, quarnel::Error("read stream: " + thrown)};
  }

 private:
  std::shared_ptr<void> keepAlive_;  // owns the stream when it was handed over as a temporary
  std::istream& stream_;
};

// Reads a file descriptor with read(2).
class fileDescriptorSource final : public ByteSource {
 public:
  explicit fileDescriptorSource(FileDescriptor fd) : fd_(fd.fd) {
    name_ = fd.name != nullptr ? std::string(fd.name) : descriptorName(fd.fd);
  }

  std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t size) override {
    const std::size_t most = std::min<std::size_t>(size, 1U << 30);
    for (;;) {
      const ssize_t got = ::read(fd_, into, most);
      if (got > 0) return {static_cast<std::size_t>(got), quarnel::Error()};
      if (got == 0) return {0, EndOfFile()};
      const int code = errno;
      if (code == EINTR) continue;
      if (code == EAGAIN || code == EWOULDBLOCK) {
        // A non-blocking descriptor: wait until it is readable (or fails), then read again.
        pollfd wait{fd_, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&wait, 1, -1)) < 0 && errno == EINTR) {
        }
        if (ready < 0) return {0, quarnel::Error("read " + name_ + ": " + systemReason(errno))};
        continue;
      }
      return {0, quarnel::Error("read " + name_ + ": " + systemReason(code))};
    }
  }

 private:
  int fd_;
  std::string name_;
};

// Reads a C stream with std::fread.
class cFileSource final : public ByteSource {
 public:
  explicit cFileSource(std::FILE* file) : file_(file) {
    const int fd = ::fileno(file);
    name_        = fd >= 0 ? descriptorName(fd) : std::string("stream");
  }

  std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t size) override {
    for (;;) {
      errno                 = 0;
      const std::size_t got = std::fread(into, 1, size, file_);
      if (got > 0) return {got, quarnel::Error()};
      if (std::ferror(file_)) {
        const int code = errno;
        if (code == EINTR) {
          std::clearerr(file_);
          continue;
        }
        return {0, quarnel::Error("read " + name_ + ": " +
                                  (code != 0 ? systemReason(code) : "input/output error"))};
      }
      return {0, EndOfFile()};
    }
  }

 private:
  std::FILE* file_;
  std::string name_;
};

}  // namespace

namespace detail {

[[noreturn]] void unsupportedInput(std::string_view typeName, const filepos& caller) {
  format::CallerPanic("New", caller, "quarnel.read.New(): no support for input of type %s",
                      typeName);
}

std::shared_ptr<ByteSource> streamSource(std::istream& stream, std::shared_ptr<void> keepAlive) {
  return std::make_shared<read::streamSource>(stream, std::move(keepAlive));
}

}  // namespace detail

// ---- Reader ----

Reader::Reader(std::shared_ptr<ByteSource> source, std::size_t blockSize)
    : source_(std::move(source)), blockSize_(std::max(blockSize, minimumBlockSize)) {
  if (source_ == nullptr) {
    err_ = EndOfFile();
    return;
  }
  block_.reset(new char[blockSize_]);
  data_ = block_.get();
}

Reader::Reader(std::istream& stream) : Reader(detail::streamSource(stream)) {}

Reader::Reader(FileDescriptor fd) : Reader(std::make_shared<fileDescriptorSource>(fd)) {}

Reader::Reader(std::FILE* file)
    : Reader(file != nullptr ? std::make_shared<cFileSource>(file) : nullptr) {}

Reader Reader::FromText(std::string text) {
  Reader reader;
  reader.text_ = std::make_shared<const std::string>(std::move(text));
  reader.data_ = reader.text_->data();
  reader.end_  = reader.text_->size();
  reader.err_  = EndOfFile();  // nothing comes after the text
  return reader;
}

void Reader::rebind() noexcept {
  if (text_ != nullptr) {
    data_ = text_->data();
  } else {
    data_ = block_.get();
  }
}

Reader::Reader(const Reader& other)
    : source_(other.source_),
      text_(other.text_),
      blockSize_(other.blockSize_),
      pos_(other.pos_),
      end_(other.end_),
      err_(other.err_) {
  if (other.block_ != nullptr) {
    block_.reset(new char[blockSize_]);
    std::memcpy(block_.get(), other.block_.get(), blockSize_);
  }
  rebind();
}

Reader& Reader::operator=(const Reader& other) {
  if (this != &other) *this = Reader(other);
  return *this;
}

Reader::Reader(Reader&& other) noexcept
    : source_(std::move(other.source_)),
      text_(std::move(other.text_)),
      block_(std::move(other.block_)),
      blockSize_(other.blockSize_),
      pos_(other.pos_),
      end_(other.end_),
      err_(std::move(other.err_)) {
  rebind();
  other.data_ = nullptr;
  other.pos_ = other.end_ = 0;
  other.err_              = EndOfFile();
}

Reader& Reader::operator=(Reader&& other) noexcept {
  if (this != &other) {
    source_     = std::move(other.source_);
    text_       = std::move(other.text_);
    block_      = std::move(other.block_);
    blockSize_  = other.blockSize_;
    pos_        = other.pos_;
    end_        = other.end_;
    err_        = std::move(other.err_);
    other.data_ = nullptr;
    other.pos_ = other.end_ = 0;
    other.err_              = EndOfFile();
    rebind();
  }
  return *this;
}

void Reader::fill() {
  char* block = block_.get();
  if (pos_ > 0) {
    std::memmove(block, block + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // A source that returns neither bytes nor an error is asked again, a limited number of times.
  for (int attempt = 0; attempt < 100 && end_ < blockSize_; ++attempt) {
    auto [got, err] = source_->Read(block + end_, blockSize_ - end_);
    end_ += std::min(got, blockSize_ - end_);
    if (err) {
      err_ = std::move(err);
      return;
    }
    if (got > 0) return;
  }
  if (end_ < blockSize_) err_ = quarnel::Error("read: source returned no bytes and no error");
}

Rune Reader::readRuneSlow() {
  for (;;) {
    if (pos_ < end_) {
      unicode::DecodeResult d =
          unicode::DecodeWholeRune(std::string_view(data_ + pos_, end_ - pos_));
      // A sequence cut off by the end of the input: one invalid byte.
      if (d.size == 0 && err_) d.size = 1;
      if (d.size > 0) {
        pos_ += static_cast<std::size_t>(d.size);
        if (d.rune == ReplacementRune && d.size == 1) [[unlikely]] {
          return invalidByteRune;
        }
        return d.rune;
      }
    } else if (err_) {
      return endOfInputRune;
    }
    fill();  // only reached with a source: a text Reader's err_ is set from the start
  }
}

// ---- Buffer ----

namespace {

// The line feeds among `count` bytes.
std::int64_t countLineFeeds(const char* bytes, std::size_t count) noexcept {
  std::int64_t lines = 0;
  std::size_t at     = 0;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const auto matches     = [&lineFeed](const char* from) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), lineFeed);
  };
  while (count - at >= 64) {
    // Byte counters of at most 63 steps of four matches at most (a match is -1, subtracted),
    // summed by _mm_sad_epu8.
    const std::size_t steps = std::min<std::size_t>((count - at) / 64, 63);
    __m128i sums            = _mm_setzero_si128();
    for (std::size_t step = 0; step < steps; ++step, at += 64) {
      const __m128i two = _mm_add_epi8(matches(bytes + at), matches(bytes + at + 16));
      const __m128i four =
          _mm_add_epi8(two, _mm_add_epi8(matches(bytes + at + 32), matches(bytes + at + 48)));
      sums = _mm_sub_epi8(sums, four);
    }
    const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
    lines += _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8));
  }
#endif
  for (; at < count; ++at) lines += bytes[at] == '\n';
  return lines;
}

}  // namespace

Buffer::Buffer(Reader reader)
    : reader_(nullptr), owned_(std::make_unique<Reader>(std::move(reader))) {
  reader_ = owned_.get();
}

Buffer::Buffer(std::reference_wrapper<Reader> reader) noexcept : reader_(&reader.get()) {}

void Buffer::grow(std::int64_t n) {
  if (n > maxSlots - length_) format::Panic(ErrTooLarge().Message());
  if (capacity_ - length_ >= n) return;
  std::int64_t capacity = 0;
  if (runes_ == nullptr) {
    capacity = std::max(n, smallBufferSize);
  } else {
    // 2 x capacity + n; capacity_ <= maxSlots keeps this below the int64 limit.
    capacity = std::min(2 * capacity_ + n, maxSlots);
  }
  Rune* storage = new (std::nothrow) Rune[static_cast<std::size_t>(capacity)];
  if (storage == nullptr) format::Panic(ErrTooLarge().Message());
  discardRetained();
  if (decoded_ > 0) {
    std::memcpy(storage, data_, static_cast<std::size_t>(decoded_) * sizeof(Rune));
  }
  if (keepReplaced_ && runes_ != nullptr) replaced_.emplace_back(std::move(runes_), capacity_);
  runes_.reset(storage);
  data_     = storage;
  capacity_ = capacity;
}

std::pair<Rune, quarnel::Error> Buffer::endOfInputAt(std::int64_t at) {
  err_       = reader_->err_;
  errOffset_ = at;
  length_    = at;
  decoded_   = at;
  return {ReplacementRune, err_};
}

std::pair<Rune, quarnel::Error> Buffer::runeAtSlow(std::int64_t offset, const filepos& caller) {
  if (offset < 0) [[unlikely]] {
    format::CallerPanic("RuneAt", caller, "quarnel.read.Buffer.RuneAt(): offset (%d) is negative",
                        offset);
  }
  if (err_ && offset >= errOffset_) return {ReplacementRune, err_};
  if (offset < decoded_) {
    length_ = std::max(length_, offset + 1);
    return {data_[offset], quarnel::Error()};
  }

  // Decode up to `offset`. The storage gets its slots first; the length counts only the runes
  // actually decoded, so after a read error it ends where the error occurred. A Buffer that owns
  // its Reader decodes on from the bytes at hand into the room it has (no source read), so that
  // the next offsets are answered by TryRuneAt; a shared Reader is read no further than asked.
  if (offset >= maxSlots) [[unlikely]]
    format::Panic(ErrTooLarge().Message());
  if (data_ != runes_.get() && (data_ - runes_.get()) + offset >= capacity_) {
    // The end of the storage is reached: the live runes move to its front, or to the spare
    // block when the runes pointed at must stay where they are.
    discardRetained();
    if (keepReplaced_) {
      // Runes still to be read that fill more than an eighth of a small storage would be moved
      // again and again: the new block gets the size at which that stops mattering.
      std::int64_t capacity = capacity_;
      if (decoded_ > capacity_ / 8 && capacity_ < wrapGrowthLimit) capacity = wrapGrowthLimit;
      const auto newBlock = [capacity] {
        std::unique_ptr<Rune[]> made(new (std::nothrow) Rune[static_cast<std::size_t>(capacity)]);
        if (made == nullptr) format::Panic(ErrTooLarge().Message());
        return made;
      };
      std::unique_ptr<Rune[]> block = std::move(spare_);
      spare_.reset();
      spareCapacity_ = 0;
      if (block == nullptr || capacity != capacity_) {
        // A new size: the block the runes move to next time is made now as well.
        block          = newBlock();
        spare_         = newBlock();
        spareCapacity_ = capacity;
      }
      if (decoded_ > 0) {
        std::memcpy(block.get(), data_, static_cast<std::size_t>(decoded_) * sizeof(Rune));
      }
      replaced_.emplace_back(std::move(runes_), capacity_);
      runes_    = std::move(block);
      capacity_ = capacity;
    } else if (decoded_ > 0) {
      std::memmove(runes_.get(), data_, static_cast<std::size_t>(decoded_) * sizeof(Rune));
    }
    data_ = runes_.get();
  }
  if (capacity_ - length_ <= offset - length_) grow(offset - length_ + 1);
  Reader& reader           = *reader_;
  Rune* runes              = data_;
  std::int64_t at          = decoded_;
  const std::int64_t ahead = owned_ != nullptr ? capacity_ - (data_ - runes_.get()) : offset + 1;

  // Where the decoded runes reach, counted as they are decoded (stored back on every way out).
  DecodedPosition reached = reached_;
  const auto noteRune     = [&reached](Rune rune) {
    reached.bytes += rune < 0x80 ? 1 : rune < 0x800 ? 2 : rune < 0x10000 ? 3 : 4;
    ++reached.runes;
    if (rune == '\n') {
      ++reached.lines;
      reached.column = 0;
    } else {
      ++reached.column;
    }
  };
  // The runes decoded from the block, from `firstRune` on, of the bytes from `firstByte` on, of
  // which `invalid` were invalid bytes (each read as U+FFFD, 3 bytes).
  const auto noteBlock = [&](const char* bytes, std::size_t firstByte, std::size_t endByte,
                             std::int64_t firstRune, std::int64_t endRune, std::int64_t invalid) {
    reached.bytes += static_cast<std::int64_t>(endByte - firstByte) + 2 * invalid;
    reached.runes += endRune - firstRune;
    const std::int64_t lines = countLineFeeds(bytes + firstByte, endByte - firstByte);
    reached.lines += lines;
    if (lines == 0) {
      reached.column += endRune - firstRune;
      return;
    }
    // The column counts from the block's last line feed.
    std::int64_t last = endRune - 1;
    while (last >= firstRune && runes[last] != '\n') --last;
    reached.column = endRune - 1 - last;
  };
  const auto endOfInput = [&](std::int64_t where) {
    reached_ = reached;
    return endOfInputAt(where);
  };

  if (!firstReadDone_) {
    firstReadDone_ = true;
    Rune rune      = reader.readRuneSlow();
    if (rune == ByteOrderMark) rune = reader.readRuneSlow();
    if (rune == Reader::endOfInputRune) return endOfInput(at);
    if (rune == Reader::invalidByteRune) {
      markInvalidByte(at);
      rune = ReplacementRune;
    }
    noteRune(rune);
    runes[at++] = rune;
  }

  while (at <= offset) {
    // ASCII straight from the byte block.
    const char* bytes     = reader.data_;
    std::size_t pos       = reader.pos_;
    const std::size_t end = reader.end_;
    // Decodes the sequence of a byte from 0x80 up at `pos`, with 4 bytes or more at hand, into
    // runes[at], and returns its length in bytes.
    const auto* byteEnd       = reinterpret_cast<const unsigned char*>(bytes + end);
    const auto decodeSequence = [&](const unsigned char* seq, Rune* into) -> std::size_t {
      const unsigned b0 = seq[0];
      const unsigned b1 = seq[1];
      if (b0 - 0xC2U < 0x1EU && (b1 & 0xC0U) == 0x80U) {  // two bytes: C2..DF 80..BF
        *into = static_cast<Rune>(((b0 & 0x1FU) << 6) | (b1 & 0x3FU));
        return 2;
      }
      const unsigned b2 = seq[2];
      // Three bytes with a lead from E1 to EF but ED (no over-long form, no surrogate).
      if (b0 - 0xE1U < 0x0FU && b0 != 0xEDU && (b1 & 0xC0U) == 0x80U && (b2 & 0xC0U) == 0x80U) {
        *into = static_cast<Rune>(((b0 & 0x0FU) << 12) | ((b1 & 0x3FU) << 6) | (b2 & 0x3FU));
        return 3;
      }
      const unicode::DecodeResult d = unicode::DecodeWholeRune(std::string_view(
          reinterpret_cast<const char*>(seq), static_cast<std::size_t>(byteEnd - seq)));
      if (d.size == 1) markInvalidByte(into - runes);  // one byte from 0x80 up: not valid UTF-8
      *into = d.rune;
      return static_cast<std::size_t>(d.size);
    };
    const std::size_t firstByte  = pos;
    const std::int64_t firstRune = at;
    // The invalid bytes are counted by their marks.
    const std::size_t marked = invalidBytes_.size();
    while (at < ahead && pos < end) {
#if defined(__SSE2__)
      // Sixteen bytes at a time while sixteen slots and bytes remain: all sixteen are widened
      // (the slots past a non-ASCII byte are free and written again), then the first non-ASCII
      // byte, if any, is decoded where it stands and the next sixteen are taken from there.
      if (ahead - at >= 16 && end - pos >= 16) {
        const __m128i zero = _mm_setzero_si128();
        const auto* in     = reinterpret_cast<const unsigned char*>(bytes + pos);
        Rune* out          = runes + at;
        // The last places from which sixteen bytes and sixteen slots remain.
        const unsigned char* const lastIn = byteEnd - 16;
        const Rune* const lastOut         = runes + ahead - 16;
        while (out <= lastOut && in <= lastIn) {
          const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
          const __m128i low   = _mm_unpacklo_epi8(block, zero);
          const __m128i high  = _mm_unpackhi_epi8(block, zero);
          auto* to            = reinterpret_cast<__m128i*>(out);
          _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
          _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
          _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
          _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
          const auto mask = static_cast<unsigned>(_mm_movemask_epi8(block));
          if (mask == 0) {
            in += 16;
            out += 16;
            continue;
          }
          const auto ascii = static_cast<std::uint32_t>(std::countr_zero(mask));
          in += ascii;
          out += ascii;
          // Sixteen bytes were at hand: four remain unless the first non-ASCII byte is one of
          // the last three; near the end the Reader decides.
          if (ascii > 12 && byteEnd - in < 4) break;
          in += decodeSequence(in, out);
          ++out;
        }
        pos = static_cast<std::size_t>(in - reinterpret_cast<const unsigned char*>(bytes));
        at  = out - runes;
      }
      if (at >= ahead || pos >= end) break;
#endif
      // A run of ASCII bytes, as far as the room and the bytes go.
      const std::int64_t room =
          std::min<std::int64_t>(ahead - at, static_cast<std::int64_t>(end - pos));
      const auto* from = reinterpret_cast<const unsigned char*>(bytes + pos);
      Rune* to         = runes + at;
      std::int64_t n   = 0;
      // Eight bytes at a time: all eight are widened (the slots past a non-ASCII byte are free
      // and written again below), then the first non-ASCII byte, if any, ends the run.
      while (room - n >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, from + n, sizeof word);
        for (int k = 0; k < 8; ++k) to[n + k] = static_cast<Rune>(from[n + k]);
        const std::uint64_t high = word & 0x8080808080808080U;
        if (high != 0) {
          if constexpr (std::endian::native == std::endian::little) {
            n += std::countr_zero(high) >> 3;
          } else {
            n += std::countl_zero(high) >> 3;
          }
          break;
        }
        n += 8;
      }
      while (n < room && from[n] < 0x80) {
        to[n] = static_cast<Rune>(from[n]);
        ++n;
      }
      at += n;
      pos += static_cast<std::size_t>(n);
      if (n == room) break;
      // A multi-byte sequence decides within 4 bytes; nearer the end the Reader handles it.
      if (end - pos < 4) break;
      pos += decodeSequence(reinterpret_cast<const unsigned char*>(bytes + pos), runes + at);
      ++at;
    }
    noteBlock(bytes, firstByte, pos, firstRune, at,
              static_cast<std::int64_t>(invalidBytes_.size() - marked));
    reader.pos_ = pos;
    if (at > offset) break;
    Rune rune = reader.readRuneSlow();
    if (rune < 0) [[unlikely]] {
      if (rune == Reader::endOfInputRune) return endOfInput(at);
      markInvalidByte(at);
      rune = ReplacementRune;
    }
    noteRune(rune);
    runes[at++] = rune;
  }
  reached_ = reached;
  length_  = offset + 1;
  decoded_ = at;
  return {runes[offset], quarnel::Error()};
}

void Buffer::releaseReplaced() noexcept {
  for (auto& [block, capacity] : replaced_) {
    if (capacity == capacity_ && spare_ == nullptr) {
      spare_         = std::move(block);
      spareCapacity_ = capacity;
    }
  }
  replaced_.clear();
  if (spare_ != nullptr && spareCapacity_ != capacity_) {
    spare_.reset();
    spareCapacity_ = 0;
  }
}

void Buffer::markInvalidByte(std::int64_t offset) { invalidBytes_.push_back(offset); }

bool Buffer::invalidByteAtSlow(std::int64_t offset) const noexcept {
  return std::binary_search(invalidBytes_.begin(), invalidBytes_.end(), offset);
}

void Buffer::flushInvalidBytes(std::int64_t numberOfRunes) noexcept {
  // The marks of the runes kept move to the front with them, as many as the runes moved at most.
  auto kept = std::lower_bound(invalidBytes_.begin(), invalidBytes_.end(), numberOfRunes);
  auto to   = invalidBytes_.begin();
  for (; kept != invalidBytes_.end(); ++kept) *to++ = *kept - numberOfRunes;
  invalidBytes_.erase(to, invalidBytes_.end());  // the storage is kept
}

void Buffer::failFlush(std::int64_t numberOfRunes, const filepos& caller) const {
  if (numberOfRunes < 0) {
    format::CallerPanic("Flush", caller,
                        "quarnel.read.Buffer.Flush(): number of runes to flush (%d) is negative",
                        numberOfRunes);
  }
  format::CallerPanic("Flush", caller,
                      "quarnel.read.Buffer.Flush(): number of runes to flush (%d) exceeds size "
                      "of the buffer (%d)",
                      numberOfRunes, length_);
}

}  // namespace quarnel::read

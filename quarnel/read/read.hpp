// Rune input: `Reader` turns a byte source (memory, an std::istream, a file descriptor) into UTF-8
// decoded runes one at a time from a 4096-byte block, and `Buffer` keeps the runes decoded from
// the flush point on, read by offset as far ahead as needed and flushed behind accepted matches.
// Reads bytes; feeds the tokenizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarnel/error.hpp"
#include "quarnel/filepos.hpp"
#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"

namespace quarnel::read {

// A rune: one Unicode code point.
using Rune = std::int32_t;

// The replacement rune: what every byte that is not part of valid UTF-8 is read as.
constexpr Rune ReplacementRune = 0xFFFD;
// The byte order mark; dropped when it is the very first rune of the input.
constexpr Rune ByteOrderMark = 0xFEFF;

// EndOfFile() is the one end-of-input error. Every layer recognises the end of the input by
// comparing with it (`err == read::EndOfFile()`); any other error is a read error of the source.
// Its message is "EOF".
const quarnel::Error& EndOfFile();

// ErrTooLarge() is the error of rune storage that cannot be allocated; its message is
// "quarnel.read.Buffer: too large". Running out of room is not an input error: Buffer throws
// format::Fatal with this message.
const quarnel::Error& ErrTooLarge();

// ByteSource is what a Reader pulls bytes from. Implement it to read from a source of your own.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Read reads up to `size` (> 0) bytes into `into` and returns how many it read. It either
  // reads at least one byte, or returns an error: EndOfFile() at the end of the input, or its
  // own read error. It may return bytes and an error together; the error then counts after them.
  virtual std::pair<std::size_t, quarnel::Error> Read(char* into, std::size_t size) = 0;
};

// FileDescriptor names an open POSIX file descriptor to read with read(2) (EINTR is retried, a
// non-blocking descriptor is waited for). It is never closed. A failing read gives the error
// "read <name>: <reason>", the reason being the system's text (strerror) starting in lower
// case: "read /dev/stdin: is a directory". `name` defaults to "/dev/stdin" for fd 0 and to
// "fd <n>" otherwise.
//
//   read::New(read::FileDescriptor{0})   // the process's standard input
struct FileDescriptor {
  // The descriptor to read, and the name its errors give (null: "fd <n>").
  int fd           = 0;
  const char* name = nullptr;
};

class Buffer;

// Reader is a buffered byte reader with UTF-8 decoding: it reads its source in blocks of
// BlockSize bytes and hands out one rune at a time. Text is read straight from memory (the
// Reader keeps its own copy of it), with the same results as any other source.
//
// Decoding: a valid shortest-form UTF-8 encoding of U+0000..U+10FFFF (surrogates excluded) gives
// its code point; any other byte (an invalid lead byte, a stray continuation byte, an over-long
// form, an encoded surrogate, a code point above U+10FFFF, a sequence cut short by the end of the
// input) gives U+FFFD and consumes that one byte only. Such a U+FFFD is an ordinary rune.
//
// The first error of the source (EndOfFile() included) is kept: once the bytes read before it
// are used up, every ReadRune returns U+FFFD and that error, and the source is not read again.
//
// Copies: a copy has its own copy of the unread bytes and its own position, and shares the
// underlying source (the stream or descriptor) with the original.
//
//   read::Reader r = read::Reader::FromText("a\xFF" "b");
//   r.ReadRune() -> {'a', none}, then {U+FFFD, none}, {'b', none}, {U+FFFD, EndOfFile()}
class Reader {
 public:
  // The size of the byte block a source is read in.
  static constexpr std::size_t BlockSize = 4096;

  // A Reader over `source`, read in blocks of `blockSize` bytes (at least 16). A null source
  // reads as empty input.
  explicit Reader(std::shared_ptr<ByteSource> source, std::size_t blockSize = BlockSize);
  // A Reader over `stream`, which must outlive it. The end of the stream (failbit together with
  // eofbit) is the end of the input; badbit, a failbit without eofbit, or an exception thrown by
  // the stream is the read error "read stream: <what happened>".
  explicit Reader(std::istream& stream);
  // A Reader over a file descriptor (see FileDescriptor).
  explicit Reader(FileDescriptor fd);
  // A Reader over a C stream (`stdin`, a file from std::fopen), read with std::fread; the
  // caller keeps it open while the Reader lives and closes it. Its end (feof) is the end of the
  // input; a failing read (ferror) gives the error "read <name>: <reason>", named as for a
  // FileDescriptor of the stream's descriptor ("read /dev/stdin: is a directory"). A null
  // stream reads as empty input.
  explicit Reader(std::FILE* file);

  // A Reader over a copy of `text`.
  static Reader FromText(std::string text);
  static Reader FromText(std::string_view text) { return FromText(std::string(text)); }
  static Reader FromText(const char* text) { return FromText(std::string(text)); }

  // Copies and moves of a reader.
  Reader(const Reader& other);
  Reader& operator=(const Reader& other);
  Reader(Reader&& other) noexcept;
  Reader& operator=(Reader&& other) noexcept;
  ~Reader() = default;

  // ReadRune reads the next rune: the rune and no error, or U+FFFD and the error that ended the
  // input (EndOfFile() or the source's read error).
  // Hot path: ASCII inside the block is a compare and a load; no allocation per rune.
  std::pair<Rune, quarnel::Error> ReadRune() {
    if (pos_ < end_) [[likely]] {
      const auto byte = static_cast<unsigned char>(data_[pos_]);
      if (byte < 0x80) {
        ++pos_;
        return {static_cast<Rune>(byte), quarnel::Error()};
      }
    }
    const Rune rune = readRuneSlow();
    if (rune >= 0) return {rune, quarnel::Error()};
    if (rune == invalidByteRune) return {ReplacementRune, quarnel::Error()};
    return {ReplacementRune, err_};
  }

 private:
  friend class Buffer;
  Reader() = default;

  // What readRuneSlow gives for a byte that is not valid UTF-8, and at the end of the input.
  static constexpr Rune invalidByteRune = -2;
  static constexpr Rune endOfInputRune  = -1;
  // Decodes the next rune: its code point, invalidByteRune (one byte consumed), or
  // endOfInputRune (err_ set).
  Rune readRuneSlow();
  // Moves the unread bytes to the front of the block and reads more from the source.
  void fill();
  // Points data_ at the block or the text.
  void rebind() noexcept;

  std::shared_ptr<ByteSource> source_;       // null for text
  std::shared_ptr<const std::string> text_;  // the text read from memory, or null
  std::unique_ptr<char[]> block_;            // the byte block of a source
  std::size_t blockSize_ = 0;
  const char* data_      = nullptr;  // block_ or the text's bytes
  std::size_t pos_       = 0;        // next unread byte in data_
  std::size_t end_       = 0;        // end of the bytes available in data_
  quarnel::Error err_;               // the source's first error; set: no more bytes come
};

// Buffer holds the runes of its input from the flush point on. Offsets are rune counts from the
// flush point (offset 0 is the first rune not yet flushed), never byte or document positions.
// Runes are decoded lazily: the source is read only when an offset beyond the decoded stretch is
// asked for, and then just up to that offset. A byte order mark (U+FEFF) is dropped when it is
// the first rune of the whole input; anywhere else it is an ordinary rune.
//
// The first read error (EndOfFile() included) is sticky: every offset at or beyond the place
// where it occurred gives U+FFFD and that error, before and after flushes (which keep that place
// relative to the new front); the runes before it stay readable.
//
// Invalid bytes: a byte that is not part of valid UTF-8 is read as U+FFFD like the encoded
// U+FFFD (bytes EF BF BD), and every rune read gives that U+FFFD alike; InvalidByteAt tells the
// two apart, for rules that refuse invalid UTF-8 but take every valid rune.
//
// Storage: none at first; then 64 slots; when it runs short by `n` slots it grows to twice its
// capacity plus `n`. It never shrinks. Storage that cannot be allocated throws format::Fatal
// "quarnel.read.Buffer: too large" (see ErrTooLarge()).
//
//   auto buffer = read::New("abc");
//   buffer->RuneAt(2) -> {'c', none};  buffer->Flush(2);  buffer->RuneAt(0) -> {'c', none}
//   buffer->RuneAt(1) -> {U+FFFD, EndOfFile()}
class Buffer {
 public:
  // A Buffer over its own Reader.
  explicit Buffer(Reader reader);
  // A Buffer over the caller's Reader, shared: the caller keeps it alive while the Buffer lives.
  explicit Buffer(std::reference_wrapper<Reader> reader) noexcept;

  Buffer(const Buffer&)            = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer()                        = default;

  // RuneAt(offset) returns the rune at `offset` and no error, or U+FFFD and the error that ended
  // the input at or before `offset` (EndOfFile() or a read error).
  // Misuse: a negative offset throws format::Fatal
  // "quarnel.read.Buffer.RuneAt(): offset (-1) is negative".
  // Hot path: an offset inside the decoded stretch is a bounds check and a load; the next rune,
  // when it is ASCII, is taken straight from the Reader's block. No allocation.
  std::pair<Rune, quarnel::Error> RuneAt(std::int64_t offset, filepos caller = filepos::here()) {
    Rune rune;
    if (TryRuneAt(offset, rune)) [[likely]] {
      return {rune, quarnel::Error()};
    }
    return runeAtSlow(offset, caller);
  }

  // TryRuneAt(offset, rune) is RuneAt's fast path alone: it sets `rune` and answers true when
  // the rune at `offset` has been decoded (a Buffer that owns its Reader decodes the bytes at
  // hand in the Reader's block ahead, into the storage it has, without reading the source);
  // otherwise it answers false and changes nothing, and RuneAt has the answer.
  // Hot path: a bounds check and a load; no allocation, no error value.
  bool TryRuneAt(std::int64_t offset, Rune& rune) noexcept {
    if (static_cast<std::uint64_t>(offset) < static_cast<std::uint64_t>(decoded_)) [[likely]] {
      if (offset >= length_) length_ = offset + 1;
      rune = data_[offset];
      return true;
    }
    return false;
  }

  // TryDecodedAt(offset, rune) is TryRuneAt without counting `offset` as asked for: Length()
  // and the limit of Flush stay where they are until Reached() moves them. For a reader that
  // reads ahead by offset and says how far it got before it flushes (the tokenizer).
  // Hot path: a bounds check and a load.
  bool TryDecodedAt(std::int64_t offset, Rune& rune) const noexcept {
    if (static_cast<std::uint64_t>(offset) < static_cast<std::uint64_t>(decoded_)) [[likely]] {
      rune = data_[offset];
      return true;
    }
    return false;
  }

  // Reached(offset) counts the runes before `offset` as asked for (as RuneAt(offset - 1) would),
  // as far as they have been decoded.
  void Reached(std::int64_t offset) noexcept {
    if (offset > length_) length_ = offset < decoded_ ? offset : decoded_;
  }

  // Flush(numberOfRunes) drops the first `numberOfRunes` runes: what was at offset
  // `numberOfRunes` is at offset 0 afterwards. Flush(0) changes nothing. The storage is kept;
  // the runes beyond the flushed ones move to its front when its end is reached.
  // Misuse: flushing more runes than have been asked for (and not yet flushed) throws
  // format::Fatal "quarnel.read.Buffer.Flush(): number of runes to flush (4) exceeds size of the
  // buffer (3)"; a negative count throws "quarnel.read.Buffer.Flush(): number of runes to flush
  // (-1) is negative".
  // Hot path: a compare and three adds; the runes are moved only when the end of the storage is
  // reached.
  void Flush(std::int64_t numberOfRunes, filepos caller = filepos::here()) {
    if (static_cast<std::uint64_t>(numberOfRunes) > static_cast<std::uint64_t>(length_))
        [[unlikely]] {
      failFlush(numberOfRunes, caller);
    }
    if (!replaced_.empty()) [[unlikely]]
      releaseReplaced();
    // Offset 0 moves on; the runes stay where they are until the end of the storage is reached.
    if (!invalidBytes_.empty()) [[unlikely]]
      flushInvalidBytes(numberOfRunes);
    length_ -= numberOfRunes;
    decoded_ -= numberOfRunes;
    data_ += numberOfRunes;
    if (err_) [[unlikely]]
      errOffset_ -= numberOfRunes;
  }

  // InvalidByteAt(offset) answers whether the rune at `offset` is a U+FFFD read from a byte that
  // is not valid UTF-8 (true), or any other rune, an encoded U+FFFD included (false). An offset
  // not decoded yet (see Length()), and a negative one, answer false: read it with RuneAt first.
  //
  //   auto buffer = read::New("\xFF\xEF\xBF\xBD");   // an invalid byte, then an encoded U+FFFD
  //   buffer->RuneAt(1) -> {U+FFFD, none};  InvalidByteAt(0) true, InvalidByteAt(1) false
  // Hot path: one compare while no invalid byte is held; else a binary search of those held.
  bool InvalidByteAt(std::int64_t offset) const noexcept {
    if (invalidBytes_.empty()) [[likely]] {
      return false;
    }
    return offset < length_ && invalidByteAtSlow(offset);
  }

  // InvalidDecodedAt(offset) is InvalidByteAt for every decoded offset, those decoded ahead and
  // not asked for included (see TryDecodedAt).
  // Hot path: one compare while no invalid byte is held.
  bool InvalidDecodedAt(std::int64_t offset) const noexcept {
    if (invalidBytes_.empty()) [[likely]] {
      return false;
    }
    return invalidByteAtSlow(offset);
  }

  // KeepReplacedStorage(true) makes pointers into Data() taken since the last Flush stay valid
  // until the next Flush, whatever is read meanwhile (the runes they point at do not change):
  // storage replaced by growth is kept until then, and when the end of the storage is reached
  // the runes move to a second block instead of its front (the two then take turns, so nothing
  // is allocated once both exist; a storage below 32768 slots of which more than an eighth is
  // still to be read moves to a block of 32768 slots instead). False (the default): one block,
  // replaced storage freed.
  void KeepReplacedStorage(bool keep) noexcept { keepReplaced_ = keep; }

  // The number of runes decoded and not yet flushed (offsets below it are answered at once).
  std::int64_t Length() const noexcept { return length_; }
  // The number of runes decoded and not yet flushed (Length() or more).
  std::int64_t Decoded() const noexcept { return decoded_; }
  // The number of rune slots allocated (0 until the first rune is read).
  std::int64_t Capacity() const noexcept { return capacity_; }
  // The decoded runes, offsets 0 up to Length(); valid until the next RuneAt or Flush.
  const Rune* Data() const noexcept { return data_; }

  // Where the decoded runes reach, counted from the start of the input: the UTF-8 bytes of the
  // runes (a U+FFFD read for an invalid byte counting 3, as an encoded one does), the runes, the
  // line feeds, and the runes since the last line feed. Counted as the runes are decoded.
  struct DecodedPosition {
    std::int64_t bytes  = 0;  // UTF-8 bytes
    std::int64_t runes  = 0;  // runes
    std::int64_t lines  = 0;  // line feeds
    std::int64_t column = 0;  // runes since the last line feed
  };
  // Where the runes decoded so far (up to offset Decoded()) reach.
  const DecodedPosition& DecodedUpTo() const noexcept { return reached_; }

  // The flushed runes the storage still holds, right before Data(): Data()[-Retained()] up to
  // Data()[-1], the oldest first. They stay until the storage's end is reached, when they are
  // handed to the discard hook (if any) just before they go.
  std::int64_t Retained() const noexcept { return data_ - runes_.get(); }
  // A function called with the retained runes, oldest first, just before the storage drops them
  // (the tokenizer counts its cursor over them); null for none. `context` is passed along.
  using DiscardHook = void (*)(void* context, const Rune* runes, std::int64_t count);
  void SetDiscardHook(DiscardHook hook, void* context) noexcept {
    discardHook_    = hook;
    discardContext_ = context;
  }

 private:
  // Reads the source up to `offset`, or reports the sticky error, or rejects a negative offset.
  std::pair<Rune, quarnel::Error> runeAtSlow(std::int64_t offset, const filepos& caller);
  // The input ended (or failed) where rune `at` would be: the Reader's error, kept from there.
  std::pair<Rune, quarnel::Error> endOfInputAt(std::int64_t at);
  // Hands the retained runes to the discard hook; the caller then drops them.
  void discardRetained() noexcept {
    if (discardHook_ != nullptr && data_ != runes_.get()) {
      discardHook_(discardContext_, runes_.get(), data_ - runes_.get());
    }
  }
  // Flush's misuse: a negative count, or more runes than have been asked for.
  [[noreturn]] void failFlush(std::int64_t numberOfRunes, const filepos& caller) const;
  // Makes room for `n` more runes after the decoded ones (the growth rule above).
  void grow(std::int64_t n);
  // Notes that the rune decoded at `offset` stands for an invalid byte.
  void markInvalidByte(std::int64_t offset);
  // InvalidByteAt when invalid bytes are held.
  bool invalidByteAtSlow(std::int64_t offset) const noexcept;
  // Flush's part for the invalid bytes held: drops the first `numberOfRunes` runes' marks.
  void flushInvalidBytes(std::int64_t numberOfRunes) noexcept;

  Reader* reader_;                 // the Reader read from: owned_ or the caller's
  std::unique_ptr<Reader> owned_;  // the Buffer's own Reader, if it has one
  std::unique_ptr<Rune[]> runes_;  // the rune storage (null until first needed)
  // Offset 0 in the storage: flushing moves it on; the runes move to the front of the storage
  // only when its end is reached.
  Rune* data_            = nullptr;
  std::int64_t length_   = 0;   // runes asked for from the flush point on
  std::int64_t decoded_  = 0;   // runes decoded from the flush point on (>= length_)
  std::int64_t capacity_ = 0;   // allocated rune slots
  quarnel::Error err_;          // the first read error; never cleared
  std::int64_t errOffset_ = 0;  // where err_ occurred, relative to offset 0
  bool firstReadDone_     = false;
  DecodedPosition reached_;  // after the last decoded rune (offset decoded_)
  DiscardHook discardHook_ = nullptr;
  void* discardContext_    = nullptr;
  // The offsets of the runes decoded from invalid bytes, ascending; moved with the runes by Flush.
  std::vector<std::int64_t> invalidBytes_;
  // Storage replaced since the last Flush, kept when keepReplaced_ is set, with its capacity;
  // and the block that the runes move to when the end of the storage is reached (spare_, of
  // spareCapacity_ slots, or none).
  std::vector<std::pair<std::unique_ptr<Rune[]>, std::int64_t>> replaced_;
  std::unique_ptr<Rune[]> spare_;
  std::int64_t spareCapacity_ = 0;
  bool keepReplaced_          = false;
  // Flush's part for the replaced storage: a block as large as the storage becomes the spare
  // one, the others are freed.
  void releaseReplaced() noexcept;
};

namespace detail {
// Throws format::Fatal "quarnel.read.New(): no support for input of type <typeName>".
[[noreturn]] void unsupportedInput(std::string_view typeName, const filepos& caller);

// Holds a stream handed over as a temporary, and reads it.
std::shared_ptr<ByteSource> streamSource(std::istream& stream,
                                         std::shared_ptr<void> keepAlive = nullptr);

// Whether Value is std::reference_wrapper<Reader>.
template <class Value>
struct isReaderReference : std::false_type {};
template <>
struct isReaderReference<std::reference_wrapper<Reader>> : std::true_type {};
}  // namespace detail

// New(input) returns a new Buffer over `input`. The kinds of input, tested in this order:
//   1. a Reader given by value (an rvalue or a const Reader): the Buffer reads a copy of it;
//   2. a Reader given by reference (a non-const Reader lvalue, std::reference_wrapper<Reader>
//      or Reader*): the Buffer reads the caller's Reader, which must outlive the Buffer;
//   3. a byte stream: an std::istream (or derived) lvalue, such as std::cin, which must outlive
//      the Buffer (a stream temporary is moved into the Buffer), a C stream (std::FILE*, such
//      as stdin, which must stay open while the Buffer lives), or a FileDescriptor; read
//      through a new Reader with a 4096-byte block;
//   4. text: std::string, std::string_view, a string literal, const char*; copied and read
//      from memory.
// Misuse: any other kind compiles, and throws format::Fatal at run time:
// "quarnel.read.New(): no support for input of type int32" for an int, "... of type <nil>" for
// nullptr (and for a null const char*, Reader* or std::FILE*). Type names are those of
// format::TypeNameOf.
//
//   auto buffer = read::New(std::cin);   auto other = read::New(read::FileDescriptor{0});
//   auto third = read::New(stdin);
template <class Input>
std::unique_ptr<Buffer> New(Input&& input, filepos caller = filepos::here()) {
  using Kind = std::remove_cvref_t<Input>;
  if constexpr (std::is_same_v<Kind, Reader>) {
    if constexpr (std::is_lvalue_reference_v<Input> &&
                  !std::is_const_v<std::remove_reference_t<Input>>) {
      return std::make_unique<Buffer>(std::ref(input));
    } else {
      return std::make_unique<Buffer>(Reader(std::forward<Input>(input)));
    }
  } else if constexpr (detail::isReaderReference<Kind>::value) {
    return std::make_unique<Buffer>(std::reference_wrapper<Reader>(input.get()));
  } else if constexpr (std::is_same_v<Kind, Reader*>) {
    if (input == nullptr) detail::unsupportedInput(format::TypeNameOf<std::nullptr_t>(), caller);
    return std::make_unique<Buffer>(std::ref(*input));
  } else if constexpr (std::is_base_of_v<std::istream, Kind>) {
    if constexpr (std::is_lvalue_reference_v<Input>) {
      return std::make_unique<Buffer>(Reader(static_cast<std::istream&>(input)));
    } else {
      auto owned           = std::make_shared<Kind>(std::move(input));
      std::istream& stream = *owned;
      return std::make_unique<Buffer>(Reader(detail::streamSource(stream, owned)));
    }
  } else if constexpr (std::is_same_v<Kind, FileDescriptor>) {
    return std::make_unique<Buffer>(Reader(input));
  } else if constexpr (std::is_same_v<Kind, std::FILE*>) {
    if (input == nullptr) detail::unsupportedInput(format::TypeNameOf<std::nullptr_t>(), caller);
    return std::make_unique<Buffer>(Reader(static_cast<std::FILE*>(input)));
  } else if constexpr (std::is_same_v<Kind, std::string>) {
    return std::make_unique<Buffer>(Reader::FromText(std::string(std::forward<Input>(input))));
  } else if constexpr (std::is_same_v<Kind, std::string_view>) {
    return std::make_unique<Buffer>(Reader::FromText(input));
  } else if constexpr (std::is_array_v<Kind> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<Kind>>, char>) {
    // A literal or char array: the text up to its first NUL byte, as for const char*.
    const std::string_view whole(input, std::extent_v<Kind>);
    return std::make_unique<Buffer>(Reader::FromText(whole.substr(0, whole.find('\0'))));
  } else if constexpr (std::is_same_v<Kind, const char*> || std::is_same_v<Kind, char*>) {
    if (input == nullptr) detail::unsupportedInput(format::TypeNameOf<std::nullptr_t>(), caller);
    return std::make_unique<Buffer>(Reader::FromText(static_cast<const char*>(input)));
  } else {
    detail::unsupportedInput(format::TypeNameOf<Kind>(), caller);
  }
}

}  // namespace quarnel::read

// Cursor: where in the document a tokenizer API stands — bytes, runes, column and line consumed
// from the start of the input. Moved by Accept, copied by Fork and Merge; its text ends every
// parse error message.
#pragma once

#include <cstdint>
#include <string>

// Marks the tokenizer's per-rune and per-fork operations: always inlined where they are called.
#if defined(__GNUC__)
#define QUARNEL_TOKENIZE_HOT [[gnu::always_inline]] inline
#else
#define QUARNEL_TOKENIZE_HOT inline
#endif

namespace quarnel::tokenize {

namespace detail {

// The UTF-8 bytes of `rune` beyond its first, as Cursor::MoveByRune counts them (branch-free).
constexpr std::uint32_t extraBytes(std::int32_t rune) noexcept {
  const auto code = static_cast<std::uint32_t>(rune);
  return (code > 0x7FU) + (code > 0x7FFU) + (code > 0xFFFFU) - (code > 0x10FFFFU);
}

// The line feeds of `count` runes (fewer than 2^32), and whether any of them is beyond ASCII.
struct LineScan {
  std::uint32_t lines;
  bool beyondAscii;
};
// One pass the compiler vectorises.
QUARNEL_TOKENIZE_HOT LineScan scanLines(const std::int32_t* runes, std::int64_t count) noexcept {
  std::uint32_t any   = 0;
  std::uint32_t lines = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto code = static_cast<std::uint32_t>(runes[i]);
    any |= code;
    lines += code == '\n';
  }
  return {lines, any > 0x7FU};
}

}  // namespace detail

// Cursor counts what has been consumed from the start of the document. All four counters start
// at 0; Line and Column are held counted from 0 and printed counted from 1. Only a line feed
// starts a new line (a carriage return or a tab is one column). Flushing the input does not
// change it.
struct Cursor {
  std::int64_t Byte   = 0;  // UTF-8 bytes (U+FFFD always counts 3, even for one invalid byte)
  std::int64_t Rune   = 0;  // runes
  std::int64_t Column = 0;  // runes since the last line feed
  std::int64_t Line   = 0;  // line feeds

  // "start of file" while Line and Column are 0, otherwise "line %d, column %d" counted from 1.
  //
  //   after accepting "ab": "line 1, column 3";  after "ab\n": "line 2, column 1"
  std::string String() const;

  // Moves the cursor over one consumed rune.
  // Hot path: a few adds and compares; no allocation.
  QUARNEL_TOKENIZE_HOT void MoveByRune(std::int32_t rune) noexcept {
    // 1 to 4 bytes by range; above U+10FFFF (and negative) counts as U+FFFD, 3.
    const auto code = static_cast<std::uint32_t>(rune);
    if (code < 0x80) [[likely]] {
      Byte += 1;
    } else {
      Byte += code < 0x800 ? 2 : (code < 0x10000 || code > 0x10FFFF) ? 3 : 4;
    }
    ++Rune;
    if (rune == '\n') {
      Column = 0;
      ++Line;
    } else {
      ++Column;
    }
  }

  // Moves the cursor over `count` consumed runes, as MoveByRune on each in turn.
  // Hot path: branch-free per rune (the compiler vectorises it; a long stretch is counted
  // eight runes per step with SSE2, where there is); no allocation.
  void MoveByRunes(const std::int32_t* runes, std::int64_t count) noexcept {
    if (count < 16) {
      // A short stretch, one rune at a time in registers.
      Cursor at = *this;
      for (std::int64_t i = 0; i < count; ++i) at.MoveByRune(runes[i]);
      *this = at;
      return;
    }
    if (count >= manyRunes) {
      moveByManyRunes(runes, count);
      return;
    }
    // Line feeds, and whether any rune is beyond ASCII; only then the UTF-8 lengths.
    const detail::LineScan scan = detail::scanLines(runes, count);
    std::uint32_t bytes         = static_cast<std::uint32_t>(count);
    if (scan.beyondAscii) {
      for (std::int64_t i = 0; i < count; ++i) bytes += detail::extraBytes(runes[i]);
    }
    moveOver(runes, count, bytes, scan.lines);
  }

  friend bool operator==(const Cursor&, const Cursor&) = default;

 private:
  // From this many runes on, MoveByRunes counts eight runes per step.
  static constexpr std::int64_t manyRunes = 4096;
  // MoveByRunes for a long stretch.
  void moveByManyRunes(const std::int32_t* runes, std::int64_t count) noexcept;
  // Moves the cursor over `count` runes holding `bytes` UTF-8 bytes and `lines` line feeds.
  void moveOver(const std::int32_t* runes, std::int64_t count, std::int64_t bytes,
                std::int64_t lines) noexcept {
    Byte += bytes;
    Rune += count;
    if (lines == 0) {
      Column += count;
    } else {
      Line += lines;
      std::int64_t last = count - 1;
      while (runes[last] != '\n') --last;
      Column = count - 1 - last;
    }
  }
};

}  // namespace quarnel::tokenize

// Heap use of the whole process, for tests and benchmarks that show a stretch of code allocates
// nothing or holds little: counting_new.cpp replaces the global operators new and delete and
// keeps the figures below. A binary has them by linking the object library qv_counting_new.
// CountingBuf is the output stream such measurements write to, so that the stream takes none.
#pragma once

#include <cstddef>
#include <streambuf>

namespace qv::testing {

// The number of blocks operator new (every form) has handed out so far.
std::size_t Allocations() noexcept;
// The bytes asked for by those calls, in all.
std::size_t AllocatedBytes() noexcept;
// The usable size of the blocks handed out and not yet deleted.
std::size_t LiveBytes() noexcept;
// The most LiveBytes has been since the last ResetPeakLiveBytes (or the start).
std::size_t PeakLiveBytes() noexcept;
// Starts a new peak at the current LiveBytes.
void ResetPeakLiveBytes() noexcept;

// A stream buffer that counts the bytes it is given and keeps none.
class CountingBuf final : public std::streambuf {
 public:
  std::size_t Count = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    Count += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++Count;
    return c;
  }
};

}  // namespace qv::testing

// Heap use of the whole process, for tests and benchmarks that show a stretch of code allocates
// nothing or holds little: counting_new.cpp replaces the global operators new and delete and
// keeps the figures below. A binary has them by linking the object library qv_counting_new.
#pragma once

#include <cstddef>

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

}  // namespace qv::testing

// The shapes of the generated Unicode 10.0 tables (tables.cpp) and the lookups over them.
// Internal to the unicode module: callers use the functions of unicode.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::unicode::detail {

// The code points lo..hi, both included.
struct Range {
  std::uint32_t lo;
  std::uint32_t hi;
};

// A sorted run of ranges, none overlapping.
struct RangeTable {
  const Range* data;
  std::size_t size;
};

// Case mapping of lo..hi: every code point lo, lo+stride, lo+2*stride, ... up to hi maps to
// itself plus delta; the code points between them (stride 2) do not map.
struct CaseRange {
  std::uint32_t lo;
  std::uint32_t hi;
  std::int32_t delta;
  std::uint32_t stride;
};

// A sorted run of case ranges, none overlapping.
struct CaseTable {
  const CaseRange* data;
  std::size_t size;
};

extern const std::uint8_t latin1Flags[256];  // U+0000 to U+00FF, bits as in unicode.hpp
extern const RangeTable letterTable;         // L
extern const RangeTable upperTable;          // Lu
extern const RangeTable lowerTable;          // Ll
extern const RangeTable titleTable;          // Lt
extern const RangeTable printTable;          // L, M, N, P, S
extern const CaseTable toUpperTable;         // simple upper-case mappings
extern const CaseTable toLowerTable;         // simple lower-case mappings

}  // namespace quarnel::unicode::detail

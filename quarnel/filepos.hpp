// filepos: a place in the calling code (source file and line), as the build recorded it.
// Public operations that can report misuse take one as a defaulted last parameter, so the
// message names the line that called them; the parser's loop check keeps sets of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace quarnel {

// A call site. `file` is null when the site is not known.
//
//   void Op(filepos caller = filepos::here());   // caller names the line that called Op
struct filepos {
  // The file's path as the compiler spells it (null for none), and the line.
  const char* file  = nullptr;
  std::int64_t line = 0;

  // The site of the call in which this default argument is evaluated.
  static constexpr filepos here(const char* file = __builtin_FILE(),
                                int line         = __builtin_LINE()) noexcept {
    return filepos{file, line};
  }

  // "file:line", or "unknown caller" when the site is not known.
  std::string String() const {
    if (file == nullptr) return "unknown caller";
    return std::string(file) + ":" + std::to_string(line);
  }

  friend bool operator==(const filepos& a, const filepos& b) noexcept {
    if (a.line != b.line) return false;
    if (a.file == b.file) return true;
    if (a.file == nullptr || b.file == nullptr) return false;
    return std::strcmp(a.file, b.file) == 0;
  }
};

// Hash over the file's text and the line, consistent with ==.
struct fileposHash {
  // The hash of `p`.
  std::size_t operator()(const filepos& p) const noexcept {
    const std::size_t h = p.file ? std::hash<std::string_view>{}(p.file) : 0;
    return h ^ (std::hash<std::int64_t>{}(p.line) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

}  // namespace quarnel

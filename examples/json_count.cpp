// json_count: reads one JSON text on standard input with the example reader of json_reader.hpp
// and prints how many values of each kind it holds and the sum of its numbers.
//
//   json_count < document.json
//     objects 1, arrays 2, strings 3, numbers 4 (sum 10), true 1, false 0, null 1
//   On bad input it prints "Error: <message> at line L, column C" and exits with status 1.
#include <iostream>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"

#include "examples/json_reader.hpp"

int main() {
  // The reader takes standard input in blocks; unsynced, std::cin hands them over without C stdio.
  std::ios::sync_with_stdio(false);
  try {
    const json::ReadResult read = json::Read(std::cin);
    if (read.Err) {
      std::cerr << "Error: " << read.Err.Message() << "\n";
      return 1;
    }
    const json::Counts& n = read.Values;
    std::cout
        << quarnel::format::Sprintf(
               "objects %d, arrays %d, strings %d, numbers %d (sum %v), true %d, false %d, null %d",
               n.Objects, n.Arrays, n.Strings, n.Numbers, n.Sum, n.Trues, n.Falses, n.Nulls)
        << "\n";
    return 0;
  } catch (const quarnel::format::Fatal& fatal) {
    std::cerr << fatal.what() << "\n";
    return 2;
  }
}

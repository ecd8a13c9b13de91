#include "quarnel/tokenize/cursor.hpp"

#include "quarnel/format/format.hpp"

namespace quarnel::tokenize {

std::string Cursor::String() const {
  if (Line == 0 && Column == 0) return "start of file";
  return format::Sprintf("line %d, column %d", Line + 1, Column + 1);
}

}  // namespace quarnel::tokenize

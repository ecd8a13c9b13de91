// The tree walk the text renderers share (harnwick.cpp, string.cpp). Containers are not entered
// by recursion: each open table or array is a frame on an explicit stack, and the sorted keys of
// every open table sit in one shared list, each table's stretch behind its parent's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/ast/ast.hpp"

namespace velkor::ast::detail {

// The walk over one document into one buffer, `out_`. `Writer` derives from Walk<Writer> and
// supplies what differs between the renderers:
//   void step();                      before each step of the walk (may hand the text over)
//   void writeKey(std::string_view key, bool first);
//                                     a table key, quoted, with ", " before it unless it is the
//                                     table's first and ": " after it
//   void closeArray(bool bare);       the end of an array opened with openArray(array, bare)
//   void write(const Value&);         a leaf whole, or openTable / the writer's own openArray
// and may replace what Walk gives for the punctuation it writes itself:
//   void writeText(std::string_view); "{", "}" and ", " between array items (default: append
//                                     to out_)
template <class Writer>
class Walk {
 public:
  // Writes `value` whole: a leaf, or a table or array with everything in it.
  void Write(const Value& value) {
    static_cast<Writer&>(*this).write(value);
    drain();
  }
  // Writes `table` as a table value.
  void Write(const Table& table) {
    openTable(table);
    drain();
  }

 protected:
  explicit Walk(std::string& out) : out_(out) {}

  // Writes whatever frames `write` or openTable opened, to the end.
  void drain() {
    Writer& writer = static_cast<Writer&>(*this);
    while (!frames_.empty()) {
      writer.step();
      Frame& frame = frames_.back();
      if (frame.isTable) {
        if (frame.at == frame.end) {
          writer.writeText("}");
          keys_.resize(frame.begin);
          frames_.pop_back();
          continue;
        }
        const bool first          = frame.at == frame.begin;
        const Table::Entry* entry = keys_[frame.at++];
        // The tree is far larger than the cache, and a large table's entries stand in another
        // order than their keys': ask for the entries well ahead of their writing, for their
        // values once they are there, and for what the next value refers to (see openTable).
        if (frame.at + 2 * valuesAhead < frame.end) {
          __builtin_prefetch(keys_[frame.at + 2 * valuesAhead]);
        }
        if (frame.at + valuesAhead < frame.end) {
          __builtin_prefetch(keys_[frame.at + valuesAhead]->Value.get());
        }
        if (frame.at + 1 < frame.end) prefetchDatum(keys_[frame.at + 1]->Value.get());
        if (frame.at != frame.end) prefetchTableEntries(keys_[frame.at]->Value.get());
        writer.writeKey(entry->Key, first);
        if (entry->Value == nullptr) [[unlikely]] {
          nullValue();
        }
        writer.write(*entry->Value);  // may push a frame: `frame` is not used after this
        continue;
      }
      if (frame.next == nullptr) {
        const bool bare = frame.bare;
        frames_.pop_back();
        writer.closeArray(bare);
        continue;
      }
      const ArrayItem* item = frame.next;
      if (item != frame.first) writer.writeText(", ");
      frame.next = item->Next();
      // Three items ahead the value, two ahead what it refers to, one ahead a table's entries:
      // each asked for once the step before has brought in what it needs.
      if (const ArrayItem* next = frame.next) {
        prefetchTableEntries(next->Value().get());
        if (const ArrayItem* second = next->Next()) {
          prefetchDatum(second->Value().get());
          if (const ArrayItem* third = second->Next()) __builtin_prefetch(third->Value().get());
        }
      }
      if (item->Value() == nullptr) [[unlikely]] {
        nullValue();
      }
      writer.write(*item->Value());
    }
  }

  // Writes "{" and opens a frame over the sorted keys of `table`.
  void openTable(const Table& table) {
    static_cast<Writer&>(*this).writeText("{");
    Frame frame;
    frame.isTable = true;
    frame.begin = frame.at = keys_.size();
    table.AppendSorted(keys_);
    frame.end = keys_.size();
    for (std::size_t i = frame.begin; i < std::min(frame.end, frame.begin + 2 * valuesAhead); ++i) {
      __builtin_prefetch(keys_[i]);
    }
    for (std::size_t i = frame.begin; i < std::min(frame.end, frame.begin + valuesAhead); ++i) {
      __builtin_prefetch(keys_[i]->Value.get());
    }
    frames_.push_back(frame);
  }

  // Opens a frame over the items of `array`; the writer has written its opening text. `bare` is
  // handed back to closeArray.
  void openArray(const Array& array, bool bare) {
    Frame frame;
    frame.bare  = bare;
    frame.first = frame.next = array.First();
    frames_.push_back(frame);
  }

  // How many entries ahead of the one being written a table's values are asked for.
  static constexpr std::size_t valuesAhead = 8;

  // Starts loading what writing `value` reads first, the container or the text it refers to.
  static void prefetchDatum(const Value* value) noexcept {
    if (value == nullptr) return;
    if (const auto* table = std::get_if<TablePtr>(&value->Data)) {
      __builtin_prefetch(table->get());
    } else if (const auto* array = std::get_if<ArrayPtr>(&value->Data)) {
      __builtin_prefetch(array->get());
    } else if (const auto* text = std::get_if<std::string>(&value->Data)) {
      __builtin_prefetch(text->data());
    }
  }

  // Starts loading the entries of `value`'s table, if it holds one (its table loaded already).
  static void prefetchTableEntries(const Value* value) noexcept {
    if (value == nullptr) return;
    if (const auto* table = std::get_if<TablePtr>(&value->Data); table != nullptr && *table) {
      prefetchEntries(**table);
    }
  }

  // Appends punctuation to out_ (see writeText above).
  void writeText(std::string_view text) { out_.append(text.data(), text.size()); }

  std::string& out_;

 private:
  struct Frame {
    // A table: its keys are keys_[at, end); begin is where they start.
    std::size_t begin = 0, at = 0, end = 0;
    // An array: its first item and the next item to write.
    const ArrayItem* first = nullptr;
    const ArrayItem* next  = nullptr;
    bool isTable           = false;
    bool bare              = false;  // handed back to the writer's closeArray
  };

  std::vector<Frame> frames_;
  std::vector<const Table::Entry*> keys_;
};

}  // namespace velkor::ast::detail

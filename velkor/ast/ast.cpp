#include "velkor/ast/ast.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

#include "quarnel/format/api.hpp"
#include "quarnel/format/fatal.hpp"

namespace velkor::ast {

using quarnel::format::Error;
using quarnel::format::Sprintf;

namespace {

// Teardown without recursion. Freeing a value that holds a table or an array would free that
// container's values, and so on down the tree, one stack frame set per level. Instead the
// outermost destructor keeps a list of values still to free; nested table and array destructors
// running beneath it only move their container-holding values onto that list, so the stack
// depth stays constant whatever the tree's depth. (A plain pointer, so nothing depends on the
// order in which thread-local and static objects are destroyed.)
thread_local std::vector<ValuePtr>* pendingFrees = nullptr;

bool holdsContainer(const ValuePtr& value) noexcept {
  return value != nullptr && (std::holds_alternative<TablePtr>(value->Data) ||
                              std::holds_alternative<ArrayPtr>(value->Data));
}

// Runs `moveChildren(list)`, which moves the values to free later onto `list`, and frees them
// here unless an enclosing teardown will.
template <class Fn>
void tearDown(Fn&& moveChildren) noexcept {
  if (pendingFrees != nullptr) {
    moveChildren(*pendingFrees);
    return;
  }
  std::vector<ValuePtr> pending;
  moveChildren(pending);
  if (pending.empty()) return;
  pendingFrees = &pending;
  while (!pending.empty()) {
    ValuePtr last = std::move(pending.back());
    pending.pop_back();
    last.reset();  // may push the freed container's own values
  }
  pendingFrees = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

ValuePtr NewValue(ValueType type, Datum datum) {
  auto value  = std::make_shared<Value>();
  value->Type = std::move(type);
  value->Data = std::move(datum);
  return value;
}

namespace detail {

Kind kindOf(std::string_view type) noexcept {
  switch (type.size()) {
    case 4:
      if (type == "bool") return Kind::Bool;
      if (type == "date") return Kind::Date;
      if (type == "time") return Kind::Time;
      break;
    case 5:
      if (type == "float") return Kind::Float;
      if (type == "array") return Kind::Array;
      if (type == "table") return Kind::Table;
      break;
    case 6:
      if (type == "string") return Kind::String;
      break;
    case 7:
      if (type == "integer") return Kind::Integer;
      break;
    case 8:
      if (type == "datetime") return Kind::DateTime;
      break;
    case 14:
      if (type == "datetime-local") return Kind::DateTimeLocal;
      if (type == "implicit-table") return Kind::ImplicitTable;
      break;
    case 15:
      if (type == "array-of-tables") return Kind::ArrayOfTables;
      break;
    default:
      break;
  }
  return Kind::Unknown;
}

void badDatum(const Value& value) {
  quarnel::format::Panic(Sprintf("%s value holds no fitting datum", value.Type));
}

void nullValue() { quarnel::format::Panic("ast: null value found in a table or array"); }

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Arrays

ArrayPtr NewArray() { return std::make_shared<Array>(); }

Array::~Array() {
  tearDown([this](std::vector<ValuePtr>& pending) {
    for (ArrayItem* item = First; item != nullptr;) {
      ArrayItem* next = item->Next;
      if (holdsContainer(item->Value)) pending.push_back(std::move(item->Value));
      delete item;
      item = next;
    }
    First = Last = nullptr;
  });
}

Error Array::Append(ValuePtr value, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("Append", caller,
                                 "ast.Array.{name}(): null value provided at {caller}");
  }
  if (Length != 0 && value->Type != ItemType) {
    return Error(
        Sprintf("type mismatch in array of %ss: found an item of type %s", ItemType, value->Type));
  }
  auto* item = new ArrayItem{std::move(value), nullptr};
  if (Length == 0) {
    ItemType = item->Value->Type;
    First    = item;
  } else {
    Last->Next = item;
  }
  Last = item;
  ++Length;
  return Error();
}

// ---------------------------------------------------------------------------------------------
// Tables

TablePtr NewTable() { return std::make_shared<Table>(); }

Table::~Table() {
  tearDown([this](std::vector<ValuePtr>& pending) {
    for (Entry& entry : entries_) {
      if (holdsContainer(entry.Value)) pending.push_back(std::move(entry.Value));
    }
  });
}

namespace {

// The 32 hash bits a table's index keeps of a key: its slot is found from the low bits, and a
// probe compares all 32 before it compares text.
std::uint32_t hashKey(std::string_view key) noexcept {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

constexpr std::uint64_t indexBits = 0xFFFFFFFFu;  // the entry index + 1 in a slot

// A slot for the entry at `index` whose key hashes to `hash`. The index takes 32 bits: a table
// of 2^32 entries would need hundreds of gigabytes.
constexpr std::uint64_t makeSlot(std::uint32_t hash, std::size_t index) noexcept {
  return (std::uint64_t{hash} << 32) | (static_cast<std::uint64_t>(index) + 1);
}

}  // namespace

// The index of the entry under `key`, or entries_.size() when there is none; then, once the
// index exists, `freeSlot` is where the key would go. `hash` is only used once the index exists.
std::size_t Table::indexOf(std::string_view key, std::uint32_t hash, std::size_t& freeSlot) const {
  if (slots_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].Key == key) return i;
    }
    return entries_.size();
  }
  const std::size_t mask  = slots_.size() - 1;
  const std::uint64_t tag = std::uint64_t{hash} << 32;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) {
      freeSlot = at;
      return entries_.size();
    }
    if ((slot & ~indexBits) == tag) {
      const auto i = static_cast<std::size_t>(slot & indexBits) - 1;
      if (entries_[i].Key == key) return i;
    }
  }
}

// Files a slot into the index, which has room for it.
void Table::place(std::uint64_t slot) noexcept {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at         = static_cast<std::size_t>(slot >> 32) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = slot;
}

// Makes the index, hashing every key, or doubles it from the hash bits its slots keep.
void Table::growIndex() {
  const std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 4 * scanLimit : 2 * old.size(), 0);
  if (old.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) place(makeSlot(hashKey(entries_[i].Key), i));
    return;
  }
  for (const std::uint64_t slot : old) {
    if (slot != 0) place(slot);
  }
}

void Table::add(std::string key, ValuePtr value, std::uint32_t hash, std::size_t freeSlot) {
  entries_.push_back(Entry{std::move(key), std::move(value)});
  const std::size_t count = entries_.size();
  if (slots_.empty()) {
    if (count > scanLimit) growIndex();
    return;
  }
  if (2 * count > slots_.size()) {
    growIndex();
    place(makeSlot(hash, count - 1));
    return;
  }
  slots_[freeSlot] = makeSlot(hash, count - 1);
}

bool Table::Erase(std::string_view key) {
  const std::uint32_t hash = slots_.empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  const std::size_t i      = indexOf(key, hash, freeSlot);
  if (i >= entries_.size()) return false;
  const ValuePtr gone = std::move(entries_[i].Value);  // released after the table is whole again
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  // The entries behind it moved down by one: index them again from scratch.
  slots_.clear();
  if (entries_.size() > scanLimit) {
    std::size_t size = 4 * scanLimit;
    while (size < 2 * entries_.size()) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t j = 0; j < entries_.size(); ++j) place(makeSlot(hashKey(entries_[j].Key), j));
  }
  return true;
}

Value* Table::Get(std::string_view key) const {
  const ValuePtr* found = Find(key);
  return found != nullptr ? found->get() : nullptr;
}

const ValuePtr* Table::Find(std::string_view key) const {
  const std::uint32_t hash = slots_.empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  const std::size_t i      = indexOf(key, hash, freeSlot);
  return i < entries_.size() ? &entries_[i].Value : nullptr;
}

void Table::Set(std::string key, ValuePtr value, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("Set", caller,
                                 "ast.Table.{name}(): null value provided at {caller}");
  }
  const std::uint32_t hash = slots_.empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  const std::size_t i      = indexOf(key, hash, freeSlot);
  if (i < entries_.size()) {
    entries_[i].Value = std::move(value);
    return;
  }
  add(std::move(key), std::move(value), hash, freeSlot);
}

bool Table::Insert(std::string key, ValuePtr value, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("Insert", caller,
                                 "ast.Table.{name}(): null value provided at {caller}");
  }
  const std::uint32_t hash = slots_.empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  if (indexOf(key, hash, freeSlot) < entries_.size()) return false;
  add(std::move(key), std::move(value), hash, freeSlot);
  return true;
}

namespace {

// Eight bytes of a key from `at` as a big-endian number, zero-padded past the end: comparing
// such numbers orders two keys as comparing their bytes would, unless the numbers are equal.
std::uint64_t sortWord(std::string_view key, std::size_t at) noexcept {
  std::uint64_t word = 0;
  if (key.size() >= at + 8) {
    std::memcpy(&word, key.data() + at, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  for (std::size_t i = at; i < key.size(); ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * (7 - (i - at)));
  }
  return word;
}

// An entry with a copy of its key's first sixteen bytes, so that most comparisons made while
// sorting touch no text.
struct Keyed {
  std::uint64_t high, low;
  const Table::Entry* entry;
};

Keyed keyedOf(const Table::Entry& entry) noexcept {
  return Keyed{sortWord(entry.Key, 0), sortWord(entry.Key, 8), &entry};
}

bool keyedLess(const Keyed& a, const Keyed& b) noexcept {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  // std::string's comparison compares the bytes as unsigned char.
  return a.entry->Key < b.entry->Key;
}

// Sorts [first, last), whose stretch before `from` is sorted already, by insertion.
void insertionSort(Keyed* first, Keyed* from, Keyed* last) noexcept {
  for (Keyed* i = from; i < last; ++i) {
    const Keyed moving = *i;
    Keyed* j           = i;
    for (; j != first && keyedLess(moving, *(j - 1)); --j) *j = *(j - 1);
    *j = moving;
  }
}

}  // namespace

void Table::AppendSorted(std::vector<const Entry*>& out) const {
  const std::size_t n = entries_.size();
  if (out.capacity() - out.size() < n) out.reserve(std::max(out.size() + n, 2 * out.capacity()));
  // Many tables are filed in key order already (the smallest always are): one pass tells.
  std::size_t ordered = 1;
  while (ordered < n && entries_[ordered - 1].Key < entries_[ordered].Key) ++ordered;
  if (ordered >= n) {
    for (const Entry& entry : entries_) out.push_back(&entry);
    return;
  }
  constexpr std::size_t smallTable = 4 * scanLimit;
  if (n <= smallTable) {
    Keyed keyed[smallTable];
    for (std::size_t i = 0; i < n; ++i) keyed[i] = keyedOf(entries_[i]);
    insertionSort(keyed, keyed + ordered, keyed + n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(keyed[i].entry);
    return;
  }
  std::vector<Keyed> keyed;
  keyed.reserve(n);
  for (const Entry& entry : entries_) keyed.push_back(keyedOf(entry));
  std::sort(keyed.begin(), keyed.end(), keyedLess);
  for (const Keyed& k : keyed) out.push_back(k.entry);
}

std::vector<const Table::Entry*> Table::Sorted() const {
  std::vector<const Entry*> out;
  out.reserve(entries_.size());
  AppendSorted(out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Documents

Document NewDocument() {
  Document doc;
  doc.Root    = NewTable();
  doc.Current = doc.Root;
  return doc;
}

namespace {

bool isWordByte(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The table a table-typed value holds; a value breaking that invariant is a programming error.
const TablePtr& tableOf(const Value& value) {
  const TablePtr* table = std::get_if<TablePtr>(&value.Data);
  if (table == nullptr || *table == nullptr) [[unlikely]] {
    detail::badDatum(value);
  }
  return *table;
}

// The most recent table of an "array-of-tables" value.
const TablePtr& lastTableOf(const Value& value) {
  const ArrayPtr* array = std::get_if<ArrayPtr>(&value.Data);
  if (array == nullptr || *array == nullptr || (*array)->Last == nullptr) [[unlikely]] {
    detail::badDatum(value);
  }
  const ValuePtr& last = (*array)->Last->Value;
  if (last == nullptr) [[unlikely]] {
    detail::nullValue();
  }
  return tableOf(*last);
}

}  // namespace

std::string formatKeyName(std::string_view part) {
  const bool bare = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return isWordByte(static_cast<unsigned char>(c));
  });
  if (bare) return std::string(part);
  return quarnel::format::Quote(part);
}

std::string Document::formatKeyPath(const Key& key, std::size_t end) const {
  std::string path = "[";
  bool first       = true;
  auto write       = [&](std::string_view part) {
    if (!first) path += "->";
    first = false;
    path += formatKeyName(part);
  };
  for (const std::string& part : CurrentKey) write(part);
  for (std::size_t i = 0; i <= end && i < key.size(); ++i) write(key[i]);
  path += "]";
  return path;
}

Document::TablePath Document::makeTablePath(const Key& key, filepos caller) {
  if (key.empty()) [[unlikely]] {
    quarnel::format::CallerPanic(
        "makeTablePath", caller,
        "makeTablePath(): empty key provided; a key must have at least one key part");
  }
  Table* node = Current.get();
  for (std::size_t i = 0; i + 1 < key.size(); ++i) {
    Value* found = node->Get(key[i]);
    if (found == nullptr) {
      TablePtr table = NewTable();
      Table* next    = table.get();
      node->Insert(key[i], NewValue(TypeImplicitTable, std::move(table)));
      node = next;
      continue;
    }
    switch (detail::kindOf(found->Type)) {
      case detail::Kind::Table:
      case detail::Kind::ImplicitTable:
        node = tableOf(*found).get();
        break;
      case detail::Kind::ArrayOfTables:
        node = lastTableOf(*found).get();
        break;
      default:
        return {nullptr, Error(Sprintf("%s value already exists at key %s", found->Type,
                                       formatKeyPath(key, i)))};
    }
  }
  return {node, Error()};
}

Error Document::SetKeyValuePair(const Key& key, ValuePtr value, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("SetKeyValuePair", caller,
                                 "ast.Document.{name}(): null value provided at {caller}");
  }
  TablePath path = makeTablePath(key, caller);
  if (path.err) return Error(Sprintf("invalid key/value pair: %s", path.err));
  if (path.table->Insert(key.back(), std::move(value))) return Error();
  return Error(Sprintf("invalid key/value pair: %s value already exists at key %s",
                       path.table->Get(key.back())->Type, formatKeyPath(key, key.size() - 1)));
}

Error Document::OpenTable(const Key& key, filepos caller) {
  CurrentKey.clear();
  Current        = Root;
  TablePath path = makeTablePath(key, caller);
  if (path.err) return Error(Sprintf("invalid table: %s", path.err));
  TablePtr target;
  if (Value* found = path.table->Get(key.back())) {
    if (found->Type != TypeImplicitTable) {
      return Error(Sprintf("invalid table: %s value already exists at key %s", found->Type,
                           formatKeyPath(key, key.size() - 1)));
    }
    found->Type = TypeTable;
    target      = tableOf(*found);
  } else {
    target = NewTable();
    path.table->Insert(key.back(), NewValue(TypeTable, target));
  }
  Current    = std::move(target);
  CurrentKey = key;
  return Error();
}

Error Document::OpenArrayOfTables(const Key& key, filepos caller) {
  CurrentKey.clear();
  Current        = Root;
  TablePath path = makeTablePath(key, caller);
  if (path.err) return Error(Sprintf("invalid table array: %s", path.err));
  TablePtr target = NewTable();
  if (Value* found = path.table->Get(key.back())) {
    if (found->Type != TypeArrayOfTables) {
      return Error(Sprintf("invalid table array: %s value already exists at key %s", found->Type,
                           formatKeyPath(key, key.size() - 1)));
    }
    const ArrayPtr* array = std::get_if<ArrayPtr>(&found->Data);
    if (array == nullptr || *array == nullptr) [[unlikely]] {
      detail::badDatum(*found);
    }
    // Every item of an array of tables is typed "table", so this append cannot fail.
    const Error appended = (*array)->Append(NewValue(TypeTable, target));
    if (appended) [[unlikely]] {
      quarnel::format::Panic(appended.Message());
    }
  } else {
    ArrayPtr array = NewArray();
    (void)array->Append(NewValue(TypeTable, target));  // the first item always fits
    path.table->Insert(key.back(), NewValue(TypeArrayOfTables, std::move(array)));
  }
  Current    = std::move(target);
  CurrentKey = key;
  return Error();
}

}  // namespace velkor::ast

#include "velkor/ast/ast.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <utility>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/unicode/unicode.hpp"
#include "velkor/ast/detail/pool.hpp"
#include "velkor/ast/detail/siphash.hpp"

namespace velkor::ast {

using quarnel::Error;
using quarnel::format::Sprintf;

namespace {

// Teardown without recursion. Freeing a value that holds a table or an array would free that
// container's values, and so on down the tree, one stack frame set per level. Instead the
// outermost destructor keeps a list of values still to free; nested table and array destructors
// running beneath it only move their container-holding values onto that list, so the stack
// depth stays constant whatever the tree's depth. A chunk of values (below) whose last
// reference goes while a teardown runs joins a second list, linked through the chunks. (A
// plain pointer, so nothing depends on the order in which thread-local and static objects are
// destroyed.)
struct ValueChunk;
struct Pending {
  std::vector<ValuePtr> values;
  ValueChunk* chunks = nullptr;
};
thread_local Pending* pendingFrees = nullptr;

bool holdsContainer(const ValuePtr& value) noexcept {
  return value != nullptr && (std::holds_alternative<TablePtr>(value->Data) ||
                              std::holds_alternative<ArrayPtr>(value->Data));
}

void destroyChunk(ValueChunk* chunk) noexcept;

// Frees what `pending` lists, and what freeing it lists in turn.
void drain(Pending& pending) noexcept {
  pendingFrees = &pending;
  for (;;) {
    if (!pending.values.empty()) {
      ValuePtr last = std::move(pending.values.back());
      pending.values.pop_back();
      last.reset();  // may list the freed container's own values, or a chunk
    } else if (pending.chunks != nullptr) {
      destroyChunk(std::exchange(pending.chunks, nullptr));  // which may list more chunks
    } else {
      break;
    }
  }
  pendingFrees = nullptr;
}

// Runs `moveChildren(list)`, which moves the values to free later onto `list`, and frees them
// here unless an enclosing teardown will.
template <class Fn>
void tearDown(Fn&& moveChildren) noexcept {
  if (pendingFrees != nullptr) {
    moveChildren(pendingFrees->values);
    return;
  }
  Pending pending;
  moveChildren(pending.values);
  if (pending.values.empty()) return;
  drain(pending);
}

// Values are cut one after the other from chunks of chunkValues, without a reference count of
// their own: a value's shared reference shares the count of its whole chunk, so a value is 48
// bytes where one made alone with its count would be 64. A chunk goes, and ends its values,
// when the last reference to any of them goes and its thread has moved on to a new chunk: the
// values of one document, made together, share chunks, and the chunks go when the document's
// root goes. (Built with AddressSanitizer, each value is made alone, so that it sees every
// value on its own.)
constexpr std::size_t chunkValues = 1024;

struct ValueChunk {
  std::size_t made      = 0;        // the values made in it, from the first
  ValueChunk* nextChunk = nullptr;  // the next chunk pending to be freed
  alignas(Value) unsigned char bytes[chunkValues * sizeof(Value)];

  Value* slot(std::size_t i) noexcept { return reinterpret_cast<Value*>(bytes) + i; }
};

void destroyChunk(ValueChunk* chunk) noexcept {
  while (chunk != nullptr) {
    ValueChunk* const next = chunk->nextChunk;
    for (std::size_t i = 0; i < chunk->made; ++i) std::launder(chunk->slot(i))->~Value();
    delete chunk;
    chunk = next;
  }
}

// Frees a chunk once its last reference is gone: listed, when a teardown runs, else at once.
struct ChunkRelease {
  void operator()(ValueChunk* chunk) const noexcept {
    if (pendingFrees != nullptr) {
      chunk->nextChunk     = pendingFrees->chunks;
      pendingFrees->chunks = chunk;
      return;
    }
    Pending pending;
    pending.chunks = chunk;
    drain(pending);
  }
};

// The chunk this thread cuts values from; its own reference goes when it moves to a new chunk
// or ends.
thread_local std::shared_ptr<ValueChunk> valueChunk;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Type names

namespace {

using Name = ValueType::Name;

// The names kept from the start: the twelve, in the order of detail::Kind, then "mixed" and the
// empty name.
const Name* knownNames() noexcept {
  static const Name names[] = {
      {"string", detail::Kind::String},     {"integer", detail::Kind::Integer},
      {"float", detail::Kind::Float},       {"bool", detail::Kind::Bool},
      {"datetime", detail::Kind::DateTime}, {"datetime-local", detail::Kind::DateTimeLocal},
      {"date", detail::Kind::Date},         {"time", detail::Kind::Time},
      {"array", detail::Kind::Array},       {"array-of-tables", detail::Kind::ArrayOfTables},
      {"table", detail::Kind::Table},       {"implicit-table", detail::Kind::ImplicitTable},
      {"mixed", detail::Kind::Unknown},     {"", detail::Kind::Unknown},
  };
  return names;
}
constexpr std::size_t mixedName = 12, emptyName = 13;

// Orders kept names by their text, and finds them by text.
struct NameLess {
  using is_transparent = void;
  static std::string_view view(const Name& name) noexcept { return name.text; }
  static std::string_view view(std::string_view text) noexcept { return text; }
  bool operator()(const auto& a, const auto& b) const noexcept { return view(a) < view(b); }
};

// Any other name, kept the first time it is named, for the life of the process (never freed, so
// no name outlives its text whatever the order of teardown at exit).
const Name* otherName(std::string_view text) {
  static std::mutex* const guard = new std::mutex;
  static auto* const names       = new std::set<Name, NameLess>;
  const std::lock_guard<std::mutex> lock(*guard);
  auto found = names->find(text);
  if (found == names->end()) {
    found = names->insert(Name{std::string(text), detail::Kind::Unknown}).first;
  }
  return &*found;
}

}  // namespace

ValueType::ValueType() noexcept : name_(knownNames() + emptyName) {}

ValueType::ValueType(std::string_view text) {
  const detail::Kind kind = detail::kindOf(text);
  if (kind != detail::Kind::Unknown) {
    name_ = knownNames() + static_cast<std::size_t>(kind);
  } else if (text.empty()) {
    name_ = knownNames() + emptyName;
  } else if (text == "mixed") {
    name_ = knownNames() + mixedName;
  } else {
    name_ = otherName(text);
  }
}

// ---------------------------------------------------------------------------------------------
// Values

ValuePtr NewValue(ValueType type, Datum datum) {
  if constexpr (detail::pooledNodes) {
    std::shared_ptr<ValueChunk>& chunk = valueChunk;
    if (chunk == nullptr || chunk->made == chunkValues) {
      chunk = std::shared_ptr<ValueChunk>(new ValueChunk, ChunkRelease());
    }
    Value* const value = new (chunk->slot(chunk->made)) Value{std::move(type), std::move(datum)};
    ++chunk->made;
    return ValuePtr(chunk, value);
  }
  // Made mutable, handed out const.
  auto value  = std::allocate_shared<Value>(detail::NodeAllocator<Value>());
  value->Type = std::move(type);
  value->Data = std::move(datum);
  return value;
}

namespace detail {

namespace {
// Whether `type`, whose length is that of `name` already, is `name`: one fixed-size compare.
template <std::size_t N>
bool is(std::string_view type, const char (&name)[N]) noexcept {
  return std::memcmp(type.data(), name, N - 1) == 0;
}
}  // namespace

Kind kindOf(std::string_view type) noexcept {
  switch (type.size()) {
    case 4:
      if (is(type, "bool")) return Kind::Bool;
      if (is(type, "date")) return Kind::Date;
      if (is(type, "time")) return Kind::Time;
      break;
    case 5:
      if (is(type, "float")) return Kind::Float;
      if (is(type, "array")) return Kind::Array;
      if (is(type, "table")) return Kind::Table;
      break;
    case 6:
      if (is(type, "string")) return Kind::String;
      break;
    case 7:
      if (is(type, "integer")) return Kind::Integer;
      break;
    case 8:
      if (is(type, "datetime")) return Kind::DateTime;
      break;
    case 14:
      if (is(type, "datetime-local")) return Kind::DateTimeLocal;
      if (is(type, "implicit-table")) return Kind::ImplicitTable;
      break;
    case 15:
      if (is(type, "array-of-tables")) return Kind::ArrayOfTables;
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

MutableArrayPtr NewArray() { return std::allocate_shared<Array>(detail::NodeAllocator<Array>()); }

Array::~Array() {
  tearDown([this](std::vector<ValuePtr>& pending) {
    for (ArrayItem* item = first_; item != nullptr;) {
      ArrayItem* next = item->next_;
      if (holdsContainer(item->value_)) pending.push_back(std::move(item->value_));
      freeItem(item);
      item = next;
    }
    first_ = last_ = nullptr;
  });
}

ArrayItem* Array::makeItem(ValuePtr value, const Position& where) {
  constexpr std::uint32_t topBit = ArrayItem::wideBit;
  if (where.ValueLine < topBit && where.ValueColumn < topBit) [[likely]] {
    if (where.KeyLine == 0 && where.KeyColumn == 0) {
      return new (detail::allocateNode(sizeof(ArrayItem)))
          ArrayItem(std::move(value), where.ValueLine, where.ValueColumn);
    }
    if (where.KeyLine == where.ValueLine && where.KeyColumn == where.ValueColumn) {
      return new (detail::allocateNode(sizeof(ArrayItem)))
          ArrayItem(std::move(value), where.ValueLine, where.ValueColumn | ArrayItem::sameBit);
    }
  }
  void* memory = detail::allocateNode(sizeof(ArrayItem) + sizeof(Position));
  auto* item   = new (memory) ArrayItem(std::move(value), topBit, 0);
  new (item + 1) Position(where);
  return item;
}

void Array::freeItem(ArrayItem* item) noexcept {
  const bool wide = (item->line_ & ArrayItem::wideBit) != 0;
  item->~ArrayItem();
  detail::releaseNode(item, wide ? sizeof(ArrayItem) + sizeof(Position) : sizeof(ArrayItem));
}

Error Array::Append(ValuePtr value, const Position& where, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("Append", caller,
                                 "ast.Array.{name}(): null value provided at {caller}");
  }
  if (length_ != 0 && value->Type != itemType_) {
    return Error(
        Sprintf("type mismatch in array of %ss: found an item of type %s", itemType_, value->Type));
  }
  ArrayItem* item = makeItem(std::move(value), where);
  if (length_ == 0) {
    itemType_ = item->value_->Type;
    first_    = item;
  } else {
    last_->next_ = item;
  }
  last_ = item;
  ++length_;
  return Error();
}

void Array::AppendMixed(ValuePtr value, const Position& where, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("AppendMixed", caller,
                                 "ast.Array.{name}(): null value provided at {caller}");
  }
  if (length_ != 0 && value->Type != itemType_) itemType_ = MixedItems;
  ArrayItem* item = makeItem(std::move(value), where);
  if (length_ == 0) {
    itemType_ = item->value_->Type;
    first_    = item;
  } else {
    last_->next_ = item;
  }
  last_ = item;
  ++length_;
}

// ---------------------------------------------------------------------------------------------
// Tables

MutableTablePtr NewTable() { return std::allocate_shared<Table>(detail::NodeAllocator<Table>()); }

namespace detail {

// A table's ordered index: its entries' numbers, ordered by their keys' bytes, and found by key
// text as well.
struct OrderedIndex {
  struct Less {
    using is_transparent = void;
    const Table* table;
    std::string_view key(std::uint32_t i) const noexcept { return table->entryAt(i).Key; }
    bool operator()(std::uint32_t a, std::uint32_t b) const noexcept { return key(a) < key(b); }
    bool operator()(std::uint32_t a, std::string_view b) const noexcept { return key(a) < b; }
    bool operator()(std::string_view a, std::uint32_t b) const noexcept { return a < key(b); }
  };
  explicit OrderedIndex(const Table& table) : byKey(Less{&table}) {}

  std::set<std::uint32_t, Less> byKey;
};

// A table's index: the slots of the hash index, or the ordered index; and the storage of the
// entries past the head, blocks of Table::blockEntries each (the table makes and ends the
// entries in them).
struct TableIndex {
  std::vector<std::uint64_t> slots;
  std::unique_ptr<OrderedIndex> ordered;
  std::vector<Table::Entry*> blocks;

  TableIndex()                             = default;
  TableIndex(const TableIndex&)            = delete;
  TableIndex& operator=(const TableIndex&) = delete;
  ~TableIndex() {
    for (Table::Entry* block : blocks) ::operator delete(block);
  }
};

}  // namespace detail

Table::Table() = default;

namespace {
const std::vector<std::uint64_t> noSlots;
}  // namespace

const std::vector<std::uint64_t>& Table::slots() const noexcept {
  return index_ != nullptr ? index_->slots : noSlots;
}

std::vector<std::uint64_t>& Table::mutableSlots() {
  if (index_ == nullptr) index_ = std::make_unique<detail::TableIndex>();
  return index_->slots;
}

detail::OrderedIndex* Table::ordered() const noexcept {
  return index_ != nullptr ? index_->ordered.get() : nullptr;
}

Table::~Table() {
  tearDown([this](std::vector<ValuePtr>& pending) {
    for (std::size_t i = 0; i < count_; ++i) {
      Entry& entry = entryAt(i);
      if (holdsContainer(entry.Value)) pending.push_back(std::move(entry.Value));
    }
  });
  truncateEntries(0);
  ::operator delete(head_);
}

const Table::Entry& Table::blockEntry(std::size_t i) const noexcept {
  return index_->blocks[(i >> blockShift) - 1][i & (blockEntries - 1)];
}

void Table::const_iterator::nextRun() noexcept {
  const std::size_t start = runEnd_;
  if (start >= table_->count_) {
    at_ = stop_ = nullptr;
    return;
  }
  // Past the head, so the table has an index, which keeps the blocks.
  at_     = table_->index_->blocks[(start >> blockShift) - 1];
  runEnd_ = start + std::min(table_->count_ - start, blockEntries);
  stop_   = at_ + (runEnd_ - start);
}

void Table::resizeHead(std::size_t capacity) {
  auto* head =
      capacity == 0 ? nullptr : static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
  const std::size_t moving = std::min(count_, blockEntries);
  for (std::size_t i = 0; i < moving; ++i) {
    new (head + i) Entry(std::move(head_[i]));
    head_[i].~Entry();
  }
  ::operator delete(head_);
  head_     = head;
  headRoom_ = static_cast<std::uint32_t>(capacity);
}

void Table::pushEntry(std::string&& key, ValuePtr&& value, const Position& where) {
  Entry* slot = nullptr;
  if (count_ < blockEntries) {
    if (count_ == headRoom_) resizeHead(count_ == 0 ? 1 : count_ == 1 ? secondRoom : 2 * count_);
    slot = head_ + count_;
  } else {
    std::vector<Entry*>& blocks = index_->blocks;  // made once the table passed scanLimit
    if ((count_ & (blockEntries - 1)) == 0) {
      blocks.reserve(blocks.size() + 1);
      blocks.push_back(static_cast<Entry*>(::operator new(blockEntries * sizeof(Entry))));
    }
    slot = blocks[(count_ >> blockShift) - 1] + (count_ & (blockEntries - 1));
  }
  new (slot) Entry{std::move(key), std::move(value), where};
  ++count_;
}

void Table::truncateEntries(std::size_t count) noexcept {
  for (std::size_t i = count; i < count_; ++i) entryAt(i).~Entry();
  if (index_ != nullptr) {
    std::vector<Entry*>& blocks = index_->blocks;
    const std::size_t keep      = count <= blockEntries ? 0 : ((count - 1) >> blockShift);
    while (blocks.size() > keep) {
      ::operator delete(blocks.back());
      blocks.pop_back();
    }
  }
  count_ = count;
}

namespace {

// The key of the tables' hash: 128 bits from the system's randomness, drawn once per process
// when the first table grows an index. Should no source of randomness work, the clock and an
// address stand in (mixed, so that the key still differs from run to run).
struct HashKey {
  std::uint64_t k0, k1;
};

std::uint64_t mix(std::uint64_t x) noexcept {  // splitmix64's finaliser
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

HashKey drawHashKey() noexcept {
  for (const char* source : {"getentropy", "/dev/urandom", "default"}) {
    try {
      std::random_device device(source);
      std::uint64_t words[4];
      for (std::uint64_t& word : words) word = device();
      return {(words[0] << 32) ^ words[1], (words[2] << 32) ^ words[3]};
    } catch (...) {
      // try the next source
    }
  }
  const auto now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  const auto address = reinterpret_cast<std::uintptr_t>(&now);
  return {mix(now), mix(now ^ mix(address))};
}

const HashKey& processHashKey() noexcept {
  static const HashKey key = drawHashKey();
  return key;
}

// The 32 hash bits a table's index keeps of a key: its slot is found from the low bits, and a
// probe compares all 32 before it compares text.
std::uint32_t hashKey(std::string_view key) noexcept {
  const HashKey& k = processHashKey();
  return static_cast<std::uint32_t>(detail::sipHash<1, 3>(k.k0, k.k1, key));
}

constexpr std::uint64_t indexBits = 0xFFFFFFFFu;  // the entry index + 1 in a slot

// A slot for the entry at `index` whose key hashes to `hash`. The index takes 32 bits: a table
// of 2^32 entries would need hundreds of gigabytes.
constexpr std::uint64_t makeSlot(std::uint32_t hash, std::size_t index) noexcept {
  return (std::uint64_t{hash} << 32) | (static_cast<std::uint64_t>(index) + 1);
}

}  // namespace

// The index of the entry under `key`, or count_ when there is none; then, once the
// index exists, `freeSlot` is where the key would go. `hash` is only used once the index exists.
std::size_t Table::indexOf(std::string_view key, std::uint32_t hash, std::size_t& freeSlot) const {
  if (ordered() != nullptr) [[unlikely]] {
    const auto found = ordered()->byKey.find(key);
    return found != ordered()->byKey.end() ? *found : count_;
  }
  const std::vector<std::uint64_t>& slots = this->slots();
  if (slots.empty()) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entryAt(i).Key == key) return i;
    }
    return count_;
  }
  const std::size_t mask  = slots.size() - 1;
  const std::uint64_t tag = std::uint64_t{hash} << 32;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots[at];
    if (slot == 0) {
      freeSlot = at;
      return count_;
    }
    if ((slot & ~indexBits) == tag) {
      const auto i = static_cast<std::size_t>(slot & indexBits) - 1;
      if (entryAt(i).Key == key) return i;
    }
  }
}

// Files a slot into the index, which has room for it; answers how many slots past its home
// slot it went.
std::size_t Table::place(std::uint64_t slot) noexcept {
  std::vector<std::uint64_t>& slots = index_->slots;
  const std::size_t mask            = slots.size() - 1;
  const std::size_t home            = static_cast<std::size_t>(slot >> 32) & mask;
  std::size_t at                    = home;
  while (slots[at] != 0) at = (at + 1) & mask;
  slots[at] = slot;
  return (at - home) & mask;
}

// Makes the index, hashing every key, or doubles it from the hash bits its slots keep; switches
// to the ordered index when a key lands too far from its home slot.
void Table::growIndex() {
  std::vector<std::uint64_t>& slots    = mutableSlots();
  const std::vector<std::uint64_t> old = std::move(slots);
  slots.assign(old.empty() ? 4 * scanLimit : 2 * old.size(), 0);
  std::size_t farthest = 0;
  if (old.empty()) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entryAt(i).Value == nullptr) continue;  // erased
      farthest = std::max(farthest, place(makeSlot(hashKey(entryAt(i).Key), i)));
    }
  } else {
    for (const std::uint64_t slot : old) {
      if (slot != 0) farthest = std::max(farthest, place(slot));
    }
  }
  if (farthest > probeLimit) [[unlikely]] {
    switchToOrderedIndex();
  }
}

// Replaces the hash index by the ordered index, for the rest of the table's life.
void Table::switchToOrderedIndex() {
  mutableSlots();  // makes the index
  index_->ordered = std::make_unique<detail::OrderedIndex>(*this);
  for (std::size_t i = 0; i < count_; ++i) {
    if (entryAt(i).Value != nullptr) ordered()->byKey.insert(static_cast<std::uint32_t>(i));
  }
  std::vector<std::uint64_t>().swap(index_->slots);
}

void Table::add(std::string key, ValuePtr value, std::uint32_t hash, std::size_t freeSlot,
                const Position& where) {
  pushEntry(std::move(key), std::move(value), where);
  const std::size_t count = count_;
  if (ordered() != nullptr) [[unlikely]] {
    ordered()->byKey.insert(static_cast<std::uint32_t>(count - 1));
    return;
  }
  if (slots().empty()) {
    if (count > scanLimit) growIndex();
    return;
  }
  std::vector<std::uint64_t>& slots = index_->slots;
  if (2 * count > slots.size()) {
    growIndex();
    if (ordered() == nullptr && place(makeSlot(hash, count - 1)) > probeLimit) [[unlikely]] {
      switchToOrderedIndex();
    }
    return;
  }
  slots[freeSlot] = makeSlot(hash, count - 1);
  if (((freeSlot - hash) & (slots.size() - 1)) > probeLimit) [[unlikely]] {
    switchToOrderedIndex();
  }
}

bool Table::Erase(std::string_view key) {
  const std::uint32_t hash = slots().empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  const std::size_t i      = indexOf(key, hash, freeSlot);
  if (i >= count_) return false;
  const ValuePtr gone = std::move(entryAt(i).Value);  // released after the table is whole again
  if (slots().empty() && ordered() == nullptr) {
    // A small table without an index: its few entries move down at once.
    for (std::size_t j = i + 1; j < count_; ++j) head_[j - 1] = std::move(head_[j]);
    truncateEntries(count_ - 1);
    return true;
  }
  if (ordered() != nullptr) {
    ordered()->byKey.erase(static_cast<std::uint32_t>(i));  // compares by key: before it goes
  } else {
    const std::vector<std::uint64_t>& slots = index_->slots;
    const std::size_t mask                  = slots.size() - 1;
    const std::uint64_t own                 = makeSlot(hash, i);
    std::size_t at                          = hash & mask;
    while (slots[at] != own) at = (at + 1) & mask;
    unplace(at);
  }
  std::string().swap(entryAt(i).Key);
  entryAt(i).Where = Position{};
  ++gone_;
  if (2 * gone_ > count_) closeGaps();
  return true;
}

// Frees slot `at` of the hash index, moving the slots behind it in its run back where their
// probe allows, so that no run has a hole and a lookup still stops at the first free slot.
void Table::unplace(std::size_t at) noexcept {
  std::vector<std::uint64_t>& slots = index_->slots;
  const std::size_t mask            = slots.size() - 1;
  std::size_t hole                  = at;
  for (std::size_t j = (at + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
    const std::size_t home = static_cast<std::size_t>(slots[j] >> 32) & mask;
    // The slot may move to the hole when its home is not after the hole (cyclically).
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots[hole] = slots[j];
      hole        = j;
    }
  }
  slots[hole] = 0;
}

// Drops the erased entries, moving the others down in their order, and indexes them again: the
// hash index from the hash bits its slots keep (at a size fit for what is left, or none for a
// small table), the ordered index in its order. Erase calls it once the erased entries are more
// than the live ones, so each erased entry pays for O(1) of the work.
void Table::closeGaps() {
  std::vector<std::uint32_t> moved(count_);  // old index -> new index
  std::size_t live = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (entryAt(i).Value == nullptr) continue;
    moved[i] = static_cast<std::uint32_t>(live);
    if (live != i) entryAt(live) = std::move(entryAt(i));
    ++live;
  }
  if (detail::OrderedIndex* const byKey = ordered(); byKey != nullptr) {
    std::vector<std::uint32_t> order;  // the live entries' new indices in key order
    order.reserve(live);
    for (const std::uint32_t i : byKey->byKey) order.push_back(moved[i]);
    byKey->byKey.clear();  // it compares keys by index: emptied before the entries move
    truncateEntries(live);
    gone_ = 0;
    for (const std::uint32_t i : order) byKey->byKey.insert(byKey->byKey.end(), i);
    return;
  }
  truncateEntries(live);
  gone_                                = 0;
  const std::vector<std::uint64_t> old = std::move(index_->slots);
  if (live <= scanLimit) {
    index_.reset();
    return;
  }
  std::size_t size = 4 * scanLimit;
  while (size < 2 * live) size *= 2;
  index_->slots.assign(size, 0);
  std::size_t farthest = 0;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    const std::size_t i = static_cast<std::size_t>(slot & indexBits) - 1;
    farthest =
        std::max(farthest, place(makeSlot(static_cast<std::uint32_t>(slot >> 32), moved[i])));
  }
  if (farthest > probeLimit) [[unlikely]] {
    switchToOrderedIndex();
  }
}

namespace detail {

std::uint32_t keyHash(std::string_view key) noexcept { return hashKey(key); }

std::size_t longestProbeRun(const Table& table) noexcept {
  const std::vector<std::uint64_t>& slots = table.slots();
  if (slots.empty()) return 0;
  // Start behind a free slot, so no run is cut in two by the wrap-around.
  std::size_t start = 0;
  while (slots[start] != 0) ++start;
  std::size_t longest = 0, run = 0;
  for (std::size_t i = 1; i <= slots.size(); ++i) {
    if (slots[(start + i) % slots.size()] != 0) {
      ++run;
    } else {
      longest = std::max(longest, run);
      run     = 0;
    }
  }
  return longest + 1;
}

bool usesOrderedIndex(const Table& table) noexcept { return table.ordered() != nullptr; }

}  // namespace detail

const Value* Table::Get(std::string_view key) const {
  const ValuePtr* found = Find(key);
  return found != nullptr ? found->get() : nullptr;
}

const ValuePtr* Table::Find(std::string_view key) const {
  const std::uint32_t hash = slots().empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  const std::size_t i      = indexOf(key, hash, freeSlot);
  return i < count_ ? &entryAt(i).Value : nullptr;
}

const Table::Entry* Table::FindEntry(std::string_view key) const {
  const std::uint32_t hash = slots().empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  const std::size_t i      = indexOf(key, hash, freeSlot);
  return i < count_ ? &entryAt(i) : nullptr;
}

void Table::Set(std::string key, ValuePtr value, const Position& where, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("Set", caller,
                                 "ast.Table.{name}(): null value provided at {caller}");
  }
  const std::uint32_t hash = slots().empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  const std::size_t i      = indexOf(key, hash, freeSlot);
  if (i < count_) {
    entryAt(i).Value = std::move(value);
    entryAt(i).Where = where;
    return;
  }
  add(std::move(key), std::move(value), hash, freeSlot, where);
}

bool Table::Insert(std::string key, ValuePtr value, const Position& where, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("Insert", caller,
                                 "ast.Table.{name}(): null value provided at {caller}");
  }
  return insertTaking(key, std::move(value), where);
}

bool Table::insertTaking(std::string& key, ValuePtr&& value, const Position& where) {
  const std::uint32_t hash = slots().empty() ? 0 : hashKey(key);
  std::size_t freeSlot     = 0;
  if (indexOf(key, hash, freeSlot) < count_) return false;
  add(std::move(key), std::move(value), hash, freeSlot, where);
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

// An entry by its place in the table, with a copy of its key's first twelve bytes, so that most
// comparisons made while sorting touch no text: sixteen bytes, which for a large table is a
// third of what the sort needs in all.
struct Keyed {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t index;
};

Keyed keyedOf(const Table::Entry& entry, std::size_t index) noexcept {
  return Keyed{sortWord(entry.Key, 0), static_cast<std::uint32_t>(sortWord(entry.Key, 8) >> 32),
               static_cast<std::uint32_t>(index)};
}

// Orders Keyed by their keys, the text of the entries keyOf(index) gives settling ties.
template <class KeyOf>
struct KeyedLess {
  KeyOf keyOf;
  bool operator()(const Keyed& a, const Keyed& b) const noexcept {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // std::string's comparison compares the bytes as unsigned char.
    return keyOf(a.index) < keyOf(b.index);
  }
};
template <class KeyOf>
KeyedLess(KeyOf) -> KeyedLess<KeyOf>;  // for compilers without aggregate deduction

// Sorts [first, last), whose stretch before `from` is sorted already, by insertion.
template <class Less>
void insertionSort(Keyed* first, Keyed* from, Keyed* last, Less less) noexcept {
  for (Keyed* i = from; i < last; ++i) {
    const Keyed moving = *i;
    Keyed* j           = i;
    for (; j != first && less(moving, *(j - 1)); --j) *j = *(j - 1);
    *j = moving;
  }
}

// The byte of a Keyed's twelve sorted on at `at` (0 is the first).
inline unsigned keyedByte(const Keyed& k, unsigned at) noexcept {
  return at < 8 ? static_cast<unsigned>(k.high >> (56 - 8 * at)) & 0xFFu
                : static_cast<unsigned>(k.low >> (24 - 8 * (at - 8))) & 0xFFu;
}

// Sorts [first, last), whose Keyed agree in their bytes before `at`, by their bytes from `at`
// on, one byte a pass and in place (American flag sort): each pass counts the Keyed by the
// byte, moves each into its byte's stretch by swaps, and sorts each stretch by the next byte.
// Stretches that agree in all twelve bytes, and short ones, are sorted by `less`, which
// compares the keys' text when the bytes agree.
template <class Less>
void radixSort(Keyed* first, Keyed* last, unsigned at, Less less) {
  // A pass costs a few steps for each of the 256 byte values: shorter stretches are sorted by
  // comparison.
  constexpr std::ptrdiff_t shortStretch = 512;
  for (;;) {
    if (last - first <= shortStretch || at == 12) {
      std::sort(first, last, less);
      return;
    }
    std::size_t count[256] = {};
    for (const Keyed* k = first; k != last; ++k) ++count[keyedByte(*k, at)];
    if (count[keyedByte(*first, at)] == static_cast<std::size_t>(last - first)) {
      ++at;  // all agree in this byte too
      continue;
    }
    Keyed* next[256];
    Keyed* end[256];
    Keyed* place = first;
    for (unsigned b = 0; b < 256; ++b) {
      next[b] = place;
      place += count[b];
      end[b] = place;
    }
    for (unsigned b = 0; b < 256; ++b) {
      while (next[b] != end[b]) {
        Keyed moving = *next[b];
        for (unsigned d = keyedByte(moving, at); d != b; d = keyedByte(moving, at)) {
          std::swap(moving, *next[d]++);
        }
        *next[b]++ = moving;
      }
    }
    Keyed* from = first;
    for (unsigned b = 0; b < 256; ++b) {
      Keyed* const to = from + count[b];
      if (count[b] > 1) radixSort(from, to, at + 1, less);
      from = to;
    }
    return;
  }
}

}  // namespace

void Table::AppendSorted(std::vector<const Entry*>& out) const {
  const std::size_t n = size();
  const KeyedLess less{
      [this](std::uint32_t i) noexcept -> const std::string& { return entryAt(i).Key; }};
  if (out.capacity() - out.size() < n) out.reserve(std::max(out.size() + n, 2 * out.capacity()));
  if (gone_ != 0) {  // erased entries among them: sort the live ones
    std::vector<Keyed> keyed;
    keyed.reserve(n);
    for (std::size_t i = 0; i < count_; ++i) {
      if (entryAt(i).Value != nullptr) keyed.push_back(keyedOf(entryAt(i), i));
    }
    radixSort(keyed.data(), keyed.data() + keyed.size(), 0, less);
    for (const Keyed& k : keyed) out.push_back(&entryAt(k.index));
    return;
  }
  // Many tables are filed in key order already (the smallest always are): one pass tells.
  std::size_t ordered = 1;
  while (ordered < n && entryAt(ordered - 1).Key < entryAt(ordered).Key) ++ordered;
  if (ordered >= n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(&entryAt(i));
    return;
  }
  constexpr std::size_t smallTable = 4 * scanLimit;
  if (n <= smallTable) {
    Keyed keyed[smallTable];
    for (std::size_t i = 0; i < n; ++i) keyed[i] = keyedOf(entryAt(i), i);
    insertionSort(keyed, keyed + ordered, keyed + n, less);
    for (std::size_t i = 0; i < n; ++i) out.push_back(&entryAt(keyed[i].index));
    return;
  }
  std::vector<Keyed> keyed;
  keyed.reserve(n);
  for (std::size_t i = 0; i < n; ++i) keyed.push_back(keyedOf(entryAt(i), i));
  radixSort(keyed.data(), keyed.data() + keyed.size(), 0, less);
  for (const Keyed& k : keyed) out.push_back(&entryAt(k.index));
}

void Table::ShrinkToFit() {
  if (count_ < headRoom_) resizeHead(count_);
}

std::vector<const Table::Entry*> Table::Sorted() const {
  std::vector<const Entry*> out;
  out.reserve(size());
  AppendSorted(out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Documents

Document::Document() : root_(NewTable()), current_(root_) { root_->reserveHead(); }

Document NewDocument() { return Document(); }

void Document::ReturnToRoot() {
  currentKey_.clear();
  if (current_ != root_) current_->ShrinkToFit();
  current_ = root_;
}

void Document::Finish() {
  // A large root is left as it is: copying it would cost time, and memory while both copies
  // live.
  constexpr std::size_t fewEntries = 32;
  if (current_ != root_) current_->ShrinkToFit();
  if (root_->size() <= fewEntries) root_->ShrinkToFit();
}

namespace {

bool isWordByte(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A table reached through a value, to file into. Values hand their tables out read-only; the
// document extends them all the same, every table it files into having been made by NewTable.
Table* mutableTableOf(const TablePtr& table) { return const_cast<Table*>(table.get()); }

// The most recent table of an "array-of-tables" value; a value breaking the invariants is a
// programming error.
const TablePtr& lastTableOf(const Value& value) {
  const ArrayItem* last = detail::arrayOf(value)->Last();
  if (last == nullptr) [[unlikely]] {
    detail::badDatum(value);
  }
  if (last->Value() == nullptr) [[unlikely]] {
    detail::nullValue();
  }
  return detail::tableOf(*last->Value());
}

}  // namespace

std::string formatKeyName(std::string_view part) {
  const bool bare = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return isWordByte(static_cast<unsigned char>(c));
  });
  if (bare) return std::string(part);
  return quarnel::format::Quote(part);
}

namespace {

bool isBareKeyByte(unsigned char c) noexcept { return isWordByte(c) || c == '-'; }

void appendKeyPart(std::string& out, std::string_view part) {
  if (!part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
        return isBareKeyByte(static_cast<unsigned char>(c));
      })) {
    out.append(part);
    return;
  }
  constexpr char hex[] = "0123456789ABCDEF", lowerHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t at = 0; at < part.size();) {
    const auto c = static_cast<unsigned char>(part[at]);
    if (c >= 0x80) {
      const quarnel::unicode::DecodeResult r = quarnel::unicode::DecodeRune(part.substr(at));
      if (r.rune == quarnel::unicode::RuneError && r.size == 1) {
        out.append("\\x");
        out.push_back(lowerHex[c >> 4]);
        out.push_back(lowerHex[c & 0xF]);
      } else {
        out.append(part.substr(at, static_cast<std::size_t>(r.size)));
      }
      at += static_cast<std::size_t>(r.size);
      continue;
    }
    ++at;
    switch (c) {
      case '"':
        out.append("\\\"");
        continue;
      case '\\':
        out.append("\\\\");
        continue;
      case '\b':
        out.append("\\b");
        continue;
      case '\t':
        out.append("\\t");
        continue;
      case '\n':
        out.append("\\n");
        continue;
      case '\f':
        out.append("\\f");
        continue;
      case '\r':
        out.append("\\r");
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out.append("\\u00");
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

}  // namespace

void AppendKeyText(std::string& out, std::span<const std::string_view> parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('.');
    appendKeyPart(out, parts[i]);
  }
}

std::string KeyText(std::span<const std::string_view> parts) {
  std::string out;
  AppendKeyText(out, parts);
  return out;
}

std::string Document::formatKeyPath(const Key& key, std::size_t end) const {
  std::string path = "[";
  bool first       = true;
  auto write       = [&](std::string_view part) {
    if (!first) path += "->";
    first = false;
    path += formatKeyName(part);
  };
  for (const std::string& part : currentKey_) write(part);
  for (std::size_t i = 0; i <= end && i < key.size(); ++i) write(key[i]);
  path += "]";
  return path;
}

std::string_view Document::describe(const Value& found) const {
  if (rules_ == TableRules::Toml && !marks_.empty()) {
    if (const TablePtr* table = std::get_if<TablePtr>(&found.Data)) {
      const auto mark = marks_.find(table->get());
      if (mark != marks_.end()) {
        return mark->second == Made::Inline ? "inline table" : "dotted-key table";
      }
    }
  }
  return found.Type;
}

Document::TablePath Document::makeTablePath(const Key& key, filepos caller, bool dotted) {
  if (key.empty()) [[unlikely]] {
    quarnel::format::CallerPanic(
        "makeTablePath", caller,
        "makeTablePath(): empty key provided; a key must have at least one key part");
  }
  const bool toml = rules_ == TableRules::Toml;
  Table* node     = current_.get();
  for (std::size_t i = 0; i + 1 < key.size(); ++i) {
    // One lookup finds the part, or where a new one goes (the part hashed once).
    const std::uint32_t hash = node->slots().empty() ? 0 : hashKey(key[i]);
    std::size_t freeSlot     = 0;
    const std::size_t at     = node->indexOf(key[i], hash, freeSlot);
    if (at >= node->count_) {
      MutableTablePtr table = NewTable();
      Table* next           = table.get();
      node->add(key[i], NewValue(TypeImplicitTable, std::move(table)), hash, freeSlot);
      if (toml && dotted) marks_.emplace(next, Made::DottedKey);
      node = next;
      continue;
    }
    const Value* found = node->entryAt(at).Value.get();
    bool enter         = true;
    switch (detail::kindOf(found->Type)) {
      case detail::Kind::Table:
        // Under the TOML rules a dotted key enters no table a header or braces defined, and a
        // header no inline table.
        if (toml) enter = !dotted && !marks_.contains(detail::tableOf(*found).get());
        if (enter) node = mutableTableOf(detail::tableOf(*found));
        break;
      case detail::Kind::ImplicitTable:
        node = mutableTableOf(detail::tableOf(*found));
        if (toml && dotted) marks_.try_emplace(node, Made::DottedKey);
        break;
      case detail::Kind::ArrayOfTables:
        enter = !(toml && dotted);
        if (enter) node = mutableTableOf(lastTableOf(*found));
        break;
      default:
        enter = false;
        break;
    }
    if (!enter) {
      return {nullptr, Error(Sprintf("%s value already exists at key %s", describe(*found),
                                     formatKeyPath(key, i)))};
    }
  }
  return {node, Error()};
}

Error Document::SetKeyValuePair(const Key& key, ValuePtr value, const Position& where,
                                filepos caller) {
  std::string last = key.empty() ? std::string() : key.back();
  return fileKeyValuePair(key, last, std::move(value), where, caller);
}

Error Document::SetKeyValuePair(Key&& key, ValuePtr value, const Position& where, filepos caller) {
  std::string none;  // an empty key is misuse, which fileKeyValuePair reports
  return fileKeyValuePair(key, key.empty() ? none : key.back(), std::move(value), where, caller);
}

Error Document::fileKeyValuePair(const Key& key, std::string& last, ValuePtr value,
                                 const Position& where, filepos caller) {
  if (value == nullptr) [[unlikely]] {
    quarnel::format::CallerPanic("SetKeyValuePair", caller,
                                 "ast.Document.{name}(): null value provided at {caller}");
  }
  TablePath path = makeTablePath(key, caller, true);
  if (path.err) return Error(Sprintf("invalid key/value pair: %s", path.err));
  // Under the TOML rules an inline table is complete once filed.
  const Table* inlineTable = nullptr;
  if (rules_ == TableRules::Toml && detail::kindOf(value->Type) == detail::Kind::Table)
    inlineTable = detail::tableOf(*value).get();
  if (path.table->insertTaking(last, std::move(value), where)) {
    if (inlineTable != nullptr) marks_.emplace(inlineTable, Made::Inline);
    return Error();
  }
  return Error(Sprintf("invalid key/value pair: %s value already exists at key %s",
                       describe(*path.table->Get(key.back())), formatKeyPath(key, key.size() - 1)));
}

Error Document::OpenTable(const Key& key, const Position& where, filepos caller) {
  ReturnToRoot();
  TablePath path = makeTablePath(key, caller);
  if (path.err) return Error(Sprintf("invalid table: %s", path.err));
  MutableTablePtr target;
  // One lookup finds the entry, or where the new one goes (the key hashed once).
  Table& table             = *path.table;
  const std::string& last  = key.back();
  const std::uint32_t hash = table.slots().empty() ? 0 : hashKey(last);
  std::size_t freeSlot     = 0;
  const std::size_t at     = table.indexOf(last, hash, freeSlot);
  if (at < table.count_) {
    Table::Entry& entry = table.entryAt(at);
    const Value& found  = *entry.Value;
    // Under the TOML rules a table dotted keys made is defined by them.
    if (detail::kindOf(found.Type) != detail::Kind::ImplicitTable ||
        (rules_ == TableRules::Toml && marks_.contains(detail::tableOf(found).get()))) {
      return Error(Sprintf("invalid table: %s value already exists at key %s", describe(found),
                           formatKeyPath(key, key.size() - 1)));
    }
    // Values never change: the implicit table's value is replaced by a "table" value holding
    // the same table, with whatever it already holds.
    target      = std::const_pointer_cast<Table>(detail::tableOf(found));
    entry.Value = NewValue(TypeTable, target);
    entry.Where = where;
  } else {
    target = NewTable();
    target->reserveHead();
    table.add(last, NewValue(TypeTable, target), hash, freeSlot, where);
  }
  current_    = std::move(target);
  currentKey_ = key;
  return Error();
}

Error Document::OpenArrayOfTables(const Key& key, const Position& where, filepos caller) {
  ReturnToRoot();
  TablePath path = makeTablePath(key, caller);
  if (path.err) return Error(Sprintf("invalid table array: %s", path.err));
  MutableTablePtr target = NewTable();
  target->reserveHead();
  if (const Value* found = path.table->Get(key.back())) {
    if (detail::kindOf(found->Type) != detail::Kind::ArrayOfTables) {
      return Error(Sprintf("invalid table array: %s value already exists at key %s",
                           describe(*found), formatKeyPath(key, key.size() - 1)));
    }
    // Every item of an array of tables is typed "table", so this append cannot fail.
    const Error appended = std::const_pointer_cast<Array>(detail::arrayOf(*found))
                               ->Append(NewValue(TypeTable, target), where);
    if (appended) [[unlikely]] {
      quarnel::format::Panic(appended.Message());
    }
  } else {
    MutableArrayPtr array = NewArray();
    (void)array->Append(NewValue(TypeTable, target), where);  // the first item always fits
    path.table->Insert(key.back(), NewValue(TypeArrayOfTables, std::move(array)), where);
  }
  current_    = std::move(target);
  currentKey_ = key;
  return Error();
}

}  // namespace velkor::ast

/*
 * Carries out the slow cases of the stack operations whose fast paths are inline in the header,
 * and the Result methods built on them. A Result lists its two regions with the stacks of its
 * store and appends through them; a stack that must write over another region's data first copies
 * that data into that region's own side list. Runes accepted by reading stay in the run's buffer
 * until they are needed in the stack, and moveRunesToStack has to bring them over before another
 * rune is appended, or their order would break. Cursors are also worked out late, from the offset,
 * and then cached.
 */
#include "quarnel/tokenize/result.hpp"

#include <algorithm>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/read/read.hpp"
#include "quarnel/unicode/unicode.hpp"

namespace quarnel::tokenize {

// ---- Token ----

std::string Token::String() const {
  std::string out;
  if (!Type.IsNone()) Type.AppendString(out);
  // A group's text brings its own brackets, so it follows the type directly, without the
  // parentheses put around other values.
  if (Value.kind() == Any::Kind::Group) {
    Value.AppendString(out);
    return out;
  }
  out += '(';
  switch (Value.kind()) {
    case Any::Kind::None:
      break;
    case Any::Kind::Text:
      format::AppendQuoted(out, *Value.Get<std::string>());
      break;
    case Any::Kind::Rune:
    case Any::Kind::Bool:
      Value.AppendString(out);
      break;
    default:
      out += '(';
      out += Value.TypeName();
      out += ')';
      Value.AppendString(out);
      break;
  }
  out += ')';
  return out;
}

// ---- Stack ----

namespace detail {

// The stack keeps the region's address, so a listed region must stay where it is in memory.
// Listing it twice has no effect.
template <class Element>
void Stack<Element>::Register(Region<Element>& region) {
  if (region.slot != static_cast<std::size_t>(-1)) return;
  region.slot = regions_.size();
  regions_.push_back(&region);
}

template <class Element>
void Stack<Element>::Unregister(Region<Element>& region) noexcept {
  const std::size_t slot = region.slot;
  if (slot == static_cast<std::size_t>(-1)) return;
  // The last region takes over the freed place, so removal needs no search: taking A out of [A, B,
  // C] leaves [C, B] with C.slot == 0. The region's own slot is reset last because it may itself
  // be the last one, and the line below would then write its old slot back.
  regions_[slot]       = regions_.back();
  regions_[slot]->slot = slot;
  regions_.pop_back();
  region.slot = static_cast<std::size_t>(-1);
}

template <class Element>
void Stack<Element>::Abandon(Region<Element>& region) {
  // Copying comes before unlisting: makeRoom looks only at listed regions, so data left in the
  // block would later be overwritten unnoticed.
  if (!region.aside) setAside(region);
  Unregister(region);
}

template <class Element>
void Stack<Element>::Release(Region<Element>& region) noexcept {
  // Only the topmost stretch can give its space back at once; one lower down leaves a gap until
  // top_ falls below it. A region kept aside has stale indexes, which must not move top_.
  if (!region.aside && region.end == top_) top_ = region.start;
  region.side.clear();
  region.aside = false;
  region.start = region.end = 0;
  Unregister(region);
}

// Runs only when top_ is 0, so no live element is lost with the block. With capacity_ back at 0,
// the next append goes through makeRoom, which allocates afresh.
template <class Element>
void Stack<Element>::trimSlow(std::int64_t keep) noexcept {
  retired_.clear();
  if (capacity_ > keep) {
    block_.reset();
    data_     = nullptr;
    capacity_ = 0;
  }
  grown_ = false;
}

template <class Element>
void Stack<Element>::setAside(Region<Element>& region) {
  if (region.start < region.end) {
    region.side.assign(data_ + region.start, data_ + region.end);
  } else {
    region.side.clear();
  }
  // start and end keep their old, unequal values when there was data. ListedBare relies on that to
  // tell such a region from an empty one with a single compare.
  region.aside = true;
  if (region.end == top_) top_ = region.start;
}

template <class Element>
void Stack<Element>::makeRoom(Region<Element>& region) {
  if (region.start == region.end) {
    region.start = region.end = top_;  // nothing of its own to stay after: it starts at the top
  } else if (region.end < top_) {
    // The data of others lying ahead is copied aside, so they stay readable.
    for (Region<Element>* other : regions_) {
      if (other == &region || other->aside || other->start >= other->end) continue;
      if (other->start >= region.end) setAside(*other);
    }
    // Set explicitly because setAside lowers top_ only for the region that ends there, and the
    // list is in no particular order. With this region at [0, 3) and another at [3, 8), the other
    // is copied aside and top_ becomes 3.
    top_ = region.end;
  }
  if (region.end >= capacity_) {
    // The first block has 64 elements and later ones double: 64, 128, 256.
    const std::int64_t wanted =
        std::max<std::int64_t>({region.end + 1, 2 * capacity_, std::int64_t{64}});
    auto block = std::make_unique<Element[]>(static_cast<std::size_t>(wanted));
    // Elements are copied, not moved, so that references into the old block still read the same
    // values after it is retired. Nothing live lies beyond top_.
    std::copy(data_, data_ + top_, block.get());
    if (block_) retired_.push_back(std::move(block_));
    grown_    = true;
    block_    = std::move(block);
    data_     = block_.get();
    capacity_ = wanted;
  }
}

template <class Element>
void Stack<Element>::appendSlow(Region<Element>& region,
                                Element value) requires std::is_trivially_copyable_v<Element> {
  if (region.aside) {
    region.side.push_back(value);
    return;
  }
  makeRoom(region);
  data_[region.end] = value;
  top_              = ++region.end;
}

template <class Element>
void Stack<Element>::appendSlow(Region<Element>& region, const Element& value) requires(
    !std::is_trivially_copyable_v<Element>) {
  if (region.aside) {
    Element copy(value);  // `value` may live in region.side itself
    region.side.push_back(std::move(copy));
    return;
  }
  makeRoom(region);
  // `value` may refer to an element of the block that makeRoom has just retired; it is still
  // intact there.
  data_[region.end] = value;
  top_              = ++region.end;
}

template <class Element>
void Stack<Element>::appendSlow(Region<Element>& region,
                                Element&& value) requires(!std::is_trivially_copyable_v<Element>) {
  if (region.aside) {
    Element moved(std::move(value));
    region.side.push_back(std::move(moved));
    return;
  }
  makeRoom(region);
  data_[region.end] = std::move(value);
  top_              = ++region.end;
}

template <class Element>
Element& Stack<Element>::appendSlotSlow(Region<Element>& region) {
  // An element added to the side list is new, whereas a slot in the block may still hold the parts
  // of a dropped one.
  if (region.aside) return region.side.emplace_back();
  makeRoom(region);
  Element& slot = data_[region.end];
  top_          = ++region.end;
  return slot;
}

template <class Element>
void Stack<Element>::clearAside(Region<Element>& region) noexcept {
  region.side.clear();
  // A region that is not listed keeps its data aside: the stack would not keep it readable.
  if (region.slot == static_cast<std::size_t>(-1)) return;
  region.aside = false;
  region.start = region.end = top_;
}

template <class Element>
void Stack<Element>::mergeSlow(Region<Element>& parent, Region<Element>& child) {
  if (child.Size() > 0) {
    // The child's data may lie exactly where the parent is about to grow, so it is moved out of
    // the way before the first append.
    if (!child.aside) setAside(child);
    for (Element& element : child.side) Append(parent, std::move(element));
  }
  child.side.clear();
  if (child.slot == static_cast<std::size_t>(-1)) {
    child.aside = true;  // not listed: its data stays aside
    return;
  }
  child.aside = false;
  // Standing at the parent's end again, the child can be merged next time by moving an index, as
  // long as neither is aside.
  child.start = child.end = parent.aside ? top_ : parent.end;
}

// The member templates above are defined only here, so each element type used elsewhere needs its
// own instantiation.
template class Stack<Rune>;
template class Stack<Token>;

}  // namespace detail

// ---- RuneSource ----

RuneSource::RuneSource(const Any& value) noexcept
    : kind_(Kind::Unsupported), typeName_(value.TypeName()) {
  // The text is only viewed inside the Any, not copied. A value that is neither a text nor a rune
  // keeps Unsupported and is rejected when its runes are added.
  if (const std::string* text = value.Get<std::string>()) {
    kind_ = Kind::Text;
    text_ = *text;
  } else if (const Rune* rune = value.Get<Rune>()) {
    kind_ = Kind::Rune;
    rune_ = *rune;
  }
}

// ---- Result ----

Result::Result() : own_(std::make_unique<detail::Store>()), store_(own_.get()) {
  store_->runes.Register(runes_);
  store_->tokens.Register(tokens_);
}

// own_ stays null here: the store belongs to the run and must outlive this Result, whose
// destructor still uses it.
Result::Result(detail::Store& store) : store_(&store) {
  store_->runes.Register(runes_);
  store_->tokens.Register(tokens_);
}

Result::Result(const Result& other) : Result() {
  for (const tokenize::Rune rune : other.RuneView()) AddRune(rune);
  for (const tokenize::Token& token : other.TokenView()) AddToken(token);
  cursor_ = other.Cursor();
  // Both are set to the same value, and only after the runes are added. The copy has no rune
  // buffer, so a difference between them would count runes that are not there and make AddRune
  // read through a null buffer.
  offset_ = runeStart_ = other.offset_;
}

// The body runs before the members are destroyed, so a store held by own_ still exists here.
Result::~Result() {
  store_->runes.Unregister(runes_);
  store_->tokens.Unregister(tokens_);
}

// Const because RuneView calls it: the contents stay the same and only their place changes. With
// runeStart_ 2 and offset_ 5 it copies three runes, starting at Data() + 2; a negative runeStart_
// reaches back into the retained runes before Data().
void Result::moveRunesToStack() const {
  const std::int64_t count = offset_ - runeStart_;
  if (count <= 0) return;
  const tokenize::Rune* from = store_->buffer->Data() + runeStart_;
  markDirty();
  // An empty region is moved to the top first, so that AppendRange can copy the runes in one go
  // when there is room.
  store_->runes.PlaceAtTop(runes_);
  store_->runes.AppendRange(runes_, from, count);
  // Closes the stretch in the buffer; otherwise RuneCount would count the copied runes twice.
  runeStart_ = offset_;
}

const Cursor& Result::cursorSlow() const noexcept {
  const read::Buffer& buffer    = *store_->buffer;
  const tokenize::Cursor& flush = store_->flushCursor;  // at the oldest rune held
  const std::int64_t target     = store_->flushed + offset_;
  const tokenize::Rune* held    = buffer.Data() - buffer.Retained();
  // Runes before the read position are in the buffer; a fork left behind by a flush is not
  // used any more and gets the cursor up to the end of what the buffer holds.
  const std::int64_t end = buffer.Retained() + std::min(offset_, buffer.Decoded());
  tokenize::Cursor from  = flush;
  // The cached cursor saves work only if it lies between the flush point and the target. If it is
  // ahead of the target, counting restarts at the flush point, since runes are only counted
  // forwards.
  if (cursor_.Rune > flush.Rune && cursor_.Rune < target) from = cursor_;
  const std::int64_t begin = from.Rune - flush.Rune;
  // Indexes count from the oldest rune held. With flush.Rune 10, two runes retained, flushed 12
  // and offset_ 3, the target is 15 and end is 5; a cached cursor at 13 gives begin 3, so two
  // runes are counted.
  if (begin < end) from.MoveByRunes(held + begin, end - begin);
  cursor_ = from;
  return cursor_;
}

std::vector<Rune> Result::Runes() const {
  const std::span<const tokenize::Rune> view = RuneView();
  return std::vector<tokenize::Rune>(view.begin(), view.end());
}

namespace {
[[noreturn]] void indexOutOfRange(std::string_view name, std::int64_t idx, const filepos& caller) {
  format::CallerPanic(name, caller, "tokenize.Result.{name}(): index %d out of range at {caller}",
                      idx);
}
}  // namespace

Rune Result::Rune(std::int64_t idx, filepos caller) const {
  if (idx < 0 || idx >= RuneCount()) indexOutOfRange("Rune", idx, caller);
  return RuneView()[static_cast<std::size_t>(idx)];
}

std::string Result::String() const {
  std::string out;
  const std::span<const tokenize::Rune> view = RuneView();
  // Reserves one byte per rune, which is exact for ASCII; longer encodings make the string grow.
  out.reserve(view.size());
  for (const tokenize::Rune rune : view) unicode::AppendRune(out, rune);
  return out;
}

void Result::addRunes(std::string_view name, const RuneSource& value, const filepos& caller) {
  switch (value.kind()) {
    case RuneSource::Kind::Text: {
      std::string_view text = value.Text();
      while (!text.empty()) {
        const unicode::DecodeResult decoded = unicode::DecodeRune(text);
        AddRune(decoded.rune);
        // Advances at least one byte even if the decoder reports a size of 0, so the loop ends on
        // every input.
        text.remove_prefix(static_cast<std::size_t>(std::max(decoded.size, 1)));
      }
      return;
    }
    case RuneSource::Kind::Runes: {
      const std::span<const tokenize::Rune> runes = value.Runes();
      if (runes_.aside && !runes.empty() && runes.data() >= runes_.side.data() &&
          runes.data() < runes_.side.data() + runes_.side.size()) {
        // The runes are this Result's own (SetRunes(r.RuneView()) after ClearRunes): copy first.
        const std::vector<tokenize::Rune> copy(runes.begin(), runes.end());
        for (const tokenize::Rune rune : copy) AddRune(rune);
        return;
      }
      for (const tokenize::Rune rune : runes) AddRune(rune);
      return;
    }
    case RuneSource::Kind::Rune:
      AddRune(value.SingleRune());
      return;
    case RuneSource::Kind::Unsupported:
      format::CallerPanic(name, caller,
                          "tokenize.Result.{name}(): unsupported type '%s' used at {caller}",
                          value.TypeName());
  }
}

void Result::addRunes(std::string_view name, std::initializer_list<RuneSource> values,
                      const filepos& caller) {
  for (const RuneSource& value : values) addRunes(name, value, caller);
}

void Result::SetRunes(std::initializer_list<RuneSource> values, filepos caller) {
  ClearRunes();
  addRunes("SetRunes", values, caller);
}

void Result::SetRunes(const RuneSource& value, filepos caller) {
  ClearRunes();
  addRunes("SetRunes", value, caller);
}

void Result::AddRunes(std::initializer_list<RuneSource> values, filepos caller) {
  addRunes("AddRunes", values, caller);
}

void Result::AddRunes(const RuneSource& value, filepos caller) {
  addRunes("AddRunes", value, caller);
}

TokenList Result::Tokens() const {
  const std::span<const tokenize::Token> view = TokenView();
  return TokenList(view.begin(), view.end());
}

// Kept out of line so that the inline Token() and Value() carry just the range check and a call.
void Result::tokenIndexOutOfRange(const char* name, std::int64_t idx, filepos caller) {
  indexOutOfRange(name, idx, caller);
}

void Result::AddToken(const tokenize::Token& token) {
  markDirty();
  store_->tokens.Append(tokens_, token);
}

// Moves the tokens out before ClearTokens. For a region in the block, clearing only resets
// indexes, so the emptied tokens remain in their slots until later appends overwrite them.
TokenList Result::TakeTokens() {
  const std::span<tokenize::Token> tokens = store_->tokens.MutableView(tokens_);
  TokenList taken(std::make_move_iterator(tokens.begin()), std::make_move_iterator(tokens.end()));
  ClearTokens();
  return taken;
}

void Result::AddToken(tokenize::Token&& token) {
  markDirty();
  store_->tokens.Append(tokens_, std::move(token));
}

void Result::AddTokens(std::initializer_list<tokenize::Token> tokens) {
  for (const tokenize::Token& token : tokens) AddToken(token);
}

void Result::AddTokens(std::span<const tokenize::Token> tokens) {
  for (const tokenize::Token& token : tokens) AddToken(token);
}

void Result::SetTokens(std::initializer_list<tokenize::Token> tokens) {
  ClearTokens();
  AddTokens(tokens);
}

void Result::SetTokens(std::span<const tokenize::Token> tokens) {
  if (tokens_.aside && !tokens.empty() && tokens.data() >= tokens_.side.data() &&
      tokens.data() < tokens_.side.data() + tokens_.side.size()) {
    // The tokens are this Result's own, which ClearTokens would drop: copy first.
    const TokenList copy(tokens.begin(), tokens.end());
    ClearTokens();
    AddTokens(copy);
    return;
  }
  // A view of this Result's own tokens in the block survives this, because only indexes move. When
  // tokens 2 to 4 are written back to slots 0 to 2, each is read before its slot is overwritten.
  ClearTokens();
  AddTokens(tokens);
}

}  // namespace quarnel::tokenize

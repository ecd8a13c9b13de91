// The compiled sequence: building the steps from the handlers, and the loop that runs them.
#include "quarnel/tokenize/detail/program.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace quarnel::tokenize::detail {

namespace {

const RepeatSetFacts* repeatSetOf(const Handler& h) noexcept {
  return static_cast<const RepeatSetFacts*>(h.Node()->Describe(describeRepeatSet));
}
const RepeatFacts* repeatOf(const Handler& h) noexcept {
  return static_cast<const RepeatFacts*>(h.Node()->Describe(describeRepeat));
}
const std::vector<Handler>* elementsOf(const Handler& h, int kind) noexcept {
  return static_cast<const std::vector<Handler>*>(h.Node()->Describe(kind));
}

// A node that fails as an empty Handler does when called.
const HandlerNode* emptyNode() {
  static const FnNode empty([](API&) -> bool { emptyHandlerCalled(); });
  return &empty;
}

}  // namespace

bool Program::isSimple(const Handler& h, int nesting) {
  if (h.Node() == nullptr) return false;
  if (runeSetOf(h) != nullptr || repeatSetOf(h) != nullptr ||
      h.Node()->Describe(describeStr) != nullptr) {
    return true;
  }
  const auto simple = [nesting](const Handler& element) { return isSimple(element, nesting); };
  if (const std::vector<Handler>* seq = elementsOf(h, describeSeq)) {
    return std::all_of(seq->begin(), seq->end(), simple);
  }
  if (const std::vector<Handler>* any = elementsOf(h, describeAny)) {
    return !any->empty() && std::all_of(any->begin(), any->end(), simple);
  }
  if (const RepeatFacts* optional = repeatOf(h)) {
    return optional->min == 0 && optional->max == 1 && nesting < maxNesting &&
           isSimple(optional->handler, nesting + 1);
  }
  return false;
}

void Program::compileSimple(const Handler& h) {
  if (const RuneSet* set = runeSetOf(h)) {
    ops_.push_back(Op{.kind = Op::One, .set = set});
    return;
  }
  if (const RepeatSetFacts* run = repeatSetOf(h)) {
    Op op{.kind = Op::Run, .set = &run->set, .min = run->min, .max = run->max};
    if (run->min == 0 && run->max == 1) op.kind = Op::Opt;
    if (run->min == 0 && run->max < 0) op.kind = Op::Star;
    if (run->min == 1 && run->max < 0) op.kind = Op::Plus;
    ops_.push_back(op);
    return;
  }
  if (const auto* text = static_cast<const std::vector<Rune>*>(h.Node()->Describe(describeStr))) {
    for (const Rune r : *text) ops_.push_back(Op{.kind = Op::Literal, .rune = r});
    return;
  }
  if (const std::vector<Handler>* seq = elementsOf(h, describeSeq)) {
    for (const Handler& element : *seq) compileSimple(element);
    return;
  }
  if (const std::vector<Handler>* any = elementsOf(h, describeAny)) {
    // The choice, then each alternative's steps, all but the last followed by a jump to the
    // step after the choice.
    // Its table is made first: the alternatives may hold choices of their own.
    const std::uint32_t choice = here();
    const std::size_t table    = picks_.size();
    picks_.emplace_back();
    ops_.push_back(
        Op{.kind = Op::Choice, .table = static_cast<std::uint32_t>(table), .node = h.Node()});
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> jumps;
    for (std::size_t i = 0; i < any->size(); ++i) {
      starts.push_back(here());
      compileSimple((*any)[i]);
      if (i + 1 < any->size()) {
        jumps.push_back(here());
        ops_.push_back(Op{.kind = Op::Jump});
      }
    }
    for (const std::uint32_t jump : jumps) ops_[jump].target = here();
    ops_[choice].target = here();
    Picks& picks        = picks_[table];
    std::fill(std::begin(picks.to), std::end(picks.to), noAlternative);
    for (std::size_t i = 0; i < any->size(); ++i) {
      const HandlerNode* node = (*any)[i].Node();
      for (std::uint32_t r = 0; r < 128; ++r) {
        if (!node->MayStartWithAscii(r)) continue;
        std::int32_t& to = picks.to[r];
        to = to == noAlternative ? static_cast<std::int32_t>(starts[i]) : severalAlternatives;
      }
    }
    return;
  }
  const RepeatFacts* optional = repeatOf(h);
  const std::uint32_t maybe   = here();
  ops_.push_back(Op{.kind = Op::Maybe, .node = optional->handler.Node()});
  compileSimple(optional->handler);
  ops_.push_back(Op{.kind = Op::MaybeEnd});
  ops_[maybe].target = here();
}

Program::Program(std::span<const Handler> handlers) {
  // Whether the steps read directly at this point (an Enter since the last handler called).
  bool direct      = false;
  const auto enter = [this, &direct] {
    if (!direct) ops_.push_back(Op{.kind = Op::Enter});
    direct = true;
  };
  for (const Handler& h : handlers) {
    if (h.Node() == nullptr) {
      // An empty Handler fails as it does when called.
      ops_.push_back(Op{.kind = Op::Direct, .direct = direct, .node = emptyNode()});
      direct = false;
      continue;
    }
    if (isSimple(h, 0)) {
      enter();
      compileSimple(h);
      continue;
    }
    if (const InlineToken* token = inlineTokenOf(h);
        token != nullptr && isSimple(token->Matched(), 0)) {
      enter();
      ops_.push_back(Op{.kind = Op::TokenBegin});
      compileSimple(token->Matched());
      ops_.push_back(Op{.kind = Op::TokenEnd, .token = token});
      continue;
    }
    if (const RepeatFacts* optional = repeatOf(h); optional != nullptr && optional->min == 0 &&
                                                   optional->max == 1 &&
                                                   optional->handler.Node() != nullptr) {
      // At most one match of a general handler: the repetition's own loop, in line.
      ops_.push_back(Op{.kind = Op::Optional, .direct = direct, .node = optional->handler.Node()});
    } else {
      ops_.push_back(
          Op{.kind = appendsOnly(h) ? Op::Direct : Op::Forked, .direct = direct, .node = h.Node()});
    }
    direct = false;
  }
  ops_.push_back(Op{.kind = Op::End, .direct = direct});
}

bool Program::Run(API& t) const {
  // The window read directly, in registers: the runes decoded so far and the read position.
  const Rune* data     = nullptr;
  std::int64_t decoded = 0;
  std::int64_t offset  = 0;
  const auto enter     = [&] {
    const DirectRead::Window window = DirectRead::Enter(t);
    data                            = window.Data;
    decoded                         = window.Decoded;
    offset                          = window.Offset;
  };
  // Whether a rune stands at the read position (it is decoded first when it has not been).
  const auto more = [&] {
    if (offset != decoded) [[likely]]
      return true;
    const DirectRead::Window window = DirectRead::More(t, offset);
    data                            = window.Data;
    decoded                         = window.Decoded;
    return offset != decoded;
  };
  // The optional parts being tried: where each started, and the step after it.
  std::int64_t maybeStart[maxNesting];
  std::uint32_t maybeNext[maxNesting];
  int nesting             = 0;
  std::int64_t tokenStart = 0;
  const Op* const ops     = ops_.data();
  const Op* op            = ops;
  for (;;) {
    switch (op->kind) {
      case Op::Enter:
        enter();
        ++op;
        continue;
      case Op::One:
        if (!more() || !op->set->Contains(data[offset])) break;
        ++offset;
        ++op;
        continue;
      case Op::Literal:
        if (!more() || data[offset] != op->rune) break;
        ++offset;
        ++op;
        continue;
      case Op::Opt:
        if (more() && op->set->Contains(data[offset])) ++offset;
        ++op;
        continue;
      case Op::Star: {
        const RuneSet& set = *op->set;
        while (more() && set.Contains(data[offset])) ++offset;
        ++op;
        continue;
      }
      case Op::Plus: {
        const RuneSet& set = *op->set;
        if (!more() || !set.Contains(data[offset])) break;
        ++offset;
        while (more() && set.Contains(data[offset])) ++offset;
        ++op;
        continue;
      }
      case Op::Run: {
        const RuneSet& set = *op->set;
        std::int64_t count = 0;
        while (count != op->max && more() && set.Contains(data[offset])) {
          ++offset;
          ++count;
        }
        if (count < op->min) break;
        ++op;
        continue;
      }
      case Op::Choice: {
        if (more()) {
          const auto next = static_cast<std::uint32_t>(data[offset]);
          if (next < 128) {
            const std::int32_t to = picks_[op->table].to[next];
            if (to == noAlternative) break;
            if (to >= 0) {
              op = ops + to;
              continue;
            }
          }
        }
        // Several alternatives, or a rune beyond ASCII: the choice itself decides.
        DirectRead::Leave(t, offset);
        const bool matched = op->node->Match(t);
        enter();
        if (!matched) break;
        op = ops + op->target;
        continue;
      }
      case Op::Jump:
        op = ops + op->target;
        continue;
      case Op::Maybe:
        if (offset != decoded) {
          const auto next = static_cast<std::uint32_t>(data[offset]);
          if (next < 128 && !op->node->MayStartWithAscii(next)) {
            op = ops + op->target;
            continue;
          }
        }
        maybeStart[nesting] = offset;
        maybeNext[nesting]  = op->target;
        ++nesting;
        ++op;
        continue;
      case Op::MaybeEnd:
        --nesting;
        ++op;
        continue;
      case Op::TokenBegin:
        tokenStart = offset;
        ++op;
        continue;
      case Op::TokenEnd: {
        DirectRead::Leave(t, offset);
        const std::span<const Rune> matched(data + tokenStart,
                                            static_cast<std::size_t>(offset - tokenStart));
        if (!op->token->MakeToken(t, matched)) return false;
        ++op;
        continue;
      }
      case Op::Direct:
        if (op->direct) DirectRead::Leave(t, offset);
        if (!op->node->Match(t)) return false;
        ++op;
        continue;
      case Op::Forked: {
        if (op->direct) DirectRead::Leave(t, offset);
        API& s = t.Fork();
        if (!op->node->Match(s)) return false;
        s.Merge();
        ++op;
        continue;
      }
      case Op::Optional: {
        if (op->direct) DirectRead::Leave(t, offset);
        // Skipped at once where it cannot start; else tried on a fork, kept when it matched.
        Rune next;
        if (!(t.PeekRuneFast(next) && static_cast<std::uint32_t>(next) < 128 &&
              !op->node->MayStartWithAscii(static_cast<std::uint32_t>(next)))) {
          API& s = t.Fork();
          if (op->node->Match(s)) {
            s.Merge();
          } else {
            s.Dispose();
          }
        }
        ++op;
        continue;
      }
      case Op::End:
        if (op->direct) DirectRead::Leave(t, offset);
        return true;
    }
    // A step read directly failed: the optional part it is in is put back and skipped, or the
    // whole sequence fails where it stopped.
    if (nesting == 0) {
      DirectRead::Leave(t, offset);
      return false;
    }
    --nesting;
    offset = maybeStart[nesting];
    op     = ops + maybeNext[nesting];
  }
}

}  // namespace quarnel::tokenize::detail

// The compiled sequence: building the steps from the handlers, and the loop that runs them.
#include "quarnel/tokenize/detail/program.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace quarnel::tokenize::detail {

namespace {

// Whether `n` is a bound a Run step holds (a negative one means none).
bool fitsStep(std::int64_t n) noexcept { return n <= std::numeric_limits<std::int32_t>::max(); }

// A node that fails as an empty Handler does when called.
const HandlerNode* emptyNode() {
  static const FnNode empty([](API&) -> bool { emptyHandlerCalled(); });
  return &empty;
}

// How many ASCII runes a match of `node` may start with.
int asciiStarters(const HandlerNode* node) noexcept {
  return std::popcount(node->StartAsciiBits(0)) + std::popcount(node->StartAsciiBits(1));
}

}  // namespace

bool Program::isSimple(const Handler& h, int nesting) {
  if (h.Node() == nullptr) return false;
  if (runeSetOf(h) != nullptr || h.Node()->Describe(describeStr) != nullptr) return true;
  if (const RepeatSetFacts* run = repeatSetOf(h)) return fitsStep(run->min) && fitsStep(run->max);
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
    add(Op::One).set = set;
    return;
  }
  if (const RepeatSetFacts* run = repeatSetOf(h)) {
    Op::Kind kind = Op::Run;
    if (run->min == 0 && run->max == 1) kind = Op::Opt;
    if (run->min == 0 && run->max < 0) kind = Op::Star;
    if (run->min == 1 && run->max < 0) kind = Op::Plus;
    Op& op   = add(kind);
    op.set   = &run->set;
    op.value = static_cast<std::int32_t>(run->min);
    op.bound = run->max < 0 ? -1 : static_cast<std::int32_t>(run->max);
    return;
  }
  if (const auto* text = static_cast<const std::vector<Rune>*>(h.Node()->Describe(describeStr))) {
    for (const Rune r : *text) add(Op::Literal).value = r;
    return;
  }
  if (const std::vector<Handler>* seq = elementsOf(h, describeSeq)) {
    for (const Handler& element : *seq) compileSimple(element);
    return;
  }
  if (const std::vector<Handler>* any = elementsOf(h, describeAny)) {
    compileChoice(h, *any);
    return;
  }
  compileOptional(repeatOf(h)->handler);
}

void Program::compileChoice(const Handler& h, const std::vector<Handler>& alternatives) {
  // The choice, then each alternative's steps, all but the last followed by a jump to the step
  // after the choice. The runes pick the alternative, so their order is free: the one with the
  // most first runes goes last, where no jump follows. The table is made first, as the
  // alternatives may hold choices of their own.
  const std::uint32_t choice = here();
  const std::size_t table    = picks_.size();
  picks_.emplace_back();
  Op& op   = add(Op::Choice);
  op.value = static_cast<std::int32_t>(table);
  op.node  = h.Node();
  std::vector<std::size_t> order(alternatives.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&alternatives](std::size_t a, std::size_t b) {
    return asciiStarters(alternatives[a].Node()) < asciiStarters(alternatives[b].Node());
  });
  std::vector<std::uint32_t> starts(alternatives.size());
  std::vector<std::uint32_t> jumps;
  for (std::size_t k = 0; k < order.size(); ++k) {
    starts[order[k]] = here();
    compileSimple(alternatives[order[k]]);
    if (k + 1 < order.size()) {
      jumps.push_back(here());
      add(Op::Jump);
    }
  }
  for (const std::uint32_t jump : jumps) ops_[jump].target = here();
  ops_[choice].target = here();
  Picks& picks        = picks_[table];
  std::fill(std::begin(picks.to), std::end(picks.to), noAlternative);
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    const HandlerNode* node = alternatives[i].Node();
    for (std::uint32_t r = 0; r < 128; ++r) {
      if (!node->MayStartWithAscii(r)) continue;
      std::int32_t& to = picks.to[r];
      to = to == noAlternative ? static_cast<std::int32_t>(starts[i]) : severalAlternatives;
    }
  }
}

void Program::compileOptional(const Handler& body) {
  // A part that starts with a rune set tests it in the Maybe step itself.
  const std::uint32_t maybe       = here();
  const std::vector<Handler>* seq = elementsOf(body, describeSeq);
  if (const RuneSet* set = runeSetOf(body)) {
    add(Op::MaybeSet).set = set;
  } else if (seq != nullptr && !seq->empty() && runeSetOf(seq->front()) != nullptr) {
    add(Op::MaybeSet).set = runeSetOf(seq->front());
    for (std::size_t i = 1; i < seq->size(); ++i) compileSimple((*seq)[i]);
  } else {
    add(Op::Maybe).node = body.Node();
    compileSimple(body);
  }
  add(Op::MaybeEnd);
  ops_[maybe].target = here();
}

Program::Program(std::span<const Handler> handlers) {
  // Whether the steps read directly at this point (an Enter since the last handler called).
  bool direct      = false;
  const auto enter = [this, &direct] {
    if (!direct) add(Op::Enter);
    direct = true;
  };
  const auto call = [this, &direct](Op::Kind kind, const HandlerNode* node) {
    Op& op    = add(kind);
    op.direct = direct;
    op.node   = node;
    direct    = false;
  };
  for (const Handler& h : handlers) {
    if (h.Node() == nullptr) {
      // An empty Handler fails as it does when called.
      call(Op::Direct, emptyNode());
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
      add(Op::TokenBegin);
      compileSimple(token->Matched());
      add(Op::TokenEnd).token = token;
      continue;
    }
    if (const RepeatFacts* optional = repeatOf(h); optional != nullptr && optional->min == 0 &&
                                                   optional->max == 1 &&
                                                   optional->handler.Node() != nullptr) {
      // At most one match of a general handler: the repetition's own loop, in line.
      call(Op::Optional, optional->handler.Node());
    } else {
      call(appendsOnly(h) ? Op::Direct : Op::Forked, h.Node());
    }
  }
  add(Op::End).direct = direct;
  // Run starts reading before its loop when the first step would.
  if (ops_.front().kind == Op::Enter) {
    startsDirect_ = true;
    first_        = 1;
    if (ops_[1].kind == Op::TokenBegin) first_ = 2;
  }
  straight_ = startsDirect_ && std::all_of(ops_.begin() + first_, ops_.end(), [](const Op& op) {
                return op.kind <= Op::Run || op.kind == Op::End;
              });
}

bool Program::runStraight(API& t) const {
  const DirectRead::Window window = DirectRead::Enter(t);
  const Rune* data                = window.Data;
  std::int64_t decoded            = window.Decoded;
  std::int64_t offset             = window.Offset;
  const auto more                 = [&] {
    if (offset != decoded) [[likely]]
      return true;
    const DirectRead::Window more = DirectRead::More(t, offset);
    data                          = more.Data;
    decoded                       = more.Decoded;
    return offset != decoded;
  };
  for (const Op* op = ops_.data() + first_;; ++op) {
    bool matched = true;
    switch (op->kind) {
      case Op::One:
        matched = more() && op->set->Contains(data[offset]);
        offset += matched;
        break;
      case Op::Literal:
        matched = more() && data[offset] == op->value;
        offset += matched;
        break;
      case Op::Opt:
        if (more() && op->set->Contains(data[offset])) ++offset;
        break;
      case Op::Star: {
        const RuneSet& set = *op->set;
        while (more() && set.Contains(data[offset])) ++offset;
        break;
      }
      case Op::Plus: {
        const RuneSet& set = *op->set;
        matched            = more() && set.Contains(data[offset]);
        if (!matched) break;
        ++offset;
        while (more() && set.Contains(data[offset])) ++offset;
        break;
      }
      case Op::Run: {
        const RuneSet& set = *op->set;
        std::int32_t count = 0;
        while (count != op->bound && more() && set.Contains(data[offset])) {
          ++offset;
          ++count;
        }
        matched = count >= op->value;
        break;
      }
      default:
        // End: a straight program holds no other step.
        DirectRead::Leave(t, offset);
        return true;
    }
    if (!matched) {
      DirectRead::Leave(t, offset);
      return false;
    }
  }
}

bool Program::runAll(API& t) const {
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
  int nesting = 0;
  if (startsDirect_) enter();
  std::int64_t tokenStart = offset;
  const Op* const ops     = ops_.data();
  const Op* op            = ops + first_;
  for (;;) {
    switch (op->kind) {
      case Op::One:
        if (!more() || !op->set->Contains(data[offset])) break;
        ++offset;
        ++op;
        continue;
      case Op::Literal:
        if (!more() || data[offset] != op->value) break;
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
        std::int32_t count = 0;
        while (count != op->bound && more() && set.Contains(data[offset])) {
          ++offset;
          ++count;
        }
        if (count < op->value) break;
        ++op;
        continue;
      }
      case Op::Choice: {
        if (more()) {
          const auto next = static_cast<std::uint32_t>(data[offset]);
          if (next < 128) {
            const std::int32_t to = picks_[static_cast<std::size_t>(op->value)].to[next];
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
      case Op::MaybeSet:
        if (!more() || !op->set->Contains(data[offset])) {
          op = ops + op->target;
          continue;
        }
        maybeStart[nesting] = offset;
        maybeNext[nesting]  = op->target;
        ++nesting;
        ++offset;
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
      case Op::Enter:
        enter();
        ++op;
        continue;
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
      default:
        // Every kind is handled above: no range check is needed to dispatch.
        __builtin_unreachable();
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

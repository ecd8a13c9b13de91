// The decoder's entry and the vocabulary's construction.
#include "velkor/parse/parse.hpp"

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <span>

#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

bool detail::onePass = VELKOR_ONE_PASS != 0;

Vocabulary::Vocabulary() {
  buildSharedMatchers();
  buildHeaderMatchers();
  buildKeyMatchers();
}

void Vocabulary::buildValueMatchers() {
  buildSharedValueMatchers();
  buildValueDetectors();
  buildArrayMatchers();
  buildBooleanValues();
  buildInlineTableMatchers();
  buildPlainStringMatchers();
  buildCommonNumberMatcher();
  buildCommonDateTimeMatcher();
}

void Vocabulary::buildOnce(std::atomic<bool>& built, Build build) const {
  const std::lock_guard<std::mutex> lock(buildLock_);
  if (built.load(std::memory_order_relaxed)) return;
  // The vocabulary is made writable (vocabulary()); the parts being built are read by no one
  // until `built` says they are done.
  auto* self = const_cast<Vocabulary*>(this);
  (self->*build)();
  built.store(true, std::memory_order_release);
}

void Vocabulary::buildTomlForms() {
  buildSharedTomlMatchers();
  buildArrayTomlMatchers();
}

const Vocabulary& Vocabulary::complete() const {
  needValues();
  needStrings();
  needNumbers();
  needDateTimes();
  needTomlForms();
  needLongNumbers();
  return *this;
}

TokenHandler runeSetMatcher(const RuneClass& runes) {
  // The ASCII members are one set; the runes beyond ASCII, one set made once for each choice,
  // fuse with it into one (MatchAny).
  Rune members[128];
  std::size_t count = 0;
  for (int word = 0; word < 2; ++word) {
    for (std::uint64_t left = runes.ascii[word]; left != 0; left &= left - 1) {
      members[count++] = word * 64 + std::countr_zero(left);
    }
  }
  TokenHandler ascii = quarnel::tokenize::MatchRunes(std::span<const Rune>(members, count));
  switch (runes.beyond) {
    case BeyondAscii::none:
      break;
    case BeyondAscii::valid: {
      static const TokenHandler valid =
          quarnel::tokenize::MatchAny(quarnel::tokenize::MatchRuneRange(0x80, 0xFFFC),
                                      quarnel::tokenize::MatchRuneRange(0xFFFE, 0x10FFFF));
      return quarnel::tokenize::MatchAny(ascii, valid);
    }
    case BeyondAscii::all: {
      static const TokenHandler all = quarnel::tokenize::MatchRuneRange(0x80, 0x10FFFF);
      return quarnel::tokenize::MatchAny(ascii, all);
    }
  }
  return ascii;
}

const Vocabulary& vocabulary() {
  // Kept until the process ends, never destroyed: taking its many matchers apart at exit would
  // cost the decoder command a good part of its start-up again. Made writable, for the parts
  // built on first use.
  static const Vocabulary* const built = new Vocabulary;
  return *built;
}

parser::parser(ast::Document* doc, Rules rules, int depth)
    : doc(doc), rules_(rules), classic_(rules == Rules::Classic), v_(vocabulary()), depth_(depth) {
  doc->SetRules(classic_ ? ast::TableRules::Classic : ast::TableRules::Toml);
  if (!classic_) v_.needTomlForms();
}

bool parser::tooDeep(quarnel::parse::API& api) {
  if (depth_ < MaxNestingDepth) return false;
  api.Error("nesting too deep: more than %d levels of arrays and inline tables", MaxNestingDepth);
  return true;
}

ParseResult detail::runGrammar(
    const Options& options, const std::function<quarnel::Error(const quarnel::parse::Func&)>& run) {
  ast::Document doc = ast::NewDocument();
  parser grammar(&doc, options.rules);
  const quarnel::parse::Func runner = quarnel::parse::NewWithoutSanityChecks(
      [&grammar](quarnel::parse::API& api) { grammar.startDocument(api); });
  quarnel::Error err = run(runner);
  doc.Finish();
  return ParseResult{doc.Root(), std::move(err)};
}

}  // namespace velkor::parse

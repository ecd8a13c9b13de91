// Keys (bare, quoted and dotted) and key/value lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

// A bare key of one part and its assignment, in one pass: the runes parseKey and
// startAssignment read for a key and " = " when no dot follows the key. It refuses every other
// start of a key/value line, which they read themselves.
// Nor does it take a key or blanks of a run or more, which they read in runs.
bool matchBareKeyAssignment(quarnel::tokenize::API& t) {
  RuneScanner s(t);
  const std::int64_t key = s.TakeIn<runes::bareKey>(runChunk);
  if (key == 0 || key == runChunk || !takeShortBlanks(s)) return false;
  if (!s.TakeRune('=')) return false;
  return takeShortBlanks(s);
}

static_assert(runChunk == 4096, "takeShortBlanks takes blanks up to runChunk");

// Adds the `count` runes of a match to `read`, a count of runes taken (-1 once lost): a match
// of a run or more may be followed by more runs, which are not counted.
void countRead(std::int64_t& read, std::int64_t count) noexcept {
  read = read < 0 || count >= runChunk ? -1 : read + count;
}

// Appends to `texts` the text of ASCII runes (a bare key's), each narrowed to its byte.
void appendAsciiText(std::vector<std::string>& texts, std::span<const Rune> runes) {
  const std::size_t n = runes.size();
  // Written through a pointer read once: a store through the string's own operator[] may, for
  // all the compiler knows, change the string.
  char* out = texts.emplace_back(n, '\0').data();
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(runes[i]);
}

}  // namespace

void Vocabulary::buildKeyMatchers() {
  keyAssignment         = c.Seq(whitespace, a.Equal, whitespace);
  bareKey               = c.OneOrMore(bareKeyRune);
  keySeparatorDot       = c.Seq(whitespace, a.Dot, whitespace);
  bareKeyAssignment     = scanner(runes::bareKey, matchBareKeyAssignment);
  keyAssignmentInRuns   = c.Seq(whitespace, a.Equal, blanksUpToRun);
  keySeparatorDotInRuns = c.Seq(blanksUpToRun, a.Dot, blanksUpToRun);
  bareKeyRun            = c.MinMax(1, runChunk, bareKeyRune);
  // What parseKey and startAssignment read for a key and " = " when no dot follows the key, the
  // key and the blanks in runs. A key of more than a run stops it short of "=", and so do
  // blanks before "=" of more than a run.
  bareKeyAssignmentInRuns = c.Seq(bareKeyRun, blanksUpToRun, a.Equal, blanksUpToRun);
}

void parser::startKeyValuePair(quarnel::parse::API& api) {
  key_.clear();
  ast::Position where = placeHere(api);
  // parseKey, then startAssignment: the driver comes here where acceptBareKeyValuePair has
  // found no bare key and "=" in one match. The key and "=" stand on one line:
  // where the runes they took are counted, the value stands as many runes further on.
  std::int64_t read = 0;
  if (!parseKey(api, key_, &read)) return;
  if (!api.Handle([this, &read](quarnel::parse::API& on) { startAssignment(on, &read); })) {
    return;
  }
  if (read >= 0) valueAfterKey(where, static_cast<std::uint64_t>(read));
  finishKeyValuePair(api, where);
}

bool parser::acceptBareKeyValuePair(quarnel::parse::API& api) {
  key_.clear();
  ast::Position where = placeHere(api);
  if (!acceptBareKeyAssignment(api, key_, &where)) return false;
  finishKeyValuePair(api, where);
  return true;
}

void parser::finishKeyValuePair(quarnel::parse::API& api, ast::Position where) {
  if (where.ValueLine == 0) valueAt(where, api.Cursor());
  multiLine_       = false;
  auto [value, ok] = parseValue(api);
  if (!ok) return;
  const ast::detail::Kind kind = value->Type.kind();
  // The key's last part moves into the table; key_ is cleared before the next key.
  if (const quarnel::Error err = doc->SetKeyValuePair(std::move(key_), std::move(value), where)) {
    api.Error("%s", err.Message());
    return;
  }
  if (acceptEndOfLineOrComment(api)) {
    countLineEnd(kind);
  } else if (!api.IsStoppedOrInError()) {
    expectedAfterBlanks(api, "end of line");
  }
}

// The key, the blanks and comment after the value and the value itself, unless it is an array,
// a table or a multi-line string, hold no line feed: the line ends the one the key stands on.
void parser::countLineEnd(ast::detail::Kind kind) noexcept {
  using ast::detail::Kind;
  switch (kind) {
    case Kind::String:
      if (multiLine_) break;
      [[fallthrough]];
    case Kind::Integer:
    case Kind::Float:
    case Kind::Bool:
    case Kind::DateTime:
    case Kind::DateTimeLocal:
    case Kind::Date:
    case Kind::Time:
      if (line_ < 0) return;
      ++line_;
      column_ = 0;
      return;
    default:
      break;
  }
  line_ = column_ = -1;
}

bool parser::acceptBareKeyAssignment(quarnel::parse::API& api, ast::Key& key,
                                     ast::Position* where) {
  if (!api.Accept(shortcutOr(v_.bareKeyAssignment, v_.bareKeyAssignmentInRuns))) return false;
  const std::span<const Rune> runes = api.Result().RuneView();
  // The key ends where the blanks before "=" start: found from the end, past the blanks after
  // "=", the "=" and the blanks before it, none of which a bare key holds.
  std::size_t end = runes.size();
  while (runes[end - 1] == ' ' || runes[end - 1] == '\t') --end;
  --end;  // the "="
  while (runes[end - 1] == ' ' || runes[end - 1] == '\t') --end;
  appendAsciiText(key, runes.first(end));
  // Only a match of a run or more can end in a full run of blanks (acceptMoreBlanks).
  if (runes.size() >= static_cast<std::size_t>(runChunk)) {
    acceptBlankRuns(api);
    if (where != nullptr) valueAt(*where, api.Cursor());
  } else if (where != nullptr) {
    valueAfterKey(*where, runes.size());
  }
  return true;
}

// Reads the parts of a key one after the other, as long as a dot follows a part. A bare part is
// read in runs.
// With `read`, the runes taken are added to it where each part and dot was one match (a quoted
// part as its reader counted it); -1 marks the count lost.
bool parser::parseKey(quarnel::parse::API& api, ast::Key& key, std::int64_t* read) {
  readPastBlanks_     = false;
  std::int64_t lost   = 0;
  std::int64_t& runes = read != nullptr ? *read : lost;
  do {
    if (api.Accept(v_.bareKeyRun)) {
      if (api.Result().RuneCount() < runChunk) {
        countRead(runes, api.Result().RuneCount());
        appendAsciiText(key, api.Result().RuneView());
      } else {
        runes = -1;
        key.push_back(acceptBareKeyRest(api));
      }
    } else if (api.Peek(v_.a.SingleQuote)) {
      auto [part, ok] = parseLiteralString("key", api);
      if (!ok) return false;
      countRead(runes, stringRunes_);
      key.push_back(std::move(part));
    } else if (api.Peek(v_.a.DoubleQuote)) {
      auto [part, ok] = parseBasicString("key", api);
      if (!ok) return false;
      countRead(runes, stringRunes_);
      key.push_back(std::move(part));
    } else {
      api.Expected("a key name");
      return false;
    }
  } while (parseEndOfKeyOrDot(api, runes));
  return true;
}

// The runs are kept apart until the last one, so the part is made at its size: growing it run
// by run would hold up to three times its size while it moves to a larger block.
std::string parser::acceptBareKeyRest(quarnel::parse::API& api) {
  std::vector<std::string> runs;
  std::size_t size = 0;
  do {
    appendAsciiText(runs, api.Result().RuneView());
    size += runs.back().size();
  } while (api.Result().RuneCount() == runChunk && api.Accept(v_.bareKeyRun));
  std::string part;
  part.reserve(size);
  for (std::string& run : runs) {
    part += run;
    std::string().swap(run);
  }
  return part;
}

// The blanks before a dot are consumed only together with the dot, unless they are more than a
// run: those are read in runs before it can be told what follows them, and an error about what
// follows is then placed where they start (expectedAfterBlanks).
bool parser::parseEndOfKeyOrDot(quarnel::parse::API& api) {
  std::int64_t lost = 0;
  return parseEndOfKeyOrDot(api, lost);
}

bool parser::parseEndOfKeyOrDot(quarnel::parse::API& api, std::int64_t& read) {
  if (!api.Accept(v_.keySeparatorDotInRuns)) {
    if (!api.Peek(v_.longBlanks)) return false;
    read        = -1;
    blanksFrom_ = api.Cursor();
    acceptBlankRuns(api);
    readPastBlanks_ = true;
    if (!api.Accept(v_.keySeparatorDotInRuns)) return false;
    readPastBlanks_ = false;
  }
  countRead(read, api.Result().RuneCount());
  acceptMoreBlanks(api);
  return true;
}

void parser::startAssignment(quarnel::parse::API& api, std::int64_t* read) {
  if (!api.Accept(v_.keyAssignmentInRuns)) {
    expectedAfterBlanks(api, "a value assignment");
    return;
  }
  if (read != nullptr) countRead(*read, api.Result().RuneCount());
  acceptMoreBlanks(api);
}

}  // namespace velkor::parse

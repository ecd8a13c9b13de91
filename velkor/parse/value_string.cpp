// Strings: basic, literal, multi-line basic and multi-line literal. The single-line readers
// also read quoted keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "quarnel/unicode/unicode.hpp"
#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

// Appends the UTF-8 text of `runes` (each as quarnel::unicode::AppendRune writes it): ASCII runes
// alone are narrowed in one loop; otherwise the room for the whole is made at once and each rune
// encoded into it.
void appendRunes(std::string& text, std::span<const Rune> runes) {
  const std::size_t n = runes.size();
  std::uint32_t any   = 0;
  for (const Rune r : runes) any |= static_cast<std::uint32_t>(r);
  std::size_t at = text.size();
  if (any < 0x80) {
    text.resize(at + n);
    char* out = text.data() + at;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(runes[i]);
    return;
  }
  // The bytes AppendRune writes.
  std::size_t bytes = 0;
  for (const Rune r : runes) bytes += static_cast<std::size_t>(quarnel::unicode::RuneLen(r));
  // Grown as appending would grow it, so that a text made of many runs is not moved each time.
  if (text.capacity() < at + bytes) text.reserve(std::max(at + bytes, 2 * text.capacity()));
  text.resize(at + bytes);
  char* out = text.data() + at;
  for (const Rune r : runes) {
    if (static_cast<std::uint32_t>(r) < 0x80) {
      *out++ = static_cast<char>(r);
    } else {
      out += quarnel::unicode::EncodeRune(out, r);
    }
  }
}

// Appends the runes of the last match to `text` as UTF-8.
void appendResult(quarnel::parse::API& api, std::string& text) {
  appendRunes(text, api.Result().RuneView());
}

// The rune of the last match (a peeked control character).
Rune peekedRune(quarnel::parse::API& api) { return api.Result().RuneView()[0]; }

ValueResult stringValue(TextResult read) {
  if (!read.second) return {nullptr, false};
  return {ast::NewValue(ast::TypeString, std::move(read.first)), true};
}

const TextResult failed{};

// A string of plain runes only, shorter than a run, between its quotes `quote`: what the
// single-line readers' loops read as one run and the closing quote. It refuses every other
// string, which they read themselves, and an empty one followed by a third quote, which starts
// a multi-line string where a value may stand.
template <const RuneClass& plainRunes>
bool matchPlainString(quarnel::tokenize::API& t, Rune quote) {
  RuneScanner s(t);
  if (!s.TakeRune(quote)) return false;
  const std::int64_t plain = s.TakeIn<plainRunes>(runChunk);
  return plain < runChunk && s.TakeRune(quote) && (plain > 0 || s.Next() != quote);
}

// The text between the quotes of a plainBasicString or plainLiteralString match.
TextResult quotedText(quarnel::parse::API& api) {
  const std::span<const Rune> runes = api.Result().RuneView();
  std::string text;
  appendRunes(text, runes.subspan(1, runes.size() - 2));
  return {std::move(text), true};
}

}  // namespace

void Vocabulary::buildStringMatchers() {
  doubleQuote3        = a.Str("\"\"\"");
  singleQuote3        = a.Str("'''");
  validEscapeChar     = a.Runes('b', 't', 'n', 'f', 'r', '"', '\\');
  shortEscape         = c.Seq(a.Backslash, validEscapeChar);
  shortUTF8Escape     = c.Seq(a.Backslash, a.Rune('u'), hexDigit.Times(4));
  longUTF8Escape      = c.Seq(a.Backslash, a.Rune('U'), hexDigit.Times(8));
  validEscape         = c.Any(shortEscape, shortUTF8Escape, longUTF8Escape);
  lineEndingBackslash = c.Seq(a.Backslash, whitespace, newline, whitespaceInclNewlines.Optional());
  lineEndingBackslashInRuns = c.Seq(a.Backslash, blanksUpToRun, newline,
                                    c.MinMax(0, runChunk, c.Any(a.Runes(' ', '\t', '\n'), a.CRLF)));
  backslashAndBlanks        = c.Seq(a.Backslash, blanksUpToRun);

  multiLineBasicOpen   = c.Seq(doubleQuote3, newline.Optional());
  multiLineLiteralOpen = c.Seq(singleQuote3, newline.Optional());
  closeDoubleQuote     = m.Drop(a.DoubleQuote);
  closeSingleQuote     = m.Drop(a.SingleQuote);
  closeDoubleQuote3    = m.Drop(doubleQuote3);
  closeSingleQuote3    = m.Drop(singleQuote3);

  // The runes each reader's loop takes one by one as themselves, with no other step of the loop
  // applying first, so that a run of them gives the same text, errors and positions:
  //   basic:             no control character, backslash, double quote or U+FFFD (which the
  //                      loop tells apart from an invalid byte);
  //   literal:           a tab, or no control character, single quote or U+FFFD;
  //   multi-line basic:  a line feed (a newline of its own), or a basic-string rune;
  //   multi-line literal: a line feed, or a literal-string rune.
  // A CR stays out: as part of CR LF it is taken as one LF, alone it is refused.
  const auto run = [this](const RuneClass& runes) {
    return c.MinMax(1, runChunk, runeSetMatcher(runes));
  };
  basicStringRun              = run(runes::basicString);
  literalStringRun            = run(runes::literalString);
  multiLineBasicStringRun     = run(runes::basicString.With("\n"));
  multiLineLiteralStringRun   = run(runes::literalString.With("\n"));
  basicStringRunToml          = run(runes::basicStringToml);
  multiLineBasicStringRunToml = run(runes::basicStringToml.With("\n"));
  // The longest close first: five quotes are two of the text and the closing three.
  closeDoubleQuote3Toml = c.Any(a.Str("\"\"").Then(closeDoubleQuote3),
                                a.DoubleQuote.Then(closeDoubleQuote3), closeDoubleQuote3);
  closeSingleQuote3Toml = c.Any(a.Str("''").Then(closeSingleQuote3),
                                a.SingleQuote.Then(closeSingleQuote3), closeSingleQuote3);
  hexEscape             = c.Seq(a.Backslash, a.Rune('x'), hexDigit.Times(2));
  validEscape110 = c.Any(c.Seq(a.Backslash, a.Runes('b', 't', 'n', 'f', 'r', 'e', '"', '\\')),
                         hexEscape, shortUTF8Escape, longUTF8Escape);
}

void Vocabulary::buildPlainStringMatchers() {
  plainBasicString   = scanner(runesOf("\""), [](quarnel::tokenize::API& t) {
    return matchPlainString<runes::basicString>(t, '"');
  });
  plainLiteralString = scanner(runesOf("'"), [](quarnel::tokenize::API& t) {
    return matchPlainString<runes::literalString>(t, '\'');
  });
  // A string of plain runes between its quotes: what the single-line readers' loops read as one
  // run and the closing quote. An empty string is left to them: it may start a multi-line one.
  const auto plainString = [this](const TokenHandler& quote, const RuneClass& runes) {
    return c.Seq(quote, c.MinMax(1, runChunk - 1, runeSetMatcher(runes)), quote);
  };
  plainBasicStringInRuns   = plainString(a.DoubleQuote, runes::basicString);
  plainLiteralStringInRuns = plainString(a.SingleQuote, runes::literalString);
}

// Each loop first takes a run of plain runes (see the string runs above); every other rune goes
// through the steps in their order, the first that applies deciding the turn. A U+FFFD read for a
// byte that is not valid UTF-8 is refused; one the input encodes is a rune like any other.

ValueResult parser::acceptPlainString(quarnel::parse::API& api) {
  if (api.Accept(shortcutOr(v_.plainBasicString, v_.plainBasicStringInRuns)) ||
      api.Accept(shortcutOr(v_.plainLiteralString, v_.plainLiteralStringInRuns))) {
    return stringValue(quotedText(api));
  }
  return {nullptr, false};
}

ValueResult parser::parseString(quarnel::parse::API& api) {
  // What parseBasicString and parseLiteralString read first, without the peeks before them.
  if (api.Accept(shortcutOr(v_.plainBasicString, v_.plainBasicStringInRuns)) ||
      api.Accept(shortcutOr(v_.plainLiteralString, v_.plainLiteralStringInRuns))) {
    return stringValue(quotedText(api));
  }
  v_.needStrings();
  if (api.Peek(v_.doubleQuote3)) return stringValue(parseMultiLineBasicString(api));
  if (api.Peek(v_.a.DoubleQuote)) return stringValue(parseBasicString("string value", api));
  if (api.Peek(v_.singleQuote3)) return stringValue(parseMultiLineLiteralString(api));
  if (api.Peek(v_.a.SingleQuote)) return stringValue(parseLiteralString("string value", api));
  api.Expected("a string value");
  return {nullptr, false};
}

TextResult parser::parseBasicString(std::string_view name, quarnel::parse::API& api) {
  if (api.Accept(shortcutOr(v_.plainBasicString, v_.plainBasicStringInRuns))) {
    stringRunes_ = api.Result().RuneCount();
    return quotedText(api);
  }
  v_.needStrings();
  if (!api.Accept(v_.a.DoubleQuote)) {
    api.Expected("opening quotation marks");
    return failed;
  }
  const TokenHandler& run    = classic_ ? v_.basicStringRun : v_.basicStringRunToml;
  const TokenHandler& escape = rules_ == Rules::Toml110 ? v_.validEscape110 : v_.validEscape;
  std::string text;
  std::int64_t taken = 1;  // the runes read, the quotes included
  for (;;) {
    if (api.Accept(run)) {
      taken += api.Result().RuneCount();
      appendResult(api, text);
    } else if (api.Peek(v_.controlCharacter)) {
      api.Error("invalid character in %s: %q (must be escaped)", name, peekedRune(api));
      return failed;
    } else if (api.Accept(escape)) {
      taken += api.Result().RuneCount();
      if (!appendEscapedRune(api, text)) return failed;
    } else if (api.Peek(v_.a.Backslash)) {
      api.Error("invalid escape sequence");
      return failed;
    } else if (api.Accept(v_.closeDoubleQuote)) {
      stringRunes_ = taken + 1;  // the quote, which the match drops
      return {std::move(text), true};
    } else if (api.Peek(v_.a.InvalidByte)) {
      api.Error("invalid UTF8 rune");
      return failed;
    } else if (api.Accept(v_.a.AnyRune)) {
      ++taken;
      appendResult(api, text);
    } else {
      api.Expected("closing quotation marks");
      return failed;
    }
  }
}

TextResult parser::parseLiteralString(std::string_view name, quarnel::parse::API& api) {
  if (api.Accept(shortcutOr(v_.plainLiteralString, v_.plainLiteralStringInRuns))) {
    stringRunes_ = api.Result().RuneCount();
    return quotedText(api);
  }
  v_.needStrings();
  if (!api.Accept(v_.a.SingleQuote)) {
    api.Expected("opening single quote");
    return failed;
  }
  std::string text;
  std::int64_t taken = 1;  // the runes read, the quotes included
  for (;;) {
    if (api.Accept(v_.literalStringRun)) {
      taken += api.Result().RuneCount();
      appendResult(api, text);
    } else if (api.Accept(v_.closeSingleQuote)) {
      stringRunes_ = taken + 1;  // the quote, which the match drops
      return {std::move(text), true};
    } else if (api.Accept(v_.a.Tab)) {
      ++taken;
      text.push_back('\t');
    } else if (api.Peek(v_.controlCharacter)) {
      api.Error("invalid character in %s: %q (no control chars allowed, except for tab)", name,
                peekedRune(api));
      return failed;
    } else if (api.Peek(v_.a.InvalidByte)) {
      api.Error("invalid UTF8 rune");
      return failed;
    } else if (api.Accept(v_.a.AnyRune)) {
      ++taken;
      appendResult(api, text);
    } else {
      api.Expected("closing single quote");
      return failed;
    }
  }
}

// One newline right after the opening quotes is not part of the text; CR LF is kept as LF. A
// backslash at the end of a line takes the newline and all blanks and newlines after it.
TextResult parser::parseMultiLineBasicString(quarnel::parse::API& api) {
  multiLine_ = true;
  if (!api.Accept(v_.multiLineBasicOpen)) {
    api.Expected("opening three quotation marks");
    return failed;
  }
  const TokenHandler& run = classic_ ? v_.multiLineBasicStringRun : v_.multiLineBasicStringRunToml;
  const TokenHandler& escape = rules_ == Rules::Toml110 ? v_.validEscape110 : v_.validEscape;
  const TokenHandler& close  = classic_ ? v_.closeDoubleQuote3 : v_.closeDoubleQuote3Toml;
  std::string text;
  for (;;) {
    if (api.Accept(run)) {
      appendResult(api, text);
    } else if (api.Accept(v_.newline)) {
      text.push_back('\n');
    } else if (api.Peek(v_.controlCharacter)) {
      api.Error("invalid character in multi-line basic string: %q (must be escaped)",
                peekedRune(api));
      return failed;
    } else if (api.Accept(escape)) {
      if (!appendEscapedRune(api, text)) return failed;
    } else if (api.Accept(v_.lineEndingBackslashInRuns)) {
      // Nothing is appended; blank space beyond the run is read in runs.
      if (api.Result().RuneCount() >= runChunk) {
        while (api.Accept(v_.blankSpaceRun)) {
        }
      }
    } else if (api.Peek(v_.a.Backslash)) {
      if (!acceptLongLineEndingBackslash(api)) return failed;
    } else if (api.Accept(close)) {
      if (!classic_) appendResult(api, text);  // the quotes just inside the close
      return {std::move(text), true};
    } else if (api.Accept(v_.a.ValidRune) || api.Accept(v_.encodedReplacement)) {
      appendResult(api, text);
    } else {
      if (api.Peek(v_.a.InvalidRune)) {
        api.Error("invalid UTF8 rune");
      } else {
        api.Expected("closing three quotation marks");
      }
      return failed;
    }
  }
}

bool parser::acceptLongLineEndingBackslash(quarnel::parse::API& api) {
  const quarnel::tokenize::Cursor at = api.Cursor();
  api.Accept(v_.backslashAndBlanks);
  acceptMoreBlanks(api);
  if (!api.Accept(v_.newline)) {
    api.ErrorAt(at, "invalid escape sequence");
    return false;
  }
  while (api.Accept(v_.blankSpaceRun)) {
  }
  return true;
}

TextResult parser::parseMultiLineLiteralString(quarnel::parse::API& api) {
  multiLine_ = true;
  if (!api.Accept(v_.multiLineLiteralOpen)) {
    api.Expected("opening three single quotes");
    return failed;
  }
  const TokenHandler& close = classic_ ? v_.closeSingleQuote3 : v_.closeSingleQuote3Toml;
  std::string text;
  for (;;) {
    if (api.Accept(v_.multiLineLiteralStringRun)) {
      appendResult(api, text);
    } else if (api.Accept(close)) {
      if (!classic_) appendResult(api, text);  // the quotes just inside the close
      return {std::move(text), true};
    } else if (api.Accept(v_.a.Tab)) {
      text.push_back('\t');
    } else if (api.Accept(v_.newline)) {
      text.push_back('\n');
    } else if (api.Peek(v_.controlCharacter)) {
      api.Error(
          "invalid character in literal string: %q (no control chars allowed, except for tab and "
          "newline)",
          peekedRune(api));
      return failed;
    } else if (api.Accept(v_.a.ValidRune) || api.Accept(v_.encodedReplacement)) {
      appendResult(api, text);
    } else {
      if (api.Peek(v_.a.InvalidRune)) {
        api.Error("invalid UTF8 rune");
      } else {
        api.Expected("closing three single quotes");
      }
      return failed;
    }
  }
}

bool appendEscapedRune(quarnel::parse::API& api, std::string& builder) {
  const std::span<const Rune> escape = api.Result().RuneView();
  switch (escape[1]) {
    case '"':
      builder.push_back('"');
      return true;
    case '\\':
      builder.push_back('\\');
      return true;
    case 'b':
      builder.push_back('\b');
      return true;
    case 'f':
      builder.push_back('\f');
      return true;
    case 'n':
      builder.push_back('\n');
      return true;
    case 'r':
      builder.push_back('\r');
      return true;
    case 't':
      builder.push_back('\t');
      return true;
    case 'e':
      builder.push_back('\x1B');
      return true;
    default:
      break;
  }
  // \xHH, \u with four or \U with eight hex digits: an unsigned number of at most 32 bits, taken as
  // a signed 32-bit code point.
  std::uint32_t code = 0;
  for (const Rune digit : escape.subspan(2)) {
    code = code * 16 + static_cast<std::uint32_t>(quarnel::unicode::DigitValue(digit));
  }
  const auto rune = static_cast<std::int32_t>(code);
  if ((rune >= 0 && rune < 0xD800) || (rune > 0xDFFF && rune <= 0x10FFFF)) {
    quarnel::unicode::AppendRune(builder, rune);
    return true;
  }
  api.Error("invalid UTF8 escape '%s'", api.Result().String());
  return false;
}

}  // namespace velkor::parse

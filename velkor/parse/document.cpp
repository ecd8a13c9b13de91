// The document driver, the matchers several parts of the grammar share, and the table and
// array-of-tables headers.
#include <algorithm>

#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

// A header of bare keys, "[a.b]" or "[[a.b]]", and the line feed that ends its line, in one
// pass: what startTable, parseKey and acceptEndOfLineOrComment read for it when blanks at most
// stand around its brackets and dots. It refuses every other header, which they read
// themselves.
bool matchBareTableHeader(quarnel::tokenize::API& t) {
  RuneScanner s(t);
  if (!s.TakeRune('[')) return false;
  const bool arrayOfTables = s.TakeRune('[');
  takeBlanks(s);
  for (;;) {
    if (s.TakeIn<runes::bareKey>() == 0) return false;
    takeBlanks(s);
    if (!s.TakeRune('.')) break;
    takeBlanks(s);
  }
  if (!s.TakeRune(']') || (arrayOfTables && !s.TakeRune(']'))) return false;
  takeBlanks(s);
  return s.TakeRune('\n');
}

}  // namespace

void Vocabulary::buildSharedMatchers() {
  blank                  = runeSetMatcher(runes::blank);
  digit                  = runeSetMatcher(runes::digit);
  digits                 = c.OneOrMore(digit);
  hexDigit               = runeSetMatcher(runes::hexDigit);
  whitespace             = c.ZeroOrMore(blank);
  whitespaceInclNewlines = a.Whitespace;
  newline                = a.Newline;
  comment                = c.Seq(a.Hash, a.UntilEndOfLine);
  optionalComment        = comment.Optional();
  endOfLineOrComment     = c.Seq(whitespace, optionalComment, a.EndOfLine);
  whitespaceOrComment    = c.ZeroOrMore(whitespaceInclNewlines.Or(comment));
  detectTable            = a.SquareOpen;
  bareKeyRune            = runeSetMatcher(runes::bareKey);
  detectKey              = c.Any(bareKeyRune, a.SingleQuote, a.DoubleQuote);

  // whitespaceInclNewlines, comment and endOfLineOrComment again, read in runs of at most
  // runChunk runes. Blank space is one or more of space, tab, LF and CR LF, so runs of these
  // units consume the same input. A comment is "#" and every rune up to a newline or the end of
  // the input: runs of runes other than CR and LF, and CRs that start no newline.
  // endOfLineOrShortComment is endOfLineOrComment for a comment that is one such run;
  // longCommentStart begins a longer one.
  const TokenHandler commentRune = runeSetMatcher(runes::comment);
  blankSpaceRun = c.MinMax(1, runChunk, c.Any(runeSetMatcher(runes::blankOrLineFeed), a.CRLF));
  commentStart            = c.Seq(a.Hash, c.MinMax(0, runChunk, commentRune));
  commentRun              = c.MinMax(1, runChunk, commentRune);
  loneCR                  = c.NotFollowedBy(a.LF, a.CR);
  endOfLineOrShortComment = c.Seq(whitespace, commentStart.Optional(), a.EndOfLine);
  longCommentStart        = c.Seq(whitespace, commentStart, c.Any(a.CR, commentRune));

  // TOML 1.0 and 1.1 allow tab, printable ASCII and every valid rune beyond ASCII in a comment.
  // The runs stop at every U+FFFD, invalid byte or not, so that they stay one rune-set test per
  // rune; encodedReplacement takes an encoded U+FFFD after them.
  encodedReplacement                 = c.Except(a.InvalidRune, a.InvalidByte);
  const TokenHandler commentRuneToml = runeSetMatcher(runes::commentToml);
  commentStartToml            = c.Seq(a.Hash, c.MinMax(0, runChunk, commentRuneToml));
  commentRunToml              = c.MinMax(1, runChunk, commentRuneToml);
  endOfLineOrShortCommentToml = c.Seq(whitespace, commentStartToml.Optional(), a.EndOfLine);
  longCommentStartToml        = c.Seq(whitespace, commentStartToml);
  whitespaceOrCommentToml     = c.ZeroOrMore(whitespaceInclNewlines.Or(
          c.Seq(a.Hash, c.ZeroOrMore(c.Any(commentRunToml, encodedReplacement)))));
}

void Vocabulary::buildHeaderMatchers() {
  tableOpen       = c.Seq(whitespace, a.SquareOpen, whitespace);
  tableClose      = c.Seq(whitespace, a.SquareClose, whitespace);
  tableArrayOpen  = c.Seq(whitespace, a.SquareOpen, a.SquareOpen, whitespace);
  tableArrayClose = c.Seq(whitespace, a.SquareClose, a.SquareClose, whitespace);
  bareTableHeader = scanner(runesOf("["), matchBareTableHeader);
}

// The driver reads the whole document in this one loop: a header opens its table and returns
// here, and the pairs that follow go into the table the document now holds as current.
void parser::startDocument(quarnel::parse::API& api) {
  for (;;) {
    if (api.Accept(v_.blankSpaceRun)) {
      // Blanks and newlines are skipped.
    } else if (classic_ && api.Accept(v_.commentStart)) {
      if (api.Result().RuneCount() > runChunk || api.Accept(v_.loneCR)) acceptCommentRest(api);
    } else if (!classic_ && api.Accept(v_.commentStartToml)) {
      if (!acceptCommentRestToml(api)) return;
    } else if (api.Peek(v_.detectTable)) {
      api.Handle([this](quarnel::parse::API& on) { startTable(on); });
    } else if (api.Peek(v_.detectKey)) {
      api.Handle([this](quarnel::parse::API& on) { startKeyValuePair(on); });
    } else if (api.Accept(v_.a.EndOfFile)) {
      api.Stop();
    } else {
      api.Expected("key/value pair, table or array of tables");
      return;
    }
    if (api.IsStoppedOrInError()) return;
  }
}

void parser::acceptCommentRest(quarnel::parse::API& api) {
  while (api.Accept(v_.commentRun) || api.Accept(v_.loneCR)) {
  }
}

bool parser::acceptCommentRestToml(quarnel::parse::API& api) {
  while (api.Accept(v_.commentRunToml) || api.Accept(v_.encodedReplacement)) {
  }
  if (api.Peek(v_.a.EndOfLine)) return true;
  if (api.Peek(v_.controlCharacter)) {
    api.Error("invalid character in comment: %q (no control chars allowed, except for tab)",
              api.Result().RuneView()[0]);
  } else {
    api.Error("invalid UTF8 rune");
  }
  return false;
}

// The same as Accept(endOfLineOrComment). A comment longer than one run, or holding a CR that
// starts no newline, makes the first try fail; it is then read in runs, and the end of line
// after it.
bool parser::acceptEndOfLineOrComment(quarnel::parse::API& api) {
  if (!classic_) {
    if (api.Accept(v_.endOfLineOrShortCommentToml)) return true;
    if (!api.Accept(v_.longCommentStartToml) || !acceptCommentRestToml(api)) return false;
    return api.Accept(v_.a.EndOfLine);
  }
  if (api.Accept(v_.endOfLineOrShortComment)) return true;
  if (!api.Accept(v_.longCommentStart)) return false;
  acceptCommentRest(api);
  return api.Accept(v_.a.EndOfLine);
}

void parser::startTable(quarnel::parse::API& api) {
  // A header's key and value both stand at its opening bracket.
  header_ = keyAt(api.Cursor());
  valueAt(header_, api.Cursor());
  if (acceptShortcut(api, v_.bareTableHeader)) {
    // The key's parts are the runs of bare-key runes between the brackets.
    const std::span<const Rune> runes = api.Result().RuneView();
    const bool arrayOfTables          = runes[1] == '[';
    ast::Key& key                     = key_;
    key.clear();
    for (auto at = runes.begin() + (arrayOfTables ? 2 : 1); *at != ']';) {
      const auto end =
          std::find_if_not(at, runes.end(), [](Rune r) { return runes::bareKey.Contains(r); });
      if (end == at) {
        ++at;
        continue;
      }
      key.emplace_back(at, end);
      at = end;
    }
    if (const quarnel::Error err =
            arrayOfTables ? doc->OpenArrayOfTables(key, header_) : doc->OpenTable(key, header_)) {
      api.Error("%s", err.Message());
    }
    return;
  }
  if (api.Accept(v_.tableArrayOpen)) {
    api.Handle([this](quarnel::parse::API& on) { startArrayOfTables(on); });
  } else if (api.Accept(v_.tableOpen)) {
    api.Handle([this](quarnel::parse::API& on) { startPlainTable(on); });
  } else {
    api.Expected("a table");
  }
}

void parser::startPlainTable(quarnel::parse::API& api) {
  ast::Key& key = key_;
  key.clear();
  if (!parseKey(api, key)) return;
  if (!api.Accept(v_.tableClose)) {
    api.Expected("closing ']' for table name");
    return;
  }
  if (!acceptEndOfLineOrComment(api)) {
    if (!api.IsStoppedOrInError()) api.Expected("end of line or comment");
    return;
  }
  if (const quarnel::Error err = doc->OpenTable(key, header_)) {
    api.Error("%s", err.Message());
    return;
  }
  // The table is open and current; the driver goes on with the next line.
}

void parser::startArrayOfTables(quarnel::parse::API& api) {
  ast::Key& key = key_;
  key.clear();
  if (!parseKey(api, key)) return;
  if (!api.Accept(v_.tableArrayClose)) {
    api.Expected("closing ']]' for array of tables name");
    return;
  }
  if (!acceptEndOfLineOrComment(api)) {
    if (!api.IsStoppedOrInError()) api.Expected("end of line or comment");
    return;
  }
  if (const quarnel::Error err = doc->OpenArrayOfTables(key, header_)) {
    api.Error("%s", err.Message());
    return;
  }
  // The new table is current; the driver goes on with the next line.
}

}  // namespace velkor::parse

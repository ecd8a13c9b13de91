// The document driver, the matchers several parts of the grammar share, and the table and
// array-of-tables headers.
#include "velkor/parse/grammar.hpp"

namespace velkor::parse {

void Vocabulary::buildSharedMatchers() {
  whitespace             = a.Blanks.Optional();
  whitespaceInclNewlines = a.Whitespace;
  newline                = a.Newline;
  comment                = c.Seq(a.Hash, a.UntilEndOfLine);
  optionalComment        = comment.Optional();
  endOfLineOrComment     = c.Seq(whitespace, optionalComment, a.EndOfLine);
  whitespaceOrComment    = c.ZeroOrMore(whitespaceInclNewlines.Or(comment));
  detectTable            = a.SquareOpen;
  bareKeyRune            = c.Any(a.ASCIILower, a.ASCIIUpper, a.Digit, a.Underscore, a.Minus);
  detectKey              = c.Any(bareKeyRune, a.SingleQuote, a.DoubleQuote);

  // whitespaceInclNewlines, comment and endOfLineOrComment again, taken in runs of at most
  // runChunk runes: a run of blank space is one or more of these units, and a comment is "#"
  // and every rune up to the end of the line, so reading either in pieces consumes the same
  // input. endOfLineOrShortComment is endOfLineOrComment for comments of up to runChunk runes;
  // longCommentStart is the first runChunk runes of a longer one.
  blankSpaceRun           = c.MinMax(1, runChunk, c.Any(a.Blank, newline));
  notEndOfLine            = c.Not(a.EndOfLine);
  commentStart            = c.Seq(a.Hash, c.MinMax(0, runChunk, notEndOfLine));
  commentRun              = c.MinMax(1, runChunk, notEndOfLine);
  endOfLineOrShortComment = c.Seq(whitespace, commentStart.Optional(), a.EndOfLine);
  longCommentStart        = c.Seq(whitespace, a.Hash, c.Repeated(runChunk, notEndOfLine));
}

void Vocabulary::buildHeaderMatchers() {
  tableOpen       = c.Seq(whitespace, a.SquareOpen, whitespace);
  tableClose      = c.Seq(whitespace, a.SquareClose, whitespace);
  tableArrayOpen  = c.Seq(whitespace, a.SquareOpen, a.SquareOpen, whitespace);
  tableArrayClose = c.Seq(whitespace, a.SquareClose, a.SquareClose, whitespace);
}

// The driver reads the whole document in this one loop: a header opens its table and returns
// here, and the pairs that follow go into the table the document now holds as current.
void parser::startDocument(quarnel::parse::API& api) {
  for (;;) {
    if (api.Accept(v_.blankSpaceRun)) {
      // Blanks and newlines are skipped.
    } else if (api.Accept(v_.commentStart)) {
      if (api.Result().RuneCount() > runChunk) acceptCommentRest(api);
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
  while (api.Accept(v_.commentRun) && api.Result().RuneCount() == runChunk) {
  }
}

// The same as Accept(endOfLineOrComment). A comment longer than runChunk runes makes the first
// try fail at its cut; it is then read in runs, and the end of line after it.
bool parser::acceptEndOfLineOrComment(quarnel::parse::API& api) {
  if (api.Accept(v_.endOfLineOrShortComment)) return true;
  if (!api.Accept(v_.longCommentStart)) return false;
  acceptCommentRest(api);
  return api.Accept(v_.a.EndOfLine);
}

void parser::startTable(quarnel::parse::API& api) {
  if (api.Accept(v_.tableArrayOpen)) {
    api.Handle([this](quarnel::parse::API& on) { startArrayOfTables(on); });
  } else if (api.Accept(v_.tableOpen)) {
    api.Handle([this](quarnel::parse::API& on) { startPlainTable(on); });
  } else {
    api.Expected("a table");
  }
}

void parser::startPlainTable(quarnel::parse::API& api) {
  ast::Key key;
  if (!parseKey(api, key)) return;
  if (!api.Accept(v_.tableClose)) {
    api.Expected("closing ']' for table name");
    return;
  }
  if (!acceptEndOfLineOrComment(api)) {
    api.Expected("end of line or comment");
    return;
  }
  if (const quarnel::format::Error err = doc->OpenTable(key)) {
    api.Error("%s", err.Message());
    return;
  }
  // The table is open and current; the driver goes on with the next line.
}

void parser::startArrayOfTables(quarnel::parse::API& api) {
  ast::Key key;
  if (!parseKey(api, key)) return;
  if (!api.Accept(v_.tableArrayClose)) {
    api.Expected("closing ']]' for array of tables name");
    return;
  }
  if (!acceptEndOfLineOrComment(api)) {
    api.Expected("end of line or comment");
    return;
  }
  if (const quarnel::format::Error err = doc->OpenArrayOfTables(key)) {
    api.Error("%s", err.Message());
    return;
  }
  // The new table is current; the driver goes on with the next line.
}

}  // namespace velkor::parse

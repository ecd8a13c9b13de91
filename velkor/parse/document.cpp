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
  if (!takeShortBlanks(s)) return false;
  for (;;) {
    const std::int64_t part = s.TakeIn<runes::bareKey>(runChunk);
    if (part == 0 || part == runChunk || !takeShortBlanks(s)) return false;
    if (!s.TakeRune('.')) break;
    if (!takeShortBlanks(s)) return false;
  }
  if (!s.TakeRune(']') || (arrayOfTables && !s.TakeRune(']'))) return false;
  return takeShortBlanks(s) && s.TakeRune('\n');
}

// Blank space with `other` among it: a run of space, tab and LF, then any number of a CR LF or
// `other`, each followed by such a run.
TokenHandler blankSpaceAnd(const Tables& t, const TokenHandler& other) {
  const TokenHandler blankSpaceRuns = t.c.ZeroOrMore(runeSetMatcher(runes::blankOrLineFeed));
  return t.c.Seq(blankSpaceRuns, t.c.ZeroOrMore(t.c.Seq(t.c.Any(t.a.CRLF, other), blankSpaceRuns)));
}

}  // namespace

void Vocabulary::buildSharedMatchers() {
  blank                  = runeSetMatcher(runes::blank);
  whitespace             = c.ZeroOrMore(blank);
  whitespaceInclNewlines = a.Whitespace;
  newline                = a.Newline;
  detectTable            = a.SquareOpen;
  bareKeyRune            = runeSetMatcher(runes::bareKey);
  detectKey              = c.Any(bareKeyRune, a.SingleQuote, a.DoubleQuote);

  // whitespaceInclNewlines, comment and endOfLineOrComment again, read in runs of at most
  // runChunk runes. Blank space is one or more of space, tab, LF and CR LF, so runs of these
  // units consume the same input: blankSpaceRun takes a run of space, tab and LF or one CR LF,
  // and its callers take one after the other. A comment is "#" and every rune up to a newline or
  // the end of the input: runs of runes other than CR and LF, and CRs that start no newline.
  // endOfLineOrShortComment is endOfLineOrComment for a comment that is one such run;
  // longCommentStart begins a longer one.
  const TokenHandler commentRune = runeSetMatcher(runes::comment);
  blankSpaceRun = c.Any(c.MinMax(1, runChunk, runeSetMatcher(runes::blankOrLineFeed)), a.CRLF);
  commentStart  = c.Seq(a.Hash, c.MinMax(0, runChunk, commentRune));
  commentRun    = c.MinMax(1, runChunk, commentRune);
  loneCR        = c.NotFollowedBy(a.LF, a.CR);

  // Blanks before the end of a line are taken up to a run; acceptEndOfLineOrComment reads a
  // longer stretch in runs.
  blanksUpToRun           = c.MinMax(0, runChunk, blank);
  blankRun                = c.MinMax(1, runChunk, blank);
  longBlanks              = c.MinMax(runChunk, runChunk, blank);
  endOfLineOrShortComment = c.Seq(blanksUpToRun, commentStart.Optional(), a.EndOfLine);
  longCommentStart        = c.Seq(blanksUpToRun, commentStart, c.Any(a.CR, commentRune));

  // encodedReplacement takes an encoded U+FFFD after the runs that stop at every U+FFFD, such
  // as TOML's comment runs (buildSharedTomlMatchers) and the string runs. A control character
  // ends the runs of strings and of TOML's comments.
  encodedReplacement = c.Except(a.InvalidRune, a.InvalidByte);
  controlCharacter   = runeSetMatcher(runes::control);
}

void Vocabulary::buildSharedValueMatchers() {
  digit    = runeSetMatcher(runes::digit);
  digits   = c.OneOrMore(digit);
  hexDigit = runeSetMatcher(runes::hexDigit);

  // comment is "#" and every rune up to a newline or the end of the input (a.UntilEndOfLine):
  // runs of comment runes and CRs that start no newline, which the toolkit reads in one loop.
  // whitespaceOrComment repeats whitespaceInclNewlines or a comment; as whitespaceInclNewlines
  // is one or more of its units, that is the same as repeating a unit (space, tab or LF, which
  // are one rune set, or CR LF) or a comment: a run of the set, then any number of a CR LF or a
  // comment each followed by such a run. The runs are read inline, and what starts with neither
  // CR nor "#" ends it at one look.
  comment             = c.Seq(a.Hash, c.ZeroOrMore(c.Any(runeSetMatcher(runes::comment), loneCR)));
  optionalComment     = comment.Optional();
  endOfLineOrComment  = c.Seq(whitespace, optionalComment, a.EndOfLine);
  whitespaceOrComment = blankSpaceAnd(*this, comment);
}

void Vocabulary::buildSharedTomlMatchers() {
  // TOML 1.0 and 1.1 allow tab, printable ASCII and every valid rune beyond ASCII in a comment.
  // The runs stop at every U+FFFD, invalid byte or not, so that they stay one rune-set test per
  // rune; encodedReplacement takes an encoded U+FFFD after them.
  const TokenHandler commentRuneToml = runeSetMatcher(runes::commentToml);
  commentStartToml                   = c.Seq(a.Hash, c.MinMax(0, runChunk, commentRuneToml));
  commentRunToml                     = c.MinMax(1, runChunk, commentRuneToml);
  endOfLineOrShortCommentToml = c.Seq(blanksUpToRun, commentStartToml.Optional(), a.EndOfLine);
  longCommentStartToml        = c.Seq(blanksUpToRun, commentStartToml);
  whitespaceOrCommentToml =
      blankSpaceAnd(*this, c.Seq(a.Hash, c.ZeroOrMore(c.Any(commentRunToml, encodedReplacement))));
}

void Vocabulary::buildHeaderMatchers() {
  // The blanks after a bracket are taken up to a run; the header functions read on in runs.
  tableOpen       = c.Seq(whitespace, a.SquareOpen, blanksUpToRun);
  tableClose      = c.Seq(whitespace, a.SquareClose, blanksUpToRun);
  tableArrayOpen  = c.Seq(whitespace, a.SquareOpen, a.SquareOpen, blanksUpToRun);
  tableArrayClose = c.Seq(whitespace, a.SquareClose, a.SquareClose, blanksUpToRun);
  bareTableHeader = scanner(runesOf("["), matchBareTableHeader);
}

// The driver reads the whole document in this one loop: a header opens its table and returns
// here, and the pairs that follow go into the table the document now holds as current.
// Each step keeps the driver's count of the position (placeHere) or forgets what it cannot
// tell; a comment holds no line feed, so its line is known after it, its end column not.
void parser::startDocument(quarnel::parse::API& api) {
  // Only an empty document reads no value, nor a quoted key: it needs no value parts.
  if (!api.Peek(v_.a.EndOfFile)) v_.needValues();
  line_ = column_ = -1;
  for (;;) {
    if (api.Accept(v_.blankSpaceRun)) {
      // Blanks and newlines are skipped.
      countBlankSpace(api.Result().RuneView());
    } else if (acceptBareKeyValuePair(api)) {
      // What detectKey and startKeyValuePair read first: the other steps match no key rune.
    } else if (classic_ && api.Accept(v_.commentStart)) {
      column_ = -1;
      if (api.Result().RuneCount() > runChunk || api.Accept(v_.loneCR)) acceptCommentRest(api);
    } else if (!classic_ && api.Accept(v_.commentStartToml)) {
      column_ = -1;
      if (!acceptCommentRestToml(api)) return;
    } else if (acceptTable(api)) {
      // What detectTable and startTable read: blank space is read already, so a header starts
      // exactly where "[" stands.
    } else if (api.Peek(v_.detectKey)) {
      startKeyValuePair(api);
    } else if (api.Accept(v_.a.EndOfFile)) {
      api.Stop();
    } else {
      api.Expected("key/value pair, table or array of tables");
      return;
    }
    if (api.IsStoppedOrInError()) return;
  }
}

ast::Position parser::placeHere(quarnel::parse::API& api) {
  if (line_ < 0 || column_ < 0) {
    const quarnel::tokenize::Cursor& at = api.Cursor();
    line_                               = at.Line;
    column_                             = at.Column;
  }
  return ast::Position{placeOf(line_), placeOf(column_), 0, 0};
}

void parser::countBlankSpace(std::span<const Rune> runes) noexcept {
  if (line_ < 0) return;
  std::size_t end = runes.size();  // just past the last line feed
  while (end > 0 && runes[end - 1] != '\n') --end;
  if (end == 0) {
    if (column_ >= 0) column_ += static_cast<std::int64_t>(runes.size());
    return;
  }
  line_ += std::count(runes.begin(), runes.begin() + static_cast<std::ptrdiff_t>(end), '\n');
  column_ = static_cast<std::int64_t>(runes.size() - end);
}

void parser::acceptBlankRuns(quarnel::parse::API& api) {
  while (api.Accept(v_.blankRun)) {
  }
}

void parser::acceptMoreBlanks(quarnel::parse::API& api) {
  // Only a match of at least a run can end in a full run of blanks.
  if (api.Result().RuneCount() >= runChunk) acceptBlankRuns(api);
}

void parser::expectedAfterBlanks(quarnel::parse::API& api, std::string_view expected) {
  if (!readPastBlanks_) {
    api.Expected(expected);
    return;
  }
  // A blank stands where the key ends.
  api.ErrorAt(blanksFrom_, "unexpected input (expected %s)", expected);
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
// after it. So are blanks longer than a run, before the tries are made again; when they fail,
// expectedAfterBlanks places the error where the blanks start.
bool parser::acceptEndOfLineOrComment(quarnel::parse::API& api) {
  readPastBlanks_ = false;
  for (;;) {
    // Most lines end right after their value: a newline alone is what the forms below read
    // there, in one step.
    if (api.Accept(v_.newline)) return true;
    if (!classic_) {
      if (api.Accept(v_.endOfLineOrShortCommentToml)) return true;
      if (api.Accept(v_.longCommentStartToml)) {
        readPastBlanks_ = false;
        return acceptCommentRestToml(api) && api.Accept(v_.a.EndOfLine);
      }
    } else {
      if (api.Accept(v_.endOfLineOrShortComment)) return true;
      if (api.Accept(v_.longCommentStart)) {
        readPastBlanks_ = false;
        acceptCommentRest(api);
        return api.Accept(v_.a.EndOfLine);
      }
    }
    if (readPastBlanks_ || !api.Peek(v_.longBlanks)) return false;
    blanksFrom_ = api.Cursor();
    acceptBlankRuns(api);
    readPastBlanks_ = true;
  }
}

void parser::startTable(quarnel::parse::API& api) {
  if (!acceptTable(api)) api.Expected("a table");
}

bool parser::acceptTable(quarnel::parse::API& api) {
  // A header's key and value both stand at its opening bracket. A header that is read ends
  // its line.
  header_             = placeHere(api);
  header_.ValueLine   = header_.KeyLine;
  header_.ValueColumn = header_.KeyColumn;
  if (acceptShortcut(api, v_.bareTableHeader)) {
    ++line_;
    column_ = 0;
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
      std::string& part = key.emplace_back(static_cast<std::size_t>(end - at), '\0');
      std::transform(at, end, part.begin(), [](Rune r) { return static_cast<char>(r); });
      at = end;
    }
    if (const quarnel::Error err =
            arrayOfTables ? doc->OpenArrayOfTables(key, header_) : doc->OpenTable(key, header_)) {
      api.Error("%s", err.Message());
    }
    return true;
  }
  bool read = false;
  if (api.Accept(v_.tableArrayOpen)) {
    acceptMoreBlanks(api);
    read = api.Handle([this](quarnel::parse::API& on) { startArrayOfTables(on); });
  } else if (api.Accept(v_.tableOpen)) {
    acceptMoreBlanks(api);
    read = api.Handle([this](quarnel::parse::API& on) { startPlainTable(on); });
  } else {
    return false;
  }
  if (read) {
    ++line_;
    column_ = 0;
  }
  return true;
}

void parser::startPlainTable(quarnel::parse::API& api) {
  ast::Key& key = key_;
  key.clear();
  if (!parseKey(api, key)) return;
  if (!api.Accept(v_.tableClose)) {
    expectedAfterBlanks(api, "closing ']' for table name");
    return;
  }
  acceptMoreBlanks(api);
  if (!acceptEndOfLineOrComment(api)) {
    if (!api.IsStoppedOrInError()) expectedAfterBlanks(api, "end of line or comment");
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
    expectedAfterBlanks(api, "closing ']]' for array of tables name");
    return;
  }
  acceptMoreBlanks(api);
  if (!acceptEndOfLineOrComment(api)) {
    if (!api.IsStoppedOrInError()) expectedAfterBlanks(api, "end of line or comment");
    return;
  }
  if (const quarnel::Error err = doc->OpenArrayOfTables(key, header_)) {
    api.Error("%s", err.Message());
    return;
  }
  // The new table is current; the driver goes on with the next line.
}

}  // namespace velkor::parse

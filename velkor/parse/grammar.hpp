// The TOML grammar's own parts, shared by the files of velkor/parse only: the matcher vocabulary
// (every matcher of the grammar, built once from the toolkit's tables C, A, M and T) and the
// grammar state `parser`, whose operations are the parse functions. It reads quarnel/parse and
// quarnel/tokenize and fills the velkor/ast document model.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarnel/parse/api.hpp"
#include "quarnel/tokenize/handler.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"
#include "velkor/ast/ast.hpp"
#include "velkor/parse/parse.hpp"
#include "velkor/parse/runes.hpp"

namespace velkor::parse {

using TokenHandler = quarnel::tokenize::Handler;
using Rune         = quarnel::tokenize::Rune;

// The largest run of runes one matcher of a parse-level loop takes at a time (comment text,
// plain string runes, blank space between lines). Every accepted match is flushed from the rune
// buffer, so a long comment or string never holds more than this many runes in flight.
inline constexpr std::int64_t runChunk = 4096;

// The matcher of one rune of `runes` (a rune set of the toolkit, tested in one step), built from
// its ASCII members and its runes beyond ASCII.
TokenHandler runeSetMatcher(const RuneClass& runes);

// What parseValue reads at the parse position: the detector that matches first, in their order.
enum class ValueKind : std::int64_t { none, string, boolean, number, dateTime, array, inlineTable };

// The matcher vocabulary: every matcher of the grammar and the two shared boolean values, built
// once (after the toolkit's tables exist) and never changed afterwards. It is split by concern,
// one part per grammar file, which builds it (Vocabulary::build...). What every document reads
// (the shared matchers, headers and keys) is built with the vocabulary; what values read (the
// value detectors, booleans, arrays and inline tables, and the forms of strings, numbers and
// dates and times that their readers try first) is built when a document is not empty;
// the rest of strings, numbers, dates and times, the matchers that read a number longer than a
// run and the TOML 1.0 and 1.1 forms of the shared and array matchers are built on first use
// (see needValues). Each concern keeps apart
//   - ...Rules: the grammar's own rules, in their order and under their names;
//   - ...Additions: the project's own rules: what TOML 1.0 and 1.1 read otherwise than those
//     rules, the long-input forms read in runs of at most runChunk runes, and the rules' forms
//     read with fewer steps back;
//   - ...OnePass: the hand-written one-pass matchers (scan.hpp), each standing for the common
//     forms of a rule of that concern, beside which it is built.

// The grammar's copies of the toolkit's tables.
struct Tables {
  std::remove_cvref_t<decltype(quarnel::tokenize::C)> c   = quarnel::tokenize::C;
  std::remove_cvref_t<decltype(quarnel::tokenize::A)> a   = quarnel::tokenize::A;
  std::remove_cvref_t<decltype(quarnel::tokenize::M)> m   = quarnel::tokenize::M;
  std::remove_cvref_t<decltype(quarnel::tokenize::T)> tok = quarnel::tokenize::T;
};

// Shared matchers (document.cpp).
struct SharedRules {
  TokenHandler whitespace;
  TokenHandler whitespaceInclNewlines;
  TokenHandler newline;
  TokenHandler comment;
  TokenHandler optionalComment;
  TokenHandler endOfLineOrComment;
  TokenHandler whitespaceOrComment;
  TokenHandler detectTable;
  TokenHandler bareKeyRune;
  TokenHandler detectKey;
};
struct SharedAdditions {
  // One rune of a rune class (runes.hpp) and its runs, for the rules of every part.
  TokenHandler blank;
  TokenHandler digit;
  TokenHandler digits;
  TokenHandler hexDigit;
  // The same input as whitespaceInclNewlines, comment and endOfLineOrComment, taken in runs of
  // at most runChunk runes so that long stretches are flushed as they are read.
  TokenHandler blankSpaceRun;
  TokenHandler commentStart;
  TokenHandler commentRun;
  TokenHandler loneCR;
  TokenHandler endOfLineOrShortComment;
  TokenHandler longCommentStart;
  // Spaces and tabs in runs: none up to runChunk of them (in place of `whitespace` where a long
  // run may follow), one up to runChunk, and exactly runChunk (peeked: a run too long for one
  // match stands here).
  TokenHandler blanksUpToRun;
  TokenHandler blankRun;
  TokenHandler longBlanks;
  // TOML 1.0 and 1.1: a comment holds no control character but tab (no lone CR, no DEL) and no
  // invalid UTF-8. The same matchers as above over those runes.
  TokenHandler commentStartToml;
  TokenHandler commentRunToml;
  TokenHandler endOfLineOrShortCommentToml;
  TokenHandler longCommentStartToml;
  TokenHandler whitespaceOrCommentToml;
  // A U+FFFD the input encodes (bytes EF BF BD), not one read for an invalid byte: a valid rune
  // in strings and comments, which the runs above leave to a step of its own.
  TokenHandler encodedReplacement;
};

// Table and array-of-tables headers (document.cpp).
struct HeaderRules {
  TokenHandler tableOpen;
  TokenHandler tableClose;
  TokenHandler tableArrayOpen;
  TokenHandler tableArrayClose;
};
struct HeaderOnePass {
  // A header of bare keys with the line feed after it, read in one pass: startTable tries it
  // first.
  TokenHandler bareTableHeader;
};

// Keys (keyvaluepair.cpp).
struct KeyRules {
  TokenHandler keyAssignment;
  TokenHandler bareKey;
  TokenHandler keySeparatorDot;
};
struct KeyOnePass {
  // A bare key of one part with its " = ", read in one pass: what bareKeyAssignmentInRuns
  // matches where the key and each run of blanks are shorter than a run.
  TokenHandler bareKeyAssignment;
};
struct KeyAdditions {
  // keyAssignment, keySeparatorDot and bareKey taking at most a run of blanks or key runes
  // where a longer one may stand; the parse functions read on in runs.
  TokenHandler keyAssignmentInRuns;
  TokenHandler keySeparatorDotInRuns;
  TokenHandler bareKeyRun;
  // A bare key of one part with its " = ", the key and the blanks up to a run each, in one
  // match: startKeyValuePair tries it first (bareKeyAssignment in its place where one-pass
  // matchers run).
  TokenHandler bareKeyAssignmentInRuns;
};

// Value dispatch (value.cpp).
struct ValueRules {
  TokenHandler detectString;
  TokenHandler detectBoolean;
  TokenHandler detectNumberSpecials;
  TokenHandler detectDateTime;
  TokenHandler detectNumber;
  TokenHandler detectArray;
  TokenHandler detectInlineTable;
};
struct ValueOnePass {
  // Which of the detectors matches first, found in one look (matchValueKind): its token holds a
  // ValueKind. parseValue dispatches on it.
  TokenHandler valueKind;
};
struct ValueAdditions {
  // What the detectors look at, in one peek: the first rune of a value, the digits after it up
  // to a run of runes and a "-" or ":" after them (where the first is a digit, what
  // detectDateTime looks at for fewer digits than a run).
  TokenHandler valueStart;
};

// Arrays (value_array.cpp).
struct ArrayRules {
  TokenHandler arrayOpen;
  TokenHandler arraySeparator;
  TokenHandler arrayClose;
};
struct ArrayAdditions {
  // arrayClose where no item stands before it, and arrayClose without its optional comma.
  TokenHandler arrayCloseEmpty;
  TokenHandler arrayCloseBare;
  // TOML 1.0 and 1.1: newlines and comments may stand before a comma too, and comments hold the
  // runes of their rules.
  TokenHandler arrayOpenToml;
  TokenHandler arraySeparatorToml;
  TokenHandler arrayCloseToml;
};
struct ArrayOnePass {
  // arraySeparator's common forms, read in one pass: parseArray tries it first
  // (commonArraySeparatorToml is the same for arraySeparatorToml).
  TokenHandler commonArraySeparator;
  TokenHandler commonArraySeparatorToml;
};

// Booleans (value_boolean.cpp).
struct BooleanRules {
  TokenHandler trueWord;
  TokenHandler falseWord;
  ast::ValuePtr falseValue;
  ast::ValuePtr trueValue;
};

// Inline tables (value_table.cpp).
struct InlineTableRules {
  TokenHandler inlineTableOpen;
  TokenHandler inlineTableSeparator;
  TokenHandler inlineTableClose;
};

// Strings (value_string.cpp).
struct StringRules {
  TokenHandler doubleQuote3;
  TokenHandler singleQuote3;
  TokenHandler controlCharacter;  // built with the shared matchers: TOML's comments use it too
  TokenHandler validEscapeChar;
  TokenHandler shortEscape;
  TokenHandler shortUTF8Escape;
  TokenHandler longUTF8Escape;
  TokenHandler validEscape;
  TokenHandler lineEndingBackslash;
  // lineEndingBackslash taking at most a run of blanks before the newline and a run of blank
  // space after it, and the backslash with its blanks alone: parseMultiLineBasicString reads
  // longer stretches in runs.
  TokenHandler lineEndingBackslashInRuns;
  TokenHandler backslashAndBlanks;
  TokenHandler multiLineBasicOpen;
  TokenHandler multiLineLiteralOpen;
  TokenHandler closeDoubleQuote;
  TokenHandler closeSingleQuote;
  TokenHandler closeDoubleQuote3;
  TokenHandler closeSingleQuote3;
};
struct StringAdditions {
  // The plain runes of each string, read in runs of at most runChunk runes.
  TokenHandler basicStringRun;
  TokenHandler literalStringRun;
  TokenHandler multiLineBasicStringRun;
  TokenHandler multiLineLiteralStringRun;
  // TOML 1.0 and 1.1: tabs stand unescaped in basic strings, and one or two quotes may stand
  // just inside the closing three (the close matchers keep them).
  TokenHandler basicStringRunToml;
  TokenHandler multiLineBasicStringRunToml;
  TokenHandler closeDoubleQuote3Toml;
  TokenHandler closeSingleQuote3Toml;
  // TOML 1.1: \e and \xHH escape too.
  TokenHandler hexEscape;
  TokenHandler validEscape110;
  // A whole string of plain runes, one to a run less one of them, with its quotes: the
  // single-line readers try it first (plainBasicString and plainLiteralString in its place where
  // one-pass matchers run).
  TokenHandler plainBasicStringInRuns;
  TokenHandler plainLiteralStringInRuns;
};
struct StringOnePass {
  // A whole string of plain runes, shorter than a run, with its quotes, read in one pass: what
  // plainBasicStringInRuns and plainLiteralStringInRuns match, and the empty string where no
  // third quote follows it.
  TokenHandler plainBasicString;
  TokenHandler plainLiteralString;
};

// Numbers (value_number.cpp).
struct NumberRules {
  TokenHandler underscoreDigits;
  TokenHandler integerSuffix;
  TokenHandler nonZeroInteger;
  TokenHandler integer;
  TokenHandler hexDigits;
  TokenHandler underscoreHexDigits;
  TokenHandler hexadecimal;
  TokenHandler octalDigits;
  TokenHandler underscoreOctalDigits;
  TokenHandler octal;
  TokenHandler binaryDigits;
  TokenHandler underscoreBinaryDigits;
  TokenHandler binary;
  TokenHandler fractionalPart;
  TokenHandler exponentPart;
  TokenHandler fractAndOrExp;
  TokenHandler float_;  // the grammar's `float`
  TokenHandler inf;
  TokenHandler nan;
  TokenHandler floatToken;
  TokenHandler integerToken;
  // One shared value for each integer from smallIntegerMin up to smallIntegerMin +
  // smallIntegerCount - 1, as every boolean is one of two values: the many small integers of a
  // document take no memory of their own. Each is made when it is first read
  // (smallInteger in value_number.cpp), so start-up makes none.
  static constexpr std::int64_t smallIntegerMin   = -1024;
  static constexpr std::int64_t smallIntegerCount = 2048;
};
struct NumberAdditions {
  // TOML 1.0 and 1.1: an exponent's digits may start with zeros and hold underscores.
  TokenHandler exponentPartToml;
  TokenHandler fractAndOrExpToml;
  TokenHandler floatToml;
  TokenHandler floatTokenToml;
  // integerToken where it reads the same as the steps of parseNumber in their order: an integer
  // of at most 9 groups of at most 19 digits, followed by no rune that makes it go on, starts
  // a fraction or an exponent, is a sign or makes a prefixed integer of a zero.
  TokenHandler shortIntegerToken;
  // floatToken (floatTokenToml) the same way: a float with a fraction, an exponent of at most
  // four digits or both, the integer and fraction bounded as above.
  TokenHandler shortFloatToken;
  // hexadecimal, octal and binary making no token (their runes after the prefix letter are
  // what the token holds).
  TokenHandler hexadecimalRuns;
  TokenHandler octalRuns;
  TokenHandler binaryRuns;
  // The zero step (a.Zero) and the prefixed form after it (hexadecimalRuns, octalRuns or
  // binaryRuns) in one match: the steps before the zero step all refuse there.
  TokenHandler prefixedIntegerRuns;
  // A number longer than a run (peeked: runChunk runes that numbers are made of), which
  // parseLongNumber reads in runs, and the few runes it looks at between its runs of digits.
  TokenHandler longNumber;
  TokenHandler digitRun;
  TokenHandler signedDigit;
  TokenHandler underscoreDigit;
  TokenHandler dotDigit;
  TokenHandler exponentStart;
  TokenHandler sign;
  TokenHandler exponentMark;
  TokenHandler dateOrTimeMark;
};
struct NumberOnePass {
  // The common integers and floats, read in one pass where the rules would read them to the
  // same value (matchCommonNumber in value_number.cpp): parseNumber tries it first, and
  // parseArray in an array of numbers.
  TokenHandler commonNumber;
};

// Dates and times (value_datetime.cpp).
struct DateTimeRules {
  TokenHandler year;
  TokenHandler month;
  TokenHandler day;
  TokenHandler yyyymmdd;
  TokenHandler dateTok;
  TokenHandler hour;
  TokenHandler minute;
  TokenHandler seconds;
  TokenHandler hhmmss;
  TokenHandler timeTok;
  TokenHandler micro;
  TokenHandler microTok;
  TokenHandler tdelimTok;
  TokenHandler zulu;
  TokenHandler offset;
  TokenHandler tzTok;
  TokenHandler offsetDateTime;
  TokenHandler localDateTime;
  TokenHandler localDate;
  TokenHandler localTime;
  TokenHandler datetime;
};
struct DateTimeAdditions {
  // The same forms without their tokens: what they match is all parseDateTime needs, the
  // pieces standing at fixed places of the matched text (see convertShape in value_datetime.cpp).
  // It matches what `datetime` matches, the runes of its group token (a test compares them).
  TokenHandler datetimeShape;
  // TOML 1.1: a time's seconds may be left out (hh:mm), and its fraction with them.
  TokenHandler datetimeShape110;
};
struct DateTimeOnePass {
  // Its common forms, read in one pass (matchCommonDateTime): parseDateTime tries it first.
  TokenHandler commonDateTime;
};

struct Vocabulary : Tables,
                    SharedRules,
                    SharedAdditions,
                    HeaderRules,
                    HeaderOnePass,
                    KeyRules,
                    KeyAdditions,
                    KeyOnePass,
                    ValueRules,
                    ValueAdditions,
                    ValueOnePass,
                    ArrayRules,
                    ArrayAdditions,
                    ArrayOnePass,
                    BooleanRules,
                    InlineTableRules,
                    StringRules,
                    StringAdditions,
                    StringOnePass,
                    NumberRules,
                    NumberAdditions,
                    NumberOnePass,
                    DateTimeRules,
                    DateTimeAdditions,
                    DateTimeOnePass {
  Vocabulary();
  Vocabulary(const Vocabulary&)            = delete;
  Vocabulary& operator=(const Vocabulary&) = delete;

  // The parts built on first use: each call builds its concern's parts unless they are built
  // already (one load then). Any number of threads may ask at once: one builds, the others wait
  // for it, and every one of them then reads the finished parts. The value parts are asked for
  // by the document driver, startDocument, unless the document is empty; every value parse
  // function reads them, and so does parseKey for a quoted key (the plain strings). A parse
  // function asks before it reads a part of the other concerns: parseString, parseBasicString
  // and parseLiteralString for strings, parseNumber for numbers, parseDateTime for dates and
  // times, each after the forms it tries first (the plain strings, commonNumber,
  // commonDateTime: built with the value parts) have refused; the grammar state of a document
  // read by the TOML 1.0 or 1.1 rules asks for their forms. The readers of an array's later
  // items (parseItem) find the parts of the items' kind built, as the reader of the first item
  // asked for them.
  void needValues() const { need(valuesBuilt_, &Vocabulary::buildValueMatchers); }
  void needStrings() const { need(stringsBuilt_, &Vocabulary::buildStringMatchers); }
  void needNumbers() const { need(numbersBuilt_, &Vocabulary::buildNumberMatchers); }
  void needDateTimes() const { need(dateTimesBuilt_, &Vocabulary::buildDateTimeMatchers); }
  void needTomlForms() const { need(tomlFormsBuilt_, &Vocabulary::buildTomlForms); }
  // The matchers parseLongNumber reads a number longer than a run with (it asks first).
  void needLongNumbers() const { need(longNumbersBuilt_, &Vocabulary::buildLongNumberMatchers); }
  // Every part built (for tests and tools that read any matcher).
  const Vocabulary& complete() const;

 private:
  using Build = void (Vocabulary::*)();
  void need(std::atomic<bool>& built, Build build) const {
    if (!built.load(std::memory_order_acquire)) buildOnce(built, build);
  }
  // Runs `build` under the build lock unless another thread has, then marks it built.
  [[gnu::cold]] void buildOnce(std::atomic<bool>& built, Build build) const;

  // The value parts: the shared matchers only values read, the detectors, booleans, arrays,
  // inline tables and the forms tried first (buildPlainStringMatchers and the two after it).
  void buildValueMatchers();
  // Each builds the parts of its concern, in its grammar file.
  void buildSharedMatchers();
  // The shared matchers that only the value parts and the parts after them read or build on:
  // the digits and the rules' comment forms (document.cpp).
  void buildSharedValueMatchers();
  void buildHeaderMatchers();
  void buildKeyMatchers();
  void buildValueDetectors();
  void buildArrayMatchers();
  void buildBooleanValues();
  void buildInlineTableMatchers();
  void buildStringMatchers();
  void buildNumberMatchers();
  void buildLongNumberMatchers();
  void buildLongNumberPeek();  // longNumber, with the number rules
  void buildDateTimeMatchers();
  // The forms of strings, numbers and dates and times that their readers try first, built with
  // the value parts: the one-pass matchers and the plain strings' rule forms.
  void buildPlainStringMatchers();
  void buildCommonNumberMatcher();
  void buildCommonDateTimeMatcher();
  // The TOML 1.0 and 1.1 forms of the shared and the array matchers.
  void buildTomlForms();
  void buildSharedTomlMatchers();
  void buildArrayTomlMatchers();

  mutable std::atomic<bool> valuesBuilt_{false};
  mutable std::atomic<bool> stringsBuilt_{false};
  mutable std::atomic<bool> numbersBuilt_{false};
  mutable std::atomic<bool> dateTimesBuilt_{false};
  mutable std::atomic<bool> tomlFormsBuilt_{false};
  mutable std::atomic<bool> longNumbersBuilt_{false};
  mutable std::mutex buildLock_;  // held while a part is built (no build asks for another)
};

// The vocabulary, built on the first call (the parts built on first use not yet, see
// needValues).
const Vocabulary& vocabulary();

// The token types of the date and time pieces (the delimiter piece is typed by its own rune:
// "T", "t" or " "). Each names the format of the text its token holds.
inline constexpr std::string_view datePiece     = "YYYY-MM-DD";
inline constexpr std::string_view timePiece     = "hh:mm:ss";
inline constexpr std::string_view fractionPiece = ".fraction";
inline constexpr std::string_view zonePiece     = "Z|+hh:mm|-hh:mm";

// What a value parser returns: the value and whether it succeeded (the value is null on failure,
// and an error is then recorded on the parser API).
using ValueResult = std::pair<ast::ValuePtr, bool>;
// What a string reader returns: the text and whether it succeeded.
using TextResult = std::pair<std::string, bool>;

// The grammar state of one document (or of one inline table, which gets a document of its own).
// Its operations are the parse functions; each takes the parser API, reads through it and
// records the first input error on it. The value parse functions and parseKey read the
// vocabulary's value parts, which startDocument has built (see needValues): one run on its own
// asks first.
class parser {
 public:
  // A grammar state filling `doc` by the rule set `rules` (which it gives `doc` too), for values
  // standing inside `depth` arrays and inline tables.
  parser(ast::Document* doc, Rules rules, int depth = 0);

  ast::Document* doc;  // the document under construction

  // The document driver (document.cpp): skips blank space and comments and hands every header
  // and key/value pair over until the end of the input (Stop) or the first error.
  void startDocument(quarnel::parse::API& api);

  // Headers (document.cpp). Each records the header's work and returns; the driver's loop reads
  // the rest of the document.
  void startTable(quarnel::parse::API& api);
  // startTable where a header starts: false, nothing read, elsewhere.
  bool acceptTable(quarnel::parse::API& api);
  void startPlainTable(quarnel::parse::API& api);
  void startArrayOfTables(quarnel::parse::API& api);

  // Keys and key/value lines (keyvaluepair.cpp). parseKey appends every part of a (dotted) key
  // to `key`; parseEndOfKeyOrDot accepts the dot between two parts and answers whether one was
  // there (the key goes on).
  void startKeyValuePair(quarnel::parse::API& api);
  // startKeyValuePair where its key is one bare part and bareKeyAssignmentInRuns (or
  // bareKeyAssignment) reads it with its "=": false, nothing read, elsewhere.
  bool acceptBareKeyValuePair(quarnel::parse::API& api);
  // With `read`, parseKey and startAssignment add the runes they take to it, or set it to -1
  // where they do not count them (keyvaluepair.cpp).
  bool parseKey(quarnel::parse::API& api, ast::Key& key, std::int64_t* read = nullptr);
  bool parseEndOfKeyOrDot(quarnel::parse::API& api);
  void startAssignment(quarnel::parse::API& api, std::int64_t* read = nullptr);

  // Values (value*.cpp).
  ValueResult parseValue(quarnel::parse::API& api);
  ValueResult parseBoolean(quarnel::parse::API& api);
  ValueResult parseArray(quarnel::parse::API& api);
  // parseArray after its opening bracket and the blank space after it.
  ValueResult parseArrayItems(quarnel::parse::API& api);
  ValueResult parseInlineTable(quarnel::parse::API& api);
  // parseInlineTable before TOML 1.1, after its opening brace and the blanks after it.
  ValueResult parseInlineTablePairs(quarnel::parse::API& api);
  ValueResult parseString(quarnel::parse::API& api);
  TextResult parseBasicString(std::string_view name, quarnel::parse::API& api);
  TextResult parseLiteralString(std::string_view name, quarnel::parse::API& api);
  TextResult parseMultiLineBasicString(quarnel::parse::API& api);
  TextResult parseMultiLineLiteralString(quarnel::parse::API& api);
  ValueResult parseNumber(quarnel::parse::API& api);
  ValueResult parseIntegerStartingWithZero(quarnel::parse::API& api);
  // The value of an accepted prefixedIntegerRuns match.
  ValueResult prefixedIntegerValue(quarnel::parse::API& api);
  // The value of the token of an accepted integer or float token maker's match.
  ValueResult integerTokenValue(quarnel::parse::API& api);
  ValueResult floatTokenValue(quarnel::parse::API& api);
  // The value of the token of an accepted commonNumber match.
  ValueResult commonNumberValue(quarnel::parse::API& api);
  // parseNumber for a number longer than a run: the same value or error, its runs of digits
  // read in runs.
  ValueResult parseLongNumber(quarnel::parse::API& api);
  ValueResult parseDateTime(quarnel::parse::API& api);

 private:
  // The key/value pair whose key and "=" are read (key_), its key's place and its value's in
  // `where` (the value's taken from the cursor when zero): its value and the end of its line
  // (keyvaluepair.cpp).
  void finishKeyValuePair(quarnel::parse::API& api, ast::Position where);
  // Accepts a bare key of one part and its "=" (bareKeyAssignmentInRuns, or bareKeyAssignment),
  // appending the part to `key`; false, nothing read, elsewhere. With `where` holding the key's
  // place, the value's place is set there too: the key and the blanks around "=" stand on one
  // line, so the value stands as many runes further on (found from the cursor after blanks of
  // a run or more).
  bool acceptBareKeyAssignment(quarnel::parse::API& api, ast::Key& key,
                               ast::Position* where = nullptr);
  // The bare key part whose first run of runChunk runes was just accepted, read to its end in
  // runs (keyvaluepair.cpp).
  std::string acceptBareKeyRest(quarnel::parse::API& api);
  // Accepts the spaces and tabs that stand next, in runs (document.cpp).
  void acceptBlankRuns(quarnel::parse::API& api);
  // The same after a match whose last part takes blanks up to a run: only when it may have
  // stopped at the end of a full run.
  void acceptMoreBlanks(quarnel::parse::API& api);
  // Records Expected(expected) at the parse position, or, when parseEndOfKeyOrDot or
  // acceptEndOfLineOrComment has just read a long run of blanks and found nothing after them
  // that fits, where those blanks start.
  void expectedAfterBlanks(quarnel::parse::API& api, std::string_view expected);
  // Accepts what endOfLineOrComment matches (document.cpp), a long comment in runs.
  bool acceptEndOfLineOrComment(quarnel::parse::API& api);
  // Accepts the rest of a comment whose first runChunk runes were just accepted.
  void acceptCommentRest(quarnel::parse::API& api);
  // The same for a TOML 1.0 or 1.1 comment, up to its end of line: false, with the error
  // recorded, at a rune no comment may hold.
  bool acceptCommentRestToml(quarnel::parse::API& api);
  // After a backslash that starts no escape and no short line-ending backslash: accepts a
  // line-ending backslash whose blanks are longer than a run, or records "invalid escape
  // sequence" at the backslash; answers which.
  bool acceptLongLineEndingBackslash(quarnel::parse::API& api);
  // The TOML 1.1 inline table between its braces.
  ValueResult parseInlineTable110(quarnel::parse::API& api);
  // One key/value pair of an inline table, filed in `table`, the inline table's own document.
  bool parseInlinePair(quarnel::parse::API& api, ast::Document& table);
  // parseValue for an item of an array whose items so far are of the kind `kind` (and, in an
  // array of numbers, no common number): the forms that read the same are tried first, the
  // likely one first (value_array.cpp).
  ValueResult parseItem(quarnel::parse::API& api, ast::detail::Kind kind);
  // Accepts a string of plain runes (plainBasicString, plainLiteralString or their rule forms)
  // and gives its value, the same as parseValue's; fails, accepting nothing, on any other input.
  ValueResult acceptPlainString(quarnel::parse::API& api);
  // parseEndOfKeyOrDot, adding the runes it takes to `read` (see parseKey).
  bool parseEndOfKeyOrDot(quarnel::parse::API& api, std::int64_t& read);
  // Records the nesting error when one more array or inline table would be too deep.
  bool tooDeep(quarnel::parse::API& api);
  // The place of a key or header standing at the parse position: the driver's own count of it
  // (line_, column_) where it has one, else the cursor's, which the count then starts from
  // (document.cpp).
  ast::Position placeHere(quarnel::parse::API& api);
  // Moves the driver's count over blank space just accepted.
  void countBlankSpace(std::span<const Rune> runes) noexcept;
  // Moves the driver's count to the start of the next line, after a key/value line whose
  // value, of the kind `kind`, was read and the end of its line too (keyvaluepair.cpp).
  void countLineEnd(ast::detail::Kind kind) noexcept;

  // The rule set, and whether it is Classic: the one-pass matchers (scan.hpp) read the classic
  // grammar, and run under the other rule sets only where what they accept reads the same there.
  Rules rules_;
  bool classic_;
  const Vocabulary& v_;
  int depth_;
  ast::Position header_;  // where the table header being read starts
  // Where the blanks start that parseEndOfKeyOrDot or acceptEndOfLineOrComment has just read
  // past, more than one run of them, finding nothing after them that fits.
  quarnel::tokenize::Cursor blanksFrom_;
  bool readPastBlanks_ = false;
  // The key being read on a key/value line or in a header, kept between lines so that its
  // room is reused (an inline table's pairs have the inline table's parser, and key of their own).
  ast::Key key_;
  // The key room the parser of an inline table inside this one's values had, handed on to the
  // next such parser, so that each inline table does not make its own.
  ast::Key spareKey_;
  // The driver's count of the parse position between the document's lines, so that a key's
  // place costs no count over the runes before it: the line feeds before the position and the
  // runes since the last of them, as the cursor counts them; -1 where not known (after a value
  // that may span lines, and the column after a comment).
  std::int64_t line_ = -1, column_ = -1;
  // Whether the last string value read was a multi-line one (which may span lines).
  bool multiLine_ = false;
  // The runes the last basic or literal string read took, its quotes included.
  std::int64_t stringRunes_ = 0;
};

// A cursor's line or column as a document position counts it (from 1; saturated, so a text
// past 4 Gi lines or columns keeps the last count).
inline std::uint32_t placeOf(std::int64_t counted) noexcept {
  return counted < 0xFFFFFFFE ? static_cast<std::uint32_t>(counted + 1) : 0xFFFFFFFF;
}
// The position of a key standing at `at`, its value not yet read.
inline ast::Position keyAt(const quarnel::tokenize::Cursor& at) noexcept {
  return ast::Position{placeOf(at.Line), placeOf(at.Column), 0, 0};
}
// Sets the value's place in `where` to `at`.
inline void valueAt(ast::Position& where, const quarnel::tokenize::Cursor& at) noexcept {
  where.ValueLine   = placeOf(at.Line);
  where.ValueColumn = placeOf(at.Column);
}
// Sets the value's place in `where` to `runes` runes after its key, on the key's line.
inline void valueAfterKey(ast::Position& where, std::uint64_t runes) noexcept {
  // Columns saturate as placeOf counts them.
  where.ValueLine   = where.KeyLine;
  where.ValueColumn = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{where.KeyColumn} + runes, 0xFFFFFFFF));
}

// The value of an integer: one shared value for each small integer (value_number.cpp).
ValueResult integerValue(const Vocabulary& v, std::int64_t value);

// Appends the rune of the escape just accepted (the API's result: a backslash and the rest) to
// `builder`; records "invalid UTF8 escape '%s'" and answers false for a \u or \U escape that is
// no Unicode scalar value.
bool appendEscapedRune(quarnel::parse::API& api, std::string& builder);

}  // namespace velkor::parse

// Arrays: values between brackets, separated by commas; of one type by the classic rules.
#include "velkor/parse/grammar.hpp"
#include "velkor/parse/scan.hpp"

namespace velkor::parse {

namespace {

// What whitespaceOrComment reads (spaces, tabs, newlines and comments, none or more) in its
// common form, where the next rune ends it: false, perhaps after taking some, on a CR (a CR LF,
// or a CR in a comment), and at the end of the input or a read error, which that matcher
// reads itself.
bool takeCommonBlankLinesAndComments(RuneScanner& s) {
  for (;;) {
    s.TakeIn<runes::blankOrLineFeed>();
    if (s.Next() != '#') break;
    s.TakeIn<runes::comment>();
    if (s.Next() != '\n') return false;
  }
  return s.Next() != '\r' && s.Next() != -1;
}

// The same for whitespaceOrCommentToml, whose comments hold TOML's comment runes only: false
// also on a comment that ends anywhere but at a line feed.
bool takeCommonBlankLinesAndTomlComments(RuneScanner& s) {
  for (;;) {
    s.TakeIn<runes::blankOrLineFeed>();
    if (s.Next() != '#') break;
    s.TakeIn<runes::commentToml>();  // "#" is one
    if (s.Next() != '\n') return false;
  }
  return s.Next() != '\r' && s.Next() != -1;
}

// arraySeparator in one pass where takeCommonBlankLinesAndComments can read what follows the
// comma; it refuses the rest, which arraySeparator reads.
bool matchCommonArraySeparator(quarnel::tokenize::API& t) {
  RuneScanner s(t);
  takeBlanks(s);
  return s.TakeRune(',') && takeCommonBlankLinesAndComments(s);
}

// The same for arraySeparatorToml where only blanks stand before the comma. (It takes the comma
// with TakeWhile, not TakeRune: a second caller of RuneScanner::Take here would cost the classic
// matcher above its inlined Take.)
bool matchCommonArraySeparatorToml(quarnel::tokenize::API& t) {
  RuneScanner s(t);
  takeBlanks(s);
  return s.TakeWhile([](Rune r) { return r == ','; }, 1) == 1 &&
         takeCommonBlankLinesAndTomlComments(s);
}

}  // namespace

void Vocabulary::buildArrayMatchers() {
  arrayOpen            = a.SquareOpen.Then(whitespaceOrComment);
  arraySeparator       = c.Seq(whitespace, a.Comma, whitespaceOrComment);
  arrayClose           = c.Seq(whitespace, a.Comma.Optional(), whitespaceOrComment, a.SquareClose);
  arrayCloseEmpty      = c.Seq(whitespaceOrComment, a.SquareClose);
  arrayCloseBare       = c.Seq(whitespace, whitespaceOrComment, a.SquareClose);
  commonArraySeparator = scanner(runes::blank.With(","), matchCommonArraySeparator);
}

void Vocabulary::buildArrayTomlMatchers() {
  commonArraySeparatorToml = scanner(runes::blank.With(","), matchCommonArraySeparatorToml);
  arrayOpenToml            = a.SquareOpen.Then(whitespaceOrCommentToml);
  arraySeparatorToml       = c.Seq(whitespaceOrCommentToml, a.Comma, whitespaceOrCommentToml);
  arrayCloseToml           = c.Seq(whitespaceOrCommentToml, a.SquareClose);
}

namespace {

// Counts one more level of nesting while it lives.
class nestingLevel {
 public:
  explicit nestingLevel(int& depth) : depth_(++depth) {}
  nestingLevel(const nestingLevel&)            = delete;
  nestingLevel& operator=(const nestingLevel&) = delete;
  ~nestingLevel() { --depth_; }

 private:
  int& depth_;
};

}  // namespace

// What parseValue reads first for each kind of value, tried before it where the items so far
// are of that kind: the forms tried match no input two of them, and where one matches,
// parseValue reads the same.
ValueResult parser::parseItem(quarnel::parse::API& api, ast::detail::Kind kind) {
  switch (kind) {
    case ast::detail::Kind::Integer:
    case ast::detail::Kind::Float:
      if (!detail::onePass) {
        const bool floats = kind == ast::detail::Kind::Float;
        api.ClearTokenError();
        if (floats && api.Accept(v_.shortFloatToken)) return floatTokenValue(api);
        if (api.Accept(v_.shortIntegerToken)) return integerTokenValue(api);
        if (api.Accept(v_.prefixedIntegerRuns)) return prefixedIntegerValue(api);
        if (!floats && api.Accept(v_.shortFloatToken)) return floatTokenValue(api);
        api.ClearTokenError();  // an integer too large, which parseValue reads again
      }
      break;
    case ast::detail::Kind::String:
      if (ValueResult item = acceptPlainString(api); item.second) return item;
      break;
    case ast::detail::Kind::Array:
      // parseArray where it is not too deep and its opening matches.
      if (depth_ < MaxNestingDepth && api.Accept(classic_ ? v_.arrayOpen : v_.arrayOpenToml)) {
        return parseArrayItems(api);
      }
      break;
    case ast::detail::Kind::Table:
      // parseInlineTable where it is not too deep and its opening matches (by the rules before
      // TOML 1.1).
      if (depth_ < MaxNestingDepth && rules_ != Rules::Toml110 && api.Accept(v_.inlineTableOpen)) {
        return parseInlineTablePairs(api);
      }
      break;
    case ast::detail::Kind::Bool:
      if (api.Accept(v_.trueWord)) return {v_.trueValue, true};
      if (api.Accept(v_.falseWord)) return {v_.falseValue, true};
      break;
    default:
      break;
  }
  return parseValue(api);
}

// Newlines and comments may stand after "[", after every comma and before "]", but by the
// classic rules only blanks between a value and the comma after it. A comma needs a value
// before it: "[,]" is no array.
ValueResult parser::parseArray(quarnel::parse::API& api) {
  if (tooDeep(api)) return {nullptr, false};
  if (!api.Accept(classic_ ? v_.arrayOpen : v_.arrayOpenToml)) {
    api.Expected("an array");
    return {nullptr, false};
  }
  return parseArrayItems(api);
}

ValueResult parser::parseArrayItems(quarnel::parse::API& api) {
  ast::MutableArrayPtr array    = ast::NewArray();
  const TokenHandler& separator = classic_ ? v_.arraySeparator : v_.arraySeparatorToml;
  const TokenHandler& close     = classic_ ? v_.arrayCloseBare : v_.arrayCloseToml;
  if (!api.Accept(classic_ ? v_.arrayCloseEmpty : v_.arrayCloseToml)) {
    const nestingLevel inside(depth_);
    for (;;) {
      // The next item is most likely of the kind of those before it: in an array of numbers a
      // common number is tried first, which parseValue would read the same, and so are the
      // first forms of other kinds (parseItem).
      const ast::detail::Kind kind = ast::detail::kindOf(array->ItemType());
      const bool numbers = kind == ast::detail::Kind::Integer || kind == ast::detail::Kind::Float;
      ast::Position where;
      valueAt(where, api.Cursor());
      auto [value, ok] = numbers && acceptShortcut(api, v_.commonNumber) ? commonNumberValue(api)
                                                                         : parseItem(api, kind);
      if (!ok) return {nullptr, false};
      if (!classic_) {
        array->AppendMixed(std::move(value), where);
      } else if (const quarnel::Error err = array->Append(std::move(value), where)) {
        api.Error("%s", err.Message());
        return {nullptr, false};
      }
      // The same as trying arrayClose, then arraySeparator: arrayClose with its comma is the
      // separator followed by "]", so the separator is tried first, which most values need.
      if (acceptShortcut(api, classic_ ? v_.commonArraySeparator : v_.commonArraySeparatorToml) ||
          api.Accept(separator)) {
        if (api.Accept(v_.a.SquareClose)) break;
        continue;
      }
      if (api.Accept(close)) break;
      api.Expected("an array separator");
      return {nullptr, false};
    }
  }
  return {ast::NewValue(ast::TypeArray, std::move(array)), true};
}

}  // namespace velkor::parse

// keyvalue_parser: a parser for a small settings format, written with the quarnel toolkit alone,
// to show what the toolkit gives a grammar of its own: matchers built from the tables C, A, M
// and T, parse functions on quarnel::parse, typed tokens, and errors with line and column.
//
// The format, one setting per line (blank lines and # comments are skipped):
//
//   name    = Harbour sync         a bare text, up to a comment or the end of the line
//   motto   = "in step\tsince 2019"  a quoted text; escapes \\ \" \n \t
//   port    = 8443                 an integer (64 bits; a larger one is an error)
//   verbose = true                 true or false
//
// Keys start with a letter or "_", go on with letters, digits, "_" and "-", and may be set once.
//
//   keyvalue_parser < settings.conf      prints one line per setting:  port (integer) = 8443
//   On bad input it prints "Error: <message> at line L, column C" and exits with status 1.

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "quarnel/format/fatal.hpp"
#include "quarnel/format/format.hpp"
#include "quarnel/parse/api.hpp"
#include "quarnel/parse/parse.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace {

using quarnel::tokenize::A;
using quarnel::tokenize::C;
using quarnel::tokenize::M;
using quarnel::tokenize::T;
using TokenHandler = quarnel::tokenize::Handler;

// The matchers, built once. Tokens carry what the parse functions need: the key's text, and the
// value with its kind as the token type.
struct Vocabulary {
  TokenHandler blanks    = A.Blanks.Optional();
  TokenHandler comment   = C.Seq(A.Hash, A.UntilEndOfLine);
  TokenHandler lineEnd   = C.Seq(blanks, comment.Optional(), A.EndOfLine);
  TokenHandler emptyLine = C.Seq(blanks, comment.Optional(), A.Newline);
  TokenHandler endOfFile = C.Seq(blanks, comment.Optional(), A.EndOfFile);

  TokenHandler keyStart = C.Any(A.ASCIILower, A.ASCIIUpper, A.Underscore);
  TokenHandler keyRune  = C.Any(A.ASCIILower, A.ASCIIUpper, A.Digit, A.Underscore, A.Minus);
  TokenHandler key      = C.Seq(blanks, T.Str("key", C.Seq(keyStart, C.ZeroOrMore(keyRune))));
  TokenHandler assign   = C.Seq(blanks, A.Equal, blanks);

  // Values. Integers and booleans stand alone: blanks, a comment or the line's end follow them.
  TokenHandler valueEnd     = C.Seq(blanks, C.Any(A.Hash, A.EndOfLine));
  TokenHandler detectQuoted = A.DoubleQuote;
  TokenHandler detectNumber = C.Any(A.Digit, A.Plus, A.Minus);
  TokenHandler integer      = C.FollowedBy(valueEnd, T.Int64("integer", A.Signed(A.Integer)));
  TokenHandler boolean =
      C.FollowedBy(valueEnd, T.Boolean("bool", C.Any(A.Str("true"), A.Str("false"))));
  TokenHandler escape = C.Seq(A.Backslash, A.Runes('\\', '"', 'n', 't'));
  TokenHandler quotedRune =
      C.Any(escape, C.Except(A.AnyRune, C.Any(A.DoubleQuote, A.Backslash, A.CR, A.LF)));
  TokenHandler quoted = T.StrInterpreted(
      "text", C.Seq(M.Drop(A.DoubleQuote), C.ZeroOrMore(quotedRune), M.Drop(A.DoubleQuote)));
  TokenHandler bareRune = C.Except(A.AnyRune, C.Any(A.Hash, A.CR, A.LF));
  TokenHandler bareText = T.Str("text", M.TrimRight(C.OneOrMore(bareRune), " \t"));
};

const Vocabulary& vocabulary() {
  static const Vocabulary built;
  return built;
}

struct Setting {
  std::string key;
  std::string kind;
  std::string value;  // as printed
};

// The state of one parse: the settings read so far and the line each key was set on.
class SettingsParser {
 public:
  // The start parse function: one setting or one empty line per turn, until the end of input.
  void startSettings(quarnel::parse::API& api) {
    const Vocabulary& v = vocabulary();
    while (!api.IsStoppedOrInError()) {
      if (api.Accept(v.emptyLine)) continue;
      if (api.Accept(v.endOfFile)) {
        api.Stop();
        return;
      }
      api.Handle([this](quarnel::parse::API& inner) { startSetting(inner); });
    }
  }

  const std::vector<Setting>& Settings() const { return settings_; }

 private:
  // key = value, then the end of the line.
  void startSetting(quarnel::parse::API& api) {
    const Vocabulary& v = vocabulary();
    if (!api.Accept(v.key)) {
      api.Expected("a key");
      return;
    }
    const std::string key   = *api.Result().Value(0).Get<std::string>();
    const std::int64_t line = api.Result().Cursor().Line + 1;  // held counted from 0
    if (const auto first = lines_.find(key); first != lines_.end()) {
      api.Error("the key %q is set twice (first on line %d)", key, first->second);
      return;
    }
    if (!api.Accept(v.assign)) {
      api.Expected("\"=\" after the key");
      return;
    }
    if (!parseValue(api)) return;
    const quarnel::tokenize::Token& token = api.Result().Token(0);
    Setting setting{key, token.Type.String(), ""};
    if (const std::string* text = token.Value.Get<std::string>()) {
      setting.value = quarnel::format::Quote(*text);
    } else {
      setting.value = token.Value.String();
    }
    if (!api.Accept(v.lineEnd)) {
      api.Expected("the end of the line");
      return;
    }
    lines_.emplace(key, line);
    settings_.push_back(std::move(setting));
  }

  // The value, chosen by its first rune; answers whether it was read. On true the value is the
  // only token of api.Result().
  static bool parseValue(quarnel::parse::API& api) {
    const Vocabulary& v = vocabulary();
    if (api.Peek(v.detectQuoted)) {
      if (api.Accept(v.quoted)) return true;
      api.Expected("a quoted text with the escapes \\\\ \\\" \\n \\t and a closing quote");
      return false;
    }
    if (api.Peek(v.detectNumber)) {
      if (api.Accept(v.integer)) return true;
      if (!api.TokenError().empty()) {
        // A number too large for 64 bits: the token maker says why it did not match.
        api.Error("%s", api.TokenError());
        api.ClearTokenError();
      } else {
        api.Expected("an integer");
      }
      return false;
    }
    // Each Accept on a line of its own: the loop check tells call sites apart by their line.
    if (api.Accept(v.boolean)) return true;
    if (api.Accept(v.bareText)) return true;
    api.Expected("a value");
    return false;
  }

  std::vector<Setting> settings_;
  std::map<std::string, std::int64_t> lines_;
};

}  // namespace

int main() {
  try {
    SettingsParser parser;
    const quarnel::parse::Func parse =
        quarnel::parse::New([&parser](quarnel::parse::API& api) { parser.startSettings(api); });
    const quarnel::Error err = parse(std::cin);
    if (err) {
      std::cerr << "Error: " << err.Message() << "\n";
      return 1;
    }
    for (const Setting& setting : parser.Settings()) {
      std::cout << setting.key << " (" << setting.kind << ") = " << setting.value << "\n";
    }
    return 0;
  } catch (const quarnel::format::Fatal& fatal) {
    std::cerr << fatal.what() << "\n";
    return 2;
  }
}

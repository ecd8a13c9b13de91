// The JSON grammar of RFC 8259 on the quarnel toolkit: matchers from the tables C, A and T for
// the tokens (with the whitespace after them), parse functions for the structure.
//
// Deliberate choices, within what the RFC leaves to a parser:
// - a \u escape of a surrogate must be a high one followed by a low one (section 8.2's
//   unpaired surrogates are refused);
// - bytes that are not valid UTF-8 are refused in a string (section 8.1 asks for UTF-8); the rune
//   input reads each as U+FFFD, and A.InvalidByte tells it from an encoded U+FFFD, which is text;
// - numbers are doubles; one beyond the double range is an error (section 9 allows the limit);
// - arrays and objects nest at most MaxNestingDepth levels (section 9 again).
#include "examples/json_reader.hpp"

#include <string>

#include "quarnel/parse/api.hpp"
#include "quarnel/parse/parse.hpp"
#include "quarnel/tokenize/handlers_builtin.hpp"

namespace json {

namespace {

using quarnel::tokenize::A;
using quarnel::tokenize::C;
using quarnel::tokenize::T;
using TokenHandler = quarnel::tokenize::Handler;
using quarnel::parse::API;

// The matchers, built once. Every token matcher takes the whitespace after it, so a parse
// function stands at the next token after each Accept. Only a number's token is read; the runes
// of every match are left in the result as they are (wrapping the whitespace and the strings in
// M.Drop would take a fork more per match: about 12% more instructions on the records document).
// clang-format off
struct Vocabulary {
  // ws = *( %x20 / %x09 / %x0A / %x0D ); a lone CR counts, so A.Whitespace (CR LF pairs) won't do.
  TokenHandler ws = C.ZeroOrMore(A.Runes(' ', '\t', '\n', '\r'));

  TokenHandler beginArray     = C.Seq(A.SquareOpen, ws);
  TokenHandler endArray       = C.Seq(A.SquareClose, ws);
  TokenHandler beginObject    = C.Seq(A.CurlyOpen, ws);
  TokenHandler endObject      = C.Seq(A.CurlyClose, ws);
  TokenHandler nameSeparator  = C.Seq(A.Colon, ws);
  TokenHandler valueSeparator = C.Seq(A.Comma, ws);

  TokenHandler trueValue  = C.Seq(A.Str("true"), ws);
  TokenHandler falseValue = C.Seq(A.Str("false"), ws);
  TokenHandler nullValue  = C.Seq(A.Str("null"), ws);

  // number = [ minus ] int [ frac ] [ exp ]; int = zero / ( digit1-9 *DIGIT ) is A.Integer.
  TokenHandler frac       = C.Seq(A.Dot, A.Digits);
  TokenHandler exp        = C.Seq(A.Runes('e', 'E'), A.Runes('-', '+').Optional(), A.Digits);
  TokenHandler numberText = C.Seq(A.Minus.Optional(), A.Integer, frac.Optional(), exp.Optional());
  TokenHandler number     = C.Seq(T.Float64("number", numberText), ws);

  // unescaped = %x20-21 / %x23-5B / %x5D-10FFFF: one rune-set test per rune for all but U+FFFD,
  // which encodedReplacement takes when the input encodes it (see above).
  TokenHandler unescaped = C.Any(A.RuneRange(0x20, 0x21), A.RuneRange(0x23, 0x5B),
                                 A.RuneRange(0x5D, 0xFFFC), A.RuneRange(0xFFFE, 0x10FFFF));
  TokenHandler encodedReplacement = C.Except(A.InvalidRune, A.InvalidByte);
  // escape = "\" ( one of " \ / b f n r t, or "u" 4HEXDIG ), where four digits of a surrogate
  // (D800-DFFF) must be a high one's followed by a low one's escape. Each choice below has one
  // alternative per next rune but for "u" D.
  TokenHandler shortEscaped = A.Runes('"', '\\', '/', 'b', 'f', 'n', 'r', 't');
  TokenHandler notSurrogate = C.Any(
      C.Seq(A.Runes('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'e', 'f',
                    'A', 'B', 'C', 'E', 'F'), A.HexDigit.Times(3)),
      C.Seq(A.Runes('d', 'D'), A.RuneRange('0', '7'), A.HexDigit.Times(2)));
  TokenHandler highDigits   = C.Seq(A.Runes('d', 'D'), A.Runes('8', '9', 'a', 'b', 'A', 'B'),
                                    A.HexDigit.Times(2));
  TokenHandler lowDigits    = C.Seq(A.Runes('d', 'D'),
                                    A.Runes('c', 'd', 'e', 'f', 'C', 'D', 'E', 'F'),
                                    A.HexDigit.Times(2));
  TokenHandler highEscape   = C.Seq(A.Backslash, A.Rune('u'), highDigits);
  TokenHandler lowEscape    = C.Seq(A.Backslash, A.Rune('u'), lowDigits);
  TokenHandler surrogate    = C.Any(highEscape, lowEscape);
  TokenHandler escape       = C.Seq(A.Backslash, C.Any(shortEscaped,
                                                       C.Seq(A.Rune('u'), C.Any(notSurrogate,
                                                             C.Seq(highDigits, lowEscape)))));
  TokenHandler stringRun    = C.OneOrMore(C.Any(C.OneOrMore(unescaped), escape,
                                                  encodedReplacement));
  // string = quotation-mark *char quotation-mark
  TokenHandler string = C.Seq(A.DoubleQuote, stringRun.Optional(), A.DoubleQuote, ws);

  // What a string that does not match stops at (parseBrokenString).
  TokenHandler openQuote        = A.DoubleQuote;
  TokenHandler someOfString     = stringRun.Optional();
  TokenHandler controlCharacter = A.RuneRange(0x00, 0x1F);
  TokenHandler backslash        = A.Backslash;
  TokenHandler invalidByte      = A.InvalidByte;
};
// clang-format on

const Vocabulary& vocabulary() {
  static const Vocabulary built;
  return built;
}

// The state of one read: the counts and the nesting depth.
class Reader {
 public:
  // The start parse function: a value with the whitespace around it. The runner then insists
  // on the end of the input.
  void startText(API& api) {
    api.Accept(v_.ws);
    parseValue(api);
  }

  const Counts& Values() const { return counts_; }

 private:
  // One value and the whitespace after it; answers whether it was read (else an error is
  // recorded). Each Accept is tried only when the next rune may start it, so the order is the
  // order of likelihood (numbers, then strings, in data documents: member names are read apart).
  bool parseValue(API& api) {
    if (api.Accept(v_.number)) {
      ++counts_.Numbers;
      counts_.Sum += *api.Result().Value(0).Get<double>();
      return true;
    }
    if (api.Accept(v_.string)) {
      ++counts_.Strings;
      return true;
    }
    if (api.Accept(v_.beginObject)) return parseObject(api);
    if (api.Accept(v_.beginArray)) return parseArray(api);
    if (api.Accept(v_.trueValue)) {
      ++counts_.Trues;
      return true;
    }
    if (api.Accept(v_.falseValue)) {
      ++counts_.Falses;
      return true;
    }
    if (api.Accept(v_.nullValue)) {
      ++counts_.Nulls;
      return true;
    }
    if (api.Peek(v_.openQuote)) return parseBrokenString(api);
    if (!api.TokenError().empty()) {
      // A number beyond the double range: the token maker says why it did not match.
      api.Error("%s", api.TokenError());
      api.ClearTokenError();
      return false;
    }
    api.Expected("a value");
    return false;
  }

  // After "[" and its whitespace: [ value *( "," value ) ] "]".
  bool parseArray(API& api) {
    const Nesting level(depth_);
    if (!level.Allowed(api)) return false;
    ++counts_.Arrays;
    if (api.Accept(v_.endArray)) return true;
    for (;;) {
      if (!parseValue(api)) return false;
      if (api.Accept(v_.valueSeparator)) continue;
      if (api.Accept(v_.endArray)) return true;
      api.Expected("\",\" or \"]\"");
      return false;
    }
  }

  // After "{" and its whitespace: [ member *( "," member ) ] "}", member = string ":" value.
  bool parseObject(API& api) {
    const Nesting level(depth_);
    if (!level.Allowed(api)) return false;
    ++counts_.Objects;
    if (api.Accept(v_.endObject)) return true;
    for (;;) {
      if (!api.Accept(v_.string)) {
        if (api.Peek(v_.openQuote)) return parseBrokenString(api);
        api.Expected("a member name");
        return false;
      }
      if (!api.Accept(v_.nameSeparator)) {
        api.Expected("\":\" after the member name");
        return false;
      }
      if (!parseValue(api)) return false;
      if (api.Accept(v_.valueSeparator)) continue;
      if (api.Accept(v_.endObject)) return true;
      api.Expected("\",\" or \"}\"");
      return false;
    }
  }

  // A string that did not match as a whole: reads up to the first rune that breaks it and
  // records the error there. Always answers false.
  bool parseBrokenString(API& api) {
    api.Accept(v_.openQuote);
    api.Accept(v_.someOfString);
    if (api.Peek(v_.controlCharacter)) {
      api.Error("invalid character in string: %q (must be escaped)", api.Result().Rune(0));
    } else if (api.Peek(v_.surrogate)) {
      api.Error("unpaired surrogate in string: %s", api.Result().String());
    } else if (api.Peek(v_.backslash)) {
      api.Error("invalid escape sequence in string");
    } else if (api.Peek(v_.invalidByte)) {
      api.Error("invalid UTF-8 in string");
    } else {
      api.Expected("closing quotation mark");
    }
    return false;
  }

  // One level of arrays or objects while it lives.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(++depth) {}
    Nesting(const Nesting&)            = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --depth_; }
    bool Allowed(API& api) const {
      if (depth_ <= MaxNestingDepth) return true;
      api.Error("nesting too deep: more than %d levels of arrays and objects", MaxNestingDepth);
      return false;
    }

   private:
    int& depth_;
  };

  const Vocabulary& v_ = vocabulary();
  Counts counts_;
  int depth_ = 0;
};

template <class Input>
ReadResult read(Input&& input, Checks checks) {
  Reader reader;
  const quarnel::parse::Handler start = [&reader](API& api) { reader.startText(api); };
  const quarnel::parse::Func run      = checks == Checks::On
                                            ? quarnel::parse::New(start)
                                            : quarnel::parse::NewWithoutSanityChecks(start);
  quarnel::Error err                  = run(std::forward<Input>(input));
  return {reader.Values(), std::move(err)};
}

}  // namespace

ReadResult Read(std::string_view text, Checks checks) { return read(text, checks); }
ReadResult Read(std::istream& in, Checks checks) { return read(in, checks); }

}  // namespace json

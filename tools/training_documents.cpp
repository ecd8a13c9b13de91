// Writes the documents the profiled build of harnwick-tester decodes (cmake/Profile.cmake): a
// few hundred kilobytes each of the common kinds of TOML file, so that the profile sees every
// value form and table form in proportions like those of real files. The documents follow the
// rules harnwick-tester reads by (arrays of one type, no leading zeros in exponents).
//
//   training_documents OUT_DIR      writes OUT_DIR/<kind>.toml for each kind below
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// A small deterministic generator: the same documents on every machine.
class Random {
 public:
  // Gives a number from 0 to n - 1; n must not be zero. The state steps modulo 2^64, and the shift
  // keeps its upper 31 bits because the low bits of such a generator repeat after short periods.
  std::uint32_t Below(std::uint32_t n) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state_ >> 33) % n;
  }
  template <std::size_t N>
  const char* Pick(const char* const (&words)[N]) {
    return words[Below(N)];
  }

 private:
  // The seed is fixed and every Writer holds its own Random, so each document starts from the same
  // sequence.
  std::uint64_t state_ = 0x9e3779b97f4a7c15u;
};

// None of these holds a quote, a backslash or a space, so a word can stand in a bare key and in
// any form of string.
constexpr const char* words[] = {"alpha",   "server", "cache", "limit", "region", "owner", "path",
                                 "timeout", "retry",  "label", "mode",  "zone",   "port",  "user"};
// For basic strings: a doubled backslash here leaves a TOML escape in the document, while the \x
// bytes go in as raw UTF-8.
constexpr const char* texts[] = {"plain words",
                                 "tab\\tand \\\"quote\\\"",
                                 "caf\xC3\xA9 cr\xC3\xA8me",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text",
                                 "line\\nbreak",
                                 "\\u00e9 and \\U0001F600",
                                 "x > y & z < w",
                                 "a/b/c"};

// Appends random pieces of TOML to a string the caller owns, which must outlive the Writer. Larger
// forms are built from smaller ones, down to put, and chained calls draw their random numbers from
// left to right.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // A key, now and then quoted or dotted.
  void Key() {
    // One key in ten is quoted, one dotted and the rest bare, such as "port key 7", port_7.zone or
    // port-7. The fresh serial number keeps keys from colliding within a table.
    const std::uint32_t form = random_.Below(10);
    if (form == 0) {
      put("\"").put(random_.Pick(words)).put(" key ").number(++serial_).put("\"");
    } else if (form == 1) {
      put(random_.Pick(words)).put("_").number(++serial_).put(".").put(random_.Pick(words));
    } else {
      put(random_.Pick(words)).put(random_.Below(2) ? "-" : "_").number(++serial_);
    }
  }

  // A scalar of any kind.
  void Scalar() {
    switch (random_.Below(12)) {
      case 0:
        number(random_.Below(100000));
        break;
      case 1:
        // Starting the second group at 100 gives it three digits without padding, as in -12_345.
        put("-").number(1 + random_.Below(999)).put("_").number(100 + random_.Below(900));
        break;
      case 2: {
        // The longest text is 2^20 in octal, 0o4000000: nine characters and the terminator.
        char digits[16];
        std::snprintf(digits, sizeof digits, random_.Below(2) ? "0x%x" : "0o%o",
                      1 + random_.Below(1 << 20));
        put(digits);
        break;
      }
      case 3:
        number(random_.Below(1000)).put(".").number(random_.Below(1000));
        if (random_.Below(3) == 0) put("e").number(1 + random_.Below(30));
        break;
      case 4:
        put(random_.Below(2) ? "true" : "false");
        break;
      case 5:
        put("\"").put(random_.Pick(texts)).put("\"");
        break;
      case 6:
        // Single quotes make a literal string, in which TOML leaves the backslashes as they are.
        put("'C:\\").put(random_.Pick(words)).put("\\").put(random_.Pick(words)).put("'");
        break;
      case 7:
        date().put("T").time().put(random_.Below(2) ? "Z" : "+02:00");
        break;
      case 8:
        date().put(" ").time().put(".").number(100 + random_.Below(900));
        break;
      case 9:
        date();
        break;
      case 10:
        time();
        break;
      default:
        put("\"").put(random_.Pick(words)).put(" ").put(random_.Pick(words)).put("\"");
        break;
    }
  }

  // An array of one kind of value: numbers, strings or date-times.
  void Array(bool multiline) {
    // The kind is drawn once, before the loop, so that all items share one type.
    const std::uint32_t kind = random_.Below(3), count = 1 + random_.Below(8);
    put("[");
    for (std::uint32_t i = 0; i < count; ++i) {
      put(i == 0 ? "" : ",").put(multiline ? "\n  " : " ");
      if (kind == 0) number(random_.Below(10000));
      if (kind == 1) put("\"").put(random_.Pick(words)).put("-").number(i).put("\"");
      if (kind == 2) date().put("T").time().put("Z");
    }
    // TOML allows a comma after the last item of an array, so the multi-line form ends with one.
    put(multiline ? ",\n]" : " ]");
  }

  // An inline table of a few pairs, `depth` levels of them nested at most.
  void InlineTable(int depth) {
    const std::uint32_t count = 1 + random_.Below(4);
    put("{ ");
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i != 0) put(", ");
      Key();
      put(" = ");
      // The falling depth ends the recursion: from InlineTable(3) the values get depth 2, then 1,
      // then 0, where only scalars remain. Arrays in here stay on one line.
      Value(depth - 1, false);
    }
    put(" }");
  }

  // At depth 1 or more, one value in ten is an inline table and one an array; at depth 0 each is a
  // scalar. Arrays hold only scalars, so they take no depth.
  void Value(int depth, bool multiline) {
    const std::uint32_t form = random_.Below(10);
    if (depth > 0 && form == 0) return InlineTable(depth);
    if (depth > 0 && form == 1) return Array(multiline);
    Scalar();
  }

  void Pair(int depth) {
    Key();
    put(" = ");
    Value(depth, true);
    if (random_.Below(8) == 0) put("  # ").put(random_.Pick(words));
    put("\n");
  }

  // An array-of-tables header is a lone word, and repeating it adds another table to that array. A
  // plain header must not define the same table twice, so its last part carries a serial number,
  // as in [server.cache-12].
  void Header(bool arrayOfTables) {
    put("\n").put(arrayOfTables ? "[[" : "[").put(random_.Pick(words));
    if (!arrayOfTables) put(".").put(random_.Pick(words)).put("-").number(++serial_);
    put(arrayOfTables ? "]]\n" : "]\n");
  }

  void MultilineString() {
    const std::string_view quotes = random_.Below(2) ? "\"\"\"" : "'''";
    Key();
    // TOML drops a newline right after the opening quotes, so the value starts with the first
    // word.
    put(" = ").put(quotes).put("\n");
    for (std::uint32_t i = 0, n = 1 + random_.Below(4); i < n; ++i) {
      put(random_.Pick(words)).put(" ").put(random_.Pick(words)).put("\n");
    }
    put(quotes).put("\n");
  }

  Writer& put(std::string_view text) {
    out_.append(text);
    return *this;
  }
  Writer& number(std::uint32_t value) { return put(std::to_string(value)); }
  Random& random() { return random_; }

 private:
  // Pads to two digits, 7 becoming 07, as TOML requires for months, days and clock fields.
  Writer& two(std::uint32_t value) {
    if (value < 10) put("0");
    return number(value);
  }
  Writer& date() {
    number(1900 + random_.Below(200)).put("-").two(1 + random_.Below(12)).put("-");
    // Stopping at 28 makes the day valid in every month.
    return two(1 + random_.Below(28));
  }
  Writer& time() {
    two(random_.Below(24)).put(":").two(random_.Below(60)).put(":");
    return two(random_.Below(60));
  }

  std::string& out_;
  Random random_;
  // Shared by Key and Header and never reset, so a number is used once per document.
  std::uint32_t serial_ = 0;
};

// Writes `kind`'s document to `out`.
void writeDocument(std::string_view kind, std::string& out) {
  constexpr std::size_t size = 384 * 1024;
  Writer w(out);
  w.put("# ").put(kind).put(" document\ntitle = \"training\"\n");
  // Length is checked only between whole pieces, so a document runs somewhat past the size but is
  // never cut inside a value.
  while (out.size() < size) {
    if (kind == "config") {
      w.Header(false);
      for (std::uint32_t i = 0, n = 2 + w.random().Below(8); i < n; ++i) w.Pair(1);
    } else if (kind == "lockfile") {
      w.Header(true);
      w.put("name = \"")
          .put(w.random().Pick(words))
          .put("\"\nversion = \"1.")
          .number(w.random().Below(40));
      // Closes the version string begun above, giving for example "1.17.0".
      w.put(".0\"\ndependencies = ");
      w.Array(true);
      w.put("\n");
    } else if (kind == "nested") {
      w.Key();
      w.put(" = ");
      if (w.random().Below(2) == 0) {
        w.InlineTable(3);
      } else {  // a list of records, one a line
        // Every item is an inline table, so this array too keeps to one type.
        w.put("[\n");
        for (std::uint32_t i = 0, n = 1 + w.random().Below(6); i < n; ++i) {
          w.put("  ");
          w.InlineTable(3);
          w.put(",\n");
        }
        w.put("]");
      }
      w.put("\n");
    } else {  // "strings"
      if (w.random().Below(3) == 0) {
        w.MultilineString();
      } else {
        // Depth 0 allows only scalars, of whatever kind Scalar draws, not just strings.
        w.Pair(0);
      }
    }
  }
  w.put("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: training_documents OUT_DIR\n");
    return 2;
  }
  for (const char* kind : {"config", "lockfile", "nested", "strings"}) {
    std::string document;
    writeDocument(kind, document);
    std::ofstream file(std::string(argv[1]) + "/" + kind + ".toml", std::ios::binary);
    file << document;
    // Opening a file does not create OUT_DIR; if it is missing, the open fails, the write does
    // nothing and this check reports both.
    if (!file) {
      std::fprintf(stderr, "training_documents: cannot write %s/%s.toml\n", argv[1], kind);
      return 1;
    }
  }
  return 0;
}

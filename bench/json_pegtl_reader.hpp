// The JSON reader on PEGTL, the benchmark's peer: PEGTL's own RFC 8259 grammar
// (tao/pegtl/contrib/json.hpp) with actions that count values by kind and sum numbers as the
// example reader (examples/json_reader.hpp) does. Only the benchmark and its test use PEGTL.
//
// The grammar checks less than the example reader: it takes \u escapes of unpaired surrogates
// and nests without limit. A number beyond the double range fails the parse, as it does there.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>
#include <tao/pegtl.hpp>
#include <tao/pegtl/contrib/json.hpp>

#include "examples/json_reader.hpp"

namespace json_bench {

namespace pegtl_json {

namespace pegtl = tao::pegtl;

// The whole text: the grammar's `text` (a value with whitespace around it), then the end.
struct document : pegtl::seq<pegtl::json::text, pegtl::eof> {};

template <class Rule>
struct action {};

template <>
struct action<pegtl::json::string> {
  static void apply0(json::Counts& n) { ++n.Strings; }
};
template <>
struct action<pegtl::json::object> {
  static void apply0(json::Counts& n) { ++n.Objects; }
};
template <>
struct action<pegtl::json::array> {
  static void apply0(json::Counts& n) { ++n.Arrays; }
};
template <>
struct action<pegtl::json::true_> {
  static void apply0(json::Counts& n) { ++n.Trues; }
};
template <>
struct action<pegtl::json::false_> {
  static void apply0(json::Counts& n) { ++n.Falses; }
};
template <>
struct action<pegtl::json::null> {
  static void apply0(json::Counts& n) { ++n.Nulls; }
};
template <>
struct action<pegtl::json::number> {
  template <class Input>
  static bool apply(const Input& in, json::Counts& n) {
    double value             = 0;
    const std::string_view s = in.string_view();
    const auto [end, error]  = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range) {
      // Too small gives 0, as for the other readers; too large fails the parse.
      const std::size_t e = s.find_first_of("eE");
      if (e == std::string_view::npos || e + 1 >= s.size() || s[e + 1] != '-') return false;
      value = 0;
    } else if (error != std::errc() || end != s.data() + s.size()) {
      return false;
    }
    ++n.Numbers;
    n.Sum += value;
    return true;
  }
};

}  // namespace pegtl_json

// Reads `text` with PEGTL; answers whether it is valid, the counts in `values`.
inline bool PegtlRead(std::string_view text, json::Counts& values) {
  values = {};
  tao::pegtl::memory_input in(text.data(), text.size(), "json");
  try {
    return tao::pegtl::parse<pegtl_json::document, pegtl_json::action>(in, values);
  } catch (const tao::pegtl::parse_error&) {
    return false;
  }
}

}  // namespace json_bench

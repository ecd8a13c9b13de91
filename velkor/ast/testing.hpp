// Test helpers of the document model (tests only): short makers of integer, string and array
// values for building documents in the model's, the text form's and the conformance JSON's tests.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "velkor/ast/ast.hpp"

namespace velkor::ast::testing {

// An "integer" value.
inline ValuePtr Int(std::int64_t v) { return NewValue(TypeInteger, v); }
// A "string" value.
inline ValuePtr Str(std::string v) { return NewValue(TypeString, std::move(v)); }

// An "array" value of `items`, which must share one type (checked).
inline ValuePtr ArrayOf(std::vector<ValuePtr> items) {
  MutableArrayPtr array = NewArray();
  for (ValuePtr& item : items) EXPECT_FALSE(array->Append(std::move(item)));
  return NewValue(TypeArray, std::move(array));
}

}  // namespace velkor::ast::testing

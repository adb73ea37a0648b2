#pragma once
// Golden tables: a record and the exact bytes each writer must give for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/json_writer.h"

namespace qw::records::golden {

// A text with the characters writers must treat with care: U+001F escaped in lower-case hex,
// "/" and "é" raw, quotation mark, backslash and line feed escaped.
inline const std::string tricky = "a\x1f/\xC3\xA9\"\\\n";
inline const std::string tricky_json = R"("a\u001f/)" "\xC3\xA9" R"(\"\\\n")";

template <class T>
struct Golden {
  T record;
  std::string compact;
  std::string pretty;
};

template <class T>
void expect_golden(const std::vector<Golden<T>>& table) {
  for (const Golden<T>& row : table) {
    EXPECT_EQ(to_json(row.record, Layout::compact), row.compact);
    EXPECT_EQ(to_json(row.record, Layout::pretty), row.pretty);
  }
}

}  // namespace qw::records::golden

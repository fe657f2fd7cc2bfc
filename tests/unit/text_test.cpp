/*
 * Runs two text helpers over tables of inputs and expected results, one that finds a common prefix
 * or suffix and one that replaces substrings. The loops use non-fatal expectations, so a failing
 * row is reported with its input and the later rows still run.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cddl {
namespace {

struct XfixCase {
  std::vector<std::string> texts;
  bool prefix;
  std::string expected;
};

TEST(LongestCommonXfixTest, Cases) {
  for (const XfixCase& c : std::vector<XfixCase>{
           {{}, true, ""},
           {{"orders"}, true, "orders"},
           {{""}, true, ""},
           {{"orders_1", "orders_2", "orders_3"}, true, "orders_"},
           {{"shop_01", "shop_02"}, true, "shop_0"},
           {{"a", "b"}, true, ""},
           {{"orders_1", "orders_10"}, true, "orders_1"},
           // A shorter later text leaves the candidate whole.
           {{"orders_10", "orders_1"}, true, "orders_10"},
           {{"orders", "orders"}, true, "orders"},
           {{"orders", ""}, true, ""},
           {{"", "orders"}, true, ""},
           // Once empty, the result stays empty.
           {{"ab", "b", "ab"}, true, ""},
           {{"abc", "abd", "abx", "aby"}, true, "ab"},
           // Multi-byte texts compare byte by byte.
           {{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa0"}, true, "\xc3\xa9t\xc3"},
           {{"log_1", "audit_1"}, false, "_1"},
           {{"abc", "xbc"}, false, "bc"},
           {{"bc", "abc"}, false, "bc"},
           {{"abc", "bc"}, false, "abc"},
           {{"abc", "abd"}, false, ""},
           {{"x_2020", "y_2020", "zz_1020"}, false, "020"},
           {{"a", ""}, false, ""}}) {
    // Each text stands in brackets so that an empty one still shows in a failure message.
    std::string joined;
    for (const std::string& text : c.texts) joined += "[" + text + "]";
    // Suffix rows work from the end: "x_2020" and "y_2020" leave "_2020", which "zz_1020" cuts to
    // "020".
    EXPECT_EQ(LongestCommonXfix(c.texts, c.prefix), c.expected)
        << joined << (c.prefix ? " prefix" : " suffix");
  }
}

}  // namespace
}  // namespace cddl

namespace cddl {
namespace {

TEST(ReplaceAllTest, Cases) {
  struct Case {
    std::string_view text, from, to, want;
  };
  // Matches are taken from the left without overlap, so "aaa" with "aa" to "b" gives "ba". An
  // empty search text leaves the input as it is.
  for (const Case& c : std::vector<Case>{
           {"table-rule.1", "table-rule.", "", "1"},
           {"table-rule.table-rule.2", "table-rule.", "", "2"},
           {"int(10) unsigned", "int", "BIGINT", "BIGINT(10) unsigned"},
           {"aaa", "aa", "b", "ba"},
           {"abc", "", "x", "abc"},
           {"", "a", "b", ""},
       })
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.want) << c.text;
}

}  // namespace
}  // namespace cddl

#include "common/quote.h"

#include <gtest/gtest.h>

#include "source/base.h"

namespace cddl {
namespace {

TEST(Quote, EveryFormKeepsItsTextAsData) {
  struct Case {
    std::string_view text, name, doubleQuoted, singleQuoted, comment;
  };
  const Case cases[] = {
      {"orders", "`orders`", "orders", "orders", "orders"},
      {"", "``", "", "", ""},
      {"a`b``c", "`a``b````c`", "a`b``c", "a`b``c", "a`b``c"},
      {"say \"hi\"", "`say \"hi\"`", "say \\\"hi\\\"", "say \"hi\"", "say \\\"hi\\\""},
      {"it's", "`it's`", "it's", "it''s", "it's"},
      {"C:\\dir\\", "`C:\\dir\\`", "C:\\\\dir\\\\", "C:\\dir\\", "C:\\\\dir\\\\"},
      {"a\nb\r\nc", "`a\nb\r\nc`", "a\nb\r\nc", "a\nb\r\nc", "a b  c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteName(c.text), c.name) << c.text;
    EXPECT_EQ(EscapeDoubleQuoted(c.text), c.doubleQuoted) << c.text;
    EXPECT_EQ(EscapeSingleQuoted(c.text), c.singleQuoted) << c.text;
    EXPECT_EQ(encodeComment(c.text), c.comment) << c.text;
  }
}

TEST(Quote, AppendsToWhatIsThere) {
  std::string out = "x=";
  AppendQuotedName(out, "a`b");
  AppendDoubleQuotedEscaped(out, "\"");
  AppendSingleQuotedEscaped(out, "'");
  AppendEncodedComment(out, "\n\\");
  EXPECT_EQ(out, "x=`a``b`\\\"'' \\\\");
}

}  // namespace
}  // namespace cddl

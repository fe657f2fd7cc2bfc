/*
 * Pins the exact output of the text encoders in three ways. A table spells out whole strings for
 * the returning functions, and one shared buffer takes the output of the appending ones in turn. A
 * sweep over texts of 1 to 40 bytes puts one special byte in each position and works out by rule
 * what must come back.
 */
#include "common/quote.h"

#include <gtest/gtest.h>

#include "source/base.h"

namespace cddl {
namespace {

TEST(Quote, EveryFormKeepsItsTextAsData) {
  struct Case {
    std::string_view text, name, doubleQuoted, singleQuoted, comment;
  };
  // Each byte is encoded by itself: the two adjacent backquotes in a`b``c become four, and \r\n
  // turns into two spaces in a comment, not one.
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

// Texts are scanned several bytes at a time: a special byte anywhere in a
// text of any length must still be found.
TEST(Quote, FindsSpecialBytesAtEveryPosition) {
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char special : {'"', '\\', '\n', '\r', '`', '\''}) {
        std::string text(length, 'x');
        text[at] = special;
        std::string want = text;
        std::string comment = text;
        if (special == '"' || special == '\\') {
          want.insert(at, 1, '\\');
          comment = want;
        } else if (special == '\n' || special == '\r') {
          comment[at] = ' ';
        }
        EXPECT_EQ(EscapeDoubleQuoted(text), want) << length << " " << at;
        EXPECT_EQ(encodeComment(text), comment) << length << " " << at;
        std::string name = "`" + text + "`";
        // The opening backquote shifts the text by one: in x` the special byte is at 1 but sits at
        // 2 in the name, giving `x```.
        if (special == '`') name.insert(at + 1, 1, '`');
        EXPECT_EQ(QuoteName(text), name) << length << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace cddl

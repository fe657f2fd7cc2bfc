/*
 * Pins down how IniFile reads its dialect of INI text and which messages its errors carry. Two
 * parameterized suites run small texts through IniFile::Parse: one reads a single value back with
 * GetValue, the other compares the message of the thrown Error. The plain tests take what such a
 * row cannot express: the order of sections and keys, failed lookups, the limits on replacing
 * %(name)s references, typed readers, and loading from disk. References are resolved when a value
 * is read, so a text with an endless one still parses and the outcome shows only in the getter.
 * ParseInt64 and ParseBool are also tested directly, without a file around them.
 */
#include "conf/ini.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/error.h"

namespace cddl {
namespace {

// One lookup in one text. The name becomes part of the gtest name, so it must be unique in the
// suite and hold only letters, digits or underscores.
struct ValueCase {
  std::string name;
  std::string text;
  std::string section;
  std::string key;
  std::string want;
};

class IniValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(IniValueTest, Reads) {
  const ValueCase& c = GetParam();
  // Parsing already settles separators, quotes and dash numbering: a "-" key is stored as "#1",
  // "#2" and so on, counted per section, and a reopened section goes on with its old count.
  IniFile file = IniFile::Parse(c.text);
  // The lookup does the rest. A key missing in "a.b.c" is sought in "a.b" and then in "a", and a
  // reference in a value found that way is resolved in the section that holds it: the child's n =
  // child does not replace the parent's n = parent.
  EXPECT_EQ(file.GetValue(c.section, c.key), c.want);
}

// References look in DEFAULT first, then in the holding section, and give empty text when neither
// has the name. The name itself is trimmed of the marker characters, "s" included: %(classs)s
// therefore asks for "cla" and yields "A", although "clas" and "class" exist too. Replacement
// repeats on its own result: "%(b)s!" becomes "%(c)s?!" and then "C?!". In the self-reference row
// the value starts with one "<" and gains one in each of 200 rounds, which makes 201.
INSTANTIATE_TEST_SUITE_P(
    Syntax, IniValueTest,
    testing::Values(
        ValueCase{"ByteOrderMark", "\xEF\xBB\xBF[db]\nhost = h\n", "db", "host", "h"},
        ValueCase{"CarriageReturns", "[db]\r\nhost =  h \r\n", "db", "host", "h"},
        ValueCase{"IndentedHeaderAndKey", "  [ db ]  \n\t host\t=\th", "db", "host", "h"},
        ValueCase{"HashLaterBelongsToValue", "# c\n; c\n[s]\nk = a # b ; c", "s", "k",
                  "a # b ; c"},
        ValueCase{"CommentLinesBetweenKeys", "[s]\n#k = 1\n;k = 2\nk = 3", "s", "k", "3"},
        ValueCase{"ColonSeparator", "[s]\nk: v", "s", "k", "v"},
        ValueCase{"FirstSeparatorSplits", "[s]\nk = a:b=c", "s", "k", "a:b=c"},
        ValueCase{"ColonBeforeEquals", "[s]\nk : a=b", "s", "k", "a=b"},
        ValueCase{"EmptyValue", "[s]\nk =", "s", "k", ""},
        ValueCase{"DoubleQuotesKept", "[s]\nk = \"x y\"", "s", "k", "\"x y\""},
        ValueCase{"BackquotesRemoved", "[s]\nk = `x = y`", "s", "k", "x = y"},
        ValueCase{"BackquoteToLastOne", "[s]\nk = `a`b` c`", "s", "k", "a`b` c"},
        ValueCase{"EmptyBackquotes", "[s]\nk = ``", "s", "k", ""},
        ValueCase{"TripleQuotesRemoved", "[s]\nk = \"\"\"a \"b\" c\"\"\"", "s", "k",
                  "a \"b\" c"},
        ValueCase{"ShortTripleQuoteLiteral", "[s]\nk = \"\"\"a\"", "s", "k", "\"\"\"a\""},
        ValueCase{"NoContinuationLine", "[s]\nk = a\n  b = c", "s", "k", "a"},
        ValueCase{"QuotedKeyWithSeparators", "[s]\n\"a=b:c\" = 1", "s", "a=b:c", "1"},
        ValueCase{"QuotedKeyKeepsSpaces", "[s]\n\" a \" = 1", "s", " a ", "1"},
        ValueCase{"TripleQuotedKey", "[s]\n\"\"\"k=\"1\"\"\"\" : 2", "s", "k=\"1", "2"},
        ValueCase{"BackquotedKey", "[s]\n`a:b` : 3", "s", "a:b", "3"},
        ValueCase{"LaterValueWins", "[s]\nk = 1\nk = 2", "s", "k", "2"},
        ValueCase{"KeysAreCaseSensitive", "[s]\nK = 1\nk = 2", "s", "K", "1"},
        ValueCase{"LinesBeforeHeaderAreDefault", "k = 1\n[s]\n", "DEFAULT", "k", "1"},
        ValueCase{"EmptySectionNameMeansDefault", "k = 1\n[s]\n", "", "k", "1"},
        ValueCase{"ReopenedSectionContinues", "[a]\nk = 1\n[b]\nk = 2\n[a]\nj = 3", "a", "k",
                  "1"},
        ValueCase{"ReopenedSectionAddsKeys", "[a]\nk = 1\n[b]\n[a]\nj = 3", "a", "j", "3"},
        ValueCase{"DashKeysNumbered", "[s]\n- = a\n- = b\n", "s", "#2", "b"},
        ValueCase{"DashKeysPerSection", "[s]\n- = a\n[t]\n- = b\n", "t", "#1", "b"},
        ValueCase{"DashKeysContinueInReopenedSection", "[s]\n- = a\n[t]\n[s]\n- = b\n", "s",
                  "#2", "b"},
        ValueCase{"FallbackToParent", "[table-rule]\ndatabase = shop\n[table-rule.1]\n",
                  "table-rule.1", "database", "shop"},
        ValueCase{"OwnValueBeatsParent", "[a]\nk = 1\n[a.b]\nk = 2", "a.b", "k", "2"},
        ValueCase{"FallbackChain", "[a]\nk = 1\n[a.b]\n[a.b.c]\n", "a.b.c", "k", "1"},
        ValueCase{"ReferenceFromDefault", "base = /d\n[s]\np = %(base)s/x", "s", "p", "/d/x"},
        ValueCase{"DefaultBeatsSameSection", "base = /d\n[s]\nbase = /s\np = %(base)s", "s",
                  "p", "/d"},
        ValueCase{"ReferenceFromSameSection", "[s]\nbase = /s\np = %(base)s/x", "s", "p",
                  "/s/x"},
        ValueCase{"ReferenceNowhereIsEmpty", "[s]\np = <%(none)s>", "s", "p", "<>"},
        ValueCase{"ReferenceNotFromOtherSections", "[t]\nx = 1\n[s]\np = <%(x)s>", "s", "p",
                  "<>"},
        ValueCase{"NestedReferences", "[s]\na = %(b)s!\nb = %(c)s?\nc = C", "s", "a", "C?!"},
        ValueCase{"EveryOccurrence", "[s]\na = %(b)s-%(b)s-%(c)s\nb = B\nc = C", "s", "a",
                  "B-B-C"},
        ValueCase{"NameLosesTrailingS", "[s]\npa = P\npass = X\nv = %(pass)s", "s", "v", "P"},
        ValueCase{"NameLosesAllTrailingS", "[s]\ncla = A\nclas = B\nclass = C\nv = %(classs)s",
                  "s", "v", "A"},
        ValueCase{"NameLosesLeadingPercentAndParen", "[s]\nx = X\nv = %(%(x)s", "s", "v", "X"},
        ValueCase{"SelfReferenceGrowsFor200Rounds", "[s]\na = <%(a)s>", "s", "a",
                  std::string(201, '<') + "%(a)s" + std::string(201, '>')},
        ValueCase{"ExactSelfReferenceStays", "[s]\na = %(a)s", "s", "a", "%(a)s"},
        ValueCase{"NotAReference", "[s]\nv = %()s %(x) %(x)", "s", "v", "%()s %(x) %(x)"},
        ValueCase{"ReferenceResolvedInHolder",
                  "[table-rule]\nd = %(n)s\nn = parent\n[table-rule.1]\nn = child\n",
                  "table-rule.1", "d", "parent"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// A text that Parse must refuse, with the complete message expected from it.
struct ErrorCase {
  std::string name;
  std::string text;
  std::string want;
};

class IniErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(IniErrorTest, Refuses) {
  const ErrorCase& c = GetParam();
  try {
    IniFile::Parse(c.text);
    // FAIL records the failure and returns from the test; it throws no Error that the handler
    // below could take for the expected one.
    FAIL() << "parsed";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), c.want);
  }
}

// The message quotes the line without its outer blanks: "  :x = 1  " is reported as ":x = 1". The
// check for an empty section name comes before the line is split, so "novalue" under "[ ]" gives
// the section error and not the parse error.
INSTANTIATE_TEST_SUITE_P(
    Syntax, IniErrorTest,
    testing::Values(
        ErrorCase{"LeadingColon", "[s]\n  :x = 1  ", "could not parse line: :x = 1"},
        ErrorCase{"LeadingEquals", "[s]\n= 1", "could not parse line: = 1"},
        ErrorCase{"NoSeparator", "[s]\nnovalue", "could not parse line: novalue"},
        ErrorCase{"UnclosedHeader", "[s\n", "could not parse line: [s"},
        ErrorCase{"UnclosedQuotedKey", "[s]\n\"k = 1", "could not parse line: \"k = 1"},
        ErrorCase{"QuotedKeyWithoutSeparator", "[s]\n`k` 1", "could not parse line: `k` 1"},
        ErrorCase{"UnclosedBackquoteValue", "[s]\nk = `abc", "could not parse line: k = `abc"},
        ErrorCase{"LoneBackquoteValue", "[s]\nk = `", "could not parse line: k = `"},
        ErrorCase{"UnclosedTripleQuoteValue", "[s]\nk = \"\"\"abc",
                  "could not parse line: k = \"\"\"abc"},
        ErrorCase{"KeyInEmptySection", "[]\nk = 1", "empty section name not allowed"},
        ErrorCase{"EvenUnparsableLineInEmptySection", "[ ]\nnovalue",
                  "empty section name not allowed"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// An empty header is refused only once a line that is neither blank nor a comment follows it. Here
// the next header comes first, so the text parses.
TEST(IniFile, EmptySectionHeaderAloneIsHarmless) {
  IniFile file = IniFile::Parse("[]\n# only a comment\n[s]\nk = 1");
  EXPECT_EQ(file.GetValue("s", "k"), "1");
}

// DEFAULT is listed first even though no line stands before the first header. Reopening [b] adds j
// to the existing section and does not move it behind [a].
TEST(IniFile, SectionsInOrderOfFirstAppearance) {
  IniFile file = IniFile::Parse("[b]\n[a]\nk = 1\n[b]\nj = 2\n[c]\n");
  EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"DEFAULT", "b", "a", "c"}));
  EXPECT_EQ(file.KeyNames("b"), (std::vector<std::string>{"j"}));
}

// A repeated key keeps its first place but takes the later value, so z stays in front and reads 4.
// The dash key is listed under its number.
TEST(IniFile, KeysInOrderOfFirstAppearance) {
  IniFile file = IniFile::Parse("[s]\nz = 1\na = 2\n- = 3\nz = 4\n");
  EXPECT_EQ(file.KeyNames("s"), (std::vector<std::string>{"z", "a", "#1"}));
  EXPECT_EQ(file.GetValue("s", "z"), "4");
}

// The two getters differ only in how they report absence: GetValue throws an Error that says
// whether the section or the key is missing, and TryGetValue returns nullopt for both. Section
// names are case-sensitive, so "S" does not find [s].
TEST(IniFile, MissingSectionAndKey) {
  IniFile file = IniFile::Parse("[s]\nk = 1\n[a.b]\n");
  struct Case {
    std::string section, key, want;
  };
  for (const Case& c : std::vector<Case>{
           {"db", "host", "section 'db' not found"},
           {"s", "host", "key 'host' not found"},
           {"S", "k", "section 'S' not found"},
           // [a] does not exist, so [a.b] has nothing to fall back on.
           {"a.b", "k", "key 'k' not found"},
       }) {
    try {
      file.GetValue(c.section, c.key);
      // Unlike FAIL, this does not leave the test, so the remaining rows still run.
      ADD_FAILURE() << c.section << "." << c.key << " found";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.want);
    }
    EXPECT_EQ(file.TryGetValue(c.section, c.key), std::nullopt);
  }
}

// Reaching the round limit is no error: the value comes back with the last reference still in it
// as plain text.
TEST(IniFile, ReplacementStopsAfter200Rounds) {
  // Each round resolves the reference once more and leaves a new one.
  IniFile file = IniFile::Parse("a = x%(a)s\n");
  // The stored value already holds one "x" before the first round, so 200 rounds end with 201 of
  // them.
  std::string value = file.GetValue("DEFAULT", "a");
  EXPECT_EQ(value, std::string(201, 'x') + "%(a)s");
}

// Here the size bound stops the replacement, not the round limit. The ten bytes double each round,
// and 10 * 2^17 = 1310720 is the first size above 1048576, reached long before 200 rounds.
TEST(IniFile, SelfDoublingReferenceIsRefused) {
  IniFile file = IniFile::Parse("[s]\na = %(a)s%(a)s\n");
  try {
    file.GetValue("s", "a");
    FAIL() << "resolved";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "[s] a: value grows beyond 1048576 bytes while replacing %(name)s references");
  }
  // An empty result of TryGetValue stands for a missing section or key; a value that exists but
  // cannot be resolved still throws.
  EXPECT_THROW(file.TryGetValue("s", "a"), Error);
}

// The bound is inclusive: 1048576 bytes are returned, one byte more is refused.
TEST(IniFile, ValueJustUnderTheBoundIsKept) {
  // 2^19 'x' doubled once is exactly the bound.
  std::string text = "x = " + std::string(1 << 19, 'x') + "\n[s]\na = %(x)s%(x)s\n";
  IniFile file = IniFile::Parse(text);
  EXPECT_EQ(file.GetValue("s", "a").size(), size_t{1} << 20);
  // The text ends inside [s], so the appended b lands there. Its "!" makes 1048577 bytes. Parse
  // accepts it, and only reading b throws.
  IniFile over = IniFile::Parse(text + "b = %(x)s%(x)s!\n");
  EXPECT_THROW(over.GetValue("s", "b"), Error);
}

// An empty want means the text must be refused, with the given error; rows that name no error
// expect kSyntax.
struct IntCase {
  std::string text;
  std::optional<int64_t> want;
  NumberError error = NumberError::kSyntax;
};

// The accepted form is an optional sign and decimal digits, nothing around them. Leading zeros do
// not switch to octal: "007" is 7. Well-formed digits outside the 64-bit range give kRange, so a
// caller can tell a number that is too large from text that is no number.
TEST(ParseInt64, Table) {
  for (const IntCase& c : std::vector<IntCase>{
           {"0", 0},
           {"-1", -1},
           {"+5", 5},
           {"007", 7},
           {"9223372036854775807", INT64_MAX},
           {"-9223372036854775808", INT64_MIN},
           {"9223372036854775808", std::nullopt, NumberError::kRange},
           {"-9223372036854775809", std::nullopt, NumberError::kRange},
           {"99999999999999999999999", std::nullopt, NumberError::kRange},
           {"", std::nullopt},
           {"+", std::nullopt},
           {"-", std::nullopt},
           {" 1", std::nullopt},
           {"1.0", std::nullopt},
           {"0x10", std::nullopt},
           {"1_000", std::nullopt},
           {"many", std::nullopt},
       }) {
    // Preset to the error the row does not expect, so a ParseInt64 that returns nothing without
    // setting the error fails the comparison below.
    NumberError error = NumberError::kSyntax;
    if (c.error == NumberError::kSyntax) error = NumberError::kRange;  // must be overwritten
    auto got = ParseInt64(c.text, &error);
    if (c.want) {
      // ASSERT leaves the test here, because the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
}

// Just these twelve spellings count; there is no case folding and no trimming, so "tRUE" and "
// true" are refused.
TEST(ParseBool, Table) {
  for (std::string yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(yes), true);
  // The result is an optional, and an empty one does not equal false, so a refused text cannot
  // pass as a "no".
  for (std::string no : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(ParseBool(no), false);
  for (std::string bad : {"", "yes", "tRUE", "on", " true", "2"})
    EXPECT_FALSE(ParseBool(bad).has_value()) << bad;
}

// Int64 and Bool put the section and key in front of the parser's complaint and quote the text.
// The value of q keeps its double quotes when read, so it is no number, and the message shows them
// escaped.
TEST(IniFile, TypedReadersNameTheText) {
  IniFile file = IniFile::Parse(
      "[s]\nn = many\nbig = 9223372036854775808\nb = yes\nq = \"1\"\nok = -42\nt = True");
  struct Case {
    std::string key, want;
    // Selects the reader: Bool when set, Int64 otherwise.
    bool boolean;
  };
  for (const Case& c : std::vector<Case>{
           {"n", "parsing \"many\": invalid syntax", false},
           {"big", "parsing \"9223372036854775808\": value out of range", false},
           {"b", "parsing \"yes\": invalid syntax", true},
           {"q", "parsing \"\\\"1\\\"\": invalid syntax", false},
       }) {
    try {
      if (c.boolean)
        file.Bool("s", c.key);
      else
        file.Int64("s", c.key);
      ADD_FAILURE() << c.key << " read";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), "config [s]." + c.key + ": " + c.want);
    }
  }
  EXPECT_EQ(file.Int64("s", "ok"), -42);
  EXPECT_TRUE(file.Bool("s", "t"));
}

TEST(IniFile, LoadReportsTheSystemError) {
  try {
    IniFile::Load("/nonexistent-dir/x.conf");
    FAIL() << "loaded";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "open /nonexistent-dir/x.conf: no such file or directory");
  }
  // TempDir may end in a slash. The loop strips it but leaves a lone "/" as it is.
  std::string dir = testing::TempDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  try {
    IniFile::Load(dir);
    FAIL() << "loaded a directory";
  } catch (const Error& error) {
    // A directory can be opened for reading on Linux and fails only at the first read, hence
    // "read" in place of "open" in the message.
    EXPECT_EQ(std::string(error.what()), "read " + dir + ": is a directory");
  }
}

// The long value forces more than a small buffer's worth of reading, and the key after it shows
// that nothing behind it is lost. The last line has no line end.
TEST(IniFile, LoadReadsTheWholeFile) {
  std::string path = testing::TempDir() + "/ini_test_load.conf";
  std::string big(200000, 'v');
  {
    // Binary mode keeps the "\r\n" pairs as written. The block around the stream closes it, and so
    // flushes it, before Load opens the file.
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF[s]\r\nfirst = 1\r\nbig = " << big << "\r\nlast = 2";
  }
  IniFile file = IniFile::Load(path);
  EXPECT_EQ(file.GetValue("s", "first"), "1");
  EXPECT_EQ(file.GetValue("s", "big"), big);
  EXPECT_EQ(file.GetValue("s", "last"), "2");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace cddl

/*
 * Pins down how a pattern text is matched, refused, cached and built from a list of names.
 * Matching tries RE2 first and falls back to a backtracking engine, so the match cases are grouped
 * by which engine decides and share one parameterized body. A pattern that neither engine takes
 * gives no match, while PatternError tells the reason. The remaining tests cover an exhausted
 * match limit, concurrent use, the identity of cached patterns and the escaping of literal names.
 */
#include "common/patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace cddl {
namespace {

// The name becomes the last part of the test's name, so it must be unique within one instantiation
// and hold only letters, digits and underscores. NotAnchored can appear in two of them because
// their prefixes differ.
struct MatchCase {
  const char* name;
  std::string pattern;
  std::string text;
  bool matches;

  friend void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '/' << c.pattern << "/ on \"" << c.text << '"';
  }
};

// Instantiated suites carry a prefix, as in FirstSyntax/RegMatchStringTest, so the plain tests
// further down can use the bare suite name.
class RegMatchStringTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegMatchStringTest, Matches) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(RegMatchString(c.pattern, c.text), c.matches)
      << "pattern \"" << c.pattern << "\" on \"" << c.text << "\"";
}

// Patterns RE2 accepts: its own semantics decide.
INSTANTIATE_TEST_SUITE_P(
    FirstSyntax, RegMatchStringTest,
    ::testing::Values(
        MatchCase{"NotAnchored", "order", "old_orders_2020", true},
        MatchCase{"AnchorsWritten", "^orders_[0-9]+$", "orders_12", true},
        MatchCase{"AnchoredEnd", "^orders_[0-9]+$", "orders_12x", false},
        MatchCase{"AnchoredStart", "^orders", "old_orders", false},
        MatchCase{"PerlClass", "_\\d{4}$", "log_2020", true},
        MatchCase{"PerlClassNoDigits", "_\\d{4}$", "log_20x0", false},
        MatchCase{"WordBoundary", "\\bid\\b", "user id", true},
        MatchCase{"NonGreedy", "^a.*?b$", "axxbyyb", true},
        MatchCase{"CaseSensitive", "^ORDERS", "orders", false},
        MatchCase{"InlineCaseFlag", "(?i)^ORDERS", "orders", true},
        MatchCase{"DotStopsAtLineFeed", "a.b", "a\nb", false},
        MatchCase{"NegatedClassTakesLineFeed", "a[^x]b", "a\nb", true},
        MatchCase{"InlineDotAll", "(?s)a.b", "a\nb", true},
        // ^ and $ only at the ends of the text, not around line feeds and
        // not before a final one.
        MatchCase{"CaretNotAfterLineFeed", "^b", "a\nb", false},
        MatchCase{"DollarNotBeforeLineFeed", "a$", "a\nb", false},
        MatchCase{"DollarNotBeforeFinalLineFeed", "a$", "a\n", false},
        MatchCase{"InlineMultiline", "(?m)^b$", "a\nb\nc", true},
        MatchCase{"LeftmostFirstAlternation", "^(a|ab)$", "ab", true},
        MatchCase{"NamedGroup", "^(?P<n>x+)$", "xxx", true},
        MatchCase{"Unicode", "^.{2}$", "\xc3\xa9\xc3\xa9", true},
        MatchCase{"EmptyPatternText", "", "anything", true},
        MatchCase{"EmptyPatternEmptyText", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Patterns RE2 refuses: the backtracking engine decides.
INSTANTIATE_TEST_SUITE_P(
    Fallback, RegMatchStringTest,
    ::testing::Values(
        MatchCase{"LookaheadOther", "^(?!tmp_)", "orders", true},
        MatchCase{"LookaheadTmp", "^(?!tmp_)", "tmp_orders", false},
        MatchCase{"LookaheadTmpInside", "^(?!tmp_).*", "x_tmp_orders", true},
        MatchCase{"LookaheadShort", "^(?!tmp_).*", "tmp", true},
        MatchCase{"Backreference", "^(\\w+)_\\1$", "ab_ab", true},
        MatchCase{"BackreferenceDiffers", "^(\\w+)_\\1$", "ab_cd", false},
        MatchCase{"Lookbehind", "(?<=shop_)\\d+$", "shop_01", true},
        MatchCase{"LookbehindOther", "(?<=shop_)\\d+$", "shard_01", false},
        MatchCase{"DotNetNamedGroup", "^(?<y>\\d{2})-\\k<y>$", "12-12", true},
        MatchCase{"DotNetNamedGroupDiffers", "^(?<y>\\d{2})-\\k<y>$", "12-13", false},
        MatchCase{"NotAnchored", "(?=o)order", "old_orders", true},
        MatchCase{"CaseSensitive", "(?!x)ORDERS", "orders", false},
        MatchCase{"InlineCaseFlag", "(?i)(?!x)ORDERS", "orders", true},
        MatchCase{"DotStopsAtLineFeed", "(?=a)a.b", "a\nb", false},
        MatchCase{"NoMultiline", "(?=b)^b", "a\nb", false},
        // The .NET "$" also matches before a final line feed.
        MatchCase{"DollarBeforeFinalLineFeed", "(?=a)a$", "a\n", true},
        MatchCase{"DollarNotBeforeInnerLineFeed", "(?=a)a$", "a\nb", false},
        MatchCase{"UnicodeCharacter", "(?=.)^.{2}$", "\xc3\xa9\xc3\xa9", true},
        MatchCase{"InvalidUtf8Text", "(?!tmp_)^ord", "ord\xff\xfe", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither engine accepts these: never a match.
INSTANTIATE_TEST_SUITE_P(
    Refused, RegMatchStringTest,
    ::testing::Values(MatchCase{"OpenGroup", "(abc", "abc", false},
                      MatchCase{"OpenClass", "[a-", "a-", false},
                      MatchCase{"NothingToRepeat", "*x", "*x", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegMatchStringTest, MatchingErrorIsNoMatch) {
  // The first alternative backtracks exponentially at the start of the text
  // and exhausts the match limit before the second one is tried at the end,
  // where it would match.
  std::string text(40, 'a');
  // Each of the 40 letters can be taken by either branch of (a|a), which gives about 2^40 paths
  // that fail for want of a "!".
  text += "-b";
  // The lookahead (?=.) makes RE2 refuse the pattern; RE2 runs in linear time and would find the
  // final b.
  EXPECT_FALSE(RegMatchString("(?=.)(?:(a|a)+!|b$)", text));
  // The same search succeeds where the first alternative fails at once.
  EXPECT_TRUE(RegMatchString("(?=.)(?:(a|a)+!|b$)", "-b"));
}

TEST(RegMatchStringTest, SafeFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element without a lock and no
  // element moves.
  std::vector<int> matched(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &matched] {
      for (int i = 0; i < 500; ++i) {
        std::string name = (i % 2 == 0 ? "tmp_" : "orders_") + std::to_string(i);
        // Only seven pattern texts arise, so the threads keep asking for the same ones. Even
        // numbers never match: the lookahead refuses "tmp_", and ^t\d needs a digit where the name
        // has an "m".
        std::string pattern = "^(?!tmp_)\\w+_" + std::to_string(i % 7) + "|^t\\d";
        matched[t] += RegMatchString(pattern, name) ? 1 : 0;
      }
    });
  for (std::thread& thread : threads) thread.join();
  int expected = 0;
  // An odd i matches when its digits begin with i % 7, as nothing anchors the end: 15 gives
  // orders_15 and the digit 1, a match; 9 gives orders_9 and the digit 2, none.
  for (int i = 0; i < 500; ++i)
    if (i % 2 == 1 && std::to_string(i).starts_with(std::to_string(i % 7))) ++expected;
  for (int t = 0; t < 4; ++t) EXPECT_EQ(matched[t], expected) << "thread " << t;
}

TEST(PatternErrorTest, AcceptedByEitherEngine) {
  // The last three use lookaround or a backreference, which RE2 refuses, so acceptance by the
  // fallback alone is enough.
  for (const char* pattern : {"", "^orders_\\d+$", "(?i)x", "^(?!tmp_)", "(a)\\1",
                              "(?<=a)b"})
    EXPECT_EQ(PatternError(pattern), std::nullopt) << pattern;
}

TEST(PatternErrorTest, RefusedByBothGivesReasonWithOffset) {
  struct Case {
    std::string pattern;
    std::string reason;
  };
  // Offsets count from 0: the two unclosed patterns fail at 4, the end of their text, and the
  // stray quantifier at its own position.
  for (const Case& c : std::vector<Case>{
           {"(abc", "missing closing parenthesis at offset 4"},
           {"ab[c", "missing terminating ] for character class at offset 4"},
           {"*x", "quantifier does not follow a repeatable item at offset 0"}}) {
    std::optional<std::string> error = PatternError(c.pattern);
    // Ends the test on an empty result, which the next line must not dereference.
    ASSERT_TRUE(error.has_value()) << c.pattern;
    EXPECT_EQ(*error, c.reason) << c.pattern;
  }
}

TEST(CompilePatternTest, CachedByText) {
  // This reference is used again after another pattern has been compiled, so a cached entry has to
  // stay at its address.
  const CompiledPattern& first = CompilePattern("^cached_(?!x)");
  const CompiledPattern& second = CompilePattern(std::string("^cached_(?!x)"));
  EXPECT_EQ(&first, &second);
  EXPECT_NE(&first, &CompilePattern("^cached_(?!y)"));
  EXPECT_TRUE(MatchPattern(first, "cached_a"));
  EXPECT_FALSE(MatchPattern(first, "cached_x"));
}

// The pattern of a list of names matches each of them whole, and nothing
// its special characters would otherwise let through.
TEST(AnyOfPatternTest, MatchesEachTextLiterally) {
  EXPECT_EQ(AnyOfPattern({"t_2024"}), "t_2024");
  EXPECT_EQ(AnyOfPattern({"a", "b.c"}), "(a|b\\.c)");
  const std::vector<std::string_view> names = {"a.b", "x|y", "(p)", "q*", "r[1]", "s\\t", "^$?+{}"};
  // The parentheses keep both anchors on every name; without them ^ would bind to the first alone
  // and $ to the last.
  std::string anchored = "^" + AnyOfPattern(names) + "$";
  for (std::string_view name : names) EXPECT_TRUE(RegMatchString(anchored, name)) << name;
  // Each text would pass if a special character kept its meaning: q* would take "qq" and the empty
  // text, r[1] would take "r1", and the backslash and t of the sixth name would take a tab.
  for (std::string_view other : {"aXb", "x", "y", "p", "qq", "r1", "s\t", ""})
    EXPECT_FALSE(RegMatchString(anchored, other)) << other;
}

}  // namespace
}  // namespace cddl

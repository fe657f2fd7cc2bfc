// Matching columns against the type rules, the unmatched-rule warnings and
// which Corvane types can hold a key.
#include "map/type_rules.h"

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conf/config.h"
#include "capturing_sink.h"

namespace cddl {
namespace {

// A rule as the configuration loads it: ".*" for a pattern not given.
struct RuleSpec {
  // The tests name these fields in designated initializers, which C++ accepts only in declaration
  // order, so moving a field breaks the callers that list them in today's order.
  std::string seq;
  std::string sourceType;
  // A filler for tests that ask only which rule decides and don't look at the type it gives.
  std::string target = "STRING";
  std::string database = ".*";
  std::string schema = ".*";
  std::string table = ".*";
  std::string column = ".*";
};

// The returned Config has to outlive the TypeRules made from it, and its rule list must not change
// meanwhile: Match hands out pointers into config.TypeRules. The order of the specs is kept, and
// with it the precedence of the rules.
Config WithRules(const std::vector<RuleSpec>& specs) {
  Config config;
  for (const RuleSpec& spec : specs)
    config.TypeRules.push_back(TypeRule{.Seq = spec.seq,
                                        .SourceType = spec.sourceType,
                                        .DatabasePattern = spec.database,
                                        .SchemaPattern = spec.schema,
                                        .TablePattern = spec.table,
                                        .ColumnPattern = spec.column,
                                        .TargetType = spec.target,
                                        .FlinkType = ""});
  return config;
}

// A table of the catalog and one of its columns.
struct Place {
  // Match takes both records, and both carry the database, schema and table names. At() fills them
  // alike; a test that needs them to disagree changes one afterwards.
  Table table;
  Column column;
};

Place At(std::string_view database, std::string_view schema, std::string_view table,
         std::string_view column) {
  Place place;
  place.table.TABLE_CATALOG = database;
  place.table.TABLE_SCHEMA = schema;
  place.table.TABLE_NAME = table;
  place.column.TABLE_CATALOG = database;
  place.column.TABLE_SCHEMA = schema;
  place.column.TABLE_NAME = table;
  place.column.COLUMN_NAME = column;
  return place;
}

// The Seq of the rule that decides, or "-" for none.
std::string Decides(const TypeRules& rules, const Place& place, std::string_view sourceType) {
  // More than a lookup: a match also marks the deciding rule as used, even through a const
  // reference. Each call here can therefore shorten what Unmatched() returns later in the same
  // test.
  const TypeRule* rule = rules.Match(place.table, place.column, sourceType);
  return rule == nullptr ? "-" : rule->Seq;
}

// Keeps the order of the list, so the tests also check that unmatched rules come in configuration
// order.
std::vector<std::string> Seqs(const std::vector<const TypeRule*>& rules) {
  std::vector<std::string> out;
  for (const TypeRule* rule : rules) out.push_back(rule->Seq);
  return out;
}

const Place kOrders = At("shop", "sales", "orders", "status");

TEST(TypeRulesTest, NoRules) {
  Config config;
  TypeRules rules(config);
  EXPECT_TRUE(rules.empty());
  // With nothing to match the answer is a null pointer, which callers have to check before they
  // read a target type.
  EXPECT_EQ(rules.Match(kOrders.table, kOrders.column, "int(11)"), nullptr);
  EXPECT_TRUE(rules.Unmatched().empty());
}

TEST(TypeRulesTest, FirstMatchWins) {
  Config config = WithRules({{.seq = "1", .sourceType = "^enum", .target = "VARCHAR(16)"},
                             {.seq = "2", .sourceType = "int", .target = "BIGINT"},
                             {.seq = "3", .sourceType = "^int", .target = "LARGEINT"}});
  TypeRules rules(config);
  EXPECT_FALSE(rules.empty());
  // "int(11)" matches rules 2 and 3: the earlier decides.
  const TypeRule* rule = rules.Match(kOrders.table, kOrders.column, "int(11)");
  ASSERT_NE(rule, nullptr);
  // Compares addresses, not contents: the result is the configuration's own rule and not a copy.
  EXPECT_EQ(rule, &config.TypeRules[1]);
  EXPECT_EQ(rule->TargetType, "BIGINT");
  // Patterns are not anchored: "int" lies inside "bigint(20) unsigned".
  EXPECT_EQ(Decides(rules, kOrders, "bigint(20) unsigned"), "2");
  EXPECT_EQ(Decides(rules, kOrders, "enum('a','b')"), "1");
  // Case-sensitive unless the pattern says otherwise.
  EXPECT_EQ(Decides(rules, kOrders, "ENUM('a')"), "-");
  EXPECT_EQ(Decides(rules, kOrders, "varchar(10)"), "-");
  // Rule 3 would fit "int(11)" as well, but rule 2 took it. A rule counts as matched only once it
  // has decided a column.
  EXPECT_EQ(Seqs(rules.Unmatched()), std::vector<std::string>{"3"});
}

TEST(TypeRulesTest, EachOptionalPatternNarrows) {
  // Each rule narrows by one name and the last by none, so the place that reaches a rule must fail
  // all the rules before it. "shop2" misses "^shop$" and falls to the schema rule; "sales_old"
  // misses "^sales$" and falls to the table rule.
  Config config = WithRules({{.seq = "db", .sourceType = "^json$", .database = "^shop$"},
                             {.seq = "schema", .sourceType = "^json$", .schema = "^sales$"},
                             {.seq = "table", .sourceType = "^json$", .table = "^orders$"},
                             {.seq = "column", .sourceType = "^json$", .column = "^status$"},
                             {.seq = "any", .sourceType = "^json$"}});
  TypeRules rules(config);
  EXPECT_EQ(Decides(rules, At("shop", "x", "x", "x"), "json"), "db");
  EXPECT_EQ(Decides(rules, At("shop2", "sales", "x", "x"), "json"), "schema");
  EXPECT_EQ(Decides(rules, At("x", "sales_old", "orders", "x"), "json"), "table");
  EXPECT_EQ(Decides(rules, At("x", "x", "orders_1", "status"), "json"), "column");
  EXPECT_EQ(Decides(rules, At("x", "x", "x", "x"), "json"), "any");
  // The type must match as well as the names.
  EXPECT_EQ(Decides(rules, kOrders, "jsonb"), "-");
  // The five lookups above each ended at a different rule, so none is left over.
  EXPECT_TRUE(rules.Unmatched().empty());
}

TEST(TypeRulesTest, AllPatternsOfARuleMustMatch) {
  Config config = WithRules({{.seq = "1",
                              .sourceType = "^decimal",
                              .database = "^shop$",
                              .schema = "^sales$",
                              .table = "^orders$",
                              .column = "^amount$"}});
  TypeRules rules(config);
  EXPECT_EQ(Decides(rules, At("shop", "sales", "orders", "amount"), "decimal(10,2)"), "1");
  // From here on one name at a time is wrong while the type and the other three fit, and that
  // alone keeps the rule from deciding.
  EXPECT_EQ(Decides(rules, At("shop", "sales", "orders", "total"), "decimal(10,2)"), "-");
  EXPECT_EQ(Decides(rules, At("shop", "sales", "items", "amount"), "decimal(10,2)"), "-");
  EXPECT_EQ(Decides(rules, At("shop", "audit", "orders", "amount"), "decimal(10,2)"), "-");
  EXPECT_EQ(Decides(rules, At("crm", "sales", "orders", "amount"), "decimal(10,2)"), "-");
}

TEST(TypeRulesTest, NamesFromTheTableAndTheColumn) {
  // The database, schema and table come from the table record, the column
  // name from the column record.
  Config config = WithRules({{.seq = "1", .sourceType = ".*", .table = "^orders$"}});
  TypeRules rules(config);
  Place place = At("shop", "sales", "orders", "status");
  // The two records now disagree. Were the table name read from the column record, "other" would
  // miss "^orders$" and the result would be "-".
  place.column.TABLE_NAME = "other";
  EXPECT_EQ(Decides(rules, place, "int"), "1");
}

TEST(TypeRulesTest, MatchByNames) {
  // The parentheses are escaped because the pattern is a regular expression; unescaped they would
  // form a group and match "tinyint1" instead of "tinyint(1)".
  Config config = WithRules({{.seq = "1", .sourceType = "^tinyint\\(1\\)$",
                              .target = "BOOLEAN", .database = "^shop_[0-9]+$"}});
  TypeRules rules(config);
  // This overload takes plain names in the order database, schema, table, column, then the source
  // type. "shop_01" is given twice, as database and as schema.
  EXPECT_EQ(rules.Match("shop_01", "shop_01", "orders", "flag", "tinyint(1)"),
            &config.TypeRules[0]);
  EXPECT_EQ(rules.Match("shop", "shop", "orders", "flag", "tinyint(1)"), nullptr);
  EXPECT_EQ(rules.Match("shop_01", "shop_01", "orders", "flag", "tinyint(4)"), nullptr);
}

using testing::CapturingSink;

TEST(TypeRulesTest, WarnsOfEachRuleThatMatchedNothing) {
  Config config = WithRules({{.seq = "1", .sourceType = "^year"},
                             {.seq = "2", .sourceType = "^int"},
                             {.seq = "3", .sourceType = "^set"},
                             {.seq = "4", .sourceType = "^int"}});
  TypeRules rules(config);
  // Before any lookup every rule counts as unmatched, so asking too early would report them all.
  EXPECT_EQ(Seqs(rules.Unmatched()), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Decides(rules, kOrders, "int(11)"), "2");
  EXPECT_EQ(Decides(rules, kOrders, "set('a')"), "3");
  // Rule 4 is shadowed by rule 2: it never decides a column.
  EXPECT_EQ(Seqs(rules.Unmatched()), (std::vector<std::string>{"1", "4"}));

  // Created after the lookups, right before the call under test, so the count below is of that
  // call's lines.
  CapturingSink sink;
  rules.WarnUnmatched();
  // Fatal on purpose: the lines below index the list and would read past its end if a warning were
  // missing.
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(sink.lines[0].first, google::GLOG_WARNING);
  EXPECT_EQ(sink.lines[0].second,
            "type rule [type-rule.1] (source_type \"^year\") matched no column");
  EXPECT_EQ(sink.lines[1].first, google::GLOG_WARNING);
  EXPECT_EQ(sink.lines[1].second,
            "type rule [type-rule.4] (source_type \"^int\") matched no column");
}

TEST(TypeRulesTest, NothingToWarnOfWhenEveryRuleMatched) {
  Config config = WithRules({{.seq = "1", .sourceType = "^int"}});
  TypeRules rules(config);
  // The result is dropped; the call is made only to mark the rule as used.
  rules.Match(kOrders.table, kOrders.column, "int");
  CapturingSink sink;
  rules.WarnUnmatched();
  EXPECT_TRUE(sink.lines.empty());
}

// Four threads share one TypeRules and each does 2000 rounds over four types, 8000 lookups that
// mark the same four rules. This checks that concurrent matching gives right answers and that the
// marks are kept.
TEST(TypeRulesTest, MatchesFromSeveralThreads) {
  std::vector<RuleSpec> specs;
  for (int i = 0; i < 8; ++i)
    specs.push_back({.seq = std::to_string(i), .sourceType = "^t" + std::to_string(i) + "$"});
  Config config = WithRules(specs);
  TypeRules rules(config);
  // Each thread matches the even rules' types over and over; the odd rules
  // never match.
  std::vector<std::thread> threads;
  // One counter per thread, each written by its own thread alone, so they need no lock. They are
  // checked after the join.
  std::vector<int> wrong(4, 0);
  // The index t is captured by value because the loop goes on changing it while the threads run;
  // the rest is shared by reference.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round)
        for (int i = 0; i < 8; i += 2)
          if (Decides(rules, kOrders, "t" + std::to_string(i)) != std::to_string(i)) ++wrong[t];
    });
  // Must come before the checks: it makes the threads' writes visible here and ends their use of
  // the locals they captured by reference.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_EQ(Seqs(rules.Unmatched()), (std::vector<std::string>{"1", "3", "5", "7"}));
}

TEST(TypeRulesTest, KeyCapable) {
  // Length and precision don't matter, and neither does case: "varchar(64)" counts like
  // "VARCHAR(64)".
  for (std::string_view type :
       {"BOOLEAN", "TINYINT", "SMALLINT", "INT", "BIGINT", "LARGEINT", "DECIMAL(20, 0)", "DATE",
        "DATETIME", "CHAR(10)", "VARCHAR(64)", "varchar(64)", "DECIMAL(38, 10)"})
    EXPECT_TRUE(KeyCapable(type)) << type;
  // For a nested type the outer name decides: INT alone can hold a key, ARRAY<INT> cannot.
  for (std::string_view type : {"FLOAT", "DOUBLE", "STRING", "JSON", "float", "String",
                                "ARRAY<STRING>", "ARRAY<INT>", "MAP<STRING,INT>", "STRUCT<a:INT>"})
    EXPECT_FALSE(KeyCapable(type)) << type;
  // Only the whole name counts.
  EXPECT_TRUE(KeyCapable("STRINGS"));
  // An unknown name passes, so the function rules out certain types and does not list the
  // permitted ones. A new type that can't hold a key has to be added there.
  EXPECT_TRUE(KeyCapable("DOUBLEINT"));
}

}  // namespace
}  // namespace cddl

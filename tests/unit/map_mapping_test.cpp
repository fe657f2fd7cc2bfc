// The column mapping every output reads: type rules over the kind's
// mapping, and what they leave of the rest of the line.
#include "map/mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "map/table.h"
#include "report/mapping_report.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::FakeProvider;

// The four name patterns match anything, so a rule applies by source type alone until a test
// overwrites one of them, as `byTable.TablePattern` does. An empty target leaves the kind's own
// type standing: the Flink-only rule further down still yields `int`.
TypeRule Rule(std::string seq, std::string sourceType, std::string target,
              std::string flink = "") {
  return TypeRule{.Seq = std::move(seq),
                  .SourceType = std::move(sourceType),
                  .DatabasePattern = ".*",
                  .SchemaPattern = ".*",
                  .TablePattern = ".*",
                  .ColumnPattern = ".*",
                  .TargetType = std::move(target),
                  .FlinkType = std::move(flink)};
}

// A kind that writes the catalog's default as it stands.
MappedColumn MapWithDefault(const Table& table, const Column& column, const MapOptions& options) {
  MappedColumn mapped = FakeProvider::FakeMap(table, column, options);
  // Added after FakeMap, so that a rule which changes the type finds a default to keep or to drop.
  // A column without a catalog default is left as FakeMap made it.
  if (column.COLUMN_DEFAULT) mapped.defaultValue = MappedDefault{*column.COLUMN_DEFAULT};
  return mapped;
}

// A kind that writes no Flink jobs.
MappedColumn MapWithoutFlink(const Table& table, const Column& column, const MapOptions& options) {
  MappedColumn mapped = FakeProvider::FakeMap(table, column, options);
  // An empty flinkType is how a kind says that it has no Flink lines; a rule that names a Flink
  // type must not fill it in again.
  mapped.flinkType.clear();
  return mapped;
}

// Members not named here take their default values, so a test built on these traits depends on the
// mapper alone.
SourceTraits TraitsWith(ColumnMapper map) { return {.map = map}; }

TEST(ColumnMappingTest, ARuleSetsTheTypesAndKeepsOnlyDefaultsTheTypeHolds) {
  // An empty wantDefault means the default is dropped. The values sit on either side of what a
  // type holds: VARCHAR(3) keeps the three characters of "abc" and drops the four of "abcd";
  // BOOLEAN keeps 1 and drops 2.
  struct Case {
    std::string target, value, wantDefault;
  } cases[] = {
      {"BIGINT", "42", "42"},
      {"BIGINT", "-42", "-42"},
      {"INT", "forty", ""},
      {"BOOLEAN", "1", "1"},
      {"BOOLEAN", "2", ""},
      {"DECIMAL(10, 2)", "1.5", "1.5"},
      {"DATE", "2024-05-15", "2024-05-15"},
      {"DATE", "today", ""},
      {"VARCHAR(3)", "abc", "abc"},
      {"VARCHAR(3)", "abcd", ""},
      {"STRING", "anything", "anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.value);
    Config config;
    config.TypeRules.push_back(Rule("7", "^text$", c.target, "STRING"));
    TableRule& rule = AddRule(config, "1");
    FakeProvider provider;
    TableColumns& table = provider.AddTable(rule, {.name = "t",
                                                   .columns = {{"c", "text", "NO", "", c.value}}});
    SourceTraits traits = TraitsWith(MapWithDefault);
    MappedColumn mapped = ColumnMapping(config, traits).Map(table, *table.Columns[0]);
    EXPECT_EQ(mapped.type, c.target);
    EXPECT_EQ(mapped.flinkType, "STRING");
    // A missing default is compared as "", to match the way the table above writes a dropped one.
    EXPECT_EQ(mapped.defaultValue ? mapped.defaultValue->value : "", c.wantDefault);
    EXPECT_EQ(mapped.typeRule, "7");
    std::vector<std::string> notes = MappingNotes(*table.Columns[0], mapped, 1);
    EXPECT_EQ(notes.front(), "type set by [type-rule.7]");
    // A dropped default adds its note after the type note, so BOOLEAN with 2 ends in "default 2
    // dropped". A kept default must add none, which leaves the type note as the only one.
    if (c.wantDefault.empty())
      EXPECT_EQ(notes.back(), "default " + c.value + " dropped");
    else
      EXPECT_EQ(notes.size(), 1u);
  }
}

TEST(ColumnMappingTest, AMergedTableIsMatchedByItsFirstShardsNames) {
  Config config;
  TypeRule byTable = Rule("1", ".*", "BIGINT");
  // The merged table is named orders__auto_shard, which this pattern does not match, so BIGINT can
  // only come from matching the shard's name.
  byTable.TablePattern = "^orders_0$";
  config.TypeRules.push_back(byTable);
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  TableColumns& merged = provider.AddTable(rule, {.name = "orders__auto_shard",
                                                  .columns = {{"id"}}});
  Table first;
  first.TABLE_CATALOG = "shop";
  first.TABLE_SCHEMA = "shop";
  first.TABLE_NAME = "orders_0";
  // The list holds the address of `first`, which therefore has to stay alive through the Map call
  // that follows.
  merged.ShardTables = {&first};
  merged.Shards = 2;
  ColumnMapping mapping(config, provider.Traits());
  EXPECT_EQ(mapping.Map(merged, *merged.Columns[0]).type, "BIGINT");
  // With no shard listed, the table's own name is matched, the pattern fails and the kind's `int`
  // comes back. The same mapping object answers differently now, so the earlier result must not be
  // remembered.
  merged.ShardTables.clear();
  EXPECT_EQ(mapping.Map(merged, *merged.Columns[0]).type, "int");
}

TEST(ColumnMappingTest, AKindWithoutFlinkLinesGetsNoFlinkType) {
  Config config;
  // The rule matches any column and sets just the Flink type, so the test sees both halves: the
  // empty target keeps `int`, and BIGINT must not reach flinkType.
  config.TypeRules.push_back(Rule("1", ".*", "", "BIGINT"));
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  TableColumns& table = provider.AddTable(rule, {.name = "t", .columns = {{"c"}}});
  SourceTraits traits = TraitsWith(MapWithoutFlink);
  MappedColumn mapped = ColumnMapping(config, traits).Map(table, *table.Columns[0]);
  EXPECT_EQ(mapped.type, "int");
  EXPECT_EQ(mapped.flinkType, "");
}

TEST(ColumnMappingTest, ARuleGivingAKeyColumnAKeylessTypeStopsTheRun) {
  Config config;
  TypeRule onKey = Rule("3", "^int$", "DOUBLE");
  // Narrowed to `id`, so `v` keeps the kind's type and the refusal can only be about the key
  // column.
  onKey.ColumnPattern = "^id$";
  config.TypeRules.push_back(onKey);
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  provider.AddTable(rule, {.name = "orders",
                           .columns = {{"id"}, {"v"}},
                           .primary = {{"PRIMARY", "id"}}});
  // Keyless tables are keyed on their leading columns: the same holds.
  provider.AddTable(rule, {.name = "log", .columns = {{"id"}, {"v"}}});
  ColumnMapping mapping(config, provider.Traits());
  for (const TableColumns& table : provider.GetRuledTablesMap()[0].Tables) {
    SCOPED_TRACE(std::string(table.Table->TABLE_NAME));
    // The call is wrapped in a lambda so that the matcher can catch what it throws. Each table has
    // to be refused on its own, with a message naming the rule, the column, the table and the
    // type.
    EXPECT_THAT([&] { MapTable(config, mapping, provider.GetRuledTablesMap()[0], table, Time{}); },
                ::testing::ThrowsMessage<Error>(::testing::HasSubstr(
                    "[type-rule.3] gives column `id` of table `shop`.`" +
                    std::string(table.Table->TABLE_NAME) + "` the type DOUBLE")));
  }
  // Off the key, the same type is no refusal.
  config.TypeRules[0].ColumnPattern = "^v$";
  FakeProvider other;
  other.AddTable(rule, {.name = "orders", .columns = {{"id"}, {"v"}},
                        .primary = {{"PRIMARY", "id"}}});
  // A new ColumnMapping is built after the pattern was changed, so the result does not depend on
  // when a mapping reads its rules.
  MappedTable mapped = MapTable(config, ColumnMapping(config, other.Traits()),
                                other.GetRuledTablesMap()[0],
                                other.GetRuledTablesMap()[0].Tables[0], Time{});
  EXPECT_EQ(mapped.columns[1].type, "DOUBLE");
}

}  // namespace
}  // namespace cddl

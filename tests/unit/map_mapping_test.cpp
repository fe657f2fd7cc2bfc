// The column mapping every output reads: type rules over the kind's
// mapping, and what they leave of the rest of the line.
#include "map/mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/corvane.h"
#include "render/columns.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::FakeProvider;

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
class DefaultsProvider : public FakeProvider {
 public:
  MappedColumn Map(const Table& table, const Column& column) const override {
    MappedColumn mapped = FakeProvider::Map(table, column);
    if (column.COLUMN_DEFAULT)
      mapped.defaultClause = "DEFAULT \"" + *column.COLUMN_DEFAULT + "\"";
    return mapped;
  }
};

TEST(ColumnMappingTest, ARuleSetsTheTypesAndKeepsOnlyDefaultsTheTypeHolds) {
  struct Case {
    std::string target, value, wantDefault;
  } cases[] = {
      {"BIGINT", "42", "DEFAULT \"42\""},
      {"BIGINT", "-42", "DEFAULT \"-42\""},
      {"INT", "forty", ""},
      {"BOOLEAN", "1", "DEFAULT \"1\""},
      {"BOOLEAN", "2", ""},
      {"DECIMAL(10, 2)", "1.5", "DEFAULT \"1.5\""},
      {"DATE", "2024-05-15", "DEFAULT \"2024-05-15\""},
      {"DATE", "today", ""},
      {"VARCHAR(3)", "abc", "DEFAULT \"abc\""},
      {"VARCHAR(3)", "abcd", ""},
      {"STRING", "anything", "DEFAULT \"anything\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.value);
    Config config;
    config.TypeRules.push_back(Rule("7", "^text$", c.target, "STRING"));
    TableRule& rule = AddRule(config, "1");
    DefaultsProvider provider;
    TableColumns& table = provider.AddTable(rule, {.name = "t", .columns = {{"c", "text"}}});
    table.Columns[0]->COLUMN_DEFAULT = c.value;
    MappedColumn mapped = ColumnMapping(config, provider).Map(table, *table.Columns[0]);
    EXPECT_EQ(mapped.type, c.target);
    EXPECT_EQ(mapped.flinkType, "STRING");
    EXPECT_EQ(mapped.defaultClause, c.wantDefault);
    EXPECT_EQ(mapped.typeRule, "7");
    EXPECT_EQ(MappingNotes(*table.Columns[0], mapped, 1, true).front(),
              "type set by [type-rule.7]");
  }
}

TEST(ColumnMappingTest, AMergedTableIsMatchedByItsFirstShardsNames) {
  Config config;
  TypeRule byTable = Rule("1", ".*", "BIGINT");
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
  merged.FirstShard = &first;
  merged.Shards = 2;
  ColumnMapping mapping(config, provider);
  EXPECT_EQ(mapping.Map(merged, *merged.Columns[0]).type, "BIGINT");
  merged.FirstShard = nullptr;
  EXPECT_EQ(mapping.Map(merged, *merged.Columns[0]).type, "int");
}

TEST(ColumnMappingTest, AKindWithoutFlinkLinesGetsNoFlinkType) {
  Config config;
  config.TypeRules.push_back(Rule("1", ".*", "", "BIGINT"));
  TableRule& rule = AddRule(config, "1");
  class NoFlink : public FakeProvider {
   public:
    MappedColumn Map(const Table& table, const Column& column) const override {
      MappedColumn mapped = FakeProvider::Map(table, column);
      mapped.flinkType.clear();
      return mapped;
    }
  } provider;
  TableColumns& table = provider.AddTable(rule, {.name = "t", .columns = {{"c"}}});
  MappedColumn mapped = ColumnMapping(config, provider).Map(table, *table.Columns[0]);
  EXPECT_EQ(mapped.type, "int");
  EXPECT_EQ(mapped.flinkType, "");
  EXPECT_EQ(FormatFlinkColumnDef(provider, *table.Table, *table.Columns[0]), "");
}

TEST(ColumnMappingTest, ARuleGivingAKeyColumnAKeylessTypeStopsTheRun) {
  Config config;
  TypeRule onKey = Rule("3", "^int$", "DOUBLE");
  onKey.ColumnPattern = "^id$";
  config.TypeRules.push_back(onKey);
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  provider.AddTable(rule, {.name = "orders",
                           .columns = {{"id"}, {"v"}},
                           .primary = {{"PRIMARY", "id"}}});
  // Keyless tables are keyed on their leading columns: the same holds.
  provider.AddTable(rule, {.name = "log", .columns = {{"id"}, {"v"}}});
  Corvane corvane(config, provider, Time{});
  for (const TableColumns& table : provider.GetRuledTablesMap()[0].Tables) {
    SCOPED_TRACE(std::string(table.Table->TABLE_NAME));
    EXPECT_THAT([&] { corvane.MapTable(provider.GetRuledTablesMap()[0], table); },
                ::testing::ThrowsMessage<Error>(::testing::HasSubstr(
                    "[type-rule.3] gives column `id` of table `shop`.`" +
                    std::string(table.Table->TABLE_NAME) + "` the type DOUBLE")));
  }
  // Off the key, the same type is no refusal.
  config.TypeRules[0].ColumnPattern = "^v$";
  FakeProvider other;
  other.AddTable(rule, {.name = "orders", .columns = {{"id"}, {"v"}},
                        .primary = {{"PRIMARY", "id"}}});
  MappedTable mapped = Corvane(config, other, Time{}).MapTable(other.GetRuledTablesMap()[0],
                                                             other.GetRuledTablesMap()[0].Tables[0]);
  EXPECT_EQ(mapped.columns[1].type, "DOUBLE");
}

}  // namespace
}  // namespace cddl

// The generators' shared ground: quoting, the walk over the mapped
// selection, target naming and the generator set.
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "render/base.h"
#include "render/corvane.h"
#include "render/corvane_external.h"
#include "render/flink.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::At;
using testing::FakeColumn;
using testing::FakeProvider;
using testing::FakeKey;
using testing::FakeTable;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Key names keep the order given, while properties come out sorted by key: a" is passed second and
// printed first. A comma and a newline join the lines, so the last has no comma and an empty set
// gives an empty string.
TEST(QuotingTest, KeyNamesAndPropertyLines) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {joinKeyNames({"c", "a`"}), "`c`, `a```"},
      {joinKeyNames({}), ""},
      {formatProperties({{"b", "2"}, {"a\"", "x\\y"}}),
       "  \"a\\\"\" = \"x\\\\y\",\n  \"b\" = \"2\""},
      {formatProperties({}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// googletest builds a fresh fixture for each test, so rules and tables added in one never reach
// another. Tests fill config and provider first and render last, because rendering reads both.
class WalkTest : public ::testing::Test {
 protected:
  WalkTest() {
    config.DBType = DBSourceType::MySQL;
    config.BENum = 3;
  }
  DDLResult RunCorvane() {
    return Render<Corvane>(config, provider, At(2024, 5, 15, 10));
  }

  Config config;
  FakeProvider provider;
};

TEST_F(WalkTest, CreatesEachDatabaseOncePerList) {
  // Both references stay in use after the second AddRule, so the helper must not move rules it has
  // already added.
  TableRule& first = AddRule(config, "1");
  TableRule& second = AddRule(config, "2");
  provider.AddTable(first, {.catalog = "shop", .name = "a", .columns = {{"id"}}});
  provider.AddTable(first, {.catalog = "shop", .name = "b", .columns = {{"id"}}});
  provider.AddTable(first, {.catalog = "crm", .name = "c", .columns = {{"id"}}});
  provider.AddTable(second, {.catalog = "shop", .name = "d", .columns = {{"id"}}});

  DDLResult got = RunCorvane();

  auto isDatabase = [](std::string_view s) {
    return s.starts_with("CREATE DATABASE");
  };
  std::vector<std::string_view> databases;
  for (const auto& s : got.all)
    if (isDatabase(s)) databases.push_back(s);
  EXPECT_THAT(databases, ElementsAre("CREATE DATABASE IF NOT EXISTS `shop`",
                                     "CREATE DATABASE IF NOT EXISTS `crm`"));
  ASSERT_EQ(got.perRule.size(), 2u);
  const auto& rule1 = got.perRule.at("1");
  const auto& rule2 = got.perRule.at("2");
  // Rule 1 has two databases and three tables. Rule 2 repeats the `shop` database before its one
  // table, so each rule's list is complete by itself; got.all drops that repeat and holds six
  // statements, not seven.
  ASSERT_EQ(rule1.size(), 5u);
  EXPECT_EQ(rule1[0], "CREATE DATABASE IF NOT EXISTS `shop`");
  EXPECT_THAT(rule1[1], ::testing::StartsWith("CREATE TABLE IF NOT EXISTS `shop`.`a`"));
  EXPECT_THAT(rule1[2], ::testing::StartsWith("CREATE TABLE IF NOT EXISTS `shop`.`b`"));
  EXPECT_EQ(rule1[3], "CREATE DATABASE IF NOT EXISTS `crm`");
  ASSERT_EQ(rule2.size(), 2u);
  EXPECT_EQ(rule2[0], "CREATE DATABASE IF NOT EXISTS `shop`");
  // All-statements list: the second rule's table follows without a second
  // database statement.
  ASSERT_EQ(got.all.size(), 6u);
  EXPECT_THAT(got.all[5], ::testing::StartsWith("CREATE TABLE IF NOT EXISTS `shop`.`d`"));
}

TEST_F(WalkTest, RulesInConfigurationOrderKeyedBySeq) {
  TableRule& ten = AddRule(config, "10");
  TableRule& two = AddRule(config, "2");
  provider.AddTable(ten, {.catalog = "x", .name = "t10", .columns = {{"id"}}});
  provider.AddTable(two, {.catalog = "y", .name = "t2", .columns = {{"id"}}});

  DDLResult got = RunCorvane();

  // Each rule gives a database and then a table, so index 2 is where the second rule starts. With
  // rules sorted by number, `y` would come first.
  ASSERT_EQ(got.all.size(), 4u);
  EXPECT_EQ(got.all[0], "CREATE DATABASE IF NOT EXISTS `x`");
  EXPECT_EQ(got.all[2], "CREATE DATABASE IF NOT EXISTS `y`");
  EXPECT_THAT(got.perRule, ::testing::SizeIs(2));
  EXPECT_EQ(got.perRule.at("10")[0], "CREATE DATABASE IF NOT EXISTS `x`");
  EXPECT_EQ(got.perRule.at("2")[0], "CREATE DATABASE IF NOT EXISTS `y`");
}

// The selection is mapped before any generator runs: a column the kind
// cannot map ends the run with the mapper's error, and no generator is made.
TEST_F(WalkTest, AColumnThatCannotBeMappedEndsTheMapping) {
  TableRule& rule = AddRule(config, "1");
  provider.AddTable(rule, {.name = "good", .columns = {{"id"}}});
  provider.AddTable(rule, {.name = "bad", .columns = {{"id"}, {"x", "unsupported"}}});

  try {
    Generators(config, provider, At(2024, 5, 15));
    ADD_FAILURE() << "the mapping did not fail";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "unsupported type of column x");
  }
}

TEST_F(WalkTest, TargetNameCarriesSchemaForShardsOrSchemaSources) {
  struct Case {
    bool fromShardingSrc, combineSchemaName;
    std::string wantHead;
  } cases[] = {
      {false, false, "CREATE TABLE IF NOT EXISTS `shop`.`orders` (\n"},
      {true, false, "CREATE TABLE IF NOT EXISTS `shop`.`sales__orders` (\n"},
      {false, true, "CREATE TABLE IF NOT EXISTS `shop`.`sales__orders` (\n"},
      {true, true, "CREATE TABLE IF NOT EXISTS `shop`.`sales__orders` (\n"},
  };
  for (const Case& c : cases) {
    // These locals hide the fixture's members: with the shared ones, each case would also render
    // the tables added by the cases before it.
    Config config;
    config.DBType = DBSourceType::MySQL;
    FakeProvider provider;
    provider.combineSchemaName = c.combineSchemaName;
    TableRule& rule = AddRule(config, "1", c.fromShardingSrc);
    // No catalog is set, so the expected `shop` comes from FakeTable's default. Schema and table
    // are joined by two underscores: sales and orders give sales__orders.
    provider.AddTable(rule, {.schema = "sales", .name = "orders", .columns = {{"id"}}});

    DDLResult got = Render<Corvane>(config, provider, At(2024, 5, 15));

    ASSERT_EQ(got.all.size(), 2u);
    EXPECT_THAT(got.all[1], ::testing::StartsWith(c.wantHead))
        << c.fromShardingSrc << c.combineSchemaName;
  }
}

// Both parse results are dereferenced unchecked and reason is dropped, so callers must pass
// templates that parse.
TableNaming Naming(std::string_view database, std::string_view table, NameCase letterCase) {
  std::string reason;
  return TableNaming{.database = *NameTemplate::Parse(database, reason),
                     .table = *NameTemplate::Parse(table, reason),
                     .letterCase = letterCase};
}

TEST_F(WalkTest, OneNamingNamesEveryOutputWhileTheSourceKeepsItsNames) {
  TableRule& rule = AddRule(config, "1");
  // Shop under ods_{database} with kLower gives ods_shop, and the generators build on that name:
  // the external one puts mysql_external_ before the database, the Flink one adds _src and _sink
  // to the table.
  rule.Naming = Naming("ods_{database}", "{name}", NameCase::kLower);
  provider.AddTable(rule, {.catalog = "Shop", .schema = "Shop", .name = "Orders",
                           .columns = {{"id"}}, .primary = {{"PRIMARY", "id"}}});
  auto generators = Generators(config, provider, At(2024, 5, 15));
  std::vector<std::string> all;
  for (auto& generator : generators) {
    // mapped() is read only after Generators has mapped the selection, so the generators have to
    // be made first.
    DDLResult got = generator->ToCreateDDL(provider.mapped());
    all.insert(all.end(), got.all.begin(), got.all.end());
  }
  std::string text = fmt::format("{}", fmt::join(all, "\n"));

  for (std::string_view want : {
           "CREATE DATABASE IF NOT EXISTS `ods_shop`",
           "CREATE TABLE IF NOT EXISTS `ods_shop`.`orders` (",
           "CREATE DATABASE IF NOT EXISTS `mysql_external_ods_shop`",
           "CREATE EXTERNAL TABLE `mysql_external_ods_shop`.`orders` (",
           "  \"database\" = \"Shop\",",
           "  \"table\" = \"Orders\"",
           "CREATE DATABASE IF NOT EXISTS `default_catalog`.`ods_shop`",
           "CREATE TABLE IF NOT EXISTS `default_catalog`.`ods_shop`.`orders_src` (",
           "  'database-name' = 'Shop',",
           "  'table-name' = 'Orders'",
           "CREATE TABLE IF NOT EXISTS `default_catalog`.`ods_shop`.`orders_sink` (",
           "  'database-name' = 'ods_shop',",
           "  'table-name' = 'orders'",
       })
    EXPECT_THAT(text, ::testing::HasSubstr(want));
  // Only the backquoted form is ruled out; Shop in double or single quotes must remain, as it
  // names the source.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("`Shop`")));
}

TEST(CheckTargetNamesTest, RefusesTwoSourcesUnderOneNameAndNamesBoth) {
  struct Case {
    std::string name;
    NameCase letterCase;
    std::string want;  // empty: accepted
  } cases[] = {
      {"DistinctByCase", NameCase::kKeep, ""},
      {"LowerCaseMakesOne", NameCase::kLower,
       "two source tables would be written as one Corvane table `ods_shop`.`orders`: "
       "\"Shop.Orders\" of [table-rule.1] and \"Shop.orders\" of [table-rule.2]; give them "
       "distinct names with the rules' target_database, target_table or name_case"},
  };
  for (const Case& c : cases) {
    Config config;
    config.DBType = DBSourceType::MySQL;
    FakeProvider provider;
    TableRule& first = AddRule(config, "1");
    TableRule& second = AddRule(config, "2");
    // Orders and orders stay apart under kKeep, but kLower turns both into `ods_shop`.`orders`.
    // Since the rules share one naming, letter case alone decides the outcome.
    first.Naming = second.Naming = Naming("ods_{database}", "{name}", c.letterCase);
    provider.AddTable(first, {.catalog = "Shop", .schema = "Shop", .name = "Orders"});
    provider.AddTable(second, {.catalog = "Shop", .schema = "Shop", .name = "orders"});

    // An accepted case leaves got empty, which is what an empty want is compared with; the kind is
    // checked only when something was thrown.
    std::string got;
    try {
      CheckTargetNames(provider.GetRuledTablesMap(), provider.Traits());
    } catch (const Error& error) {
      got = error.what();
      EXPECT_EQ(error.Kind(), ErrorKind::Configuration);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(CheckTargetNamesTest, TodaysNamesCanCollideToo) {
  // A schema ending in "_" and a table starting with one give the same
  // schema__table name as their neighbours.
  Config config;
  config.DBType = DBSourceType::PgSQL;
  FakeProvider provider;
  provider.combineSchemaName = true;
  TableRule& rule = AddRule(config, "1");
  // Joined with two underscores, a_ and b give a___b, and so do a and _b. Both tables belong to
  // one rule: the check compares within a rule as well as across rules.
  provider.AddTable(rule, {.catalog = "app", .schema = "a_", .name = "b"});
  provider.AddTable(rule, {.catalog = "app", .schema = "a", .name = "_b"});
  try {
    CheckTargetNames(provider.GetRuledTablesMap(), provider.Traits());
    ADD_FAILURE() << "accepted";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("two source tables would be written as one "
                                                    "Corvane table `app`.`a___b`: \"app.a_.b\" "
                                                    "of [table-rule.1] and \"app.a._b\""));
  }
}

TEST(MakeConvertersTest, MakesTheSetInTargetExternalFlinkOrder) {
  struct Case {
    // Read as bits, the cases fit 2 for corvane-create, 4 for corvane-external-create and 1 for
    // flink-create: 5 is 4 + 1, the external and Flink ones. The order of the result is fixed and
    // does not follow the bit values.
    int set;
    std::vector<std::string> want;
  } cases[] = {
      {7, {"corvane-create", "corvane-external-create", "flink-create"}},
      {3, {"corvane-create", "flink-create"}},
      {2, {"corvane-create"}},
      {5, {"corvane-external-create", "flink-create"}},
      {0, {}},
  };
  Config config;
  FakeProvider provider;
  for (const Case& c : cases) {
    provider.converterSet = c.set;
    std::vector<std::string> got;
    for (const auto& converter : Generators(config, provider))
      got.push_back(converter->ResultFilePrefix());
    EXPECT_EQ(got, c.want) << c.set;
  }
}

// The statements a sink receives, as the lists of a whole walk hold them.
struct Lists : StatementSink {
  // Must come before ToRule, which writes through rule and would otherwise follow a null pointer.
  // A new seq gets an empty list and a seq seen before gets its old one, so a rule split over
  // parts goes on where it stopped.
  void BeginRule(const std::string& seq) override { rule = &perRule[seq]; }
  void ToAll(std::string_view statement) override { all.emplace_back(statement); }
  void ToRule(std::string_view statement) override { rule->emplace_back(statement); }
  std::vector<std::string> all;
  std::map<std::string, std::vector<std::string>> perRule;
  // Points into perRule; std::map does not move its elements on insertion, so it stays valid while
  // other rules are added.
  std::vector<std::string>* rule = nullptr;
};

// A large catalog is mapped and written a part at a time: whatever the
// parts, even a rule's tables split over several, the statements are those
// of the whole selection, server ids counted on from part to part.
TEST(PartsTest, APartAtATimeWritesWhatTheWholeWrites) {
  Config config;
  config.DBType = DBSourceType::MySQL;
  FakeProvider provider;
  TableRule& first = AddRule(config, "1");
  first.FlinkSourceProps["server-id"] = "5400";
  TableRule& second = AddRule(config, "2");
  for (const char* name : {"a", "b", "c"})
    provider.AddTable(first, {.name = name, .columns = {{"id"}, {"v"}}, .primary = {{"PRIMARY", "id"}}});
  for (const char* name : {"d", "e"})
    provider.AddTable(second, {.catalog = "crm", .name = name, .columns = {{"id"}}});
  ColumnMapping mapping(config, provider.Traits());
  MappedSelection whole = MapSelection(config, mapping, provider.GetRuledTablesMap(), Time{});

  for (size_t partColumns : {size_t{1}, size_t{3}, size_t{5}, PartMapper::kPartColumns}) {
    SCOPED_TRACE(partColumns);
    std::vector<std::unique_ptr<IConverter>> converters =
        MakeConverters(config, provider.Traits(), provider);
    // Sized once and never grown: each converter goes on writing to the sink passed to Begin, and
    // a reallocation would leave it with a dangling one.
    std::vector<Lists> got(converters.size());
    for (size_t i = 0; i < converters.size(); ++i) converters[i]->Begin(got[i]);
    PartMapper parts(config, mapping, provider.GetRuledTablesMap(), Time{}, partColumns);
    size_t count = 0;
    // Each Next refills the same part, so a converter has to take what it needs from it inside
    // Write. count rises only for parts delivered.
    for (MappedSelection part; parts.Next(part); ++count)
      for (const auto& converter : converters) converter->Write(part);
    // The counts fit a part that closes once it holds at least partColumns columns. With 3, a and
    // b make 4, c and d make 3, and e is left: three parts, with rule 1 split and c sharing a part
    // with rule 2. With 5, a, b and c make 6, then d and e follow: two parts.
    EXPECT_EQ(count, partColumns == 1 ? 5u : partColumns == 3 ? 3u : partColumns == 5 ? 2u : 1u);
    for (size_t i = 0; i < converters.size(); ++i) {
      converters[i]->Finish();
      // The same converter now renders the whole selection, so ToCreateDDL must start afresh after
      // Finish: server ids counted on from the parts would differ from those in got.
      DDLResult want = converters[i]->ToCreateDDL(whole);
      EXPECT_EQ(got[i].all, std::vector<std::string>(want.all.begin(), want.all.end()))
          << converters[i]->ResultFilePrefix();
      // Sizes are compared first because got[i].perRule[seq] below adds a missing seq as an empty
      // list, which then shows as a mismatch in the comparison.
      ASSERT_EQ(got[i].perRule.size(), want.perRule.size());
      for (const auto& [seq, statements] : want.perRule)
        EXPECT_EQ(got[i].perRule[seq], std::vector<std::string>(statements.begin(), statements.end()))
            << converters[i]->ResultFilePrefix() << " rule " << seq;
    }
  }
}

// Two identical runs over identical catalogs give the same bytes, rules and
// property sets included.
TEST(StableOutputTest, SameInputSameStatements) {
  auto run = [] {
    Config config;
    config.DBType = DBSourceType::MySQL;
    config.BENum = 3;
    FakeProvider provider;
    // Neither the seqs nor the property keys are given in sorted order, so an order taken from
    // hashing or addresses could differ between the runs and show here.
    for (const char* seq : {"9", "1", "5"}) {
      TableRule& rule = AddRule(config, seq);
      rule.Properties = {{"z", "1"}, {"a", "2"}, {"replication_num", "1"}};
      rule.ExternalProperties = {{"y", "1"}, {"b", "2"}};
      rule.FlinkSourceProps = {{"x", "1"}, {"c", "2"}};
      provider.AddTable(rule, {.catalog = std::string("db") + seq,
                               .name = "t",
                               .columns = {{"b"}, {"a"}},
                               .primary = {{"PRIMARY", "a"}},
                               .dataLength = 200 * testing::kGiB,
                               .created = At(2023, 1, 1)});
    }
    // The results are read after the run's config, provider and converters are gone, so a
    // DDLResult has to own its text.
    std::vector<DDLResult> results;
    for (auto& converter : Generators(config, provider, At(2024, 5, 15)))
      results.push_back(converter->ToCreateDDL(provider.mapped()));
    return results;
  };
  std::vector<DDLResult> first = run(), second = run();
  ASSERT_EQ(first.size(), 3u);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].all, second[i].all);
    EXPECT_EQ(first[i].perRule, second[i].perRule);
  }
}

}  // namespace
}  // namespace cddl

// Schema drift: what counts as a change, which changes Corvane makes in
// place and which rebuild the table, the statements and the report.
#include "report/drift.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::At;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeColumn;
using testing::FakeKey;
using testing::FakeProvider;
using testing::FakeTable;
using ::testing::HasSubstr;
using testing::kGiB;
using ::testing::Not;

// Both sides are planned against this one moment: MappedFor passes it to MapSelection and Drift
// passes it to SchemaDrift. A clock read here instead would let planned partitions depend on the
// day the tests run.
const Time kNow = At(2024, 5, 15, 10);

// The fake's mapping with defaults written as the sources write them.
MappedColumn MapWithDefaults(const Table& table, const Column& column, const MapOptions& options) {
  // FakeMap does the whole mapping and this function replaces the default alone. A column without
  // a default keeps what FakeMap gave it, which the case of a removed default relies on: it
  // expects an empty new value after DEFAULT "1".
  MappedColumn mapped = FakeProvider::FakeMap(table, column, options);
  if (column.COLUMN_DEFAULT) mapped.defaultValue = MappedDefault{*column.COLUMN_DEFAULT};
  return mapped;
}

// The same with STRING as every column's Flink type.
MappedColumn MapWithStringFlink(const Table& table, const Column& column,
                                const MapOptions& options) {
  // Starting from MapWithDefaults keeps the Corvane type, default and comment equal to the other
  // side's, so a drift found with this mapper can come from the Flink type alone.
  MappedColumn mapped = MapWithDefaults(table, column, options);
  mapped.flinkType = "STRING";
  return mapped;
}

// One side of a drift: the fake with that mapping, its selection mapped as
// a run maps it.
class Provider : public FakeProvider {
 public:
  // The traits are built anew on each call, so the flags and the kind may be set at any time
  // before the drift is taken. The reference points at the member, which the next call overwrites
  // and an assignment of a fresh Provider replaces.
  const SourceTraits& DriftTraits() {
    traits = Traits();
    // The kind's own mapper takes precedence: with kindsOwnMapping set, stringFlink is not looked
    // at.
    if (!kindsOwnMapping) traits.map = stringFlink ? MapWithStringFlink : MapWithDefaults;
    else traits.map = TraitsOf(kind).map;
    return traits;
  }
  // The selection is kept in a member because it is read after this call returns: Drift hands it
  // to SchemaDrift by reference, and the converter test passes after.mapped to ToCreateDDL. The
  // ColumnMapping itself ends with this call.
  const MappedSelection& MappedFor(const Config& config) {
    ColumnMapping mapping(config, DriftTraits());
    mapped = MapSelection(config, mapping, GetRuledTablesMap(), kNow);
    return mapped;
  }
  // Set on one side alone, this makes the two sides differ in the Flink type and in nothing else.
  bool stringFlink = false;
  bool kindsOwnMapping = false;  // the source kind's mapper instead of the fake's
  SourceTraits traits;
  MappedSelection mapped;
};

// The statements of the alter script as a sink receives them.
struct Recorder : StatementSink {
  // The sequence is remembered because ToRule is not told the rule. Statements sent there are
  // filed under the last rule begun, so BeginRule has to come first.
  void BeginRule(const std::string& seq) override { rule = seq; }
  // The view is copied into a string, so what is recorded does not depend on the sender's buffer.
  void ToAll(std::string_view statement) override { all.emplace_back(statement); }
  void ToRule(std::string_view statement) override { perRule[rule].emplace_back(statement); }
  std::string rule;
  // Statements of all rules in the order they arrive, which is what the test of the create
  // script's order compares.
  std::vector<std::string> all;
  std::map<std::string, std::vector<std::string>> perRule;
};

// "column|change|old|new|action" per change.
std::vector<std::string> Rows(const TableDrift& drift) {
  // A change of the table itself has an empty column and so starts with a bar. A missing old or
  // new value leaves nothing between its bars: a removed default reads "v|default changed|DEFAULT
  // "1"||modify".
  std::vector<std::string> rows;
  for (const ColumnDrift& c : drift.changes)
    rows.push_back(fmt::format("{}|{}|{}|{}|{}", c.column, ToString(c.change), c.before, c.after,
                               ToString(c.action)));
  return rows;
}

// With the default key the table gets PRIMARY KEY(`id`). An empty list makes it keyless, and the
// expected statements then show a DUPLICATE KEY.
FakeTable Orders(std::vector<FakeColumn> columns,
                 std::vector<FakeKey> primary = {{"PRIMARY", "id"}}) {
  return FakeTable{.name = "orders", .columns = std::move(columns), .primary = std::move(primary)};
}

// A test fills the before and after providers through one rule and then asks for the drift. Drift
// serves any number of tables, CompareOne a single table that is expected to differ. Both sides
// share one configuration, so a difference can come only from the tables or the providers' flags.
class DriftTest : public ::testing::Test {
 protected:
  // The rule is a reference into the configuration, so it has to be bound in the initializer list,
  // where AddRule creates it. Further settings follow in the body and are read when Drift runs,
  // which lets a test still change them.
  DriftTest() : rule(AddRule(config, "1")) {
    config.DBType = DBSourceType::MySQL;
    config.BENum = 3;
  }

  // The drift between the two sides, both mapped with the configuration.
  SchemaDrift Drift() {
    // The two sides enter differently: the later one as a finished selection, the earlier one as a
    // mapping with its ruled tables, which SchemaDrift maps itself.
    const MappedSelection& is = after.MappedFor(config);
    ColumnMapping earlier(config, before.DriftTraits());
    return SchemaDrift(config, earlier, before.GetRuledTablesMap(), is, after, kNow);
  }

  // The drift of one table given on both sides.
  TableDrift CompareOne(const FakeTable& was, const FakeTable& is) {
    // Both tables go under the same rule. The providers must hold no other table that differs, so
    // tests that loop over cases replace them before each call.
    before.AddTable(rule, was);
    after.AddTable(rule, is);
    SchemaDrift drift = Drift();
    // An unchanged table is not listed, so this helper cannot serve a test that expects no change.
    // ADD_FAILURE is used since the ASSERT macros return without a value, which this return type
    // does not allow. Leaving here also keeps front() from being called on an empty list.
    if (drift.Tables().size() != 1) {
      ADD_FAILURE() << drift.Tables().size() << " tables changed";
      return {};
    }
    // Returned by value, as the SchemaDrift ends with this function.
    return drift.Tables().front();
  }

  // Declared before the rule because members are initialized in this order and AddRule needs a
  // finished configuration.
  Config config;
  // One test adds a second rule and goes on using this reference, so the configuration's rules
  // must keep their addresses when another is added.
  TableRule& rule;
  Provider before, after;
};

// The keyed table grows from 0.5 to 40 GiB and its creation moves from 2020 to 2021. The keyless
// one grows from 10 to 300 GiB with its creation date unchanged. Neither may appear in the drift,
// the report or the converters.
TEST_F(DriftTest, NothingThatMovesOnEveryRunIsAChange) {
  // Sizes and creation times move buckets and planned partitions; a table
  // that grows past the partitioning threshold is not partitioned anew.
  std::vector<FakeColumn> columns{{"id"}, {"at", "datetime"}, {"v", "INT", "YES", "c", "0"}};
  // The nullable column carries a comment and a default so that equal ones are compared too, and
  // the datetime column gives the tables something to partition on.
  FakeTable keyed = Orders(columns);
  keyed.dataLength = kGiB / 2;
  keyed.created = At(2020, 1, 1);
  FakeTable keyless{
      .name = "events", .columns = columns, .dataLength = 10 * kGiB, .created = At(2024, 5, 1)};
  // The order counts: the before side is filled with the first sizes and dates, and then the same
  // objects are grown and redated for the after side.
  before.AddTable(rule, keyed);
  before.AddTable(rule, keyless);
  keyed.dataLength = 40 * kGiB;
  keyed.created = At(2021, 3, 1);
  keyless.dataLength = 300 * kGiB;
  after.AddTable(rule, keyed);
  after.AddTable(rule, keyless);

  SchemaDrift drift = Drift();
  EXPECT_TRUE(drift.Empty());
  // Without changes the report still holds its header line, ended by a carriage return and a line
  // feed.
  EXPECT_EQ(drift.ReportCsv(), "rule,target_table,column,change,old,new,action\r\n");
  EXPECT_TRUE(drift.Converters().empty());
}

TEST_F(DriftTest, InPlaceChangesModifyTheColumn) {
  // The rows are a list because one column can change in several ways at once, while the
  // definition is a single one: there is one MODIFY COLUMN however many rows there are.
  struct Case {
    FakeColumn was, is;
    std::vector<std::string> rows;
    std::string definition;  // of the MODIFY COLUMN
  };
  // Types change in place when the new one holds all the old values. DECIMAL(10, 2) to DECIMAL(12,
  // 2) keeps the scale and goes from 8 to 10 digits before the point. Dropping NOT NULL also works
  // in place. In the definitions the default stands between the nullability and the comment, so
  // without one two spaces meet: "NULL  COMMENT".
  for (const Case& c : std::vector<Case>{
           {{"v", "TINYINT", "YES"},
            {"v", "LARGEINT", "YES"},
            {"v|type changed|TINYINT|LARGEINT|modify"},
            "`v` LARGEINT NULL  COMMENT \"\""},
           {{"v", "SMALLINT(6)", "YES"},
            {"v", "INT(11)", "YES"},
            {"v|type changed|SMALLINT(6)|INT(11)|modify"},
            "`v` INT(11) NULL  COMMENT \"\""},
           {{"v", "VARCHAR(10)", "YES"},
            {"v", "VARCHAR(20)", "YES"},
            {"v|type changed|VARCHAR(10)|VARCHAR(20)|modify"},
            "`v` VARCHAR(20) NULL  COMMENT \"\""},
           {{"v", "CHAR(10)", "YES"},
            {"v", "VARCHAR(11)", "YES"},
            {"v|type changed|CHAR(10)|VARCHAR(11)|modify"},
            "`v` VARCHAR(11) NULL  COMMENT \"\""},
           {{"v", "CHAR(10)", "YES"},
            {"v", "STRING", "YES"},
            {"v|type changed|CHAR(10)|STRING|modify"},
            "`v` STRING NULL  COMMENT \"\""},
           {{"v", "DECIMAL(10, 2)", "YES"},
            {"v", "DECIMAL(12, 2)", "YES"},
            {"v|type changed|DECIMAL(10, 2)|DECIMAL(12, 2)|modify"},
            "`v` DECIMAL(12, 2) NULL  COMMENT \"\""},
           {{"v", "FLOAT", "YES"},
            {"v", "DOUBLE", "YES"},
            {"v|type changed|FLOAT|DOUBLE|modify"},
            "`v` DOUBLE NULL  COMMENT \"\""},
           {{"v", "INT", "NO"},
            {"v", "INT", "YES"},
            {"v|nullability changed|NOT NULL|NULL|modify"},
            "`v` INT NULL  COMMENT \"\""},
           {{"v", "INT", "YES", "", "1"},
            {"v", "INT", "YES", "", "2"},
            {"v|default changed|DEFAULT \"1\"|DEFAULT \"2\"|modify"},
            "`v` INT NULL DEFAULT \"2\" COMMENT \"\""},
           {{"v", "INT", "YES", "", "1"},
            {"v", "INT", "YES"},
            {"v|default changed|DEFAULT \"1\"||modify"},
            "`v` INT NULL  COMMENT \"\""},
           {{"v", "INT", "YES", "old"},
            {"v", "INT", "YES", "new \"one\""},
            {"v|comment changed|old|new \"one\"|modify"},
            "`v` INT NULL  COMMENT \"new \\\"one\\\"\""},
           // Several changes of one column: one statement.
           {{"v", "INT", "NO", "a"},
            {"v", "BIGINT", "YES", "b"},
            {"v|type changed|INT|BIGINT|modify", "v|nullability changed|NOT NULL|NULL|modify",
             "v|comment changed|a|b|modify"},
            "`v` BIGINT NULL  COMMENT \"b\""},
       }) {
    SCOPED_TRACE(c.was.type + " to " + c.is.type);
    // All cases share one fixture, so both sides start empty again. Otherwise the tables of
    // earlier cases would still be there and CompareOne would see more than its own.
    before = Provider();
    after = Provider();
    // The column under test stands between two unchanged ones and outside the key. Its place
    // matters: the same widening of a key column rebuilds the table, as the next test shows.
    TableDrift drift = CompareOne(Orders({{"id"}, c.was, {"w"}}), Orders({{"id"}, c.is, {"w"}}));
    EXPECT_FALSE(drift.rebuild);
    EXPECT_THAT(Rows(drift), ElementsAreArray(c.rows));
    // The single element also proves that the last case, with its three rows, is written as one
    // statement.
    EXPECT_THAT(drift.statements,
                ElementsAre("ALTER TABLE `shop`.`orders` MODIFY COLUMN " + c.definition));
  }
}

TEST_F(DriftTest, OtherChangesRebuildTheTableNamingEachReason) {
  struct Case {
    const char* name;
    FakeTable was, is;
    std::vector<std::string> rows;
    // Each reason is a line starting with "-- " and ending in a newline. The lines belong to the
    // first statement, directly before its CREATE TABLE.
    std::string reasons;  // the comment lines before the CREATE TABLE
  };
  // The id is a parameter as well, so that a case can change the key column itself. Leaving out
  // the key gives PRIMARY KEY(`id`) on both sides.
  auto table = [](FakeColumn id, FakeColumn v, std::vector<FakeKey> primary = {{"PRIMARY", "id"}}) {
    return Orders({std::move(id), std::move(v)}, std::move(primary));
  };
  const FakeColumn id{"id"};
  // Several cases mirror an in-place change. INT to BIGINT modifies a plain column but rebuilds
  // for the key column, and so does a new comment on it. CHAR(10) to STRING is modified while INT
  // to STRING is rebuilt. DECIMAL(10, 2) to DECIMAL(12, 3) has more digits but another scale. An
  // absent comment is empty in the row and written as "none" in the reason.
  for (const Case& c : std::vector<Case>{
           {"narrower integer",
            table(id, {"v", "INT", "YES"}),
            table(id, {"v", "SMALLINT", "YES"}),
            {"v|type changed|INT|SMALLINT|rebuild"},
            "-- `shop`.`orders` is rebuilt: column `v` type changed: INT to SMALLINT\n"},
           {"shorter text",
            table(id, {"v", "VARCHAR(20)", "YES"}),
            table(id, {"v", "VARCHAR(10)", "YES"}),
            {"v|type changed|VARCHAR(20)|VARCHAR(10)|rebuild"},
            "-- `shop`.`orders` is rebuilt: column `v` type changed: VARCHAR(20) to VARCHAR(10)\n"},
           {"string to text",
            table(id, {"v", "STRING", "YES"}),
            table(id, {"v", "VARCHAR(10)", "YES"}),
            {"v|type changed|STRING|VARCHAR(10)|rebuild"},
            "-- `shop`.`orders` is rebuilt: column `v` type changed: STRING to VARCHAR(10)\n"},
           {"decimal scale",
            table(id, {"v", "DECIMAL(10, 2)", "YES"}),
            table(id, {"v", "DECIMAL(12, 3)", "YES"}),
            {"v|type changed|DECIMAL(10, 2)|DECIMAL(12, 3)|rebuild"},
            "-- `shop`.`orders` is rebuilt: column `v` type changed: DECIMAL(10, 2) to DECIMAL(12, "
            "3)\n"},
           {"double to float",
            table(id, {"v", "DOUBLE", "YES"}),
            table(id, {"v", "FLOAT", "YES"}),
            {"v|type changed|DOUBLE|FLOAT|rebuild"},
            "-- `shop`.`orders` is rebuilt: column `v` type changed: DOUBLE to FLOAT\n"},
           {"another type",
            table(id, {"v", "INT", "YES"}),
            table(id, {"v", "STRING", "YES"}),
            {"v|type changed|INT|STRING|rebuild"},
            "-- `shop`.`orders` is rebuilt: column `v` type changed: INT to STRING\n"},
           {"null to not null",
            table(id, {"v", "INT", "YES"}),
            table(id, {"v", "INT", "NO"}),
            {"v|nullability changed|NULL|NOT NULL|rebuild"},
            "-- `shop`.`orders` is rebuilt: column `v` nullability changed: NULL to NOT NULL\n"},
           {"key column widened",
            table(id, {"v", "INT", "YES"}),
            table({"id", "BIGINT"}, {"v", "INT", "YES"}),
            {"id|type changed|int|BIGINT|rebuild"},
            "-- `shop`.`orders` is rebuilt: key column `id` type changed: int to BIGINT\n"},
           {"key column comment",
            table(id, {"v", "INT", "YES"}),
            table({"id", "int", "NO", "the id"}, {"v", "INT", "YES"}),
            {"id|comment changed||the id|rebuild"},
            "-- `shop`.`orders` is rebuilt: key column `id` comment changed: none to the id\n"},
           {"primary key widened",
            table(id, {"v", "INT"}),
            table(id, {"v", "INT"}, {{"PRIMARY", "id"}, {"PRIMARY", "v"}}),
            {"|key changed|PRIMARY KEY(`id`)|PRIMARY KEY(`id`, `v`)|rebuild"},
            "-- `shop`.`orders` is rebuilt: key changed: PRIMARY KEY(`id`) to PRIMARY KEY(`id`, "
            "`v`)\n"},
           {"key model",
            table(id, {"v", "INT"}),
            table(id, {"v", "INT"}, {}),
            {"|key changed|PRIMARY KEY(`id`)|DUPLICATE KEY(`id`, `v`)|rebuild"},
            "-- `shop`.`orders` is rebuilt: key changed: PRIMARY KEY(`id`) to DUPLICATE KEY(`id`, "
            "`v`)\n"},
       }) {
    SCOPED_TRACE(c.name);
    before = Provider();
    after = Provider();
    TableDrift drift = CompareOne(c.was, c.is);
    EXPECT_TRUE(drift.rebuild);
    EXPECT_THAT(Rows(drift), ElementsAreArray(c.rows));
    // The five statements are the create, the copy, two renames and the drop left as a comment.
    // The assertion stops the test here if the count is off, since the next check reads the first
    // element.
    ASSERT_EQ(drift.statements.size(), 5u);
    EXPECT_THAT(
        drift.statements[0],
        ::testing::StartsWith(c.reasons + "CREATE TABLE IF NOT EXISTS `shop`.`orders__rebuild` ("));
  }
}

TEST_F(DriftTest, ARebuildCopiesTheCommonColumnsAndKeepsTheOldTable) {
  // The table changes in four ways at once: the key gains a new column, v gets a wider type and a
  // comment, and one column disappears.
  TableDrift drift =
      CompareOne(Orders({{"id"}, {"gone", "INT", "YES"}, {"v", "INT", "YES"}}, {{"PRIMARY", "id"}}),
                 Orders({{"id"}, {"v", "BIGINT", "YES", "now"}, {"region", "INT"}},
                        {{"PRIMARY", "id"}, {"PRIMARY", "region"}}));
  // The key change comes first, the columns follow in the order of the new table, and the column
  // that is gone comes last. The new table puts its key columns in front, so region precedes v
  // although the source lists it after. Every action reads rebuild, even for changes that alone
  // would be done in place.
  EXPECT_THAT(Rows(drift),
              ElementsAre("|key changed|PRIMARY KEY(`id`)|PRIMARY KEY(`id`, `region`)|rebuild",
                          "region|column added||`region` INT NOT NULL  COMMENT \"\"|rebuild",
                          "v|type changed|INT|BIGINT|rebuild", "v|comment changed||now|rebuild",
                          "gone|column gone|`gone` INT NULL  COMMENT \"\"||rebuild"));
  // The key is the one reason named, since the other changes would not force a rebuild. The copy
  // takes `id` and `v`, the columns present on both sides. The old table has to be renamed before
  // the rebuilt one can take its name. The drop is a comment, so the old data stays until someone
  // runs it by hand.
  EXPECT_THAT(drift.statements,
              ElementsAre("-- `shop`.`orders` is rebuilt: key changed: PRIMARY KEY(`id`) to "
                          "PRIMARY KEY(`id`, `region`)\n"
                          "CREATE TABLE IF NOT EXISTS `shop`.`orders__rebuild` (\n"
                          "  `id` int NOT NULL  COMMENT \"\",\n"
                          "  `region` INT NOT NULL  COMMENT \"\",\n"
                          "  `v` BIGINT NULL  COMMENT \"now\"\n"
                          ") ENGINE=olap\n"
                          "PRIMARY KEY(`id`, `region`)\n"
                          "COMMENT \"\"\n"
                          "DISTRIBUTED BY HASH(`id`, `region`) BUCKETS 1\n"
                          "PROPERTIES (\n"
                          "  \"replication_num\" = \"3\"\n"
                          ")",
                          "INSERT INTO `shop`.`orders__rebuild` (`id`, `v`) SELECT `id`, `v` FROM "
                          "`shop`.`orders`",
                          "ALTER TABLE `shop`.`orders` RENAME `orders__old`",
                          "ALTER TABLE `shop`.`orders__rebuild` RENAME `orders`",
                          "-- DROP TABLE `shop`.`orders__old`"));
}

TEST_F(DriftTest, ColumnsAddedAndGone) {
  // Two new columns stand side by side in the middle, and a column leaves between a and b. Column
  // b goes from fourth to fifth place but keeps its order among the remaining columns, so it gets
  // no row.
  TableDrift drift =
      CompareOne(Orders({{"id"}, {"a", "INT", "YES"}, {"gone", "INT", "YES"}, {"b", "INT", "YES"}}),
                 Orders({{"id"},
                         {"a", "INT", "YES"},
                         {"new1", "STRING", "YES", "x"},
                         {"new2", "INT"},
                         {"b", "INT", "YES"}}));
  EXPECT_FALSE(drift.rebuild);
  EXPECT_THAT(Rows(drift),
              ElementsAre("new1|column added||`new1` STRING NULL  COMMENT \"x\"|add",
                          "new2|column added||`new2` INT NOT NULL  COMMENT \"\"|add",
                          "gone|column gone|`gone` INT NULL  COMMENT \"\"||drop by hand"));
  // The order of the statements matters: new2 is placed AFTER `new1`, which the statement before
  // it creates. The drop is written as a comment, so running the script removes no data.
  EXPECT_THAT(
      drift.statements,
      ElementsAre("ALTER TABLE `shop`.`orders` ADD COLUMN `new1` STRING NULL  COMMENT \"x\" "
                  "AFTER `a`",
                  "ALTER TABLE `shop`.`orders` ADD COLUMN `new2` INT NOT NULL  COMMENT \"\" "
                  "AFTER `new1`",
                  "-- column `gone` of `shop`.`orders` is gone at the source\n"
                  "-- ALTER TABLE `shop`.`orders` DROP COLUMN `gone`"));
}

TEST_F(DriftTest, AColumnAddedBeforeEveryOtherGoesFirst) {
  // A configured duplicate key and distribution keep the key where it was.
  rule.DuplicateKeys = rule.DistributedBy = "`b`";
  // With no column in front of it the new one cannot be placed AFTER another, hence FIRST.
  TableDrift drift = CompareOne(FakeTable{.name = "t", .columns = {{"b"}, {"c"}}},
                                FakeTable{.name = "t", .columns = {{"a"}, {"b"}, {"c"}}});
  EXPECT_THAT(
      drift.statements,
      ElementsAre("ALTER TABLE `shop`.`t` ADD COLUMN `a` int NOT NULL  COMMENT \"\" FIRST"));
}

TEST_F(DriftTest, AColumnThatOnlyMovedIsNotedAndLeftAlone) {
  TableDrift drift = CompareOne(Orders({{"id"}, {"a"}, {"b"}, {"c"}, {"d"}}),
                                Orders({{"id"}, {"d"}, {"a"}, {"b"}, {"c"}}));
  // From id, a, b, c, d to id, d, a, b, c every column but id has another place. Yet a, b and c
  // kept their order, so a single row for d explains the whole move. Old and new name the column
  // it followed.
  EXPECT_THAT(Rows(drift), ElementsAre("d|position changed|AFTER `c`|AFTER `id`|none"));
  EXPECT_TRUE(drift.statements.empty());
  // A mere move must not cause the external table or the Flink job to be written again.
  EXPECT_FALSE(drift.Rewritten());
}

// A keyless table with a configured key is distributed on its leading
// columns: when they change and the key does not, the distribution alone
// rebuilds the table.
TEST_F(DriftTest, AChangedDistributionAloneRebuildsTheTable) {
  rule.DuplicateKeys = "`d`";
  // Swapping the last two columns changes the three leading ones from a, b, c to a, b, d, while
  // the configured key `d` is the same on both sides. The move itself gets no row.
  TableDrift drift = CompareOne(FakeTable{.name = "t", .columns = {{"a"}, {"b"}, {"c"}, {"d"}}},
                                FakeTable{.name = "t", .columns = {{"a"}, {"b"}, {"d"}, {"c"}}});
  EXPECT_TRUE(drift.rebuild);
  // A changed distribution is reported under the same heading as changed partitions. The bucket
  // count is left out of the texts, as it varies with the size of the table.
  EXPECT_THAT(Rows(drift),
              ElementsAre("|partitioning changed|DISTRIBUTED BY HASH(`a`, `b`, `c`)|"
                          "DISTRIBUTED BY HASH(`a`, `b`, `d`)|rebuild"));
  ASSERT_EQ(drift.statements.size(), 5u);
  EXPECT_THAT(drift.statements[0],
              ::testing::StartsWith("-- `shop`.`t` is rebuilt: partitioning changed: DISTRIBUTED "
                                    "BY HASH(`a`, `b`, `c`) to DISTRIBUTED BY HASH(`a`, `b`, "
                                    "`d`)\nCREATE TABLE IF NOT EXISTS `shop`.`t__rebuild` ("));
  EXPECT_THAT(drift.statements[0], HasSubstr("DISTRIBUTED BY HASH(`a`, `b`, `d`) BUCKETS"));
}

// A ClickHouse summing table sums the columns outside its sorting key: a
// column taken into the sorting key (not the primary key) is no longer
// summed, which changes its Corvane line and nothing else.
TEST_F(DriftTest, AClickHouseColumnNoLongerSummedRebuildsTheTable) {
  // The source type is set in the configuration and on both providers. DriftTraits looks up the
  // mapper by the provider's kind, so a side left at its default would be mapped by another
  // source's rules.
  config.DBType = DBSourceType::ClickHouse;
  for (Provider* side : {&before, &after}) {
    side->kind = DBSourceType::ClickHouse;
    side->kindsOwnMapping = true;
  }
  // Column k is in the sorting key and the primary key both times, so the tables differ in v's
  // sorting flag alone.
  auto summing = [](bool vSorted) {
    FakeColumn k{.name = "k", .type = "UInt32", .nullable = "0", .sortingKey = true};
    FakeColumn v{.name = "v", .type = "Int64", .nullable = "0", .sortingKey = vSorted};
    return FakeTable{.name = "totals",
                     .columns = {k, v},
                     .primary = {{"PRIMARY", "k"}},
                     .engine = "SummingMergeTree"};
  };
  TableDrift drift = CompareOne(summing(false), summing(true));
  EXPECT_TRUE(drift.rebuild);
  // Int64 maps to BIGINT on both sides. The SUM that follows it belongs to the column's line and
  // is compared along with the type.
  EXPECT_THAT(Rows(drift), ElementsAre("v|type changed|BIGINT SUM|BIGINT|rebuild"));
  ASSERT_FALSE(drift.statements.empty());
  EXPECT_THAT(drift.statements[0],
              ::testing::StartsWith("-- `shop`.`totals` is rebuilt: column `v` type changed: "
                                    "BIGINT SUM to BIGINT\n"));
}

TEST_F(DriftTest, TableComment) {
  FakeTable was = Orders({{"id"}}), is = was;
  was.comment = "orders";
  is.comment = "all orders, \"paid\"\nor not";
  TableDrift drift = CompareOne(was, is);
  // The report keeps the comment as it is, quotes and line break included. The statement below
  // escapes the quotes and turns the line break into a space, so that it stays on one line.
  EXPECT_THAT(Rows(drift),
              ElementsAre("|comment changed|orders|all orders, \"paid\"\nor not|modify"));
  EXPECT_THAT(drift.statements, ElementsAre("ALTER TABLE `shop`.`orders` MODIFY COMMENT "
                                            "\"all orders, \\\"paid\\\" or not\""));
}

TEST_F(DriftTest, PartitionColumnOfAPartitionedTable) {
  // 200 GiB over four years: yearly partitions on the first date column.
  FakeTable was{.name = "events",
                .columns = {{"a"}, {"b"}, {"c"}, {"d1", "datetime"}},
                .dataLength = 200 * kGiB,
                .created = At(2020, 1, 1)};
  FakeTable is = was;
  // Index 3 puts d0 right before d1, which makes it the first date column. The leading a, b and c
  // stay where they were, so no change of distribution is mixed in.
  is.columns.insert(is.columns.begin() + 3, FakeColumn{"d0", "datetime"});
  TableDrift drift = CompareOne(was, is);
  EXPECT_TRUE(drift.rebuild);
  // The added column alone would be an ADD COLUMN. It reads rebuild here because the changed
  // partition column forces a new table, which includes it.
  EXPECT_THAT(
      Rows(drift),
      ElementsAre("|partitioning changed|PARTITION BY RANGE (d1)|PARTITION BY RANGE (d0)|rebuild",
                  "d0|column added||`d0` datetime NOT NULL  COMMENT \"\"|rebuild"));
}

TEST_F(DriftTest, AChangedFlinkTypeRewritesOnlyTheJob) {
  after.stringFlink = true;
  TableDrift drift = CompareOne(Orders({{"id"}}), Orders({{"id"}}));
  // The "Flink" in front of the types sets this row apart from a change of the Corvane type, which
  // is equal on both sides. There is nothing to do to the table, so the action is none.
  EXPECT_THAT(Rows(drift), ElementsAre("id|type changed|Flink INT|Flink STRING|none"));
  EXPECT_TRUE(drift.statements.empty());
  // Unlike a column that only moved, this table counts as rewritten although it has no statements.
  EXPECT_TRUE(drift.Rewritten());
}

TEST_F(DriftTest, TablesAddedAndGoneInCreateScriptOrder) {
  // A second rule shows that additions and removals are grouped by rule and not collected over the
  // whole run.
  TableRule& crm = AddRule(config, "2");
  before.AddTable(rule, Orders({{"id"}}));
  before.AddTable(rule, {.name = "users", .columns = {{"id"}}});
  before.AddTable(crm, {.catalog = "crm", .name = "leads", .columns = {{"id"}}});
  after.AddTable(rule, {.name = "items", .columns = {{"id"}}});
  after.AddTable(rule, Orders({{"id"}}));
  after.AddTable(crm, {.catalog = "crm", .name = "contacts", .columns = {{"id"}}});
  after.AddTable(crm, {.catalog = "sales", .name = "deals", .columns = {{"id"}}});
  after.AddTable(crm, {.catalog = "sales", .name = "quotes", .columns = {{"id"}}});

  SchemaDrift drift = Drift();
  Recorder alter;
  drift.WriteAlter(alter);
  // The keyless table with its single column gets that column as duplicate key and as
  // distribution.
  auto create = [](const char* target) {
    return fmt::format(
        "CREATE TABLE IF NOT EXISTS {} (\n  `id` int NOT NULL  COMMENT \"\"\n) ENGINE=olap\n"
        "DUPLICATE KEY(`id`)\nCOMMENT \"\"\nDISTRIBUTED BY HASH(`id`) BUCKETS 1\n"
        "PROPERTIES (\n  \"replication_num\" = \"3\"\n)",
        target);
  };
  // Within a rule the added tables come in the order of the selection and the ones that are gone
  // close it. The unchanged orders table is absent. `sales` is new, so its database is created
  // once, before the first of its two tables. `shop` and `crm` were there before and need no such
  // statement.
  EXPECT_THAT(alter.all,
              ElementsAre(create("`shop`.`items`"),
                          "-- table `shop`.`users` is gone at the source\n"
                          "-- DROP TABLE IF EXISTS `shop`.`users`",
                          create("`crm`.`contacts`"), "CREATE DATABASE IF NOT EXISTS `sales`",
                          create("`sales`.`deals`"), create("`sales`.`quotes`"),
                          "-- table `crm`.`leads` is gone at the source\n"
                          "-- DROP TABLE IF EXISTS `crm`.`leads`"));
  // Rule 1 has the new items and the gone users. Rule 2 has contacts, the database, deals, quotes
  // and leads. Together these are the seven statements above.
  EXPECT_EQ(alter.perRule["1"].size(), 2u);
  EXPECT_EQ(alter.perRule["2"].size(), 5u);
  // Six rows stand against seven statements, because creating a database is not a change of a
  // table and gets no row.
  EXPECT_EQ(drift.ReportCsv(),
            "rule,target_table,column,change,old,new,action\r\n"
            "1,shop.items,,table added,,,create\r\n"
            "1,shop.users,,table gone,,,drop by hand\r\n"
            "2,crm.contacts,,table added,,,create\r\n"
            "2,sales.deals,,table added,,,create\r\n"
            "2,sales.quotes,,table added,,,create\r\n"
            "2,crm.leads,,table gone,,,drop by hand\r\n");
}

TEST_F(DriftTest, ExternalTablesAndFlinkJobsOfTheAddedAndChangedTablesOnly) {
  // Four tables stand for the four outcomes: orders has a changed type, users is unchanged, moved
  // has a column in another place, and items is new.
  before.AddTable(rule, Orders({{"id"}, {"v", "INT"}}));
  before.AddTable(rule, {.name = "users", .columns = {{"id"}}});
  before.AddTable(rule, {.name = "moved", .columns = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}});
  after.AddTable(rule, Orders({{"id"}, {"v", "BIGINT"}}));
  after.AddTable(rule, {.name = "users", .columns = {{"id"}}});
  after.AddTable(rule, {.name = "moved", .columns = {{"a"}, {"b"}, {"c"}, {"e"}, {"d"}}});
  after.AddTable(rule, {.name = "items", .columns = {{"id"}}});
  rule.FlinkSourceProps["server-id"] = "5400";

  SchemaDrift drift = Drift();
  // Just orders counts. An added table is no changed one, and neither is a table whose sole row is
  // a noted move.
  EXPECT_EQ(drift.ChangedTables(), 1u);
  std::vector<std::unique_ptr<IConverter>> converters = drift.Converters();
  // The external tables come first and the Flink jobs second; the indexes below depend on that
  // order.
  ASSERT_EQ(converters.size(), 2u);
  DDLResult external = converters[0]->ToCreateDDL(after.mapped);
  // The four are the database, the drop and the create of orders, and the create of items. A new
  // table has no earlier external table to drop.
  ASSERT_EQ(external.all.size(), 4u);
  EXPECT_EQ(external.all[0], "CREATE DATABASE IF NOT EXISTS `mysql_external_shop`");
  EXPECT_EQ(external.all[1], "DROP TABLE IF EXISTS `mysql_external_shop`.`orders`");
  EXPECT_THAT(external.all[2], HasSubstr("CREATE EXTERNAL TABLE `mysql_external_shop`.`orders` (\n"
                                         "  `id` int NOT NULL  COMMENT \"\",\n"
                                         "  `v` BIGINT NOT NULL"));
  EXPECT_THAT(external.all[3], HasSubstr("CREATE EXTERNAL TABLE `mysql_external_shop`.`items`"));
  // All tables belong to one rule, so its list and the overall list are the same.
  EXPECT_EQ(external.perRule.at("1"), external.all);

  DDLResult flink = converters[1]->ToCreateDDL(after.mapped);
  std::string all;
  // The statements are joined into one text because the checks ask whether something occurs at
  // all, not in which statement.
  for (std::string_view statement : flink.all) (all += statement) += '\n';
  EXPECT_THAT(all, HasSubstr("`orders_sink`"));
  EXPECT_THAT(all, HasSubstr("`items_sink`"));
  // The missing closing quote is intended: it also rules out longer names that begin with users,
  // such as one ending in _sink.
  EXPECT_THAT(all, Not(HasSubstr("`users")));
  EXPECT_THAT(all, Not(HasSubstr("`moved")));
  // Each job keeps the server id it has in a whole run: items is the fourth
  // table of its rule.
  EXPECT_THAT(all, HasSubstr("'server-id' = '5400'"));
  // The ids count up from 5400 by position in the rule: orders 5400, users 5401, moved 5402, items
  // 5403. Counting the written jobs instead would give items 5401, which the next check excludes.
  // A job would then change its id whenever another table drifted.
  EXPECT_THAT(all, HasSubstr("'server-id' = '5403'"));
  EXPECT_THAT(all, Not(HasSubstr("'server-id' = '5401'")));
}

}  // namespace
}  // namespace cddl

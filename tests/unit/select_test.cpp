// Rule selection, gathering by name triple and shard merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/time.h"
#include "conf/config.h"
#include "common/error.h"
#include "select/selection.h"

namespace cddl {
namespace {

// Aggregate-initialised in the order seq, catalog pattern, schema pattern, table pattern. A
// pattern left out is ".*" and matches any name, so {"1"} selects every table and {"2", "^crm$"}
// narrows by catalog alone.
struct RuleSpec {
  std::string seq;
  std::string database = ".*";
  std::string schema = ".*";
  std::string table = ".*";
};

using ColumnList = std::vector<std::pair<std::string, std::string>>;  // name, type

// The clock handed to Select, fixed so that results repeat. It also bounds a merged creation time:
// shards created at 1800000000 and 1900000000 lie after it, and the merged table then gets
// 1700000000.
const Time kNow = Time::Local(1700000000);

// A test sets rules, adds records and calls Run. Records are tied to tables by their name triple
// alone, and the order of the Add calls is the order in which Select sees them. Results point into
// the record deques, so a test that clears these must call Run again before it reads the map.
class RulesTest : public ::testing::Test {
 protected:
  // Replaces the rules of an earlier case, so a test can loop over rule sets. The order given here
  // is the configuration order, which decides both which rule wins and the order of the result.
  void SetRules(const std::vector<RuleSpec>& rules) {
    config_.TableRules.clear();
    for (const RuleSpec& spec : rules) {
      TableRule& rule = config_.TableRules.emplace_back();
      rule.Seq = spec.seq;
      rule.DatabasePattern = spec.database;
      rule.SchemaPattern = spec.schema;
      rule.TablePattern = spec.table;
      // The flag on the rule is set for every rule here, while the tests expect the flag of a
      // result entry to tell whether that rule's tables were merged. The two must not be mixed up.
      rule.FromShardingSrc = true;  // as loaded
    }
  }

  // A table with its columns appended to the column list right away.
  Table& AddTable(std::string catalog, std::string schema, std::string name,
                  const ColumnList& columns = {{"id", "bigint(20)"}},
                  uint64_t size = 0, Time created = Time{}) {
    // The returned reference survives later Add calls, because appending to a deque does not move
    // its elements. It ends with tables_.clear().
    Table& table = tables_.emplace_back();
    table.TABLE_CATALOG = std::move(catalog);
    table.TABLE_SCHEMA = std::move(schema);
    table.TABLE_NAME = std::move(name);
    table.DATA_LENGTH = size;
    table.CREATE_TIME = created;
    for (const auto& [column, type] : columns) AddColumn(table, column, type);
    return table;
  }
  // A MySQL table: the catalog carries the schema.
  Table& AddMySQLTable(const std::string& schema, const std::string& name,
                       const ColumnList& columns = {{"id", "bigint(20)"}},
                       uint64_t size = 0, Time created = Time{}) {
    return AddTable(schema, schema, name, columns, size, created);
  }

  // The owner is taken as ModelBase, so a table that was never added to tables_ can serve as well;
  // tests use such a copy to make records that belong to no table.
  Column& AddColumn(const ModelBase& owner, std::string name, std::string type) {
    Column& column = columns_.emplace_back();
    // Assigns the base part alone, which carries the catalog, schema and table name. The column
    // keeps no link to the owner, so renaming the table afterwards would orphan it.
    static_cast<ModelBase&>(column) = owner;
    column.COLUMN_NAME = std::move(name);
    column.COLUMN_TYPE = std::move(type);
    return column;
  }

  // A key column, of the primary key when its constraint is named PRIMARY
  // (as a MySQL reader marks it).
  KeyColumnUsage& AddKey(const ModelBase& owner, std::string constraint,
                         std::string column) {
    KeyColumnUsage& key = keys_.emplace_back();
    static_cast<ModelBase&>(key) = owner;
    // Must come before the constraint name is moved away below, or the comparison would read a
    // moved-from string.
    key.IS_PRIMARY_KEY = constraint == "PRIMARY";
    key.CONSTRAINT_NAME = std::move(constraint);
    key.COLUMN_NAME = std::move(column);
    return key;
  }

  // Returns a reference into selection_, which the next Run overwrites: a map, or a table taken
  // from it, must not be used after another call.
  const RuledTablesMap& Run() {
    selection_ = Select(config_, {Pointers(tables_), Pointers(columns_), Pointers(keys_)}, kNow);
    return selection_.tables;
  }
  // The error of a selection; empty when it selected a table.
  std::string RunError() {
    // Only Error is caught. Any other exception leaves the method and fails the test instead of
    // passing for a message.
    try {
      Run();
    } catch (const Error& error) {
      return error.what();
    }
    return {};
  }

  // Rule Seq to the selected table names, in map order.
  static std::vector<std::pair<std::string, std::vector<std::string>>> Names(
      const RuledTablesMap& map) {
    // The catalog is left out of the names, so a test that cares about it has to compare
    // TABLE_CATALOG itself. For a merged entry the names are the merged ones.
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const RuledTables& entry : map) {
      auto& names = out.emplace_back(entry.Rule->Seq, std::vector<std::string>{}).second;
      for (const TableColumns& table : entry.Tables)
        names.push_back(table.Table->TABLE_SCHEMA + "." + table.Table->TABLE_NAME);
    }
    return out;
  }

  // Keeps the gathered order, so comparing the list checks order as well as membership.
  static std::vector<std::string> ColumnNames(const TableColumns& table) {
    std::vector<std::string> out;
    for (const Column* column : table.Columns) out.push_back(column->COLUMN_NAME);
    return out;
  }

  Config config_;
  // Kept in the fixture because Run hands out references into it, and because it owns the merged
  // tables.
  Selection selection_;
  // Deques, not vectors: the tests hold references and the selection holds pointers to these
  // records, and a vector that grows would leave them dangling.
  std::deque<Table> tables_;
  std::deque<Column> columns_;
  std::deque<KeyColumnUsage> keys_;
};

using Picked = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Runs the same three tables through both orders of two overlapping rules. shop.orders matches
// both: with the narrow rule last it goes to "2", with the catch-all last it goes to "1", and rule
// "2" then has no entry at all.
TEST_F(RulesTest, LastMatchingRuleWins) {
  struct Case {
    std::vector<RuleSpec> rules;
    Picked expected;
  };
  const RuleSpec any{"1", ".*", ".*", ".*"};
  const RuleSpec orders{"2", ".*", ".*", "^orders"};
  for (const Case& c : std::vector<Case>{
           {{any, orders},
            {{"1", {"shop.users", "shop.items"}}, {"2", {"shop.orders"}}}},
           {{orders, any}, {{"1", {"shop.users", "shop.orders", "shop.items"}}}},
       }) {
    SetRules(c.rules);
    tables_.clear();
    columns_.clear();
    // The three tables have different column lists on purpose. With equal ones, a rule that
    // selects several of them would merge them into a single table and hide the names under test.
    AddMySQLTable("shop", "users", {{"id", "int(11)"}, {"name", "varchar(20)"}});
    AddMySQLTable("shop", "orders", {{"id", "bigint(20)"}});
    AddMySQLTable("shop", "items", {{"sku", "varchar(20)"}});
    EXPECT_EQ(Names(Run()), c.expected) << "first rule " << c.rules[0].seq;
  }
}

TEST_F(RulesTest, EachPatternTestsItsOwnName) {
  // The database pattern reads the catalog, the schema pattern the schema.
  SetRules({{"1", "^cat_a$", "^sch_b$", "^t"}});
  // Each table after the first breaks one thing: t2 has catalog and schema swapped, t3 has the
  // wrong schema, and x_t4 contains a "t" but does not start with it. Mixing up two patterns or
  // dropping the anchor would change the result.
  AddTable("cat_a", "sch_b", "t1");
  AddTable("sch_b", "cat_a", "t2");
  AddTable("cat_a", "sch_x", "t3");
  AddTable("cat_a", "sch_b", "x_t4");
  EXPECT_EQ(Names(Run()), (Picked{{"1", {"sch_b.t1"}}}));
}

TEST_F(RulesTest, UnmatchedTablesAreDroppedWithTheirRecords) {
  // The lookahead rejects names that start with tmp_, so shop.tmp_orders matches no rule.
  // crm.orders fails on its catalog, and the second rule finds nothing.
  SetRules({{"1", "^shop$", ".*", "^(?!tmp_)"}, {"2", "^nowhere$"}});
  Table& kept = AddMySQLTable("shop", "orders", {{"id", "int(11)"}});
  Table& tmp = AddMySQLTable("shop", "tmp_orders", {{"id", "int(11)"}, {"x", "int(11)"}});
  Table& other = AddMySQLTable("crm", "orders", {{"id", "int(11)"}});
  // The kept table's key goes in last, at keys_[2], while its column is at columns_[0]. Gathering
  // by position instead of by name would pick up a dropped table's key.
  AddKey(tmp, "PRIMARY", "id");
  AddKey(other, "PRIMARY", "id");
  AddKey(kept, "PRIMARY", "id");

  const RuledTablesMap& map = Run();
  ASSERT_EQ(Names(map), (Picked{{"1", {"shop.orders"}}}));
  const TableColumns& table = map[0].Tables[0];
  // Compared by address: a table that is not merged is passed on as the input record, not as a
  // copy.
  EXPECT_EQ(table.Table, &kept);
  ASSERT_EQ(table.Columns.size(), 1u);
  EXPECT_EQ(table.Columns[0], &columns_[0]);
  ASSERT_EQ(table.PrimaryKCU.size(), 1u);
  EXPECT_EQ(table.PrimaryKCU[0], &keys_[2]);
  // A rule that selected nothing has no entry; the rules stay as loaded.
  EXPECT_TRUE(config_.TableRules[1].FromShardingSrc);
}

// An empty rule list and rules that match nothing end in the same error, so a caller gets an
// exception and never an empty map.
TEST_F(RulesTest, NoRulesOrNoMatchIsTheRunsError) {
  AddMySQLTable("shop", "orders");
  SetRules({});
  EXPECT_EQ(RunError(), kNoMatch);
  SetRules({{"1", "^other$"}});
  EXPECT_EQ(RunError(), kNoMatch);
}

TEST_F(RulesTest, ColumnsBelongByByteEqualTripleInInputOrder) {
  SetRules({{"1"}});
  // Added without columns so that the test can interleave them below. The finished lists differ,
  // a1 to a3 against b1 and b2, which keeps the two tables from merging.
  Table& a = AddMySQLTable("shop", "a", {});
  Table& b = AddMySQLTable("shop", "b", {});
  // Interleaved as a catalog ordered by ordinal position gives them.
  AddColumn(a, "a1", "int");
  AddColumn(b, "b1", "int");
  AddColumn(a, "a2", "int");
  // A copy outside tables_, so its column has no table in the input. It differs from a's triple by
  // case alone and would land in a's list if names were compared without regard to case.
  Table upper = a;
  upper.TABLE_NAME = "A";
  AddColumn(upper, "upper", "int");
  // Again an owner outside the input, this time differing from b in the catalog alone. A key made
  // of schema and table name would wrongly give its column to b.
  Table otherCatalog = b;
  otherCatalog.TABLE_CATALOG = "def";
  AddColumn(otherCatalog, "catalog", "int");
  AddColumn(b, "b2", "int");
  AddColumn(a, "a3", "int");

  const RuledTablesMap& map = Run();
  ASSERT_EQ(map.size(), 1u);
  ASSERT_EQ(map[0].Tables.size(), 2u);
  EXPECT_EQ(ColumnNames(map[0].Tables[0]), (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(ColumnNames(map[0].Tables[1]), (std::vector<std::string>{"b1", "b2"}));
}

// Filed by the reader's mark alone: a name that looks like a primary key's
// is no primary key, and any name can be one.
TEST_F(RulesTest, KeyColumnsFiledByTheirPrimaryMark) {
  SetRules({{"1"}});
  Table& t = AddMySQLTable("shop", "orders");
  KeyColumnUsage& p1 = AddKey(t, "orders_pkey", "id");
  KeyColumnUsage& u1 = AddKey(t, "PRIMARY", "code");
  KeyColumnUsage& p2 = AddKey(t, "P", "id2");
  KeyColumnUsage& u2 = AddKey(t, "PK__orders__3213E83F", "customer_id");
  // Overrides the marks AddKey derived from the constraint names, which were true for u1 alone.
  // Now name and mark disagree for p1, p2 and u1, so filing by name would give other lists; u2
  // keeps its unset mark.
  p1.IS_PRIMARY_KEY = p2.IS_PRIMARY_KEY = true;
  u1.IS_PRIMARY_KEY = false;

  const RuledTablesMap& map = Run();
  ASSERT_EQ(map.size(), 1u);
  const TableColumns& table = map[0].Tables[0];
  EXPECT_EQ(table.PrimaryKCU, (std::vector<const KeyColumnUsage*>{&p1, &p2}));
  EXPECT_EQ(table.UniqueKCU, (std::vector<const KeyColumnUsage*>{&u1, &u2}));
}

// Two tables share one triple. A record added through either is indistinguishable by name, so both
// tables must list both columns and the key; a lookup that hands its records to the first match
// would leave the second one empty.
TEST_F(RulesTest, DuplicateTriplesEachGatherEveryRecord) {
  SetRules({{"1"}});
  Table& first = AddMySQLTable("shop", "orders", {});
  Table& second = AddMySQLTable("shop", "orders", {});
  AddMySQLTable("shop", "other", {{"x", "int"}});  // keeps the rule from merging
  Column& c1 = AddColumn(first, "id", "int");
  Column& c2 = AddColumn(second, "code", "int");
  KeyColumnUsage& k = AddKey(first, "PRIMARY", "id");

  const RuledTablesMap& map = Run();
  ASSERT_EQ(map.size(), 1u);
  ASSERT_EQ(map[0].Tables.size(), 3u);
  EXPECT_FALSE(map[0].FromShardingSrc);
  for (int i : {0, 1}) {
    EXPECT_EQ(map[0].Tables[i].Columns, (std::vector<const Column*>{&c1, &c2})) << i;
    EXPECT_EQ(map[0].Tables[i].PrimaryKCU, (std::vector<const KeyColumnUsage*>{&k})) << i;
  }
  EXPECT_EQ(map[0].Tables[0].Table, &first);
  EXPECT_EQ(map[0].Tables[1].Table, &second);
}

// One set of shards with equal columns and the table expected from them. The shards and created
// lists run in parallel and need the same length, as the test indexes both with one counter.
struct MergeCase {
  const char* name;
  // catalog, schema, table of each shard, in input order
  std::vector<std::array<std::string, 3>> shards;
  std::vector<int64_t> created;  // unix seconds; kZeroUnix for none
  std::array<std::string, 3> merged;
  // The smallest of the shards' times and kNow. For 1600000300, 1600000100, 1600000200 and
  // 1600000400 it is 1600000100; one shard without a time makes the merged time zero as well.
  int64_t earliest;
};

// Each part of the triple is merged by itself. Equal parts stay; otherwise the common prefix gets
// "_auto_shard": shop_01 and shop_02 share "shop_0" and give shop_0_auto_shard. With no common
// prefix, "db" or "schema" stands in for it. If the prefix is the whole first name, as with
// orders_1 and orders_10, that name stays without a suffix.
TEST_F(RulesTest, ShardsMergeIntoTheFirstTable) {
  const ColumnList columns = {{"id", "bigint(20)"}, {"code", "varchar(32)"}};
  for (const MergeCase& c : std::vector<MergeCase>{
           {"TableSuffixes",
            {{"shop", "shop", "orders_0"},
             {"shop", "shop", "orders_1"},
             {"shop", "shop", "orders_2"},
             {"shop", "shop", "orders_3"}},
            {1600000300, 1600000100, 1600000200, 1600000400},
            {"shop", "shop", "orders__auto_shard"},
            1600000100},
           {"DatabaseSuffixes",
            {{"shop_01", "shop_01", "orders"}, {"shop_02", "shop_02", "orders"}},
            {1600000000, Time::kZeroUnix},
            {"shop_0_auto_shard", "shop_0_auto_shard", "orders"},
            Time::kZeroUnix},
           {"NoCommonPrefix",
            {{"a", "a", "t"}, {"b", "b", "t"}},
            {1800000000, 1900000000},  // both after now
            {"db_auto_shard", "schema_auto_shard", "t"},
            kNow.unix},
           {"PrefixIsTheFirstName",
            {{"shop", "shop", "orders_1"}, {"shop", "shop", "orders_10"}},
            {1600000000, 1500000000},
            {"shop", "shop", "orders_1"},
            1500000000},
           {"CatalogDiffersFromSchema",
            {{"def", "sales", "orders_a"}, {"def", "sales", "orders_b"}},
            {1600000000, 1600000000},
            {"def", "sales", "orders__auto_shard"},
            1600000000},
       }) {
    SCOPED_TRACE(c.name);
    SetRules({{"7"}});
    // All three deques are emptied for each case, because the checks below address records by
    // index from zero.
    tables_.clear();
    columns_.clear();
    keys_.clear();
    for (size_t i = 0; i < c.shards.size(); ++i) {
      const auto& [catalog, schema, name] = c.shards[i];
      Table& t = AddTable(catalog, schema, name, columns, 1000 * (i + 1),
                          Time::Local(c.created[i]));
      // Two columns and two keys per shard fix the indexes used below: entries 0 and 1 of columns_
      // and keys_ belong to the first shard, entry 2 is the second shard's first.
      AddKey(t, "PRIMARY", "id");
      AddKey(t, "uk_code", "code");
    }
    const RuledTablesMap& map = Run();
    ASSERT_EQ(map.size(), 1u);
    ASSERT_EQ(map[0].Tables.size(), 1u);
    EXPECT_TRUE(map[0].FromShardingSrc);

    const TableColumns& merged = map[0].Tables[0];
    std::vector<const Table*> shards;
    for (const Table& t : tables_) shards.push_back(&t);
    // Compared by address and in input order, so the merged table must still lead to every shard
    // it stands for, the first included.
    EXPECT_EQ(merged.ShardTables, shards);
    // Shard sizes are 1000, 2000 and so on, so n shards add up to 1000 * n * (n + 1) / 2: 10000
    // for four shards, 3000 for two.
    uint64_t sum = 1000 * c.shards.size() * (c.shards.size() + 1) / 2;
    EXPECT_EQ(merged.Table->DATA_LENGTH, sum);
    EXPECT_EQ(merged.Table->CREATE_TIME, Time::Local(c.earliest));
    EXPECT_EQ(merged.Table->CREATE_TIME.IsZero(), c.earliest == Time::kZeroUnix);

    // The merged table carries the merged names; the records stay as read.
    auto names = [](const ModelBase& r) {
      return std::array<std::string, 3>{r.TABLE_CATALOG, r.TABLE_SCHEMA, r.TABLE_NAME};
    };
    EXPECT_EQ(names(*merged.Table), c.merged);
    // The columns and keys are the first shard's own records. They are not gathered from all
    // shards, which would list each column once per shard.
    ASSERT_EQ(merged.Columns, (std::vector<const Column*>{&columns_[0], &columns_[1]}));
    ASSERT_EQ(merged.PrimaryKCU, (std::vector<const KeyColumnUsage*>{&keys_[0]}));
    ASSERT_EQ(merged.UniqueKCU, (std::vector<const KeyColumnUsage*>{&keys_[1]}));
    EXPECT_EQ(names(tables_[0]), c.shards[0]);
    EXPECT_EQ(tables_[0].DATA_LENGTH, 1000u);
    // The gathered columns still carry the first shard's names, not the merged ones. Code that
    // needs the merged name has to take it from the merged table.
    for (const Column* column : merged.Columns) EXPECT_EQ(names(*column), c.shards[0]);
    EXPECT_EQ(names(keys_[0]), c.shards[0]);
    // The other shards are out of the result and untouched.
    EXPECT_EQ(names(tables_[1]), c.shards[1]);
    EXPECT_EQ(names(columns_[2]), c.shards[1]);
    EXPECT_EQ(names(keys_[2]), c.shards[1]);
    EXPECT_EQ(tables_[1].DATA_LENGTH, 2000u);
  }
}

// The middle one of three tables differs while the outer two agree. One difference keeps the whole
// rule unmerged: orders_0 and orders_2 are not merged without it.
TEST_F(RulesTest, ColumnDifferencesPreventTheMerge) {
  struct Case {
    const char* name;
    ColumnList second;
  };
  const ColumnList first = {{"id", "bigint(20)"}, {"code", "varchar(32)"}};
  for (const Case& c : std::vector<Case>{
           {"ExtraColumn", {{"id", "bigint(20)"}, {"code", "varchar(32)"}, {"x", "int(11)"}}},
           {"MissingColumn", {{"id", "bigint(20)"}}},
           {"OtherType", {{"id", "int(11)"}, {"code", "varchar(32)"}}},
           {"OtherTypeLength", {{"id", "bigint(20)"}, {"code", "varchar(33)"}}},
           {"OtherName", {{"id", "bigint(20)"}, {"name", "varchar(32)"}}},
           {"OtherOrder", {{"code", "varchar(32)"}, {"id", "bigint(20)"}}},
           {"NoColumns", {}},
       }) {
    SCOPED_TRACE(c.name);
    SetRules({{"1"}});
    tables_.clear();
    columns_.clear();
    // Sizes grow and creation times fall from table to table, so a sum or a minimum written into
    // the first record would show in the checks of 10 and 1600000000 below.
    AddMySQLTable("shop", "orders_0", first, 10, Time::Local(1600000000));
    AddMySQLTable("shop", "orders_1", c.second, 20, Time::Local(1500000000));
    AddMySQLTable("shop", "orders_2", first, 30, Time::Local(1400000000));
    const RuledTablesMap& map = Run();
    EXPECT_EQ(Names(map),
              (Picked{{"1", {"shop.orders_0", "shop.orders_1", "shop.orders_2"}}}));
    EXPECT_FALSE(map[0].FromShardingSrc);
    EXPECT_EQ(tables_[0].DATA_LENGTH, 10u);
    EXPECT_EQ(tables_[0].CREATE_TIME, Time::Local(1600000000));
  }
}

// The second shard differs in nullability, comment, default, DATA_TYPE and key, yet the two merge,
// since the column names and COLUMN_TYPE agree.
TEST_F(RulesTest, OnlyColumnNamesAndFullTypesAreCompared) {
  SetRules({{"1"}});
  Table& a = AddMySQLTable("shop", "orders_0", {{"id", "int(11)"}});
  Table& b = AddMySQLTable("shop", "orders_1", {});
  Column& other = AddColumn(b, "id", "int(11)");
  other.IS_NULLABLE = "YES";
  other.COLUMN_COMMENT = "different";
  other.DATA_TYPE = "bigint";
  other.COLUMN_DEFAULT = "0";
  AddKey(b, "PRIMARY", "id");  // keys are not compared either
  EXPECT_EQ(Names(Run()), (Picked{{"1", {"shop.orders__auto_shard"}}}));
  // The merged table is the selection's own; the shards stay as read.
  EXPECT_EQ(&a, selection_.tables[0].Tables[0].ShardTables.front());
  EXPECT_EQ(a.TABLE_NAME, "orders_0");
}

// The rule matches orders_0 alone, so there is nothing to merge with although orders_1 has the
// same columns. The name gets no suffix, and size and time stay as read.
TEST_F(RulesTest, SingleTableKeepsItsName) {
  SetRules({{"1", ".*", ".*", "^orders_0$"}});
  AddMySQLTable("shop", "orders_0", {{"id", "int"}}, 5, Time::Local(1600000000));
  AddMySQLTable("shop", "orders_1", {{"id", "int"}});
  const RuledTablesMap& map = Run();
  EXPECT_EQ(Names(map), (Picked{{"1", {"shop.orders_0"}}}));
  EXPECT_FALSE(map[0].FromShardingSrc);
  EXPECT_EQ(tables_[0].DATA_LENGTH, 5u);
  EXPECT_EQ(tables_[0].CREATE_TIME, Time::Local(1600000000));
}

// The first table that has columns is the reference for the comparison, and empty tables before it
// do not count as a difference. An empty table after it does, as "EmptyAfterReference" shows. If
// no table has columns, they merge.
TEST_F(RulesTest, LeadingTablesWithoutColumnsArePassedOver) {
  struct Case {
    const char* name;
    std::vector<ColumnList> tables;
    bool merged;
  };
  const ColumnList cols = {{"id", "int"}};
  for (const Case& c : std::vector<Case>{
           {"LeadingEmpty", {{}, {}, cols, cols}, true},
           {"AllEmpty", {{}, {}}, true},
           {"EmptyAfterReference", {cols, {}, cols}, false},
           {"LeadingEmptyThenDiffer", {{}, cols, {{"id", "bigint"}}}, false},
       }) {
    SCOPED_TRACE(c.name);
    SetRules({{"1"}});
    tables_.clear();
    columns_.clear();
    // The names t_0, t_1 and so on share the prefix "t_", which gives the merged name
    // t__auto_shard.
    for (size_t i = 0; i < c.tables.size(); ++i)
      AddMySQLTable("shop", "t_" + std::to_string(i), c.tables[i]);
    const RuledTablesMap& map = Run();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].FromShardingSrc, c.merged);
    EXPECT_EQ(map[0].Tables.size(), c.merged ? 1u : c.tables.size());
    // The first table leads, even when it has no columns.
    if (c.merged) {
      EXPECT_EQ(map[0].Tables[0].ShardTables.front(), &tables_[0]);
      EXPECT_EQ(map[0].Tables[0].Table->TABLE_NAME, "t__auto_shard");
      // The columns come from the first table, not from the reference, so in "LeadingEmpty" the
      // merged table has none although two of its shards do.
      EXPECT_TRUE(map[0].Tables[0].Columns.empty());
    } else {
      EXPECT_EQ(map[0].Tables[0].Table, &tables_[0]);
    }
  }
}

TEST_F(RulesTest, RulesDecideIndependentlyInConfigurationOrder) {
  // Rule 1 selects two orders tables with equal columns and merges them; rule 3 selects users
  // tables whose columns are id and uid and keeps both. The crm table is first in the input, yet
  // its entry is second, since entries follow the rules' order.
  SetRules({{"1", "^shop_\\d+$", ".*", "^orders$"},
            {"2", "^crm$"},
            {"3", "^shop_\\d+$", ".*", "^users$"}});
  AddMySQLTable("crm", "contacts", {{"id", "int"}});
  AddMySQLTable("shop_01", "orders", {{"id", "int"}});
  AddMySQLTable("shop_01", "users", {{"id", "int"}});
  AddMySQLTable("shop_02", "orders", {{"id", "int"}});
  AddMySQLTable("shop_02", "users", {{"uid", "int"}});
  const RuledTablesMap& map = Run();
  EXPECT_EQ(Names(map),
            (Picked{{"1", {"shop_0_auto_shard.orders"}},
                       {"2", {"crm.contacts"}},
                       {"3", {"shop_01.users", "shop_02.users"}}}));
  EXPECT_TRUE(map[0].FromShardingSrc);
  EXPECT_FALSE(map[1].FromShardingSrc);
  EXPECT_FALSE(map[2].FromShardingSrc);
}

// Whatever order the catalog lists its records in, each selected table gets
// exactly the records of its triple, in input order.
TEST_F(RulesTest, GatheringAgreesWithAPlainScanInEveryRecordOrder) {
  // A named way to order the generated records. The lambdas below capture nothing, so the unary
  // plus turns them into the plain function pointers this struct holds.
  struct Order {
    const char* name;
    // Permutes the positions 0..n-1 of the generated records.
    std::vector<size_t> (*permute)(const std::vector<std::pair<size_t, size_t>>&);
  };
  // Each record is (table, ordinal position) before ordering.
  auto byTable = +[](const std::vector<std::pair<size_t, size_t>>& records) {
    // The result lists record indexes: order[k] is the record to add as the k-th. The sort is
    // stable, so columns of one table keep their ascending positions.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return records[a].first < records[b].first;
    });
    return order;
  };
  auto byPosition = +[](const std::vector<std::pair<size_t, size_t>>& records) {
    // Puts the first column of every table before all second columns, so the records of one table
    // lie scattered over the input.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return records[a].second < records[b].second;
    });
    return order;
  };
  auto reversed = +[](const std::vector<std::pair<size_t, size_t>>& records) {
    std::vector<size_t> order(records.size());
    // Each table's columns now arrive with falling positions, and the expected lists fall too:
    // gathering keeps the input order and does not sort by position.
    for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
    return order;
  };
  auto shuffled = +[](const std::vector<std::pair<size_t, size_t>>& records) {
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A fixed seed makes the shuffle the same on every run, so a failure can be repeated.
    uint64_t x = 12345;
    for (size_t i = order.size(); i > 1; --i) {
      // Unsigned arithmetic wraps modulo 2^64 by definition, which this generator relies on.
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      // Swaps the last open slot with one of the slots 0 to i - 1. The high bits are used because
      // the low bits of such a generator repeat after short periods.
      std::swap(order[i - 1], order[(x >> 33) % i]);
    }
    return order;
  };

  for (const Order& order : {Order{"ByTable", byTable}, Order{"ByPosition", byPosition},
                             Order{"Reversed", reversed}, Order{"Shuffled", shuffled}}) {
    SCOPED_TRACE(order.name);
    // The lookahead is in the first rule alone, so db_3 keeps its tmp_ tables while db_0 to db_2
    // lose theirs. db_4 matches neither rule.
    SetRules({{"1", "^db_[0-2]$", ".*", "^(?!tmp_)"}, {"2", "^db_3$"}});
    tables_.clear();
    columns_.clear();
    keys_.clear();
    // 4 databases × 30 tables with 1 to 9 columns: tmp_ tables and db_4
    // are dropped, db_3's t_7 appears twice, and some tables have no
    // columns at all.
    std::vector<std::pair<size_t, size_t>> records;
    for (int d = 0; d < 5; ++d)
      for (int t = 0; t < 30; ++t) {
        std::string name = (t % 7 == 3 ? "tmp_" : "t_") + std::to_string(t);
        AddTable("db_" + std::to_string(d), "s", name, {});
        // The records generated next are bound to this second t_7, but its triple equals the first
        // one's, so both must gather them.
        if (d == 3 && t == 7) AddTable("db_3", "s", name, {});
        // Spreads the column counts over 0 to 9: database 0 gives table 0 none and table 1 seven.
        size_t count = (d * 31 + t * 17) % 10;
        for (size_t c = 0; c < count; ++c) records.emplace_back(tables_.size() - 1, c);
      }
    // The same permutation feeds columns and keys, so both kinds of record are tested in each
    // order.
    for (size_t i : order.permute(records)) {
      const auto& [table, position] = records[i];
      AddColumn(tables_[table], "c" + std::to_string(position), "int");
      // Positions 0, 3 and 6 and so on go to the primary key, the others to a unique key, so both
      // lists are interleaved in the input. The column name is the same throughout, as keys are
      // compared by address.
      AddKey(tables_[table], position % 3 == 0 ? "PRIMARY" : "uk", "c");
    }

    const RuledTablesMap& map = Run();
    size_t seen = 0;
    for (const RuledTables& entry : map) {
      for (const TableColumns& table : entry.Tables) {
        // The checks below run only for tables that were selected, so a missing table would go
        // unnoticed without this count.
        ++seen;
        std::vector<const Column*> columns;
        std::vector<const KeyColumnUsage*> primary, unique;
        // The expected lists come from a full scan over all records in input order. The schema is
        // left out of the comparison because it is "s" for every table here.
        for (Column& column : columns_)
          if (column.TABLE_CATALOG == table.Table->TABLE_CATALOG &&
              column.TABLE_NAME == table.Table->TABLE_NAME)
            columns.push_back(&column);
        for (KeyColumnUsage& key : keys_)
          if (key.TABLE_CATALOG == table.Table->TABLE_CATALOG &&
              key.TABLE_NAME == table.Table->TABLE_NAME)
            (key.IS_PRIMARY_KEY ? primary : unique).push_back(&key);
        std::string name = table.Table->TABLE_CATALOG + "." + table.Table->TABLE_NAME;
        EXPECT_EQ(table.Columns, columns) << name;
        EXPECT_EQ(table.PrimaryKCU, primary) << name;
        EXPECT_EQ(table.UniqueKCU, unique) << name;
      }
    }
    // In t_0 to t_29 four numbers leave remainder 3 when divided by 7 (3, 10, 17 and 24), so 26
    // names per database pass the first rule. db_3 adds its 30 tables and the duplicate: 78 + 31 =
    // 109.
    EXPECT_EQ(seen, 3u * 26 + 31);  // no rule merges: column counts differ
  }
}

TEST_F(RulesTest, ASecondRunReplacesTheMap) {
  SetRules({{"1", "^a$"}, {"2", "^b$"}});
  AddMySQLTable("a", "t");
  ASSERT_EQ(Names(Run()), (Picked{{"1", {"a.t"}}}));
  // The second input matches rule "2" alone. The entry for rule "1" must be gone, not left over
  // with pointers to the records cleared here.
  tables_.clear();
  columns_.clear();
  AddMySQLTable("b", "t");
  EXPECT_EQ(Names(Run()), (Picked{{"2", {"b.t"}}}));
}

// A PostgreSQL catalog with a partitioned table over two levels: shop.public.m
// by range into m_2024 and m_2025, m_2025 by hash into m_2025_a and
// m_2025_b; and a plain table beside it.
class PartitionsTest : public RulesTest {
 protected:
  // The order fixes the indexes tests use in tables_: m is 0, m_2024 is 1, m_2025 is 2, m_2025_a
  // is 3, m_2025_b is 4 and other is 5. Insert new tables at the end.
  void SetUp() override {
    Table& m =
        AddTable("shop", "public", "m", {{"id", "bigint"}, {"ts", "date"}}, 0, Time::Local(500));
    m.IS_PARTITIONED = true;
    // m has two key columns, its partitions only id, so a result with two shows that the key was
    // taken from m itself.
    AddKey(m, "PRIMARY", "id");
    AddKey(m, "PRIMARY", "ts");
    Partition("m_2024", "m", 100, 400);
    // Both a partition and partitioned: it is a step on the way up to m and holds no rows of its
    // own.
    Partition("m_2025", "m", 0, 600).IS_PARTITIONED = true;
    Partition("m_2025_a", "m_2025", 10, 300);
    Partition("m_2025_b", "m_2025", 1, 200);
    AddTable("shop", "public", "other", {{"k", "int"}});
  }

  // A partition of `parent` with the partitioned table's columns.
  Table& Partition(std::string name, std::string parent, uint64_t size, int64_t created) {
    Table& table = AddTable("shop", "public", std::move(name), {{"id", "bigint"}, {"ts", "date"}},
                            size, Time::Local(created));
    // The parent is named by schema and table only; parent and partition share the catalog.
    table.PARTITION_PARENT_SCHEMA = "public";
    table.PARTITION_PARENT_NAME = std::move(parent);
    AddKey(table, "PRIMARY", "id");
    return table;
  }

  static std::vector<std::string> PartitionNames(const TableColumns& table) {
    std::vector<std::string> out;
    for (const Table* partition : table.Partitions) out.push_back(partition->TABLE_NAME);
    return out;
  }
};

TEST_F(PartitionsTest, PartitionsFoldIntoTheTopPartitionedTable) {
  SetRules({{"1"}});
  const RuledTablesMap& map = Run();
  ASSERT_EQ(Names(map), (Picked{{"1", {"public.m", "public.other"}}}));
  EXPECT_FALSE(map[0].FromShardingSrc);
  const TableColumns& m = map[0].Tables[0];
  // The partitioned table's name, columns and key; the partitions' size
  // and earliest creation; every partition that holds rows, read in order.
  EXPECT_EQ(m.Table->TABLE_NAME, "m");
  // The partition sizes are 100, 0, 10 and 1, chosen so that the sum tells which of them were
  // counted: 111 means all.
  EXPECT_EQ(m.Table->DATA_LENGTH, 111u);
  // The earliest time belongs to m_2025_b, two levels down, so the whole tree must be searched and
  // not just the direct partitions.
  EXPECT_EQ(m.Table->CREATE_TIME.unix, 200);
  EXPECT_EQ(ColumnNames(m), (std::vector<std::string>{"id", "ts"}));
  ASSERT_EQ(m.PrimaryKCU.size(), 2u);
  EXPECT_EQ(m.PrimaryKCU[1]->COLUMN_NAME, "ts");
  // m_2025 is missing because its rows lie in its own two partitions; listing it too would read
  // them twice.
  EXPECT_EQ(PartitionNames(m), (std::vector<std::string>{"m_2024", "m_2025_a", "m_2025_b"}));
  // Folding partitions is no shard merge: the table still counts as one shard.
  EXPECT_EQ(m.Shards, 1u);
  EXPECT_TRUE(map[0].Tables[1].Partitions.empty());
  // The records stay as read.
  EXPECT_EQ(tables_[0].DATA_LENGTH, 0u);
}

// Whether a partition appears as a table of its own depends on the rule that selects it. Under the
// same rule as its parent it folds; under another rule it stays a table. Its parent lists it in
// both cases, and also when no rule matches it, so m has all three partitions in the first three
// cases.
TEST_F(PartitionsTest, APartitionARuleSelectsApartStaysATable) {
  struct Case {
    const char* name;
    std::vector<RuleSpec> rules;
    Picked picked;
    // Per selected table in map order, its folded partitions.
    std::vector<std::vector<std::string>> partitions;
  };
  const std::vector<std::string> all = {"m_2024", "m_2025_a", "m_2025_b"};
  const std::vector<Case> cases = {
      {"the partitioned table alone, by name",
       {{"1", ".*", ".*", "^m$"}},
       {{"1", {"public.m"}}},
       {all}},
      {"a partition named by another rule",
       {{"1", ".*", ".*", "^m$"}, {"2", ".*", ".*", "^m_2024$"}},
       {{"1", {"public.m"}}, {"2", {"public.m_2024"}}},
       {all, {}}},
      {"a later rule takes a partition from the rule of every table",
       {{"1"}, {"2", ".*", ".*", "^m_2025_a$"}},
       {{"1", {"public.m", "public.other"}}, {"2", {"public.m_2025_a"}}},
       {all, {}, {}}},
      {"a partitioned partition alone folds its own partitions",
       {{"1", ".*", ".*", "^m_2025"}},
       {{"1", {"public.m_2025"}}},
       {{"m_2025_a", "m_2025_b"}}},
      {"a partition alone",
       {{"1", ".*", ".*", "^m_2025_b$"}},
       {{"1", {"public.m_2025_b"}}},
       {std::vector<std::string>{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the rules change between cases; the records from SetUp are reused, which works because
    // Select leaves them as read.
    SetRules(c.rules);
    const RuledTablesMap& map = Run();
    EXPECT_EQ(Names(map), c.picked);
    // Flattened over all rules, so the lists line up with the tables in map order and not with the
    // rules.
    std::vector<std::vector<std::string>> partitions;
    for (const RuledTables& ruled : map)
      for (const TableColumns& table : ruled.Tables) partitions.push_back(PartitionNames(table));
    EXPECT_EQ(partitions, c.partitions);
  }
}

// Two partitioned tables with the same columns are kept apart, each read
// through its own partitions.
TEST_F(PartitionsTest, PartitionedTablesAreNoShards) {
  // Has the same columns as m, which would make the two merge as shards if they were plain tables.
  Table& archive = AddTable("shop", "public", "m_archive", {{"id", "bigint"}, {"ts", "date"}});
  archive.IS_PARTITIONED = true;
  Partition("m_archive_1", "m_archive", 5, 100);
  SetRules({{"1", ".*", ".*", "^m"}});
  const RuledTablesMap& map = Run();
  EXPECT_EQ(Names(map), (Picked{{"1", {"public.m", "public.m_archive"}}}));
  EXPECT_FALSE(map[0].FromShardingSrc);
  EXPECT_EQ(PartitionNames(map[0].Tables[1]), (std::vector<std::string>{"m_archive_1"}));
}

TEST_F(PartitionsTest, OldStyleInheritanceAndOtherSchemasAreNoPartitions) {
  // A parent named but not partitioned (old-style inheritance has no
  // partition parent at all), and a parent of the same name in another
  // schema: neither folds.
  Table& inherits = AddTable("shop", "public", "child_of_other");
  // The parent exists, but it is a plain table, so the name alone does not make this one a
  // partition.
  inherits.PARTITION_PARENT_SCHEMA = "public";
  inherits.PARTITION_PARENT_NAME = "other";
  Table& elsewhere = AddTable("shop", "archive", "m_old");
  elsewhere.PARTITION_PARENT_SCHEMA = "archive";
  // There is an m in schema public but none in archive. Looking the parent up by name alone would
  // fold this table into the wrong one.
  elsewhere.PARTITION_PARENT_NAME = "m";
  SetRules({{"1"}});
  EXPECT_EQ(Names(Run()), (Picked{{"1", {"public.m", "public.other", "public.child_of_other",
                                         "archive.m_old"}}}));
}

TEST_F(PartitionsTest, APartitionCycleOfAnEditedSnapshotEnds) {
  tables_.clear();
  columns_.clear();
  keys_.clear();
  Table& a = AddTable("shop", "public", "a");
  Table& b = AddTable("shop", "public", "b");
  // The pairs hold pointers because the loop copies them: the writes have to reach the records in
  // tables_.
  for (auto [table, parent] : {std::pair{&a, "b"}, std::pair{&b, "a"}}) {
    table->IS_PARTITIONED = true;
    table->PARTITION_PARENT_SCHEMA = "public";
    table->PARTITION_PARENT_NAME = parent;
  }
  SetRules({{"1"}});
  // Each table names the other as its parent, so a walk upwards has no top to reach. The run must
  // still end and keep one of the two, here b.
  EXPECT_EQ(Names(Run()), (Picked{{"1", {"public.b"}}}));
}

TEST_F(PartitionsTest, UnloggedTablesAndPartitionsAreNotCaptured) {
  SetRules({{"1"}});
  tables_[1].IS_UNLOGGED = true;  // m_2024
  tables_[5].IS_UNLOGGED = true;  // other
  const RuledTablesMap& map = Run();
  const TableColumns& m = map[0].Tables[0];
  const TableColumns& other = map[0].Tables[1];
  // One unlogged partition does not rule out the whole table: m is still captured, and the note
  // names the partition by catalog, schema and table.
  EXPECT_TRUE(Captured(m));
  EXPECT_EQ(UncapturedNotes(m),
            (std::vector<std::string>{
                "unlogged partition shop.public.m_2024 left out of the Flink job"}));
  EXPECT_FALSE(Captured(other));
  EXPECT_EQ(UncapturedNotes(other), (std::vector<std::string>{"unlogged: no Flink job"}));
  // Every partition unlogged: the partitioned table has nothing to capture.
  tables_[3].IS_UNLOGGED = tables_[4].IS_UNLOGGED = true;
  // Run again, since the marks changed after the first selection. The references m and other point
  // into the replaced selection and must not be used from here on.
  EXPECT_FALSE(Captured(Run()[0].Tables[0]));
  EXPECT_EQ(UncapturedNotes(Run()[0].Tables[0]),
            (std::vector<std::string>{"unlogged: no Flink job"}));
}

}  // namespace
}  // namespace cddl

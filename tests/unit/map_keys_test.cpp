// Key selection: which key each output writes a table with, and the column
// order that puts its columns first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "map/keys.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::FakeColumn;
using testing::FakeKey;
using testing::FakeProvider;
using ::testing::ElementsAre;

// Key selection on records built from compact descriptions.
struct KeyCase {
  std::string name;
  std::vector<FakeColumn> columns;
  std::vector<FakeKey> keys;
  std::vector<std::string> wantKeys;
  std::vector<std::string> wantOrder;

  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

// More key names than a scan serves: one constraint per column, all but
// the last on a nullable column.
KeyCase ManyConstraints() {
  KeyCase c{"ManyConstraints"};
  for (int i = 0; i < 40; ++i) {
    std::string name = "c" + std::to_string(i);
    c.columns.push_back({name, "int", i < 39 ? "YES" : "NO"});
    c.keys.push_back({"uk_" + name, name});
    if (i < 39) c.wantOrder.push_back(name);
  }
  c.wantKeys = {"c39"};
  c.wantOrder.insert(c.wantOrder.begin(), "c39");
  return c;
}

class ChooseKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ChooseKeyTest, ChoosesFirstNonNullableConstraint) {
  const KeyCase& c = GetParam();
  std::deque<Column> columns;
  std::deque<KeyColumnUsage> keys;
  std::vector<const Column*> columnList;
  std::vector<const KeyColumnUsage*> keyList;
  std::vector<uint32_t> order;
  for (const FakeColumn& def : c.columns) {
    Column& column = columns.emplace_back();
    column.COLUMN_NAME = def.name;
    column.IS_NULLABLE = def.nullable;
    order.push_back(static_cast<uint32_t>(columnList.size()));
    columnList.push_back(&column);
  }
  for (const FakeKey& def : c.keys) {
    KeyColumnUsage& key = keys.emplace_back();
    key.CONSTRAINT_NAME = def.constraint;
    key.COLUMN_NAME = def.column;
    keyList.push_back(&key);
  }

  KeySelection got = ChooseKey(keyList, columnList, order);

  EXPECT_EQ(got.keyNames, c.wantKeys);
  std::vector<std::string> names;
  for (uint32_t column : got.columns) names.push_back(columnList[column]->COLUMN_NAME);
  EXPECT_EQ(names, c.wantOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseKeyTest,
    ::testing::Values(
        KeyCase{"NoKeys", {{"a"}, {"b"}}, {}, {}, {"a", "b"}},
        KeyCase{"KeyOrderFirst",
                {{"a"}, {"b"}, {"c"}},
                {{"PRIMARY", "c"}, {"PRIMARY", "a"}},
                {"c", "a"},
                {"c", "a", "b"}},
        KeyCase{"OnlyConstraintNullable",
                {{"a"}, {"b", "int", "YES"}, {"c"}},
                {{"uk", "c"}, {"uk", "b"}},
                {},
                {"a", "b", "c"}},
        KeyCase{"SecondConstraintWhenFirstNullable",
                {{"a", "int", "YES"}, {"b"}, {"c"}},
                {{"uk_a", "a"}, {"uk_c", "c"}},
                {"c"},
                {"c", "a", "b"}},
        // Only the exact upper-case "YES" marks a nullable column.
        KeyCase{"OtherNullableSpellingsCountAsNotNull",
                {{"a", "int", "yes"}, {"b", "int", "1"}, {"c", "int", ""}},
                {{"uk", "c"}, {"uk", "b"}, {"uk", "a"}},
                {"c", "b", "a"},
                {"c", "b", "a"}},
        // A constraint's records need not be adjacent; it keeps the place of
        // its first record.
        KeyCase{"InterleavedConstraints",
                {{"a"}, {"b", "int", "YES"}, {"c"}, {"d"}},
                {{"uk1", "d"}, {"uk2", "c"}, {"uk1", "b"}, {"uk2", "a"}},
                {"c", "a"},
                {"c", "a", "b", "d"}},
        // A key name no column holds (the hidden row_end of a
        // system-versioned table) is left out of the key; a constraint of
        // such names alone gives none.
        KeyCase{"KeyNameWithoutColumnLeftOut",
                {{"v"}, {"id"}},
                {{"PRIMARY", "id"}, {"PRIMARY", "row_end"}},
                {"id"},
                {"id", "v"}},
        KeyCase{"KeyOfMissingColumnsOnly",
                {{"a"}, {"b"}},
                {{"PRIMARY", "row_end"}},
                {},
                {"a", "b"}},
        ManyConstraints()),
    [](const auto& info) { return info.param.name; });

// Each output orders the columns from the order of the one before it: the
// external table by its unique key after the target table's primary key,
// the Flink tables by the primary key again.
TEST(KeysOfTest, EachOutputOrdersFromTheOneBeforeIt) {
  Config config;
  FakeProvider provider;
  TableRule& rule = AddRule(config, "1");
  const TableColumns& withUnique = provider.AddTable(rule, {.name = "a",
                           .columns = {{"x"}, {"id"}, {"code"}},
                           .primary = {{"PRIMARY", "id"}},
                           .unique = {{"uk", "code"}}});
  auto names = [&](const KeySelection& key) {
    std::vector<std::string> out;
    for (uint32_t c : key.columns) out.push_back(withUnique.Columns[c]->COLUMN_NAME);
    return out;
  };
  int all = kCorvaneConverter | kExternalConverter | kFlinkConverter;
  OutputKeys keys = KeysOf(withUnique, all);
  EXPECT_THAT(names(keys.corvane), ElementsAre("id", "x", "code"));
  EXPECT_THAT(names(keys.external), ElementsAre("code", "id", "x"));
  EXPECT_THAT(names(keys.flink), ElementsAre("id", "code", "x"));
  EXPECT_THAT(keys.external.keyNames, ElementsAre("code"));
  OutputKeys withoutExternal = KeysOf(withUnique, kCorvaneConverter | kFlinkConverter);
  EXPECT_THAT(names(withoutExternal.flink), ElementsAre("id", "x", "code"));
  EXPECT_TRUE(withoutExternal.external.columns.empty());
}

}  // namespace
}  // namespace cddl

// The mapping report: what it says of the changes the mapping makes, and
// its CSV form.
#include "report/mapping_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_provider.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::At;
using testing::FakeProvider;
using ::testing::HasSubstr;

// Clamps a decimal's precision and makes it nullable, and writes defaults
// the way the sources do, noting its changes as they do.
MappedColumn MapClamping(const Table&, const Column& column, const MapOptions&) {
  // Starts from the unmapped column and changes it step by step. Nullability is forced on for each
  // column, so a NOT NULL source column yields a note while a nullable one stays silent.
  MappedColumn mapped = MappedOf(column);
  mapped.nullable = true;
  if (column.DATA_TYPE != "decimal") {
    mapped.type = "INT";
  } else {
    // The last argument selects the wider limit of 38 digits, so the 40 digits of the test column
    // come down to 38 and its scale of 5 is kept.
    SetDecimal(mapped, ClampDecimal(column.NUMERIC_PRECISION, column.NUMERIC_SCALE, true));
    // The same text as the test column's source default, so no note about a dropped default is
    // expected.
    mapped.defaultValue = MappedDefault{"1\"5"};
  }
  // Has to come last: the notes compare the source column with the mapped one, and a change made
  // after this call would go unnoted.
  NoteTypeChanges(mapped, column, CommonTypeHints(column.DATA_TYPE));
  return mapped;
}

// The report of `provider`'s selection, mapped as a run maps it.
std::string Report(const Config& config, FakeProvider& provider,
                   const SourceTraits* traits = nullptr) {
  // Binding to a const reference keeps the traits alive to the end of the function even if the
  // provider returns them by value. The mapping and the report have to be given the same traits.
  const SourceTraits& used = traits ? *traits : provider.Traits();
  ColumnMapping mapping(config, used);
  // A fixed date keeps the mapping, and with it the report, independent of the day the test runs.
  MappedSelection mapped =
      MapSelection(config, mapping, provider.GetRuledTablesMap(), At(2024, 5, 15));
  MappingReport report(used);
  report.Add(mapped);
  return report.Text();
}

TEST(MappingReportTest, NotesWhatTheMappingChanged) {
  Config config;
  config.DBType = DBSourceType::MySQL;
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  provider.converterSet = kCorvaneConverter;
  TableColumns& table = provider.AddTable(
      rule, {.name = "orders",
             .columns = {{"amount", "decimal", "NO", "", "1\"5", 40, 5, "decimal(40,5)"},
                         {"a,\"b\"\nc", "int", "YES"}},
             .primary = {{"PRIMARY", "amount"}}});

  SourceTraits traits = provider.Traits();
  // Replaces the mapping in a copy of the traits; the provider keeps its own.
  traits.map = MapClamping;
  // Rows end in CRLF, and a field is quoted when it holds a comma, a quote or a line break, with
  // inner quotes doubled: a,"b" and a newline before c is written as "a,""b""", the raw newline
  // and c inside one pair of quotes. The Flink type is empty because MapClamping sets none.
  EXPECT_EQ(Report(config, provider, &traits),
            "rule,source_database,source_schema,source_table,target_table,column,source_type,"
            "target_type,flink_type,key_role,note\r\n"
            "1,shop,shop,orders,shop.orders,amount,\"decimal(40,5)\",\"DECIMAL(38, 5)\",,"
            "PRIMARY KEY,precision clamped from 40 to 38; NULL clause changed from NOT NULL "
            "to NULL\r\n"
            "1,shop,shop,orders,shop.orders,\"a,\"\"b\"\"\nc\",int,INT,,,\r\n");
}

TEST(MappingReportTest, ShardsAndDroppedDefaults) {
  Config config;
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  TableColumns& table =
      provider.AddTable(rule, {.name = "t", .columns = {{"v", "geometry", "NO", "", "0"}}});
  // Set after AddTable through the returned reference, which refers to the provider's own entry,
  // so the report sees it.
  table.Shards = 3;
  // The fake maps the type as it stands and drops defaults.
  EXPECT_THAT(Report(config, provider),
              HasSubstr(",v,geometry,geometry,GEOMETRY,DUPLICATE KEY,default 0 "
                        "dropped; shard merged from 3 tables\r\n"));
}

// What the selection made of a table stands on each of its columns, after
// the column's own notes.
TEST(MappingReportTest, PartitionsAndUnloggedTables) {
  Config config;
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  // The provider is given pointers to these two tables, so they must live until the report has
  // been written.
  Table logged, unlogged;
  logged.TABLE_CATALOG = unlogged.TABLE_CATALOG = "shop";
  logged.TABLE_SCHEMA = unlogged.TABLE_SCHEMA = "public";
  logged.TABLE_NAME = "m_2025";
  unlogged.TABLE_NAME = "m_2024";
  unlogged.IS_UNLOGGED = true;
  provider.AddTable(rule, {.name = "m", .columns = {{"a"}, {"b", "int", "NO", "", "0"}}})
      .Partitions = {&unlogged, &logged};
  provider.AddTable(rule, {.name = "scratch", .columns = {{"c"}}, .unlogged = true});
  std::string csv = Report(config, provider);
  // The note counts both partitions but names the unlogged one alone, by catalog, schema and
  // table.
  const std::string folded = "partitioned table: 2 partitions folded in; unlogged partition "
                             "shop.public.m_2024 left out of the Flink job\r\n";
  EXPECT_THAT(csv, HasSubstr(",a,int,int,INT,DUPLICATE KEY," + folded));
  // Column b has a default that the fake drops, so its own note comes first and the table's note
  // follows after a semicolon. Column a has nothing of its own and starts with the table's note.
  EXPECT_THAT(csv, HasSubstr(",b,int,int,INT,DUPLICATE KEY,default 0 dropped; " + folded));
  EXPECT_THAT(csv, HasSubstr(",c,int,int,INT,DUPLICATE KEY,unlogged: no Flink job\r\n"));
}

// The key role is the key the Corvane table is built on, keyless tables'
// duplicate keys included.
TEST(MappingReportTest, KeyRolesAreThoseOfTheCorvaneKey) {
  struct Case {
    const char* name;
    DBSourceType kind;
    std::string engine, duplicateKeys;
    std::vector<testing::FakeKey> primary;
    std::vector<std::string> roles;  // of columns a, b, c, d
  };
  // Without a key, the first three columns form the duplicate key unless the rule names others,
  // with or without backticks. For ClickHouse the engine decides what the same primary key turns
  // into: AGGREGATE KEY for SummingMergeTree, DUPLICATE KEY for MergeTree.
  for (const Case& c : std::vector<Case>{
           {"primary key", DBSourceType::MySQL, "", "", {{"PRIMARY", "c"}},
            {"", "", "PRIMARY KEY", ""}},
           {"keyless: the first three", DBSourceType::MySQL, "", "", {},
            {"DUPLICATE KEY", "DUPLICATE KEY", "DUPLICATE KEY", ""}},
           {"keyless: as configured", DBSourceType::MySQL, "", "`d`, b", {},
            {"", "DUPLICATE KEY", "", "DUPLICATE KEY"}},
           {"summing engine", DBSourceType::ClickHouse, "SummingMergeTree", "",
            {{"PRIMARY", "a"}}, {"AGGREGATE KEY", "", "", ""}},
           {"merge tree", DBSourceType::ClickHouse, "MergeTree", "", {{"PRIMARY", "b"}},
            {"", "DUPLICATE KEY", "", ""}},
       }) {
    Config config;
    config.DBType = c.kind;
    TableRule& rule = AddRule(config, "1");
    rule.DuplicateKeys = c.duplicateKeys;
    FakeProvider provider;
    provider.AddTable(rule, {.name = "t",
                             .columns = {{"a"}, {"b"}, {"c"}, {"d"}},
                             .primary = c.primary,
                             .engine = c.engine});
    // The kind is set on both the config and the provider, so that the rule and the source traits
    // speak of the same database.
    provider.kind = c.kind;
    std::string csv = Report(config, provider);
    for (size_t i = 0; i < c.roles.size(); ++i) {
      std::string column(1, static_cast<char>('a' + i));
      // The comma after the role makes an empty role a real check: for a column c outside the key
      // the text sought is ",c,int,int,INT,,", which a row with a role does not contain.
      EXPECT_THAT(csv, HasSubstr("," + column + ",int,int,INT," + c.roles[i] + ","))
          << c.name << ": " << column;
    }
  }
}

}  // namespace
}  // namespace cddl

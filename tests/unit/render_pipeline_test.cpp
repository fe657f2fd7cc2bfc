// The Flink CDC pipeline definitions: YAML strings that read back as
// written, name patterns under the pipeline's reading, and whole files for
// MySQL and PostgreSQL rules (merged shards, server ids, slots, routes),
// with the tables no pipeline can name refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "fake_provider.h"
#include "render/pipeline.h"
#include "render/yaml.h"

namespace cddl {
namespace {

using testing::AddRule;
using testing::FakeProvider;
using ::testing::HasSubstr;

TEST(YamlStringTest, QuotesWhatAReaderWouldTakeOtherwise) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Text is written bare if a YAML reader is sure to take it as the same string. Numbers, true, No
  // and null would turn into other types, ": " would start a mapping and # a comment, so these are
  // quoted. Inside the quotes, control characters and the invisible U+0085, U+FEFF and U+2028 are
  // escaped, while other non-ASCII letters stay readable. The text with a NUL is built with its
  // length, 13, because a C string would end at that byte.
  const Case cases[] = {
      {"orders", "orders"},
      {"schema.change.behavior", "schema.change.behavior"},
      {"_a-b/c", "_a-b/c"},
      {"", "\"\""},
      {"5400", "\"5400\""},
      {"5400-5404", "\"5400-5404\""},
      {"true", "\"true\""},
      {"No", "\"No\""},
      {"null", "\"null\""},
      {"a: b", "\"a: b\""},
      {"#x", "\"#x\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"-x", "\"-x\""},
      {"it's", "\"it's\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nfeed\ttab\r", "\"line\\nfeed\\ttab\\r\""},
      {std::string("nul\0bel\x07 del\x7f", 13), "\"nul\\x00bel\\x07 del\\x7F\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"c1\xC2\x85 bom\xEF\xBB\xBF ls\xE2\x80\xA8", "\"c1\\x85 bom\\uFEFF ls\\u2028\""},
      {"${SRC_PW}", "\"${SRC_PW}\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendYamlString(out, c.text, "the text");
    EXPECT_EQ(out, c.written) << c.text;
  }
}

TEST(YamlStringTest, RefusesWhatIsNotUtf8) {
  // Four ways of not being UTF-8: a sequence cut short, a byte that can never occur, an overlong
  // form of the slash, and an encoded surrogate.
  for (std::string text : {"a\xC3", "\xFF", "\xC0\xAF", "\xED\xA0\x80"}) {
    std::string out;
    try {
      AppendYamlString(out, text, "the table name x");
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      // The third argument of AppendYamlString appears word for word in the message, so the user
      // learns which text is at fault.
      EXPECT_THAT(e.what(), HasSubstr("cannot write the table name x into a pipeline "
                                      "definition"));
      EXPECT_THAT(e.what(), HasSubstr("is not UTF-8 text"));
    }
  }
}

TEST(PipelineNamePatternTest, EscapesWhatThePipelineSplitsTrimsOrReadsAsPattern) {
  struct Case {
    std::string name;
    std::string pattern;
  };
  // Dots, commas, backslashes and blanks are written as hex codes. A backslash in front would
  // leave the character itself in the text, where the pipeline could still split or trim at it.
  // The other pattern characters need just a backslash. Quotes, # and : are left alone, as quoting
  // them is up to AppendYamlString.
  const Case cases[] = {
      {"orders_1", "orders_1"},
      {"dot.ted", "dot\\x2Eted"},
      {"a,b", "a\\x2Cb"},
      {"back\\slash", "back\\x5Cslash"},
      {" blank tab\t", "\\x20blank\\x20tab\\x09"},
      {"t$^|?*+()[]{}", "t\\$\\^\\|\\?\\*\\+\\(\\)\\[\\]\\{\\}"},
      {"we`ird 'q\" #:-", "we`ird\\x20'q\"\\x20#:-"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(PipelineNamePattern(c.name), c.pattern) << c.name;
}

// The password holds both kinds of quotes, so the expected files show that the double quotes are
// escaped and the single one is not.
void SetSource(Config& config, DBSourceType type) {
  config.DBType = type;
  config.DBHost = "10.0.0.5";
  config.DBPort = 3306;
  config.DBUser = "reader";
  config.DBPassword = "it's \"x\"";
  config.FlinkPipeline = true;
}

// The lines of a source that come from the run: SetSource's server and login.
std::string SourceHead(std::string_view type) {
  // The host is quoted because it starts like a number, while the port is meant to be read as a
  // number and stays bare.
  return fmt::format(
      "source:\n  type: {}\n  hostname: \"10.0.0.5\"\n  port: 3306\n  username: reader\n"
      "  password: \"it's \\\"x\\\"\"\n",
      type);
}

std::vector<std::pair<std::string, std::string>> Write(const Config& config,
                                                       FakeProvider& provider) {
  // Each call starts a new writer, so a test can change the config and write again without
  // anything left from the previous run. The result is a list of file names with their texts.
  PipelineWriter writer(config, provider.Traits());
  writer.Add(provider.Mapped(config));
  return writer.Finish();
}

// Covers two MySQL rules, one plain and one with merged shards, as whole files. The plain rule's
// tables keep their names and need no route; the merged rule has to send both shards to one table.
TEST(PipelineWriterTest, MySQLRulesWithShardsAndServerIds) {
  Config config;
  SetSource(config, DBSourceType::MySQL);
  TableRule& plain = AddRule(config, "1");
  // The hostname here and the sink type below are keys the writer fills in itself, so the
  // configured values must not reach the file.
  plain.FlinkSourceProps = {{"server-id", "5400"},
                            {"scan.startup.mode", "initial"},
                            {"hostname", "ignored.example"}};
  plain.FlinkSinkProps = {{"fenodes", "fe:8030"}, {"type", "ignored"}};
  plain.PipelineParallelism = 4;
  TableRule& merged = AddRule(config, "2", /*fromShardingSrc=*/true);
  merged.FlinkSourceProps = {{"server-id", "6400-6401"}};
  FakeProvider provider;
  provider.AddTable(plain, {.name = "a.b", .columns = {{"id"}}});
  provider.AddTable(plain, {.catalog = "crm", .schema = "crm", .name = "c", .columns = {{"id"}}});
  // A merged table as the selection leaves it: named after the shards, and
  // holding each of them.
  provider.AddTable(merged, {.catalog = "s", .schema = "s", .name = "orders_0",
                             .columns = {{"id"}}});
  provider.AddTable(merged, {.catalog = "s", .schema = "s", .name = "orders_1",
                             .columns = {{"id"}}});
  RuledTables& ruled = provider.GetRuledTablesMap()[1];
  TableColumns survivor = ruled.Tables[0];
  survivor.ShardTables = {ruled.Tables[0].Table, ruled.Tables[1].Table};
  // The provider is declared earlier and so destroyed later than a plain local would be. Static
  // storage keeps the table alive for as long as the provider points to it.
  static Table mergedTable;
  mergedTable = *ruled.Tables[0].Table;
  mergedTable.TABLE_NAME = "orders_auto_shard";
  survivor.Table = &mergedTable;
  ruled.Tables = {survivor};

  auto files = Write(config, provider);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "flink-pipeline.1.yaml");
  // The dot in a.b is escaped twice over: the pattern is a\x2Eb, and the YAML string doubles its
  // backslash. With parallelism 4 the id 5400 grows into a range of four, 5400 to 5400 + 4 - 1 =
  // 5403.
  EXPECT_EQ(files[0].second,
            SourceHead("mysql") +
            "  tables: \"shop.a\\\\x2Eb,crm.c\"\n"
            "  scan.startup.mode: initial\n"
            "  server-id: \"5400-5403\"\n"
            "sink:\n"
            "  type: corvane\n"
            "  fenodes: \"fe:8030\"\n"
            "pipeline:\n"
            "  name: \"table-rule.1 shop and 1 more database\"\n"
            "  parallelism: 4\n"
            "  schema.change.behavior: lenient\n");
  EXPECT_EQ(files[1].first, "flink-pipeline.2.yaml");
  // A configured range is written as it stands. The route lists the same shards as the source and
  // names the merged table with its schema in front.
  EXPECT_EQ(files[1].second,
            SourceHead("mysql") +
            "  tables: \"s.orders_0,s.orders_1\"\n"
            "  server-id: \"6400-6401\"\n"
            "sink:\n"
            "  type: corvane\n"
            "route:\n"
            "  - source-table: \"s.orders_0,s.orders_1\"\n"
            "    sink-table: s.s__orders_auto_shard\n"
            "pipeline:\n"
            "  name: \"table-rule.2 s\"\n"
            "  parallelism: 1\n"
            "  schema.change.behavior: lenient\n");

  // One id for a reader of its own; a placeholder for the password.
  plain.PipelineParallelism = 1;
  config.SecretPlaceholder = "SRC_PW";
  files = Write(config, provider);
  EXPECT_THAT(files[0].second, HasSubstr("  password: \"${SRC_PW}\"\n"));
  EXPECT_THAT(files[0].second, HasSubstr("  server-id: \"5400\"\n"));

  // Three ids from 4294967294 would end at 4294967296, one past the largest 32-bit value. The
  // writer must refuse this and not let the number wrap around.
  plain.FlinkSourceProps["server-id"] = "4294967294";
  plain.PipelineParallelism = 3;
  try {
    Write(config, provider);
    ADD_FAILURE() << "no error for ids beyond the largest";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "-flink_pipeline: [table-rule.1] needs server ids 4294967294 to 4294967296 for "
                 "its parallelism 3, beyond the largest, 4294967295");
  }
}

// A PostgreSQL table is written as schema__table, a name it does not have at the source, so even a
// single unmerged table needs a route. The configured server-id is passed on unchanged, since the
// counting of ids belongs to MySQL.
TEST(PipelineWriterTest, PostgreSQLRoutesEveryTableAndNamesASlotPerRule) {
  Config config;
  SetSource(config, DBSourceType::PgSQL);
  TableRule& rule = AddRule(config, "1");
  rule.FlinkSourceProps = {{"server-id", "5400"}, {"decoding.plugin.name", "decoderbufs"}};
  TableRule& other = AddRule(config, "Sales-2");
  FakeProvider provider;
  provider.kind = DBSourceType::PgSQL;
  provider.combineSchemaName = true;
  provider.AddTable(rule, {.catalog = "shop", .schema = "public", .name = "it's",
                           .columns = {{"id"}}});
  provider.AddTable(other, {.catalog = "shop", .schema = "Mixed Schema", .name = "Odd Table",
                            .columns = {{"id"}}});

  auto files = Write(config, provider);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].second,
            SourceHead("postgres") +
            "  tables: \"shop.public.it's\"\n"
            "  decoding.plugin.name: decoderbufs\n"
            "  server-id: \"5400\"\n"
            "  slot.name: cddl_shop_r1\n"
            "sink:\n"
            "  type: corvane\n"
            "route:\n"
            "  - source-table: \"shop.public.it's\"\n"
            "    sink-table: \"shop.public__it's\"\n"
            "pipeline:\n"
            "  name: \"table-rule.1 shop\"\n"
            "  parallelism: 1\n"
            "  schema.change.behavior: lenient\n");
  EXPECT_THAT(files[1].second, HasSubstr("  tables: \"shop.Mixed\\\\x20Schema.Odd\\\\x20Table\"\n"));
  // This rule configures no plugin, and the test gives the provider no special entries, so
  // pgoutput has to come in as the default.
  EXPECT_THAT(files[1].second, HasSubstr("  decoding.plugin.name: pgoutput\n"));
  // PostgreSQL allows lower case letters, digits and underscores in a slot name, so the rule name
  // Sales-2 cannot be used as it is. Just the start of the slot name is checked.
  EXPECT_THAT(files[1].second, HasSubstr("  slot.name: cddl_shop_h"));
  // The source side is a pattern and has its blanks escaped, but the sink side is a literal name
  // and keeps them.
  EXPECT_THAT(files[1].second, HasSubstr("    sink-table: \"shop.Mixed Schema__Odd Table\"\n"));
}

TEST(PipelineWriterTest, PartitionsAreReadAndRoutedToTheirTableAndUnloggedTablesLeftOut) {
  Config config;
  SetSource(config, DBSourceType::PgSQL);
  TableRule& rule = AddRule(config, "1");
  TableRule& unlogged = AddRule(config, "2");
  FakeProvider provider;
  provider.kind = DBSourceType::PgSQL;
  provider.combineSchemaName = true;
  Table first, second;
  first.TABLE_CATALOG = second.TABLE_CATALOG = "shop";
  first.TABLE_SCHEMA = second.TABLE_SCHEMA = "public";
  first.TABLE_NAME = "m_2024";
  second.TABLE_NAME = "m_2025";
  second.IS_UNLOGGED = true;
  provider.AddTable(rule, {.catalog = "shop", .schema = "public", .name = "m",
                           .columns = {{"id"}}})
      .Partitions = {&first, &second};
  provider.AddTable(unlogged, {.catalog = "shop", .schema = "public", .name = "scratch",
                               .columns = {{"id"}}, .unlogged = true});

  auto files = Write(config, provider);
  // The second rule selects just an unlogged table, so it gets no file at all, not one with an
  // empty table list.
  ASSERT_EQ(files.size(), 1u);
  // The line break right after m_2024 is part of the check: if the unlogged m_2025 were read too,
  // it would follow here after a comma.
  EXPECT_THAT(files[0].second, HasSubstr("  tables: shop.public.m_2024\n"));
  EXPECT_THAT(files[0].second, HasSubstr("  - source-table: shop.public.m_2024\n"
                                         "    sink-table: shop.public__m\n"));
}

// Each case is valid as a selection but cannot be expressed as a pipeline: two databases in one
// PostgreSQL rule, a database name with a blank, and a target name with a dot. All three must be
// reported as configuration errors with the exact text.
TEST(PipelineWriterTest, RefusesWhatNoPipelineCanReadOrRoute) {
  struct Case {
    DBSourceType kind;
    std::vector<testing::FakeTable> tables;
    std::string error;
  };
  const Case cases[] = {
      {DBSourceType::PgSQL,
       {{.catalog = "shop", .schema = "public", .name = "a"},
        {.catalog = "crm", .schema = "public", .name = "b"}},
       "-flink_pipeline: [table-rule.1] selects tables in the databases \"shop\" and \"crm\", "
       "and a postgres pipeline reads one database: give each database a rule of its own"},
      {DBSourceType::PgSQL,
       {{.catalog = "odd login", .schema = "public", .name = "a"}},
       "-flink_pipeline: [table-rule.1] reads the database \"odd login\", a name the postgres "
       "pipeline source refuses (a letter or _, then letters, digits, _ and -, at most 63)"},
      {DBSourceType::PgSQL,
       {{.catalog = "shop", .schema = "public", .name = "dot.ted"}},
       "-flink_pipeline: [table-rule.1] writes the Corvane table \"shop\".\"public__dot.ted\", "
       "whose name holds a dot: a pipeline route splits its sink table at every dot, so none "
       "can name it"},
  };
  for (const Case& c : cases) {
    Config config;
    SetSource(config, c.kind);
    TableRule& rule = AddRule(config, "1");
    FakeProvider provider;
    provider.kind = c.kind;
    provider.combineSchemaName = c.kind == DBSourceType::PgSQL;
    // The table is taken by value because the cases are const and the columns are filled in here.
    for (testing::FakeTable table : c.tables) {
      table.columns = {{"id"}};
      provider.AddTable(rule, table);
    }
    try {
      Write(config, provider);
      ADD_FAILURE() << "no error: " << c.error;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.error);
      EXPECT_EQ(e.Kind(), ErrorKind::Configuration);
    }
  }
  // A MySQL table with a dot, written under its own name, needs no route.
  Config config;
  SetSource(config, DBSourceType::MySQL);
  TableRule& rule = AddRule(config, "1");
  FakeProvider provider;
  provider.AddTable(rule, {.name = "dot.ted", .columns = {{"id"}}});
  auto files = Write(config, provider);
  // In the tables pattern a dot can be written as \x2E, so reading such a table is possible. A
  // route's sink table has no such escape, which is why the PostgreSQL case above fails and this
  // one does not.
  EXPECT_THAT(files[0].second, HasSubstr("  tables: \"shop.dot\\\\x2Eted\"\n"));
  EXPECT_THAT(files[0].second, ::testing::Not(HasSubstr("route:")));
}

}  // namespace
}  // namespace cddl

/*
 * Builds small configuration files from text, has Config read them, and compares the resulting
 * fields, the exact error message or the captured log line with what is expected. The section
 * texts are made to be joined end to end: a key appended after one of them lands in the section
 * that text opened last, so the order of concatenation decides what a case means. Most tests go
 * through the fixture's Read, which calls readProps directly; those near the end call Load with a
 * made-up command line. Parameterised suites hold the long tables of accepted and refused rules.
 * Many failure cases also fix the order of the checks, because their text contains more than one
 * fault.
 */
#include "conf/config.h"

#include <glog/logging.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "error_of.h"
#include "capturing_sink.h"

namespace cddl {
namespace {

namespace fs = std::filesystem;

// Section texts to build files from.
std::string Db(const std::string& type = "mysql") {
  // The password holds a '#', so reading it back unchanged shows that the character does not start
  // a comment inside a value. The type comes last and no new section is opened, so a caller can
  // add further [db] keys directly behind the result, as the Hive and timeout cases do.
  return "[db]\nhost = 127.0.0.1\nport = 3306\nuser = root\npassword = s3cr#t-pw\ntype = " +
         type + "\n";
}
// Five backends give a replication number of 3, the value many expectations below rely on. Keys
// appended directly after this text, such as hive_sessions, still belong to [other].
const std::string kOther = "[other]\noutput_dir = out\nbe_num = 5\nuse_decimal_v3 = true\n";
// This is a complete rule for a MySQL source, since the schema may be left out there. Appended
// keys extend this same rule, and the error messages then name it as [table-rule.1].
const std::string kRule = "[table-rule.1]\ndatabase = ^shop$\ntable = ^orders_[0-9]+$\n";

// Gives a test its own directory and a chain of helpers: ReadError calls Read, and Read calls
// Write. A test that needs another file name, a path list or the command line uses Write or dir_
// itself.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    // Within one process the name repeats, which works because tests run one after another and
    // TearDown removes the directory in between.
    dir_ = fs::path(::testing::TempDir()) / ("config_test." + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Removes the whole tree, so log files that the Load tests direct here with -log_dir go too.
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path for use as ConfigPath or after -c. Writing the same name again replaces
  // the earlier content, which lets a loop call Read repeatedly with one file name.
  std::string Write(const std::string& text, const std::string& name = "c.conf") {
    fs::path path = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a reader. Binary mode keeps the line ends exactly as the test wrote
    // them.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Skips Load, so neither options nor the default path play a part. An exception from readProps
  // passes through to the caller, which ReadError and the EXPECT_NO_THROW checks depend on.
  Config Read(const std::string& text) {
    Config config;
    config.ConfigPath = Write(text);
    config.readProps();
    return config;
  }

  // Runs Read for its failure alone and drops the Config. The returned text is compared with the
  // complete expected message, or with its beginning where the reason is left open.
  std::string ReadError(const std::string& text) {
    return ErrorOf([&] { Read(text); });
  }

  // Set in SetUp, so it is usable in test bodies but not while test parameters are being built.
  fs::path dir_;
};

// Keys left out of the three texts matter as much as those given: timeout, hive_sessions, schema,
// partition_key and bucket_num are absent, so their expectations fix the defaults.
TEST_F(ConfigTest, ReadsEveryField) {
  Config config = Read(Db() + kOther + kRule);
  EXPECT_EQ(config.DBHost, "127.0.0.1");
  EXPECT_EQ(config.DBPort, 3306);
  EXPECT_EQ(config.DBUser, "root");
  EXPECT_EQ(config.DBPassword, "s3cr#t-pw");
  EXPECT_EQ(config.DBType, DBSourceType::MySQL);
  EXPECT_EQ(config.DBAuthType, DBSourceAuthType::None);
  EXPECT_TRUE(config.UseDecimalV3);
  EXPECT_EQ(config.BENum, 5);
  // Derived from be_num, not read from a key: 5 backends are more than enough for the usual 3
  // replicas.
  EXPECT_EQ(config.ReplicationNum, 3);
  EXPECT_EQ(config.OutputDir, "out");
  EXPECT_EQ(config.DBTimeoutSeconds, 300);
  // Separates a timeout that fell back to 300 from one written in the file; the Timeout case below
  // covers the other side.
  EXPECT_FALSE(config.DBTimeoutGiven);
  EXPECT_EQ(config.HiveSessions, 8);
  // ASSERT stops the test here if the count is wrong, because the next line indexes the vector and
  // would read past its end.
  ASSERT_EQ(config.TableRules.size(), 1u);
  const TableRule& rule = config.TableRules[0];
  EXPECT_EQ(rule.Seq, "1");
  EXPECT_EQ(rule.DatabasePattern, "^shop$");
  // The rule gives no schema, and for MySQL the pattern becomes one that matches anything.
  EXPECT_EQ(rule.SchemaPattern, ".*");
  EXPECT_EQ(rule.TablePattern, "^orders_[0-9]+$");
  EXPECT_EQ(rule.PartitionKey, "");
  EXPECT_EQ(rule.Buckets, 0);
  EXPECT_TRUE(rule.FromShardingSrc);
  // The rule sets no properties, yet the map is not empty: the computed replication number is
  // always put in.
  EXPECT_EQ(rule.Properties, (std::map<std::string, std::string>{{"replication_num", "3"}}));
  EXPECT_TRUE(rule.ExternalProperties.empty());
  EXPECT_TRUE(rule.FlinkSinkProps.empty());
  EXPECT_TRUE(rule.FlinkSourceProps.empty());
}

TEST_F(ConfigTest, RulesInOrderOfFirstAppearance) {
  // Section 2 is split in two, with its database first and its table at the very end. Both halves
  // must merge into one rule that keeps the place of its first half, ahead of rule 1. Neither the
  // plain [table-rule] section nor the similarly named [table-rules.3] may produce a rule, so five
  // headers yield two rules.
  Config config = Read(Db() + kOther +
                       "[table-rule.2]\ndatabase = b\n"
                       "[table-rule.1]\ndatabase = a\ntable = t1\n"
                       "[table-rule]\ntable = fallback\n"
                       "[table-rules.3]\ndatabase = x\ntable = y\n"
                       "[table-rule.2]\ntable = t2\n");
  ASSERT_EQ(config.TableRules.size(), 2u);
  EXPECT_EQ(config.TableRules[0].Seq, "2");
  EXPECT_EQ(config.TableRules[0].DatabasePattern, "b");
  EXPECT_EQ(config.TableRules[0].TablePattern, "t2");
  EXPECT_EQ(config.TableRules[1].Seq, "1");
  EXPECT_EQ(config.TableRules[1].TablePattern, "t1");
}

TEST_F(ConfigTest, PathIsCutAtTheFirstComma) {
  Write(Db() + kOther + kRule, "a.conf");
  Config config;
  // Just a.conf exists in the directory. If the part after the first comma were used as well,
  // opening b.conf would fail and the test with it.
  config.ConfigPath = (dir_ / "a.conf").string() + "," + (dir_ / "b.conf").string() + ",x";
  config.readProps();
  EXPECT_EQ(config.DBHost, "127.0.0.1");
  // The field keeps what was given.
  EXPECT_EQ(config.ConfigPath, (dir_ / "a.conf").string() + "," + (dir_ / "b.conf").string() + ",x");
}

// One accepted configuration. The name becomes part of the test's name, so it must be unique
// within the suite and made of letters, digits or underscores.
struct RuleCase {
  std::string name;
  std::string text;  // appended to [db] (mysql) and [other]
  // Runs on the Config after a successful read. A function is used instead of an expected value
  // because the cases look at different fields.
  std::function<void(const Config&)> check;
};

// Joins the fixture's file helpers with a parameter, so one test body serves the whole table of
// cases.
class ConfigRuleTest : public ConfigTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ConfigRuleTest, Reads) {
  // The case text follows [other], so it opens with a header of its own unless it is empty.
  // Repeating [db] or [other] there continues the earlier section: "[db]\ntimeout = 60" adds a key
  // and leaves the host and password from Db() in force.
  Config config = Read(Db() + kOther + GetParam().text);
  GetParam().check(config);
}

// The last argument takes the test name from the case, so a failure reports something like
// Reads/Timeout rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConfigRuleTest,
    ::testing::Values(
        RuleCase{"QuotesKeptBackquotesRemoved",
                 kRule + "partition_key = \"dt\"\ndistributed_by = `id, `name``\n",
                 [](const Config& c) {
                   // Double quotes are part of the value and stay in it.
                   EXPECT_EQ(c.TableRules[0].PartitionKey, "\"dt\"");
                   // One pair of enclosing backquotes goes and the inner ones stay: `id, `name``
                   // becomes id, `name`. Removing all backquotes at the end would damage the
                   // quoted column.
                   EXPECT_EQ(c.TableRules[0].DistributedBy, "id, `name`");
                 }},
        RuleCase{"ReplicationNumReplacesTheGivenOne",
                 kRule + "properties.replication_num = 1\nproperties.in_memory = false\n",
                 [](const Config& c) {
                   // The file asks for 1 replica, but the 3 derived from five backends wins. The
                   // neighbouring in_memory entry shows that other properties are left as given.
                   EXPECT_EQ(c.TableRules[0].Properties,
                             (std::map<std::string, std::string>{{"in_memory", "false"},
                                                                 {"replication_num", "3"}}));
                 }},
        RuleCase{"SchemaMissingEmptyOrGivenForMySQL",
                 kRule + "[table-rule.2]\ndatabase = d\ntable = t\nschema =\n"
                         "[table-rule.3]\ndatabase = d\ntable = t\nschema = ^x$\n",
                 [](const Config& c) {
                   // A MySQL database is its schema: any schema matches.
                   for (const TableRule& rule : c.TableRules) EXPECT_EQ(rule.SchemaPattern, ".*");
                 }},
        RuleCase{"OptionalKeys",
                 kRule +
                     "partition_key = dt\npartitions = PARTITION p1 VALUES "
                     "LESS THAN (\"2024-01-01\")\nduplicate_keys = a, b\ndistributed_by = id\n"
                     "bucket_num = 16\n",
                 [](const Config& c) {
                   // Binding a reference is sound here because the Config outlives the check that
                   // receives it.
                   const TableRule& r = c.TableRules[0];
                   EXPECT_EQ(r.PartitionKey, "dt");
                   // The value itself contains quotes, brackets and spaces, and must arrive as one
                   // string without being cut or unquoted.
                   EXPECT_EQ(r.Partitions, "PARTITION p1 VALUES LESS THAN (\"2024-01-01\")");
                   EXPECT_EQ(r.DuplicateKeys, "a, b");
                   EXPECT_EQ(r.DistributedBy, "id");
                   EXPECT_EQ(r.Buckets, 16);
                 }},
        RuleCase{"BucketNumNotANumberIsZero", kRule + "bucket_num = many\n",
                 [](const Config& c) { EXPECT_EQ(c.TableRules[0].Buckets, 0); }},
        RuleCase{"PipelineParallelismDefaultsToOne",
                 kRule + "pipeline_parallelism = 4\n[table-rule.2]\ndatabase = d\ntable = t\n",
                 [](const Config& c) {
                   // The key belongs to the first rule alone; the second rule must not inherit 4
                   // from it and gets the default of 1.
                   EXPECT_EQ(c.TableRules[0].PipelineParallelism, 4);
                   EXPECT_EQ(c.TableRules[1].PipelineParallelism, 1);
                 }},
        RuleCase{"FallbackSectionSuppliesDatabase",
                 "[table-rule]\ndatabase = shop\nbucket_num = 8\nproperties.x = 1\n"
                 "[table-rule.1]\ntable = a\n[table-rule.2]\ndatabase = other\ntable = b\n",
                 [](const Config& c) {
                   // [table-rule] counts as a source of defaults and not as a rule, so three
                   // headers give two rules. ASSERT protects the indexing that follows.
                   ASSERT_EQ(c.TableRules.size(), 2u);
                   // Rule 1 has no database or bucket_num of its own and takes shop and 8 from
                   // [table-rule]. Rule 2 names its own database, which takes precedence over the
                   // fallback.
                   EXPECT_EQ(c.TableRules[0].DatabasePattern, "shop");
                   EXPECT_EQ(c.TableRules[0].Buckets, 8);
                   EXPECT_EQ(c.TableRules[1].DatabasePattern, "other");
                   // Prefixed keys come from the rule's own section only.
                   EXPECT_EQ(c.TableRules[0].Properties.count("x"), 0u);
                 }},
        RuleCase{"PrefixedKeysFillTheirMaps",
                 kRule +
                     "properties.storage_medium = SSD\nexternal.properties.charset = utf8\n"
                     "flink.corvane.sink.label-prefix = p\nflink.cdc.server-id = 5400-5404\n"
                     "properties.properties.twice = 2\nflink.cdc = not-an-entry\nother = x\n",
                 [](const Config& c) {
                   // The prefix decides the map and is cut from the key, so
                   // flink.corvane.sink.label-prefix is stored as sink.label-prefix. Keys without
                   // a complete prefix, here flink.cdc with no dot and name after it, and other,
                   // must not turn up in the maps.
                   const TableRule& r = c.TableRules[0];
                   // The prefix is removed repeatedly: properties.properties.twice ends up as
                   // twice, not as properties.twice.
                   EXPECT_EQ(r.Properties, (std::map<std::string, std::string>{
                                               {"replication_num", "3"},
                                               {"storage_medium", "SSD"},
                                               {"twice", "2"}}));
                   // The key external.properties.charset also contains "properties.", but it must
                   // be filed here and stay out of Properties, which the exact comparison above
                   // confirms.
                   EXPECT_EQ(r.ExternalProperties,
                             (std::map<std::string, std::string>{{"charset", "utf8"}}));
                   EXPECT_EQ(r.FlinkSinkProps,
                             (std::map<std::string, std::string>{{"sink.label-prefix", "p"}}));
                   EXPECT_EQ(r.FlinkSourceProps,
                             (std::map<std::string, std::string>{{"server-id", "5400-5404"}}));
                 }},
        RuleCase{"SeqRemovesEveryPrefix",
                 "[table-rule.a.table-rule.b]\ndatabase = d\ntable = t\n",
                 [](const Config& c) { EXPECT_EQ(c.TableRules[0].Seq, "a.b"); }},
        RuleCase{"SameSectionReferences",
                 "[table-rule.1]\ndatabase = ^%(db)s$\ntable = %(prefix)s_.*\nprefix = t\n"
                 "properties.p = %(db)s\ndb = shop\n",
                 [](const Config& c) {
                   // The database pattern refers to db, which is defined further down in the
                   // section. References are therefore resolved after the section has been read,
                   // not line by line.
                   EXPECT_EQ(c.TableRules[0].DatabasePattern, "^shop$");
                   // The text around a reference is kept: %(prefix)s_.* with prefix = t gives
                   // t_.*.
                   EXPECT_EQ(c.TableRules[0].TablePattern, "t_.*");
                   // References are replaced in prefixed keys too, not just in the fixed ones.
                   EXPECT_EQ(c.TableRules[0].Properties.at("p"), "shop");
                 }},
        RuleCase{"DashKeys", kRule + "- = a\n- = b\n",
                 [](const Config& c) { EXPECT_EQ(c.TableRules.size(), 1u); }},
        RuleCase{"NoRules", "", [](const Config& c) { EXPECT_TRUE(c.TableRules.empty()); }},
        RuleCase{"AuthenticationNotReadForOtherKinds", kRule + "[db]\nauthentication = bogus\n",
                 [](const Config& c) { EXPECT_EQ(c.DBAuthType, DBSourceAuthType::None); }},
        RuleCase{"Timeout", kRule + "[db]\ntimeout = 60\n",
                 [](const Config& c) {
                   EXPECT_EQ(c.DBTimeoutSeconds, 60);
                   // Must be true although 60 is an ordinary value; the flag records that the key
                   // was present.
                   EXPECT_TRUE(c.DBTimeoutGiven);
                 }},
        RuleCase{"OneHiveSession", kRule + "[other]\nhive_sessions = 1\n",
                 [](const Config& c) { EXPECT_EQ(c.HiveSessions, 1); }},
        RuleCase{"MostHiveSessions", kRule + "[other]\nhive_sessions = 64\n",
                 [](const Config& c) { EXPECT_EQ(c.HiveSessions, 64); }}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST_F(ConfigTest, NamingTemplatesFillTheSourcesNamesThenTheCase) {
  // The parts are in mixed case so that keep, lower and upper give different results, and name
  // differs from table so that a mix-up of {name} and {table} shows.
  SourceNames names{.database = "Shop", .schema = "Sales", .table = "Orders_1",
                    .name = "Sales__Orders_1"};
  // The keys are appended to [table-rule.1]; database and table are the names expected for the
  // source names above. Without keys the database keeps its name and the table takes {name}. With
  // upper, the untemplated database still becomes SHOP, so the case applies to default names as
  // well. With lower, ods_{database} is filled to ods_Shop first and then becomes ods_shop.
  struct Case {
    std::string keys;
    std::string database, table;
  } cases[] = {
      {"", "Shop", "Sales__Orders_1"},
      {"target_database = ods_{database}\nname_case = lower\n", "ods_shop", "sales__orders_1"},
      {"target_table = {schema}_{table}_{name}\nname_case = upper\n", "SHOP",
       "SALES_ORDERS_1_SALES__ORDERS_1"},
      {"target_database = dw\ntarget_table = t_{table}\nname_case = keep\n", "dw", "t_Orders_1"},
  };
  for (const Case& c : cases) {
    Config config = Read(Db() + kOther + kRule + c.keys);
    // The reference points into this iteration's config and must not be kept beyond it.
    const TableNaming& naming = config.TableRules.front().Naming;
    // The keys are printed on failure, since the loop would otherwise not tell which case went
    // wrong.
    EXPECT_EQ(naming.Database(names), c.database) << c.keys;
    EXPECT_EQ(naming.Table(names), c.table) << c.keys;
  }
}

TEST_F(ConfigTest, DefaultSectionReferences) {
  // The two keys before the first header belong to no named section, yet [other] and
  // [table-rule.1] can both refer to them: %(base)s/out becomes /srv/out. The 0 for use_decimal_v3
  // also shows that numeric booleans are accepted.
  Config config = Read("db = shop\nbase = /srv\n" + Db() +
                       "[other]\noutput_dir = %(base)s/out\nbe_num = 3\nuse_decimal_v3 = 0\n"
                       "[table-rule.1]\ndatabase = ^%(db)s$\ntable = t\n");
  EXPECT_EQ(config.OutputDir, "/srv/out");
  EXPECT_EQ(config.TableRules[0].DatabasePattern, "^shop$");
  EXPECT_FALSE(config.UseDecimalV3);
}

// The replication number is the smaller of be_num and 3, so a cluster with fewer than three
// backends is not asked for more replicas than it has. With be_num = 2 the result is 2, and with 0
// it stays 0.
TEST_F(ConfigTest, ReplicationNumFollowsSmallClusters) {
  struct Case {
    std::string beNum;
    int64_t want;
  };
  for (const Case& c : std::vector<Case>{{"5", 3}, {"3", 3}, {"2", 2}, {"1", 1}, {"0", 0}}) {
    // The rule asks for 9 replicas in each round, so the property check below also proves that the
    // derived number replaces the given one at small sizes.
    Config config = Read(Db() + "[other]\noutput_dir =\nbe_num = " + c.beNum +
                         "\nuse_decimal_v3 = false\n" + kRule + "properties.replication_num = 9\n");
    EXPECT_EQ(config.BENum, std::stoll(c.beNum));
    EXPECT_EQ(config.ReplicationNum, c.want) << c.beNum;
    // Properties hold text, hence the conversion. The field and the property must agree, as both
    // come from the same derived number.
    EXPECT_EQ(config.TableRules[0].Properties.at("replication_num"), std::to_string(c.want));
  }
}

// The same schema, dbo, is given to the six kinds listed here. Where the expected pattern is dbo
// the kind keeps it, and where it is .* the given value is discarded.
TEST_F(ConfigTest, SourceKinds) {
  struct Case {
    std::string type;
    DBSourceType want;
    std::string schema;
  };
  // Kinds without schemas select by the database alone: any schema.
  for (const Case& c : std::vector<Case>{{"mysql", DBSourceType::MySQL, ".*"},
                                         {"pgsql", DBSourceType::PgSQL, "dbo"},
                                         {"oracle", DBSourceType::Oracle, "dbo"},
                                         {"sqlserver", DBSourceType::SQLServer, "dbo"},
                                         {"clickhouse", DBSourceType::ClickHouse, ".*"},
                                         {"tidb", DBSourceType::TiDB, ".*"}}) {
    // The schema key is appended behind kRule and so lands in [table-rule.1].
    Config config = Read(Db(c.type) + kOther + kRule + "schema = dbo\n");
    EXPECT_EQ(config.DBType, c.want) << c.type;
    EXPECT_EQ(config.TableRules[0].SchemaPattern, c.schema) << c.type;
  }
}

// The file's "none" maps to NoAuth, while the enumerator None is what a source other than Hive
// reports. Swapping the two would make a Hive source without login look like one where
// authentication does not apply.
TEST_F(ConfigTest, HiveAuthentication) {
  struct Case {
    std::string auth;
    DBSourceAuthType want;
  };
  for (const Case& c : std::vector<Case>{{"kerberos", DBSourceAuthType::Kerberos},
                                         {"nosasl", DBSourceAuthType::NoSasl},
                                         {"none", DBSourceAuthType::NoAuth},
                                         {"none_http", DBSourceAuthType::NoneHttp},
                                         {"kerberos_http", DBSourceAuthType::KerberosHttp},
                                         {"zk", DBSourceAuthType::ZooKeeper},
                                         {"ldap", DBSourceAuthType::LDAP}}) {
    // The authentication line has to sit between Db("hive") and kOther, because it is read from
    // [db].
    Config config = Read(Db("hive") + "authentication = " + c.auth + "\n" + kOther + kRule);
    EXPECT_EQ(config.DBType, DBSourceType::Hive);
    EXPECT_EQ(config.DBAuthType, c.want) << c.auth;
  }
}

// One refused configuration. Here text is the whole file, unlike in RuleCase, so a case can leave
// out [db] or cut it short.
struct FailCase {
  std::string name;
  std::string text;
  std::string want;
};

// A class separate from ConfigRuleTest, since the parameter type differs and a suite has a single
// one.
class ConfigFailTest : public ConfigTest, public ::testing::WithParamInterface<FailCase> {};

// The message is compared in full, so changing its wording, quoting or limits means changing the
// table below.
TEST_P(ConfigFailTest, Refuses) { EXPECT_EQ(ReadError(GetParam().text), GetParam().want); }

// Several texts stop early or hold two faults to pin which check comes first. PortNotANumber has
// no user and no [other], so the port must be parsed before those are looked up. Range cases
// mostly sit one step outside the limit, such as 86401 seconds or 65 sessions; 4294967296 is one
// more than 32 unsigned bits can hold. In SelfDoublingReference each replacement brings in new
// references, so expansion would never finish without the size limit.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConfigFailTest,
    ::testing::Values(
        FailCase{"NoDbSection", kOther + kRule, "section 'db' not found"},
        FailCase{"NoHost", "[db]\nport = 1\n" + kOther, "key 'host' not found"},
        FailCase{"NoPassword", "[db]\nhost = h\nport = 1\nuser = u\n" + kOther,
                 "key 'password' not found"},
        FailCase{"PortNotANumber", "[db]\nhost = h\nport = abc\n",
                 "config [db].port: parsing \"abc\": invalid syntax"},
        FailCase{"PortOutOfRange", "[db]\nhost = h\nport = 99999999999999999999\n",
                 "config [db].port: parsing \"99999999999999999999\": value out of range"},
        FailCase{"NoOtherSection", Db() + kRule, "section 'other' not found"},
        FailCase{"NoOutputDir", Db() + "[other]\nbe_num = 1\n", "key 'output_dir' not found"},
        FailCase{"BeNumNotANumber",
                 Db() + "[other]\noutput_dir =\nbe_num = many\nuse_decimal_v3 = true\n",
                 "config [other].be_num: parsing \"many\": invalid syntax"},
        FailCase{"DecimalNotABoolean",
                 Db() + "[other]\noutput_dir =\nbe_num = 1\nuse_decimal_v3 = yes\n",
                 "config [other].use_decimal_v3: parsing \"yes\": invalid syntax"},
        FailCase{"TypeInCapitals", Db("MySQL") + kOther + kRule, "Unsupported db source."},
        FailCase{"TypeMissing",
                 "[db]\nhost = h\nport = 1\nuser = u\npassword =\n" + kOther + kRule,
                 "Unsupported db source."},
        // The settings are read before the type is looked at.
        FailCase{"SettingsBeforeType", Db("nope") + "[other]\noutput_dir =\n",
                 "key 'be_num' not found"},
        FailCase{"TypeBeforeRules", Db("nope") + kOther + "[table-rule.1]\n",
                 "Unsupported db source."},
        FailCase{"RuleWithoutDatabase", Db() + kOther + "[table-rule.1]\ntable = t\n",
                 "config [table-rule.1].database not found"},
        FailCase{"FallbackSectionWithoutDatabase",
                 Db() + kOther + "[table-rule]\ntable = t\n[table-rule.7]\ntable = t\n",
                 "config [table-rule.7].database not found"},
        FailCase{"RuleWithoutTable", Db() + kOther + "[table-rule.1]\ndatabase = d\n",
                 "config [table-rule.1].table not found"},
        FailCase{"PgsqlWithoutSchema", Db("pgsql") + kOther + kRule,
                 "config [table-rule.1].schema not found"},
        FailCase{"OracleWithoutSchema", Db("oracle") + kOther + kRule,
                 "config [table-rule.1].schema not found"},
        FailCase{"SqlserverWithoutSchema", Db("sqlserver") + kOther + kRule,
                 "config [table-rule.1].schema not found"},
        FailCase{"SchemaCheckedBeforeTable",
                 Db("pgsql") + kOther + "[table-rule.1]\ndatabase = d\n",
                 "config [table-rule.1].schema not found"},
        FailCase{"HiveWithoutAuthentication", Db("hive") + kOther + kRule,
                 "Unsupported db authentication type."},
        FailCase{"HiveWithUnknownAuthentication",
                 Db("hive") + "authentication = Kerberos\n" + kOther + kRule,
                 "Unsupported db authentication type."},
        FailCase{"RulesBeforeAuthentication",
                 Db("hive") + kOther + "[table-rule.1]\ntable = t\n",
                 "config [table-rule.1].database not found"},
        FailCase{"LineStartingWithColon", Db() + kOther + ": = 1\n" + kRule,
                 "could not parse line: : = 1"},
        FailCase{"KeyAfterEmptyHeader", Db() + "[]\nx = 1\n" + kOther,
                 "empty section name not allowed"},
        FailCase{"TimeoutNotANumber", Db() + "timeout = soon\n" + kOther + kRule,
                 "config [db].timeout: parsing \"soon\": invalid syntax"},
        FailCase{"TimeoutZero", Db() + "timeout = 0\n" + kOther + kRule,
                 "config [db].timeout: 0 is out of range (1 to 86400)"},
        FailCase{"TimeoutBeyondADay", Db() + "timeout = 86401\n" + kOther + kRule,
                 "config [db].timeout: 86401 is out of range (1 to 86400)"},
        FailCase{"HiveSessionsNotANumber", Db() + kOther + "hive_sessions = many\n" + kRule,
                 "config [other].hive_sessions: parsing \"many\": invalid syntax"},
        FailCase{"NoHiveSession", Db() + kOther + "hive_sessions = 0\n" + kRule,
                 "config [other].hive_sessions: 0 is out of range (1 to 64)"},
        FailCase{"TooManyHiveSessions", Db("hive") + "authentication = nosasl\n" + kOther +
                                            "hive_sessions = 65\n" + kRule,
                 "config [other].hive_sessions: 65 is out of range (1 to 64)"},
        FailCase{"PortOutOfTcpRange", "[db]\nhost = h\nport = 70000\n",
                 "config [db].port: 70000 is out of range (0 to 65535)"},
        FailCase{"BeNumTooLarge",
                 Db() + "[other]\noutput_dir =\nbe_num = 9223372036854775807\nuse_decimal_v3 = 1\n",
                 "config [other].be_num: 9223372036854775807 is out of range (0 to 10000)"},
        FailCase{"BeNumNegative",
                 Db() + "[other]\noutput_dir =\nbe_num = -1\nuse_decimal_v3 = 1\n",
                 "config [other].be_num: -1 is out of range (0 to 10000)"},
        FailCase{"BucketNumTooLarge", Db() + kOther + kRule + "bucket_num = 65537\n",
                 "config [table-rule.1].bucket_num: 65537 is out of range (at most 65536)"},
        FailCase{"ServerIdTooLarge", Db() + kOther + kRule + "flink.cdc.server-id = 4294967296\n",
                 "config [table-rule.1].flink.cdc.server-id: 4294967296 is out of range (0 to "
                 "4294967295)"},
        FailCase{"NamingUnknownPlaceholder",
                 Db() + kOther + kRule + "target_table = {db}_{table}\n",
                 "config [table-rule.1].target_table: invalid name template \"{db}_{table}\": "
                 "unknown placeholder {db} (known: {database}, {schema}, {table}, {name})"},
        FailCase{"NamingUnclosedBrace", Db() + kOther + kRule + "target_database = ods_{database\n",
                 "config [table-rule.1].target_database: invalid name template "
                 "\"ods_{database\": \"{\" without \"}\""},
        FailCase{"NamingNestedBrace", Db() + kOther + kRule + "target_table = {{name}}\n",
                 "config [table-rule.1].target_table: invalid name template \"{{name}}\": "
                 "\"{\" without \"}\""},
        FailCase{"NamingStrayClosingBrace", Db() + kOther + kRule + "target_table = t}\n",
                 "config [table-rule.1].target_table: invalid name template \"t}\": \"}\" "
                 "without \"{\""},
        FailCase{"NamingEmpty", Db() + kOther + kRule + "target_database =\n",
                 "config [table-rule.1].target_database: invalid name template \"\": the name "
                 "is empty"},
        FailCase{"NamingCase", Db() + kOther + kRule + "name_case = Lower\n",
                 "config [table-rule.1].name_case: invalid value \"Lower\" (keep, lower or "
                 "upper)"},
        FailCase{"PipelineParallelismZero", Db() + kOther + kRule + "pipeline_parallelism = 0\n",
                 "config [table-rule.1].pipeline_parallelism: 0 is out of range (1 to 32768)"},
        FailCase{"PipelineParallelismTooLarge",
                 Db() + kOther + kRule + "pipeline_parallelism = 32769\n",
                 "config [table-rule.1].pipeline_parallelism: 32769 is out of range (1 to 32768)"},
        FailCase{"SelfDoublingReference",
                 Db() + kOther + "[table-rule.1]\ndatabase = %(database)s%(database)s\n",
                 "[table-rule.1] database: value grows beyond 1048576 bytes while replacing "
                 "%(name)s references"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; });

TEST_F(ConfigTest, MissingFileNamesThePath) {
  Config config;
  // The second path checks that the list is cut before the file is opened: the message must name
  // none.conf alone.
  config.ConfigPath = (dir_ / "none.conf").string() + ",other.conf";
  try {
    config.readProps();
    // Reached only if readProps returned normally, which would mean the absent file went
    // unnoticed.
    FAIL() << "read";
  } catch (const Error& error) {
    // Caught by hand instead of through ReadError, because that helper writes a file and sets the
    // path itself.
    EXPECT_EQ(std::string(error.what()),
              "open " + (dir_ / "none.conf").string() + ": no such file or directory");
  }
}

TEST_F(ConfigTest, BadPatternsAreRefusedWithTheirPlace) {
  // The rule text stands behind a [table-rule.1] header, and prefix is the start of the expected
  // message up to the reason.
  struct Case {
    std::string type, rule, prefix;
  };
  // A PostgreSQL source is used for the schema case because a MySQL source drops the given schema
  // and would never check it.
  for (const Case& c : std::vector<Case>{
           {"mysql", "database = (\ntable = t\n",
            "config [table-rule.1].database: invalid pattern \"(\": "},
           {"mysql", "database = d\ntable = a[\n",
            "config [table-rule.1].table: invalid pattern \"a[\": "},
           {"pgsql", "database = d\nschema = *x\ntable = t\n",
            "config [table-rule.1].schema: invalid pattern \"*x\": "},
       }) {
    std::string error = ReadError(Db(c.type) + kOther + "[table-rule.1]\n" + c.rule);
    // The wording after the prefix explains what is wrong with the pattern. It is left out of the
    // comparison so that the test fixes the place and the quoted pattern, not that explanation.
    EXPECT_TRUE(error.starts_with(c.prefix)) << error;
    // A bare prefix would satisfy the check above, so the message must also be longer than it.
    EXPECT_GT(error.size(), c.prefix.size()) << "no reason given: " << error;
  }
  // The backtracking engine's syntax is accepted; an Oracle rule's database
  // is a service name, and a MySQL rule's schema is replaced by ".*".
  EXPECT_NO_THROW(Read(Db() + kOther + "[table-rule.1]\ndatabase = ^(?!tmp)\ntable = (a)\\1\n"));
  EXPECT_NO_THROW(Read(Db("oracle") + kOther + "[table-rule.1]\ndatabase = ORCL(\nschema = s\ntable = t\n"));
  EXPECT_NO_THROW(Read(Db() + kOther + "[table-rule.1]\ndatabase = d\nschema = (\ntable = t\n"));
}

using testing::CapturingSink;

TEST_F(ConfigTest, LogsTheConfigurationWithoutSecrets) {
  // Has to exist before Read, since the line is written while the configuration is being read.
  CapturingSink sink;
  // Password keys are given in two maps and two spellings, password and Password, so masking has
  // to ignore case. The harmless scan.startup.mode entry must stay readable in the log.
  Config config = Read(Db() + kOther + kRule +
                       "external.properties.password = ext-pw\nflink.corvane.Password = sink-pw\n"
                       "flink.cdc.scan.startup.mode = initial\n");
  // One line for the complete configuration; the ASSERT also guards the indexing below.
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].first, google::GLOG_INFO);
  const std::string& line = sink.lines[0].second;
  // The line is compared as a whole, so adding, renaming or reordering a logged field breaks this
  // test. The two enum fields appear as numbers, and an empty value leaves nothing after its
  // colon.
  EXPECT_EQ(line,
            "loading configurations: [DBHost:127.0.0.1 DBPort:3306 DBUser:root "
            "DBPassword:****** DBType:1 DBAuthType:0 UseDecimalV3:true BENum:5 "
            "ReplicationNum:3 TableRules:[{Seq:1 DatabasePattern:^shop$ SchemaPattern:.* "
            "TablePattern:^orders_[0-9]+$ PartitionKey: Partitions: DuplicateKeys: "
            "DistributedBy: Buckets:0 FromShardingSrc:true Properties:map[replication_num:3] "
            "ExternalProperties:map[password:******] FlinkSinkProps:map[Password:******] "
            "FlinkSourceProps:map[scan.startup.mode:initial]}] TypeRules:[] OutputDir:out "
            "ConfigPath:" +
                config.ConfigPath + " DBTimeoutSeconds:300]");
  // Repeats the secrecy check independently of the layout: if the expected text above is ever
  // adapted carelessly, a leaked value still fails here.
  for (const char* secret : {"s3cr#t-pw", "ext-pw", "sink-pw"})
    EXPECT_EQ(line.find(secret), std::string::npos) << secret;
}

TEST_F(ConfigTest, NothingIsLoggedOnFailure) {
  // The failure chosen here comes late, after the table rules have been read. An empty sink
  // therefore shows that logging waits until the checks have passed and never reports a half-read
  // configuration.
  CapturingSink sink;
  EXPECT_EQ(ReadError(Db("hive") + kOther + kRule), "Unsupported db authentication type.");
  EXPECT_TRUE(sink.lines.empty());
}

// --- type rules ------------------------------------------------------------

const std::string kOtherV2 = "[other]\noutput_dir = out\nbe_num = 5\nuse_decimal_v3 = false\n";
// Incomplete on its own: a type rule needs target_type or flink_type, so a successful case has to
// append at least one. The failure cases use this gap to provoke the "neither" message.
const std::string kTypeRule = "[type-rule.1]\nsource_type = ^enum\n";

TEST_F(ConfigTest, TypeRulesInOrderOfFirstAppearanceAndNormalised) {
  // Section b opens first and is continued at the end, where it gains its flink_type, so it must
  // stay ahead of a. [type-rules.3] has a different name and yields no rule, and the plain
  // [type-rule] only supplies defaults. The types are given with stray spaces and mixed case to
  // exercise the rewriting.
  Config config = Read(Db() + kOther + kRule +
                       "[type-rule.b]\nsource_type = ^enum\ntarget_type = varchar( 64 )\n"
                       "[type-rule.a]\nsource_type = (?i)^decimal\ndatabase = ^shop$\n"
                       "schema = ^s$\ntable = ^t\ncolumn = _id$\ntarget_type = decimal(20,0)\n"
                       "flink_type = Decimal (20)\n"
                       "[type-rule]\ntable = fallback\n"
                       "[type-rules.3]\nsource_type = x\ntarget_type = INT\n"
                       "[type-rule.b]\nflink_type = timestamp_ltz(3)\n");
  // Two rules from five headers; the ASSERT keeps the references below from pointing outside the
  // vector.
  ASSERT_EQ(config.TypeRules.size(), 2u);
  const TypeRule& b = config.TypeRules[0];
  EXPECT_EQ(b.Seq, "b");
  EXPECT_EQ(b.SourceType, "^enum");
  // Neither section b nor [type-rule] gives a database, so the pattern defaults to matching
  // anything.
  EXPECT_EQ(b.DatabasePattern, ".*");
  EXPECT_EQ(b.SchemaPattern, ".*");
  // [type-rule] supplies the keys a rule section lacks, as [table-rule] does.
  EXPECT_EQ(b.TablePattern, "fallback");
  EXPECT_EQ(b.ColumnPattern, ".*");
  // The spaces inside the brackets and the lower case are gone: varchar( 64 ) is stored as
  // VARCHAR(64).
  EXPECT_EQ(b.TargetType, "VARCHAR(64)");
  EXPECT_EQ(b.FlinkType, "TIMESTAMP_LTZ(3)");
  const TypeRule& a = config.TypeRules[1];
  EXPECT_EQ(a.Seq, "a");
  EXPECT_EQ(a.SourceType, "(?i)^decimal");
  EXPECT_EQ(a.DatabasePattern, "^shop$");
  // A MySQL database is its schema: any schema matches, as in the table rules.
  EXPECT_EQ(a.SchemaPattern, ".*");
  EXPECT_EQ(a.TablePattern, "^t");
  EXPECT_EQ(a.ColumnPattern, "_id$");
  EXPECT_EQ(a.TargetType, "DECIMAL(20, 0)");
  // Written as Decimal (20) in the file. The omitted scale is filled in as 0, which makes the
  // result equal to the target type given with both numbers.
  EXPECT_EQ(a.FlinkType, "DECIMAL(20, 0)");
  // The table rules are read as before.
  ASSERT_EQ(config.TableRules.size(), 1u);
}

// A spelling as it may appear in the file and the form in which it must be stored.
struct TypeCase {
  std::string given, want;
};

TEST_F(ConfigTest, TypeRuleTypesAreWrittenCanonically) {
  // These go through target_type. Numbers are rewritten as well as names, so DECIMAL(007, 02)
  // becomes DECIMAL(7, 2). The largest accepted lengths, 255 for CHAR and 65533 for VARCHAR, are
  // included; the failure table holds the values just above them.
  for (const TypeCase& c : std::vector<TypeCase>{
           {"boolean", "BOOLEAN"},        {"TinyInt", "TINYINT"},
           {"smallint", "SMALLINT"},      {"int", "INT"},
           {"bigint", "BIGINT"},          {"largeint", "LARGEINT"},
           {"float", "FLOAT"},            {"double", "DOUBLE"},
           {"decimal(38,38)", "DECIMAL(38, 38)"}, {"DECIMAL( 1 , 0 )", "DECIMAL(1, 0)"},
           {"DECIMAL(007, 02)", "DECIMAL(7, 2)"}, {"decimal(12)", "DECIMAL(12, 0)"},
           {"date", "DATE"},              {"datetime", "DATETIME"},
           {"char(1)", "CHAR(1)"},        {"CHAR(255)", "CHAR(255)"},
           {"varchar(65533)", "VARCHAR(65533)"}, {"string", "STRING"},
           {"json", "JSON"},
       }) {
    Config config = Read(Db() + kOther + kTypeRule + "target_type = " + c.given + "\n");
    EXPECT_EQ(config.TypeRules[0].TargetType, c.want) << c.given;
    // The type that was not given stays empty and is not derived from the other one.
    EXPECT_EQ(config.TypeRules[0].FlinkType, "") << c.given;
  }
  // The same for flink_type, which has its own names and limits: VARCHAR(100000) passes here but
  // would be too long as a target type. TIMESTAMP without a precision stays bare, whereas DECIMAL
  // gets its missing scale added.
  for (const TypeCase& c : std::vector<TypeCase>{
           {"boolean", "BOOLEAN"},       {"tinyint", "TINYINT"},
           {"smallint", "SMALLINT"},     {"int", "INT"},
           {"bigint", "BIGINT"},         {"float", "FLOAT"},
           {"double", "DOUBLE"},         {"decimal(38, 0)", "DECIMAL(38, 0)"},
           {"date", "DATE"},             {"timestamp", "TIMESTAMP"},
           {"timestamp(0)", "TIMESTAMP(0)"}, {"TIMESTAMP (9)", "TIMESTAMP(9)"},
           {"timestamp_ltz", "TIMESTAMP_LTZ"}, {"timestamp_ltz(6)", "TIMESTAMP_LTZ(6)"},
           {"char(3)", "CHAR(3)"},       {"varchar(100000)", "VARCHAR(100000)"},
           {"string", "STRING"},         {"binary", "BINARY"},
           {"binary(16)", "BINARY(16)"}, {"varbinary", "VARBINARY"},
           {"varbinary(2147483647)", "VARBINARY(2147483647)"}, {"bytes", "BYTES"},
       }) {
    Config config = Read(Db() + kOther + kTypeRule + "flink_type = " + c.given + "\n");
    EXPECT_EQ(config.TypeRules[0].FlinkType, c.want) << c.given;
    EXPECT_EQ(config.TypeRules[0].TargetType, "") << c.given;
  }
}

TEST_F(ConfigTest, TypeRuleDecimalPrecisionFollowsUseDecimalV3) {
  // With use_decimal_v3 off, 27 is the highest precision a target type may have. The Flink type in
  // the same rule goes up to 38, so one section shows both limits side by side.
  Config v2 = Read(Db() + kOtherV2 + kTypeRule + "target_type = DECIMAL(27, 9)\n" +
                   "flink_type = DECIMAL(38, 9)\n");
  EXPECT_EQ(v2.TypeRules[0].TargetType, "DECIMAL(27, 9)");
  // Flink's own limit: the Flink line is not bound by use_decimal_v3.
  EXPECT_EQ(v2.TypeRules[0].FlinkType, "DECIMAL(38, 9)");
  // The same kind of rule with the switch on: precision 38 is now accepted for the target type.
  Config v3 = Read(Db() + kOther + kTypeRule + "target_type = DECIMAL(38, 9)\n");
  EXPECT_EQ(v3.TypeRules[0].TargetType, "DECIMAL(38, 9)");
}

TEST_F(ConfigTest, TypeRuleSectionsAndSchemas) {
  // Only the leading prefix leaves the Seq, so "[type-rule." + Seq + "]"
  // names the section.
  Config nested = Read(Db() + kOther +
                       "[type-rule.x.type-rule.y]\nsource_type = a\ntarget_type = INT\n");
  // This differs from the table rules, where a repeated prefix is removed throughout and
  // a.table-rule.b becomes a.b.
  EXPECT_EQ(nested.TypeRules[0].Seq, "x.type-rule.y");
  // Kinds with schemas keep the schema pattern; missing or empty, any.
  Config pg = Read(Db("pgsql") + kOther + kTypeRule + "schema = ^public$\ntarget_type = INT\n" +
                   "[type-rule.2]\nsource_type = b\nschema =\ndatabase =\nflink_type = INT\n");
  // Rule 1 keeps its schema because PostgreSQL has schemas. Rule 2 writes schema and database with
  // nothing after the equals sign, and both turn into .* just as if the keys were absent.
  EXPECT_EQ(pg.TypeRules[0].SchemaPattern, "^public$");
  EXPECT_EQ(pg.TypeRules[1].SchemaPattern, ".*");
  EXPECT_EQ(pg.TypeRules[1].DatabasePattern, ".*");
  Config none = Read(Db() + kOther + kRule);
  // A file without type rules is valid and leaves the list empty.
  EXPECT_TRUE(none.TypeRules.empty());
}

// Takes the same kind of parameter as ConfigFailTest but forms a suite of its own. Were the table
// attached to that class instead, its cases would run under the older suite's name.
class ConfigTypeRuleFailTest : public ConfigTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ConfigTypeRuleFailTest, Refuses) {
  EXPECT_EQ(ReadError(GetParam().text), GetParam().want);
}

// The list that closes the message for an unknown target type, in the order in which the message
// prints it. Supporting another type means extending this text too.
const std::string kCorvaneTypes =
    "BOOLEAN, TINYINT, SMALLINT, INT, BIGINT, LARGEINT, FLOAT, DOUBLE, DECIMAL(P, S), DATE, "
    "DATETIME, CHAR(N), VARCHAR(N), STRING, JSON";
// The counterpart for flink_type. Types with an optional number are listed twice, bare and with
// brackets, and LARGEINT, DATETIME and JSON are absent.
const std::string kFlinkTypes =
    "BOOLEAN, TINYINT, SMALLINT, INT, BIGINT, FLOAT, DOUBLE, DECIMAL(P, S), DATE, TIMESTAMP, "
    "TIMESTAMP(p), TIMESTAMP_LTZ, TIMESTAMP_LTZ(p), CHAR(N), VARCHAR(N), STRING, BINARY, "
    "BINARY(N), VARBINARY, VARBINARY(N), BYTES";

// Each case: [db] (mysql) and [other] (use_decimal_v3 true unless it says
// otherwise), then the text.
FailCase TypeFail(std::string name, std::string text, std::string want,
                  const std::string& other = kOther) {
  // Builds the complete file, so the text has to start with a section header. Passing kOtherV2 as
  // the last argument turns use_decimal_v3 off for that case.
  return FailCase{std::move(name), Db() + other + text, std::move(want)};
}

// Three kinds of message can be told apart. An unknown name gets the list of types, a known name
// in the wrong form gets the form to write, and a well-formed type with a bad number gets the
// permitted range. The value is quoted as it was given, so DECIMAL(4,5) appears without the space
// that rewriting would add. The 23-digit precision must be reported as out of range with its
// digits intact, although it fits no 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    TypeRuleFailures, ConfigTypeRuleFailTest,
    ::testing::Values(
        TypeFail("MissingSourceType", "[type-rule.1]\ntarget_type = STRING\n",
                 "config [type-rule.1].source_type not found"),
        TypeFail("EmptySourceType", "[type-rule.1]\nsource_type =\ntarget_type = STRING\n",
                 "config [type-rule.1].source_type: empty pattern (write .* to match every type)"),
        TypeFail("NeitherType", kTypeRule + "column = id\n",
                 "config [type-rule.1]: neither target_type nor flink_type is given (a type "
                 "rule sets at least one)"),
        TypeFail("BothTypesEmpty", kTypeRule + "target_type =\nflink_type =\n",
                 "config [type-rule.1]: neither target_type nor flink_type is given (a type "
                 "rule sets at least one)"),
        TypeFail("LaterSectionNamed",
                 kTypeRule + "target_type = INT\n[type-rule.2]\nsource_type = x\n",
                 "config [type-rule.2]: neither target_type nor flink_type is given (a type "
                 "rule sets at least one)"),
        TypeFail("UnknownTargetType", kTypeRule + "target_type = VARCHAR2(10)\n",
                 "config [type-rule.1].target_type: invalid type \"VARCHAR2(10)\": not a "
                 "Corvane type (one of " + kCorvaneTypes + ")"),
        TypeFail("FlinkNameAsTargetType", kTypeRule + "target_type = TIMESTAMP\n",
                 "config [type-rule.1].target_type: invalid type \"TIMESTAMP\": not a Corvane "
                 "type (one of " + kCorvaneTypes + ")"),
        TypeFail("CorvaneNameAsFlinkType", kTypeRule + "flink_type = DATETIME\n",
                 "config [type-rule.1].flink_type: invalid type \"DATETIME\": not a Flink type "
                 "(one of " + kFlinkTypes + ")"),
        TypeFail("LargeintAsFlinkType", kTypeRule + "flink_type = LARGEINT\n",
                 "config [type-rule.1].flink_type: invalid type \"LARGEINT\": not a Flink type "
                 "(one of " + kFlinkTypes + ")"),
        TypeFail("NotAName", kTypeRule + "target_type = (10)\n",
                 "config [type-rule.1].target_type: invalid type \"(10)\": not a Corvane type "
                 "(one of " + kCorvaneTypes + ")"),
        TypeFail("TrailingWords", kTypeRule + "target_type = INT UNSIGNED\n",
                 "config [type-rule.1].target_type: invalid type \"INT UNSIGNED\": write INT"),
        TypeFail("LengthOnAPlainType", kTypeRule + "target_type = INT(11)\n",
                 "config [type-rule.1].target_type: invalid type \"INT(11)\": write INT"),
        TypeFail("DecimalWithoutPrecision", kTypeRule + "target_type = DECIMAL\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL\": write "
                 "DECIMAL(P, S)"),
        TypeFail("DecimalWithThreeNumbers", kTypeRule + "target_type = DECIMAL(10, 2, 1)\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL(10, 2, 1)\": write "
                 "DECIMAL(P, S)"),
        TypeFail("DecimalUnclosed", kTypeRule + "target_type = DECIMAL(10, 2\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL(10, 2\": write "
                 "DECIMAL(P, S)"),
        TypeFail("NegativeScale", kTypeRule + "target_type = DECIMAL(10, -2)\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL(10, -2)\": write "
                 "DECIMAL(P, S)"),
        TypeFail("VarcharWithoutLength", kTypeRule + "target_type = VARCHAR\n",
                 "config [type-rule.1].target_type: invalid type \"VARCHAR\": write VARCHAR(N)"),
        TypeFail("EmptyBrackets", kTypeRule + "flink_type = CHAR()\n",
                 "config [type-rule.1].flink_type: invalid type \"CHAR()\": write CHAR(N)"),
        TypeFail("TimestampWithTwoNumbers", kTypeRule + "flink_type = TIMESTAMP(3, 1)\n",
                 "config [type-rule.1].flink_type: invalid type \"TIMESTAMP(3, 1)\": write "
                 "TIMESTAMP or TIMESTAMP(p)"),
        TypeFail("DecimalAboveV3", kTypeRule + "target_type = DECIMAL(39, 0)\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL(39, 0)\": precision "
                 "39 is out of range (1 to 38)"),
        TypeFail("DecimalAboveV2", kTypeRule + "target_type = DECIMAL(28, 0)\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL(28, 0)\": precision "
                 "28 is out of range (1 to 27; use_decimal_v3 allows 38)",
                 kOtherV2),
        TypeFail("DecimalZeroPrecision", kTypeRule + "target_type = DECIMAL(0, 0)\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL(0, 0)\": precision 0 "
                 "is out of range (1 to 38)"),
        TypeFail("DecimalHugePrecision",
                 kTypeRule + "target_type = DECIMAL(99999999999999999999999, 0)\n",
                 "config [type-rule.1].target_type: invalid type "
                 "\"DECIMAL(99999999999999999999999, 0)\": precision 99999999999999999999999 is "
                 "out of range (1 to 38)"),
        TypeFail("ScaleAbovePrecision", kTypeRule + "target_type = DECIMAL(4, 5)\n",
                 "config [type-rule.1].target_type: invalid type \"DECIMAL(4, 5)\": scale 5 is "
                 "out of range (0 to the precision 4)"),
        TypeFail("FlinkScaleAbovePrecision", kTypeRule + "flink_type = DECIMAL(4,5)\n",
                 "config [type-rule.1].flink_type: invalid type \"DECIMAL(4,5)\": scale 5 is "
                 "out of range (0 to the precision 4)"),
        TypeFail("FlinkDecimalAbove38", kTypeRule + "flink_type = DECIMAL(39, 2)\n",
                 "config [type-rule.1].flink_type: invalid type \"DECIMAL(39, 2)\": precision "
                 "39 is out of range (1 to 38)",
                 kOtherV2),
        TypeFail("CharTooLong", kTypeRule + "target_type = CHAR(256)\n",
                 "config [type-rule.1].target_type: invalid type \"CHAR(256)\": length 256 is "
                 "out of range (1 to 255)"),
        TypeFail("VarcharZero", kTypeRule + "target_type = VARCHAR(0)\n",
                 "config [type-rule.1].target_type: invalid type \"VARCHAR(0)\": length 0 is "
                 "out of range (1 to 65533)"),
        TypeFail("VarcharTooLong", kTypeRule + "target_type = VARCHAR(65534)\n",
                 "config [type-rule.1].target_type: invalid type \"VARCHAR(65534)\": length "
                 "65534 is out of range (1 to 65533)"),
        TypeFail("TimestampTooPrecise", kTypeRule + "flink_type = TIMESTAMP(10)\n",
                 "config [type-rule.1].flink_type: invalid type \"TIMESTAMP(10)\": precision 10 "
                 "is out of range (0 to 9)"),
        TypeFail("GoodTargetBadFlink",
                 kTypeRule + "target_type = STRING\nflink_type = TEXT\n",
                 "config [type-rule.1].flink_type: invalid type \"TEXT\": not a Flink type (one "
                 "of " + kFlinkTypes + ")"),
        // The table rules are read and checked first.
        TypeFail("TableRulesFirst", "[table-rule.1]\ndatabase = d\n" + kTypeRule,
                 "config [table-rule.1].table not found")),
    [](const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; });

TEST_F(ConfigTest, TypeRuleBadPatternsAreRefusedWithTheirPlace) {
  // Here the rule text follows a header and a valid target_type, both added in the loop.
  struct Case {
    std::string type, rule, prefix;
  };
  for (const Case& c : std::vector<Case>{
           {"mysql", "source_type = (\n",
            "config [type-rule.1].source_type: invalid pattern \"(\": "},
           {"mysql", "source_type = a\ndatabase = (\n",
            "config [type-rule.1].database: invalid pattern \"(\": "},
           // Unlike a table rule's, the database of an Oracle type rule is a
           // pattern: it is checked.
           {"oracle", "source_type = a\ndatabase = ORCL(\n",
            "config [type-rule.1].database: invalid pattern \"ORCL(\": "},
           {"pgsql", "source_type = a\nschema = *x\n",
            "config [type-rule.1].schema: invalid pattern \"*x\": "},
           {"mysql", "source_type = a\ntable = a[\n",
            "config [type-rule.1].table: invalid pattern \"a[\": "},
           {"mysql", "source_type = a\ncolumn = +\n",
            "config [type-rule.1].column: invalid pattern \"+\": "},
       }) {
    // The valid target_type comes first so that the rule has just one fault. Without it, the
    // absence of both types could be reported instead of the bad pattern.
    std::string error =
        ReadError(Db(c.type) + kOther + "[type-rule.1]\ntarget_type = INT\n" + c.rule);
    EXPECT_TRUE(error.starts_with(c.prefix)) << error;
    // As with the table rules, a reason has to follow the prefix, but its wording is left open.
    EXPECT_GT(error.size(), c.prefix.size()) << "no reason given: " << error;
  }
  // The backtracking engine's syntax is accepted; a MySQL rule's schema is
  // replaced by ".*".
  EXPECT_NO_THROW(Read(Db() + kOther +
                       "[type-rule.1]\nsource_type = ^(?!enum)\ncolumn = (a)\\1\n"
                       "schema = (\ntarget_type = INT\n"));
}

TEST_F(ConfigTest, TypeRulesAreLogged) {
  CapturingSink sink;
  // The returned Config is not needed; the read is done for the line it logs. The type is given in
  // lower case and has to appear in the log in its rewritten form.
  Read(Db() + kOther + kTypeRule + "column = _id$\ntarget_type = varchar(32)\n");
  ASSERT_EQ(sink.lines.size(), 1u);
  // Searches for a fragment, because the full line is covered by the earlier logging test. The
  // absent schema, database and table show up as .*, and the empty Flink type leaves nothing after
  // its colon.
  EXPECT_NE(sink.lines[0].second.find(
                " TypeRules:[{Seq:1 SourceType:^enum DatabasePattern:.* SchemaPattern:.* "
                "TablePattern:.* ColumnPattern:_id$ TargetType:VARCHAR(32) FlinkType:}] "),
            std::string::npos)
      << sink.lines[0].second;
}

// Gives Load the writable char** that main would receive. The pointers refer to the strings in
// args, so args must outlive the result and must not be changed after this call. The non-const
// reference keeps a temporary vector from being passed by mistake.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // The C convention ends argv with a null pointer that argc does not count, which is why callers
  // pass args.size() and not the size of this vector.
  argv.push_back(nullptr);
  return argv;
}

TEST_F(ConfigTest, LoadParsesTheCommandLine) {
  std::string path = Write(Db() + kOther + kRule, "a.conf");
  // Covers a switch without a value, a value joined by '=' and a value in the next argument. The
  // last word is not an option and must not disturb the load. Logs go to the test's directory so
  // that nothing is left behind elsewhere.
  std::vector<std::string> args{"/opt/app/corvane-ddl", "-logtostderr", "-v=1", "-log_dir",
                                dir_.string(), "-c", path + ",b.conf", "ignored"};
  std::vector<char*> argv = Argv(args);
  CapturingSink sink;
  Config config;
  config.Load(static_cast<int>(args.size()), argv.data());
  // The option's value is kept with its comma, although only the part before it is opened.
  EXPECT_EQ(config.ConfigPath, path + ",b.conf");
  EXPECT_EQ(config.DBHost, "127.0.0.1");
  // Counted before the second Load below, while the sink has seen a single one.
  EXPECT_EQ(sink.lines.size(), 1u);
  // Loading again is harmless.
  Config again;
  // glog's flags and state belong to the process, so this call meets whatever the first one left
  // behind and has to cope with it. The same argv is used again, which also requires it to be
  // still intact.
  again.Load(static_cast<int>(args.size()), argv.data());
  EXPECT_EQ(again.TableRules.size(), 1u);
  // The -v=1 option has to reach glog's global verbosity flag, not just be accepted by the parser.
  EXPECT_EQ(FLAGS_v, 1);
}

TEST_F(ConfigTest, ListOption) {
  std::string path = Write(Db() + kOther + kRule, "a.conf");
  // The run without the option comes first and fixes the default, false; the second shows that
  // -list needs no value after it.
  for (bool given : {false, true}) {
    std::vector<std::string> args{"prog", "-logtostderr", "-log_dir", dir_.string(), "-c", path};
    // Must happen before Argv: growing the vector may move its strings and leave the collected
    // pointers dangling.
    if (given) args.push_back("-list");
    std::vector<char*> argv = Argv(args);
    // A new object for each round, so ListOnly cannot carry over from the one before.
    Config config;
    config.Load(static_cast<int>(args.size()), argv.data());
    EXPECT_EQ(config.ListOnly, given);
  }
}

// Without -c the path is conf/config_prod.conf beside the program, taken from argv[0]. The
// directories are expected not to hold such a file, so the load fails and the resulting path can
// be read from both the field and the message.
TEST_F(ConfigTest, LoadDefaultsToTheProgramsDirectory) {
  struct Case {
    std::string argv0, want;
  };
  std::string cwd = fs::current_path().string();
  // The path is made absolute and tidied: the "." in /opt/./app disappears, and bin/../tool
  // becomes tool under the current directory. A bare program name is resolved against the current
  // directory as well.
  for (const Case& c : std::vector<Case>{
           {"/opt/./app/bin/corvane-ddl", "/opt/app/bin/conf/config_prod.conf"},
           {"bin/../tool/corvane-ddl", cwd + "/tool/conf/config_prod.conf"},
           {"corvane-ddl", cwd + "/conf/config_prod.conf"},
       }) {
    std::vector<std::string> args{c.argv0, "-logtostderr", "-log_dir", dir_.string()};
    std::vector<char*> argv = Argv(args);
    Config config;
    try {
      config.Load(static_cast<int>(args.size()), argv.data());
      // ADD_FAILURE records the problem and lets the loop go on to the remaining cases, where FAIL
      // would leave the test.
      ADD_FAILURE() << "loaded " << config.ConfigPath;
    } catch (const Error& error) {
      // The field is set before the file is opened, so it holds the computed path even though Load
      // threw.
      EXPECT_EQ(config.ConfigPath, c.want);
      EXPECT_EQ(std::string(error.what()), "open " + c.want + ": no such file or directory");
    }
  }
}

TEST_F(ConfigTest, LoadExitsOnBadOptionsAndHelp) {
  // -nope is the option under test. The first element is the program name, which the usage text
  // repeats.
  std::vector<std::string> bad{"prog", "-log_dir", dir_.string(), "-nope"};
  std::vector<char*> badArgv = Argv(bad);
  // Load ends the process here, so EXPECT_EXIT runs it in a child process and compares the exit
  // code and what was written to stderr. The 4 is the number of arguments without the closing null
  // pointer. The leading ^ requires the complaint to be the first output.
  EXPECT_EXIT(Config().Load(4, badArgv.data()), ::testing::ExitedWithCode(2),
              "^flag provided but not defined: -nope\nUsage of prog:\n");
  std::vector<std::string> help{"prog", "-log_dir", dir_.string(), "-help"};
  std::vector<char*> helpArgv = Argv(help);
  // Asking for help is not an error: the code is 0, and the usage text comes first with no
  // complaint in front of it.
  EXPECT_EXIT(Config().Load(4, helpArgv.data()), ::testing::ExitedWithCode(0), "^Usage of prog:\n");
}

}  // namespace
}  // namespace cddl

// The run from start to end with a source over in-memory records.
#include "driver.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/error.h"
#include "db/connection.h"
#include "map/kind.h"

namespace cddl {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A source over a small fixed catalog; it can be told to fail at any step.
class MemorySource : public DBSource {
 public:
  // ColumnLine fails every generator, FlinkOptions the last alone.
  enum class FailAt { Nothing, InitDB, Build, ColumnLine, FlinkOptions };

  // The failure point is fixed for the life of the source. The column failure is not raised in
  // this class's methods: RunWith chooses the failing mapper for it.
  MemorySource(const Config& config, FailAt failAt) : DBSource(config), failAt_(failAt) {}

  // The failure is thrown before any record is added. Otherwise the base class's record lists are
  // filled and handed over. orders gets the primary key `id` and users stays without a key, so a
  // run covers both sorts of table.
  CatalogRecords readCatalog(const Time&) override {
    if (failAt_ == FailAt::Build)
      throw Error("Failed to get rows from information_schema.tables.");
    AddTable("shop", "orders", {"id", "note"});
    AddTable("shop", "users", {"id"});
    keyColumns_.push_back(Key("shop", "orders", "id"));
    return ownRecords();
  }
  // This and the following answers are fixed and agree with the records of readCatalog. No rows
  // are sampled and there are no schemas.
  std::vector<std::string> Databases() override { return {"shop"}; }
  std::vector<SampleRow> Sample(const std::string&, const std::string&,
                                const std::string&, int64_t) override {
    return {};
  }
  std::vector<std::string> Schemas(const std::string&) override { return {}; }
  std::vector<std::string> Tables(const std::string&, const std::string&) override {
    return {"orders", "users"};
  }

  // The error is raised while the Flink generator works, after the selection is mapped. Its text
  // begins with "cannot map column" like that of MapNone, so one check covers both failures.
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    if (failAt_ == FailAt::FlinkOptions) throw Error("cannot map column options");
    return std::nullopt;
  }

  // Every column an INT; counts its calls.
  static MappedColumn MapInt(const Table&, const Column& column, const MapOptions&) {
    // The counter is shared by all sources of the process, as a mapper is a plain function without
    // a source of its own. It is atomic because the generators run side by side.
    ++mapped;
    MappedColumn out = MappedOf(column);
    out.type = out.flinkType = "INT";
    return out;
  }
  // Used for FailAt::ColumnLine. It fails on the first column, before any generator has begun to
  // write.
  static MappedColumn MapNone(const Table&, const Column& column, const MapOptions&) {
    throw Error("cannot map column " + column.COLUMN_NAME);
  }
  // Runs add to it and do not reset it, so a test that counts must set it to zero first.
  static inline std::atomic<int> mapped = 0;

 protected:
  // InitDB connects through the source's seam, as every kind does.
  std::unique_ptr<db::Connection> openConnection(const std::string&) override {
    // The error has the kind Connect, which is what ReportFailure looks up to choose between the
    // dated line and the panic.
    if (failAt_ == FailAt::InitDB)
      throw Error(ErrorKind::Connect, "dial tcp 127.0.0.1:1: connection refused");
    // A null connection is enough here, because the catalog is made up in memory and no method of
    // this class sends a statement.
    return nullptr;
  }

 private:
  void AddTable(const std::string& db, const std::string& name,
                const std::vector<std::string>& columns) {
    Table& table = tables_.emplace_back();
    table.TABLE_CATALOG = table.TABLE_SCHEMA = db;
    table.TABLE_NAME = name;
    // A fixed time, 10,000,000 seconds (about 116 days) before the time RunWith gives the run, so
    // the tables have the same age in every run.
    table.CREATE_TIME = Time::Local(1690000000);
    uint64_t position = 0;
    for (const std::string& columnName : columns) {
      Column& column = columns_.emplace_back();
      column.TABLE_CATALOG = column.TABLE_SCHEMA = db;
      column.TABLE_NAME = name;
      column.COLUMN_NAME = columnName;
      column.COLUMN_TYPE = "int(11)";
      column.DATA_TYPE = "int";
      column.IS_NULLABLE = "NO";
      // Incremented before use, so positions start at 1: id is 1 and note is 2.
      column.ORDINAL_POSITION = ++position;
    }
  }
  // Good for a key of one column: the position is fixed at 1.
  static KeyColumnUsage Key(const std::string& db, const std::string& table,
                            const std::string& column) {
    KeyColumnUsage key;
    key.TABLE_CATALOG = key.TABLE_SCHEMA = db;
    key.TABLE_NAME = table;
    key.COLUMN_NAME = column;
    key.CONSTRAINT_NAME = "PRIMARY";
    key.IS_PRIMARY_KEY = true;
    key.ORDINAL_POSITION = 1;
    return key;
  }

  FailAt failAt_;
};

// A file that cannot be opened reads as empty text, so a comparison with expected content fails
// for a missing file, while one with "" would pass.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The newline that ends the text adds no empty line, and a last line without one is still counted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets its own folder laid out like an installation, with bin/conf/run.conf below it,
// and runs the driver in this process. SetUp writes a configuration that a test may overwrite with
// WriteConfig before RunWith.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/cddl-driver.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The log folder is the parent of bin. The output folder bin/out does not hold it, so the
    // driver's refusal to replace the log folder does not get in the way of ordinary runs.
    logDir_ = dir_;
    // No program file is created here. Only the path counts, as a relative output directory is
    // resolved against the folder that holds the program.
    program_ = (dir_ / "bin" / "corvane-ddl").string();
    fs::create_directories(dir_ / "bin" / "conf");
    WriteConfig("out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `db` adds lines to the [db] section.
  void WriteConfig(const std::string& outputDir, const std::string& type = "mysql",
                   const std::string& db = "") {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // run reads it. The lines in `db` have to come before [other] to fall into the [db] section.
    // Two rules with one table each give every generator two numbered files besides the one for
    // all.
    std::ofstream(dir_ / "bin" / "conf" / "run.conf")
        << "[db]\nhost = 127.0.0.1\nport = 3306\nuser = reader\npassword = s3cret\n"
        << "type = " << type << "\n" << db
        << "[other]\noutput_dir = " << outputDir << "\nbe_num = 3\nuse_decimal_v3 = true\n"
        << "[table-rule.1]\ndatabase = ^shop$\ntable = ^orders$\n"
        << "[table-rule.2]\ndatabase = ^shop$\ntable = ^users$\n";
  }

  // Runs the driver; gives the progress lines, or throws the run's Error.
  std::vector<std::string> RunWith(int converters, MemorySource::FailAt failAt =
                                                       MemorySource::FailAt::Nothing,
                                   std::vector<std::string> options = {}) {
    std::string configPath = (dir_ / "bin" / "conf" / "run.conf").string();
    std::vector<std::string> args = {program_, "-c", configPath, "-log_dir", logDir_.string()};
    // All arguments must be in place before the pointers are taken below, since growing the vector
    // moves its strings and would leave argv pointing at freed memory.
    args.insert(args.end(), options.begin(), options.end());
    // Passing own traits replaces the ones of the configured source type, so a run with type
    // mysql, tidb or hive maps through this source's functions.
    SourceTraits traits{.map = failAt == MemorySource::FailAt::ColumnLine ? MemorySource::MapNone
                                                                           : MemorySource::MapInt,
                        .converters = converters,
                        .externalEngine = "mysql",
                        .flinkConnector = "mysql-cdc"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    std::ostringstream out;
    // The configuration outlives the run, also one that throws: the test of connection failures
    // reads the source type from it afterwards.
    config_ = std::make_unique<Config>();
    try {
      // The time is fixed so that the results do not depend on when the tests run.
      cddl::Run(*config_, static_cast<int>(argv.size()), argv.data(),
          [&](const Config& config) { return std::make_unique<MemorySource>(config, failAt); },
          out, Time::Local(1700000000), &traits);
    } catch (...) {
      // On failure there is no return value to carry the lines, so they are kept in the member
      // before the error goes on to the test.
      progress_ = Lines(out.str());
      throw;
    }
    return Lines(out.str());
  }

  // This matches the "out" that SetUp configures. A test that configures another folder still
  // finds its earlier results here.
  fs::path Output() const { return dir_ / "bin" / "out"; }

  std::vector<std::string> OutputFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Output()))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no particular order, and the tests compare exact
    // lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  void LeaveEarlierResult() {
    fs::create_directories(Output());
    std::ofstream(Output() / "earlier.sql") << "SELECT 1;\n";
  }

  fs::path dir_;
  fs::path logDir_;
  std::string program_;
  // The progress lines of the last run that threw. A successful run returns its lines and leaves
  // this as it was.
  std::vector<std::string> progress_;
  std::unique_ptr<Config> config_;  // the last run's
};

TEST_F(DriverTest, AllThreeGeneratorsWriteTheirFilesInOrder) {
  LeaveEarlierResult();
  // 7 selects all three generators; the later test with 2 gets the target tables alone.
  std::vector<std::string> progress = RunWith(7);
  std::string done = "Done writing to: " + Output().string();
  // The texts are compared letter by letter, spelling included. Each generator adds a line when it
  // starts writing and one when it is done, and the pairs do not interleave although the
  // generators run side by side.
  EXPECT_THAT(progress,
              ElementsAre("Successfully got tables from the source database. "
                          "Converting them to Corvane DDL...",
                          "Writing corvane ddl reults...", done,
                          "Writing corvane ddl reults...", done,
                          "Writing corvane ddl reults...", done));
  // Three files for each generator: one per rule and one for all. The earlier result is gone,
  // replaced by the new set.
  EXPECT_THAT(OutputFiles(),
              ElementsAre("corvane-create.1.sql", "corvane-create.2.sql",
                          "corvane-create.all.sql", "corvane-external-create.1.sql",
                          "corvane-external-create.2.sql",
                          "corvane-external-create.all.sql", "flink-create.1.sql",
                          "flink-create.2.sql", "flink-create.all.sql"));
  std::string rule1 = Read(Output() / "corvane-create.1.sql");
  EXPECT_THAT(rule1, StartsWith("CREATE DATABASE IF NOT EXISTS `shop`;\n\nCREATE TABLE"));
  EXPECT_THAT(rule1, HasSubstr("`orders`"));
  EXPECT_THAT(rule1, ::testing::Not(HasSubstr("`users`")));
  // The database is created once in the all-statements file.
  std::string all = Read(Output() / "corvane-create.all.sql");
  // The first and the last place found are the same, so there is no second occurrence. Both rules
  // use the database `shop`, and each rule's file creates it on its own.
  EXPECT_EQ(all.find("CREATE DATABASE"), all.rfind("CREATE DATABASE"));
  EXPECT_THAT(all, ::testing::EndsWith(";\n"));
}

// Every output reads one mapping: each column is mapped once, however many
// generators and reports read it.
TEST_F(DriverTest, EachColumnIsMappedOnceInARun) {
  // Earlier tests in the same process have already counted.
  MemorySource::mapped = 0;
  RunWith(7, MemorySource::FailAt::Nothing, {"-mapping_report"});
  EXPECT_TRUE(fs::exists(Output() / "mapping-report.csv"));
  // Three generators and the report read the mapping. If each mapped for itself, the count would
  // be a multiple of 3.
  EXPECT_EQ(MemorySource::mapped, 3);  // orders.id, orders.note, users.id
}

TEST_F(DriverTest, ConverterSetTwoWritesOnlyTargetTables) {
  RunWith(2);
  EXPECT_THAT(OutputFiles(), ElementsAre("corvane-create.1.sql", "corvane-create.2.sql",
                                         "corvane-create.all.sql"));
}

TEST_F(DriverTest, ResultFilesAreReadableByTheOwnerOnly) {
  RunWith(7);
  for (const auto& entry : fs::directory_iterator(Output())) {
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    // The mask removes the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600) << entry.path();
  }
}

TEST_F(DriverTest, EarlierResultsStayWhenTheSourceFails) {
  // Both failures come before the first progress line, so the output folder must not have been
  // touched. The earlier file is written again for each of them.
  for (auto failAt : {MemorySource::FailAt::InitDB, MemorySource::FailAt::Build}) {
    LeaveEarlierResult();
    EXPECT_THROW(RunWith(7, failAt), Error);
    EXPECT_TRUE(progress_.empty());
    EXPECT_THAT(OutputFiles(), ElementsAre("earlier.sql"));
  }
}

// A run that cannot connect, by source kind: the access layer's line among
// the statement reports as it happens where the kind's clients write one,
// then main's report as the kind's row of the failure table says.
TEST_F(DriverTest, AFailureToConnectIsReportedAsTheSourceKindSays) {
  struct Case {
    std::string type;
    std::string db;  // what the kind needs besides
    // Whether the access layer writes its own line when the connection fails. Of the four kinds
    // here, hive is the one that does not.
    bool reported;
    std::string report;
    int status;
  };
  const std::string refused = "dial tcp 127.0.0.1:1: connection refused";
  // 1709629623 seconds with offset 0 is 2024/03/05 09:07:03, the date in the expected log line.
  const Time at{.unix = 1709629623, .offset = 0};
  for (const Case& c : std::vector<Case>{
           {"mysql", "", true, "panic: " + refused + "\n\n#0 ", 2},
           {"clickhouse", "", true, "panic: " + refused + "\n\n#0 ", 2},
           {"tidb", "", true, "panic: " + refused + "\n\n#0 ", 2},
           {"hive", "authentication = nosasl\n", false, "2024/03/05 09:07:03 " + refused + "\n",
            1},
       }) {
    WriteConfig("out", c.type, c.db);
    std::ostringstream reports, err;
    // The stream is set for the whole process and points at a local variable, so it has to be
    // taken back below before that variable goes out of scope.
    db::Connection::SetReportStream(&reports);
    try {
      RunWith(7, MemorySource::FailAt::InitDB);
      ADD_FAILURE() << c.type << ": no error";
    } catch (const std::exception& failure) {
      // The status is part of the contract: 2 goes with a panic and 1 with a dated line.
      EXPECT_EQ(ReportFailure(config_->DBType, failure, err, at), c.status) << c.type;
    }
    db::Connection::SetReportStream(nullptr);
    EXPECT_EQ(reports.str(),
              c.reported ? "failed to initialize database, got error " + refused + "\n" : "")
        << c.type;
    // Only the start is compared, since the stack trace after "#0 " differs between builds.
    EXPECT_THAT(err.str(), StartsWith(c.report)) << c.type;
  }
}

// main's report of a failed run: the source kind's row of the failure table
// chooses the dated line and status 1, or the panic with the failure's
// stack trace and status 2.
TEST(ReportFailure, FollowsTheSourceKindsRow) {
  struct Case {
    DBSourceType source;
    ErrorKind kind;
    bool logLine;
  };
  const Time at{.unix = 1709629623, .offset = 0};
  // The dated line takes both a Hive source and a failure to connect or of a statement. The other
  // kinds of failure panic for Hive too, and the same two kinds panic for the other sources
  // listed.
  for (const Case& c : std::vector<Case>{
           {DBSourceType::Hive, ErrorKind::Connect, true},
           {DBSourceType::Hive, ErrorKind::Statement, true},
           {DBSourceType::Hive, ErrorKind::Wire, false},
           {DBSourceType::Hive, ErrorKind::Configuration, false},
           {DBSourceType::Hive, ErrorKind::Output, false},
           {DBSourceType::Hive, ErrorKind::Unclassified, false},
           {DBSourceType::MySQL, ErrorKind::Connect, false},
           {DBSourceType::PgSQL, ErrorKind::Statement, false},
           {DBSourceType::Oracle, ErrorKind::Connect, false},
           {DBSourceType::None, ErrorKind::Statement, false},
       }) {
    Error error(c.kind, "it failed");
    std::ostringstream err;
    int status = ReportFailure(c.source, error, err, at);
    // The numbers name the failing row, since the rows have no text of their own.
    SCOPED_TRACE(fmt::format("source {} kind {}", static_cast<int>(c.source),
                             static_cast<int>(c.kind)));
    EXPECT_EQ(status, c.logLine ? 1 : 2);
    // The error is at hand here, so its trace can be compared in full and not just by its first
    // characters.
    EXPECT_EQ(err.str(), c.logLine ? "2024/03/05 09:07:03 it failed\n"
                                   : "panic: it failed\n\n" + error.Trace());
  }
  // One that is no Error brings no trace: the stack where it is reported
  // stands for it.
  std::ostringstream err;
  // Even with Hive as the source this is a panic with status 2, because an exception that is no
  // Error has no kind to look up.
  EXPECT_EQ(ReportFailure(DBSourceType::Hive, std::runtime_error("out of memory"), err, at), 2);
  EXPECT_THAT(err.str(), StartsWith("panic: out of memory\n\n#0 "));
}

TEST_F(DriverTest, EarlierResultsStayWhenTheConfigurationFails) {
  LeaveEarlierResult();
  // The type is compared with its case: "mysql" is accepted and "MySQL" is not.
  WriteConfig("out", "MySQL");
  try {
    RunWith(7);
    FAIL() << "the run should fail";
  } catch (const Error& error) {
    // An exact comparison, since this text is what the user sees as the reason.
    EXPECT_STREQ(error.what(), "Unsupported db source.");
  }
  EXPECT_THAT(OutputFiles(), ElementsAre("earlier.sql"));
}

TEST_F(DriverTest, AGeneratorFailureLeavesTheEarlierResultsAsTheyWere) {
  for (auto failAt : {MemorySource::FailAt::ColumnLine, MemorySource::FailAt::FlinkOptions}) {
    // Each round starts from an empty folder and lets a full run produce the earlier results. They
    // then bear the same names as the files the failing run would write, so a partial replacement
    // would show.
    fs::remove_all(Output());
    RunWith(7);
    std::map<std::string, std::string> earlier;
    for (const std::string& name : OutputFiles()) earlier[name] = Read(Output() / name);
    try {
      RunWith(7, failAt);
      FAIL() << "the run should fail";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr("cannot map column"));
    }
    // Checked with an assertion because back() on an empty list is undefined.
    ASSERT_FALSE(progress_.empty());
    // The selection is mapped before any generator writes; a generator that
    // fails is told as writing, the ones before it (in their order) as
    // done, though all ran side by side.
    EXPECT_THAT(progress_.back(), failAt == MemorySource::FailAt::ColumnLine
                                      ? "Successfully got tables from the source database. "
                                        "Converting them to Corvane DDL..."
                                      : "Writing corvane ddl reults...");
    size_t done = std::count_if(progress_.begin(), progress_.end(), [](const std::string& line) {
      return line.starts_with("Done writing to: ");
    });
    // The Flink generator is the last of three, so the two before it are reported as done. With
    // the failing column mapper no generator gets that far. Being reported as done still does not
    // bring a generator's files into the folder, as the comparison below shows.
    EXPECT_EQ(done, failAt == MemorySource::FailAt::FlinkOptions ? 2u : 0u);
    std::map<std::string, std::string> after;
    for (const std::string& name : OutputFiles()) after[name] = Read(Output() / name);
    EXPECT_EQ(after, earlier) << "nothing of the failed run, nothing of the earlier one lost";
  }
}

TEST_F(DriverTest, ASuccessfulRunReplacesEveryEarlierFileAndLeavesNothingAside) {
  LeaveEarlierResult();
  // What a run killed while writing leaves.
  fs::create_directories(Output() / std::string(StagedOutput::kStagingName));
  // The leftover sits under the staging name itself, with a half-written part file in it. The next
  // run has to clear it away along with the earlier results.
  std::ofstream(Output() / std::string(StagedOutput::kStagingName) / "flink-create.all.sql.part")
      << "half";
  RunWith(2);
  EXPECT_THAT(OutputFiles(), ElementsAre("corvane-create.1.sql", "corvane-create.2.sql",
                                         "corvane-create.all.sql"));
}

TEST_F(DriverTest, OutputDirectoryRules) {
  struct Case {
    std::string outputDir;
    std::string expected;  // relative to the program's directory
  };
  // An empty setting means "result". A leading slash does not make the path absolute: "/data/out"
  // still ends up below the program's folder. In "a//b/./c/../d/" the double slash and the dot
  // vanish, c is cancelled by the dots after it and the last slash is dropped, giving a/b/d.
  for (const Case& c : std::vector<Case>{
           {"", "result"},
           {"out/ddl", "out/ddl"},
           {"/data/out", "data/out"},
           {"a//b/./c/../d/", "a/b/d"},
       }) {
    Config config;
    config.OutputDir = c.outputDir;
    EXPECT_EQ(OutputDirectory(program_, config), dir_ / "bin" / c.expected)
        << c.outputDir;
  }
}

TEST_F(DriverTest, RefusesOutputDirectoriesWhoseRemovalLosesTheInstallation) {
  // Taken from bin, these lead to bin itself (".", "/"), to a folder above it ("..", "../..") or
  // to the folder of the configuration ("conf", "./conf/"). The last one goes down and up again
  // and ends at the parent of bin, so the path has to be resolved before it is judged.
  for (const std::string& outputDir : {".", "..", "../..", "/", "conf", "./conf/",
                                       "bin/../../bin/.."}) {
    LeaveEarlierResult();
    WriteConfig(outputDir);
    try {
      RunWith(7);
      ADD_FAILURE() << "accepted " << outputDir;
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), StartsWith("refusing to use output directory /"))
          << outputDir;
    }
    EXPECT_TRUE(fs::exists(dir_ / "bin" / "conf" / "run.conf"));
    // The refusal comes before anything is removed: neither the configuration nor the results in
    // the usual output folder are lost.
    EXPECT_THAT(OutputFiles(), ElementsAre("earlier.sql"));
  }
}

TEST_F(DriverTest, RefusesTheLogDirectoryAndWhatHoldsIt) {
  // With logs in bin/logs/inner, the three values are its parent, the log folder itself and a
  // folder two levels up. Replacing any of them would take the log with it.
  for (const std::string& outputDir : {"logs", "logs/inner", "."}) {
    fs::create_directories(dir_ / "bin" / "logs" / "inner");
    logDir_ = dir_ / "bin" / "logs" / "inner";
    WriteConfig(outputDir);
    try {
      RunWith(7);
      ADD_FAILURE() << "accepted " << outputDir;
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), StartsWith("refusing to use output directory /")) << outputDir;
    }
    EXPECT_TRUE(fs::exists(logDir_));
  }
  // A neighbour of the log folder does not hold it and is accepted, so sharing a parent is no
  // reason to refuse.
  WriteConfig("logs/beside");
  EXPECT_NO_THROW(RunWith(7));
}

TEST_F(DriverTest, AFactoryWithoutSourceFails) {
  std::string configPath = (dir_ / "bin" / "conf" / "run.conf").string();
  std::vector<std::string> args = {program_, "-c", configPath, "-log_dir", dir_.string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  std::ostringstream out;
  try {
    Config config;
    // No traits are passed here, unlike in RunWith. The factory's null result must end the run
    // before the first progress line, which the check of the empty output confirms.
    cddl::Run(config, static_cast<int>(argv.size()), argv.data(),
              [](const Config&) { return std::unique_ptr<IDBSource>(); }, out,
              Time::Local(1700000000));
    FAIL() << "the run should fail";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "Failed to create db source.");
  }
  EXPECT_EQ(out.str(), "");
}

TEST(ResultFiles, JoinStatementsAndAppearOnlyWhenCommitted) {
  char pattern[] = "/tmp/cddl-write.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  // Reads the folder afresh at each call, so it can be compared before and after a commit. The set
  // puts the names in order.
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename());
    return out;
  };

  {
    ResultFiles files(dir, "p");
    // A statement sent before the first rule goes to the common file and to no rule's file.
    files.ToAll("HEAD");
    files.BeginRule("1");
    files.ToAll("A");
    files.ToRule("A");
    files.ToRule("B");
    files.BeginRule("2");  // a rule without statements
    // Larger than one buffered write.
    std::string big(3 << 20, 'x');
    files.BeginRule("3");
    files.ToRule(big);
    files.ToAll(big);
    // Until the commit, the folder shows nothing under a final name, so a reader cannot take half
    // a result for a whole one.
    for (const std::string& name : names()) EXPECT_TRUE(name.ends_with(".part")) << name;
    files.Commit();
    // Read while the object still exists: it is Commit that makes the files complete and visible,
    // not the destructor. Statements are separated by ";" and an empty line. B is missing because
    // it was sent to the rule alone.
    EXPECT_EQ(Read(dir / "p.all.sql"), "HEAD;\n\nA;\n\n" + big + ";\n");
    EXPECT_EQ(Read(dir / "p.3.sql"), big + ";\n");
  }
  EXPECT_EQ(Read(dir / "p.1.sql"), "A;\n\nB;\n");
  // A rule without statements still gets its file, holding just the final ";" and newline.
  EXPECT_EQ(Read(dir / "p.2.sql"), ";\n");
  EXPECT_EQ(names(), (std::set<std::string>{"p.1.sql", "p.2.sql", "p.3.sql", "p.all.sql"}));

  // A generator that fails leaves none of its files.
  {
    // This block ends without Commit, so the destructor has to remove the part files. The count of
    // 4 afterwards is the first set unchanged.
    ResultFiles files(dir, "q");
    files.BeginRule("1");
    files.ToAll("A");
  }
  EXPECT_EQ(names().size(), 4u);
  // The target folder is not created on the way; a missing one is an error at construction.
  EXPECT_THROW(ResultFiles(dir / "missing", "x"), Error);
  fs::remove_all(dir);
}

// A folder of its own under /tmp, removed at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/cddl-output.XXXXXX";
    // Thrown because a constructor cannot use the ASSERT macros' early return, and going on
    // without a folder would leave the path unset.
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Every entry of `dir` with its text, "/" for a folder.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  // It does not look inside folders, so a staging folder counts as one entry whatever it holds.
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(dir))
    contents[entry.path().filename()] = entry.is_directory() ? "/" : Read(entry.path());
  return contents;
}

void Fill(const fs::path& dir, const std::map<std::string, std::string>& files) {
  fs::create_directories(dir);
  for (const auto& [name, text] : files) std::ofstream(dir / name) << text;
}

// The files go to the staging folder, so the results in the output folder stay as they are until
// Commit.
void Stage(const StagedOutput& output, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) WriteTextFile(text, output.Staging(), name);
}

using namespace std::chrono_literals;

TEST(OutputLock, ASecondRunWaitsThenGivesUpNamingTheDirectoryAndTheHolder) {
  TempDir temp;
  // The folder does not exist yet: taking the lock creates it.
  fs::path dir = temp.path() / "out";
  {
    OutputLock first(dir);
    EXPECT_EQ(Read(dir / OutputLock::kFileName), fmt::format("{}\n", getpid()));
    try {
      // Both takers are in one process, so the lock has to keep them apart there as well. A lock
      // owned by the process would let the second one through.
      OutputLock second(dir, 200ms);
      ADD_FAILURE() << "taken twice";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Output);
      EXPECT_EQ(std::string(error.what()),
                fmt::format("output directory {} is in use by the run with process id {}: gave "
                            "up after waiting 0.2 seconds",
                            dir.string(), getpid()));
    }
    // A failed attempt must not overwrite the holder's process id.
    EXPECT_EQ(Read(dir / OutputLock::kFileName), fmt::format("{}\n", getpid()));
  }
  // Let go, it leaves nothing behind.
  EXPECT_TRUE(fs::is_empty(dir));
  // A limit of 0ms means a single try without waiting, so it succeeds only if the directory is
  // free right now.
  OutputLock again(dir, 0ms);
}

// The holder lets go while another waits, removing the lock file: the one
// waiting holds the directory then, and no third takes it beside it.
TEST(OutputLock, AWaitingRunTakesTheDirectoryWhenTheHolderLetsGo) {
  TempDir temp;
  fs::path dir = temp.path() / "out";
  // Held by pointer so that the thread can let go of it at a chosen moment and not at the end of a
  // scope.
  auto first = std::make_unique<OutputLock>(dir);
  std::thread letGo([&] {
    std::this_thread::sleep_for(300ms);
    first.reset();
  });
  // The limit is far above the 300ms, so a slow machine does not fail the test, while a successful
  // wait ends soon after the release.
  OutputLock second(dir, 30s);
  // A thread has to be joined before its object is destroyed, or the program is terminated.
  letGo.join();
  EXPECT_THROW(OutputLock(dir, 0ms), Error);
}

// The kernel lets go of a killed holder's lock: the next run takes the
// directory at once, though the lock file still names the killed one.
TEST(OutputLock, AKilledHolderNeverBlocksTheNext) {
  TempDir temp;
  fs::path dir = temp.path() / "out";
  // The pipe tells the parent when the child holds the lock. Without it the parent could try first
  // and find the directory free.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputLock held(dir);
    char byte = 1;
    (void)!write(ready[1], &byte, 1);
    // The child keeps the lock until a signal ends it. _exit stands after it so that the child
    // could in no case go on to run the remaining tests.
    pause();
    _exit(0);
  }
  char byte;
  // Blocks until the child's byte arrives, which it writes after taking the lock.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_THROW(OutputLock(dir, 0ms), Error);
  kill(child, SIGKILL);
  // Waits until the child is really gone; right after kill it could still hold the lock, and the
  // try with 0ms below would fail.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(Read(dir / OutputLock::kFileName), fmt::format("{}\n", child));
  OutputLock next(dir, 0ms);
  EXPECT_EQ(Read(dir / OutputLock::kFileName), fmt::format("{}\n", getpid()));
  close(ready[0]);
  close(ready[1]);
}

// a.sql and b.sql are in both sets and get replaced. old.sql has no successor and has to disappear
// with a commit, and c.sql has no predecessor and has to disappear when one is undone.
const std::map<std::string, std::string> kEarlier = {
    {"a.sql", "earlier a"}, {"b.sql", "earlier b"}, {"old.sql", "earlier only"}};
const std::map<std::string, std::string> kNew = {
    {"a.sql", "new a"}, {"b.sql", "new b"}, {"c.sql", "new c"}};

TEST(StagedOutput, ACommitBringsInTheWholeSetAndLeavesNothingElse) {
  TempDir temp;
  fs::path dir = temp.path() / "out";
  Fill(dir, kEarlier);
  {
    StagedOutput output(dir);
    // The folder's name is the staging name followed by a dot and a further part, so it differs
    // from the bare name.
    EXPECT_THAT(output.Staging().filename().string(),
                StartsWith(std::string(StagedOutput::kStagingName) + "."));
    Stage(output, kNew);
    // Three earlier files and two more entries make 5: staging changes none of the results.
    EXPECT_EQ(Contents(dir).size(), kEarlier.size() + 2) << "the staging folder and the lock";
    output.Commit();
  }
  // Compared after the block, when the lock file has been removed too. old.sql is gone, so the
  // folder holds the new set and not a mixture.
  EXPECT_EQ(Contents(dir), kNew);
}

// A name taken by a folder is found before any file moves; a rename
// refused midway puts back every earlier file and removes every new one.
TEST(StagedOutput, ACommitThatCannotFinishLeavesTheEarlierResults) {
  TempDir temp;
  fs::path dir = temp.path() / "out";
  struct Case {
    std::string what;
    // Called after staging and before Commit, so it can damage the staged files as well as the
    // output folder.
    std::function<void(const StagedOutput&)> spoil;
    std::string failure;
    bool folderStays;  // the folder under c.sql's name
  };
  for (const Case& c : std::vector<Case>{
           {"a folder under a result's name",
            [&](const StagedOutput&) { fs::create_directory(dir / "c.sql"); },
            "replace " + (dir / "c.sql").string() + ": Is a directory", true},
           // A staged folder cannot replace the earlier file b.sql, which
           // only the rename finds: a.sql has moved by then.
           {"a rename refused midway",
            [&](const StagedOutput& output) {
              fs::remove(output.Staging() / "b.sql");
              fs::create_directory(output.Staging() / "b.sql");
            },
            "rename " + (dir / "b.sql").string() + ": Not a directory", false},
       }) {
    fs::remove_all(dir);
    Fill(dir, kEarlier);
    {
      StagedOutput output(dir);
      Stage(output, kNew);
      c.spoil(output);
      try {
        output.Commit();
        ADD_FAILURE() << c.what << ": committed";
      } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::Output) << c.what;
        EXPECT_EQ(std::string(error.what()), c.failure) << c.what;
      }
    }
    // All three earlier files must be back with their old text, including old.sql. A folder that
    // the commit did not make is not removed either.
    std::map<std::string, std::string> expected = kEarlier;
    if (c.folderStays) expected["c.sql"] = "/";
    EXPECT_EQ(Contents(dir), expected) << c.what;
  }
}

// A run killed between the steps of its commit, each file brought in being
// one and marking the commit done the last: the next run to hold the
// directory undoes a commit that had not every file in, and finishes one
// that had.
TEST(StagedOutput, TheNextRunSettlesACommitThatAKilledRunLeftHalfDone) {
  TempDir temp;
  fs::path dir = temp.path() / "out";
  // Three files and the final mark make four steps. Steps 1 to 3 stop before the commit is marked
  // as done, step 4 after it.
  for (size_t step = 1; step <= kNew.size() + 1; ++step) {
    fs::remove_all(dir);
    Fill(dir, kEarlier);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set in the child alone, so the parent's own StagedOutput below does not stop. The commit
      // reads it and halts the process at that step.
      setenv("CDDL_TEST_PAUSE_COMMIT", std::to_string(step).c_str(), 1);
      StagedOutput output(dir);
      Stage(output, kNew);
      output.Commit();
      _exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return for a child that has stopped, not just for one that has
    // ended. Had the child run through to _exit, the next check would fail.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "step " << step;
    // SIGKILL also ends a stopped process and gives it no chance to clean up.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Caught halfway: some files new, some earlier.
    std::map<std::string, std::string> caught = Contents(dir);
    EXPECT_EQ(caught["a.sql"], "new a") << "step " << step;
    // Files come in by name: a.sql is new from step 1 on and b.sql from step 2 on. This proves the
    // child was caught midway.
    EXPECT_EQ(caught["b.sql"], step >= 2 ? "new b" : "earlier b") << "step " << step;
    {
      // Taking the directory is enough to settle the old commit. Nothing is staged or committed
      // here, so what follows is the work of the constructor and the destructor alone.
      StagedOutput next(dir, 0ms);
    }
    // Step 4 is beyond the three files, so the new set is kept; after steps 1 to 3 the earlier set
    // is back in full.
    EXPECT_EQ(Contents(dir), step > kNew.size() ? kNew : kEarlier) << "step " << step;
  }
}

// The real program started through a symbolic link: the directory that
// holds the real binary is refused as well as the link's own.
TEST(Program, RefusesTheDirectoryOfTheRealBinary) {
  // Whoever starts the tests has to set this variable to the path of the built program; without it
  // the test fails here.
  const char* binary = std::getenv("CDDL_BINARY");
  ASSERT_NE(binary, nullptr);
  char pattern[] = "/tmp/cddl-link.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "link" / "conf");
  // The program is copied into the temporary folder, so that even a failing check would cost a
  // copy and not the built program.
  fs::copy_file(binary, dir / "real" / "corvane-ddl");
  fs::create_symlink(dir / "real" / "corvane-ddl", dir / "link" / "corvane-ddl");
  std::ofstream(dir / "link" / "conf" / "run.conf")
      << "[db]\nhost=127.0.0.1\nport=1\nuser=u\npassword=p\ntype=mysql\n"
      << "[other]\noutput_dir=../real\nbe_num=3\nuse_decimal_v3=true\n"
      << "[table-rule.1]\ndatabase=d\ntable=t\n";
  // Run through the shell, which sends the two output streams to separate files that can be read
  // afterwards.
  std::string command = (dir / "link" / "corvane-ddl").string() + " -c " +
                        (dir / "link" / "conf" / "run.conf").string() + " -log_dir " +
                        dir.string() + " >" + (dir / "out").string() + " 2>" +
                        (dir / "err").string();
  int status = std::system(command.c_str());
  // Without a normal exit there is no exit status to read, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // "../real" is taken from the folder of the link and leads to the folder of the binary. The
  // message names that resolved path and the reason.
  EXPECT_THAT(Read(dir / "err"),
              StartsWith("panic: refusing to use output directory " + (dir / "real").string() +
                         ": it holds the program"));
  EXPECT_TRUE(fs::exists(dir / "real" / "corvane-ddl"));
  fs::remove_all(dir);
}

// The real program: a configuration error is reported as a panic with
// status 2 and no progress line.
TEST(Program, ReportsAConfigurationErrorAsAPanic) {
  const char* binary = std::getenv("CDDL_BINARY");
  ASSERT_NE(binary, nullptr);
  char pattern[] = "/tmp/cddl-panic.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  // The file has no table rule and an empty output directory as well; the wrong case of the type
  // is what gets reported.
  std::ofstream(dir / "bad.conf") << "[db]\nhost=h\nport=1\nuser=u\npassword=p\ntype=MySQL\n"
                                  << "[other]\noutput_dir=\nbe_num=3\nuse_decimal_v3=true\n";
  std::string command = std::string(binary) + " -c " + (dir / "bad.conf").string() +
                        " -log_dir " + dir.string() + " >" + (dir / "out").string() +
                        " 2>" + (dir / "err").string();
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(Read(dir / "out"), "");
  // The newline in the expected text makes sure that the message ends there. The trace after it is
  // not compared.
  EXPECT_THAT(Read(dir / "err"), StartsWith("panic: Unsupported db source.\n"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cddl

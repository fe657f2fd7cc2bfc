// Catalog snapshots: a round trip keeps every field; damaged, cut or
// foreign snapshots are refused naming the file and what is wrong.
#include "source/snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/error.h"

namespace cddl {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cddl-snapshot.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static CatalogSnapshot Sample() {
    CatalogSnapshot snapshot;
    snapshot.kind = DBSourceType::Oracle;
    Table& table = snapshot.tables.emplace_back();
    table.TABLE_CATALOG = "ORCLPDB1";
    table.TABLE_SCHEMA = "APP";
    table.TABLE_NAME = "it's \"odd\" \\ ünï";
    table.DATA_LENGTH = UINT64_MAX;
    table.CREATE_TIME = Time{1700000000, 3600};
    snapshot.tables.emplace_back();  // every field at its zero value
    Column& column = snapshot.columns.emplace_back();
    column.COLUMN_NAME = "ID";
    column.COLUMN_DEFAULT = "";
    column.IsInSortingKey = true;
    column.DEFAULT_KIND = "MATERIALIZED";
    snapshot.columns.emplace_back().COLUMN_DEFAULT.reset();
    KeyColumnUsage& key = snapshot.keyColumns.emplace_back();
    key.CONSTRAINT_NAME = "PRIMARY";
    key.ORDINAL_POSITION = 2;
    snapshot.facts = {{"oracle.version", "Oracle Database 19c"}};
    snapshot.databases = DatabaseListing{.listed = {"APP", "HR", "it's"}, .read = {"APP"}};
    return snapshot;
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::string Written() const {
    std::ifstream in(Path("s.json"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Rewrite(const std::string& text) const { std::ofstream(Path("s.json")) << text; }
  std::string Refusal(DBSourceType kind = DBSourceType::Oracle) const {
    try {
      ReadCatalogSnapshot(Path("s.json"), kind);
    } catch (const Error& error) {
      return error.what();
    }
    return "read";
  }

  fs::path dir_;
};

template <class R>
void ExpectSameFields(const R& a, const R& b) {
  for (const Field<R>& field : R::Fields())
    std::visit([&](auto member) { EXPECT_EQ(a.*member, b.*member) << field.fieldName; },
               field.member);
}

TEST_F(SnapshotTest, RoundTripKeepsEveryField) {
  CatalogSnapshot written = Sample();
  WriteCatalogSnapshot(Path("s.json"), written);
  struct stat info {};
  ASSERT_EQ(stat(Path("s.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "the temporary file is gone";

  CatalogSnapshot read = ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle);
  ASSERT_EQ(read.tables.size(), 2u);
  ASSERT_EQ(read.columns.size(), 2u);
  ASSERT_EQ(read.keyColumns.size(), 1u);
  for (size_t i = 0; i < 2; ++i) ExpectSameFields(read.tables[i], written.tables[i]);
  for (size_t i = 0; i < 2; ++i) ExpectSameFields(read.columns[i], written.columns[i]);
  ExpectSameFields(read.keyColumns[0], written.keyColumns[0]);
  EXPECT_EQ(read.facts, written.facts);
  ASSERT_TRUE(read.databases);
  EXPECT_EQ(read.databases->listed, written.databases->listed);
  EXPECT_EQ(read.databases->read, written.databases->read);

  // Sources that read every database they list write no listing.
  written.databases.reset();
  WriteCatalogSnapshot(Path("s.json"), written);
  EXPECT_FALSE(ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle).databases);
}

TEST_F(SnapshotTest, AFieldReadSinceItWasWrittenReadsAsEmpty) {
  WriteCatalogSnapshot(Path("s.json"), Sample());
  std::string text = Written();
  const std::string field = "\"DEFAULT_KIND\": \"MATERIALIZED\",";
  size_t at = text.find(field);
  ASSERT_NE(at, std::string::npos);
  Rewrite(text.erase(at, field.size()));
  CatalogSnapshot read = ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle);
  EXPECT_EQ(read.columns[0].DEFAULT_KIND, "");
  EXPECT_EQ(read.columns[0].COLUMN_NAME, "ID");
}

TEST_F(SnapshotTest, RefusesWhatItCannotTrust) {
  WriteCatalogSnapshot(Path("s.json"), Sample());
  const std::string good = Written();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string text;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{
           {"cut short", good.substr(0, good.size() / 2), "not a whole JSON document"},
           {"empty", "", "not a whole JSON document"},
           {"another document", "{\"a\": 1}", "not a catalog snapshot"},
           {"unknown version", replaced("\"version\": 1", "\"version\": 7"),
            "format version 7 is not 1"},
           {"a number as text", replaced("\"DATA_LENGTH\": 18446744073709551615",
                                         "\"DATA_LENGTH\": \"many\""),
            "tables[0].DATA_LENGTH: expected an unsigned number, found string"},
           {"a negative size", replaced("\"ORDINAL_POSITION\": 2", "\"ORDINAL_POSITION\": -2"),
            "key_columns[0].ORDINAL_POSITION: expected an unsigned number"},
           {"a field missing", replaced("\"TABLE_COMMENT\"", "\"TABLE_COMMENTS\""),
            "tables[0].TABLE_COMMENT: missing"},
           {"a damaged time", replaced("\"offset\": 3600", "\"offset\": \"CET\""),
            "tables[0].CREATE_TIME: expected a time"},
           {"a fact not text", replaced("\"oracle.version\": \"Oracle Database 19c\"",
                                        "\"oracle.version\": 19"),
            "facts.oracle.version: expected a text"},
           {"a listed name not text", replaced("\"HR\"", "7"),
            "databases.listed[1]: expected a text"},
           {"no list of the read", replaced("\"read\"", "\"reads\""),
            "databases.read is missing or not a list"},
       }) {
    Rewrite(c.text);
    std::string refusal = Refusal();
    EXPECT_THAT(refusal, StartsWith("catalog snapshot " + Path("s.json") + ": ")) << c.name;
    EXPECT_THAT(refusal, HasSubstr(c.why)) << c.name;
  }
  Rewrite(good);
  EXPECT_THAT(Refusal(DBSourceType::MySQL),
              HasSubstr("it holds a oracle catalog, the configuration names a mysql source"));
  fs::remove(Path("s.json"));
  EXPECT_THAT(Refusal(), HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace cddl

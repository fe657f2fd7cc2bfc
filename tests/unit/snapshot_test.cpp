// Catalog snapshots: a round trip keeps every field; the earlier writer's
// layout still reads; damaged, cut, foreign snapshots and those holding a
// record twice are refused naming the file, what is wrong and where.
#include "source/snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/error.h"

namespace cddl {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Gives each test a fresh directory, so that counting its entries tells whether a writer left a
// file behind. The helpers share one file name, s.json: Written and Rewrite let a test edit the
// bytes a writer produced, and Refusal reads the result back.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/cddl-snapshot.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Holds values that are hard to carry: quotes, a backslash and non-ASCII letters, the largest
  // unsigned 64-bit number, a time with an offset, an empty default beside an absent one. Tests
  // below count on the positions: tables[0] and columns[0] are filled, tables[1] and columns[1]
  // are left nearly or wholly empty.
  static CatalogSnapshot Sample() {
    CatalogSnapshot snapshot;
    snapshot.kind = DBSourceType::Oracle;
    Table& table = snapshot.tables.emplace_back();
    table.TABLE_CATALOG = "ORCLPDB1";
    table.TABLE_SCHEMA = "APP";
    table.TABLE_NAME = "it's \"odd\" \\ ünï";
    table.DATA_LENGTH = UINT64_MAX;
    table.CREATE_TIME = Time{1700000000, 3600};
    table.PARTITION_PARENT_SCHEMA = "APP";
    table.PARTITION_PARENT_NAME = "EVENTS";
    table.IS_PARTITIONED = true;
    table.IS_UNLOGGED = true;
    snapshot.tables.emplace_back();  // every field at its zero value
    Column& column = snapshot.columns.emplace_back();
    column.COLUMN_NAME = "ID";
    // Present but empty, unlike the reset default of the next column; the round trip must keep the
    // two apart.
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
  // The stream is a temporary, closed and so flushed at the end of the statement, before a read
  // can follow.
  void Rewrite(const std::string& text) const { std::ofstream(Path("s.json")) << text; }
  // Returns the message of the Error the read throws, or "read" when the snapshot reads, so that a
  // missing refusal shows up as a text that does not match. An exception of another type is not
  // caught and fails the test.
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

// The pointers lead into the caller's deque, which must stay alive and unchanged while they are in
// use.
template <class R>
std::vector<const R*> Addresses(const std::deque<R>& records) {
  std::vector<const R*> out;
  for (const R& record : records) out.push_back(&record);
  return out;
}

// As a run writes one: the records, then what is settled after them.
void Write(const std::string& path, const CatalogSnapshot& snapshot) {
  SnapshotWriter writer(path);
  writer.Records(snapshot.kind, Addresses(snapshot.tables), Addresses(snapshot.columns),
                 Addresses(snapshot.keyColumns));
  writer.Finish(snapshot.databases, snapshot.facts);
}

// Walks R::Fields(), so a field added to that list is compared with no change here, and one left
// out of it is not compared at all. The member pointers differ in type from field to field, hence
// the visit.
template <class R>
void ExpectSameFields(const R& a, const R& b) {
  for (const Field<R>& field : R::Fields())
    std::visit([&](auto member) { EXPECT_EQ(a.*member, b.*member) << field.fieldName; },
               field.member);
}

template <class R>
void ExpectSameRecords(const std::deque<R>& read, const std::deque<R>& written) {
  // Returns from this helper only, which is enough to keep written[i] in range when the counts
  // differ; the caller goes on with the other records.
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) ExpectSameFields(read[i], written[i]);
}

void ExpectSame(const CatalogSnapshot& read, const CatalogSnapshot& written) {
  EXPECT_EQ(read.kind, written.kind);
  ExpectSameRecords(read.tables, written.tables);
  ExpectSameRecords(read.columns, written.columns);
  ExpectSameRecords(read.keyColumns, written.keyColumns);
  EXPECT_EQ(read.facts, written.facts);
  // Only the read listing is checked before both are dereferenced, so the written snapshot passed
  // in must have one, as Sample does.
  ASSERT_TRUE(read.databases);
  EXPECT_EQ(read.databases->listed, written.databases->listed);
  EXPECT_EQ(read.databases->read, written.databases->read);
}

TEST_F(SnapshotTest, RoundTripKeepsEveryField) {
  CatalogSnapshot written = Sample();
  Write(Path("s.json"), written);
  struct stat info {};
  ASSERT_EQ(stat(Path("s.json").c_str(), &info), 0);
  // The mask drops the file type bits; what is left must let the owner read and write and nobody
  // else do either.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "the temporary file is gone";

  ExpectSame(ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle), written);

  // Sources that read every database they list write no listing.
  written.databases.reset();
  Write(Path("s.json"), written);
  EXPECT_FALSE(ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle).databases);
}

TEST_F(SnapshotTest, AFieldReadSinceItWasWrittenReadsAsEmpty) {
  Write(Path("s.json"), Sample());
  std::string text = Written();
  // The comma goes with the field, so the rest is still well-formed JSON and the read meets a
  // missing field, not a damaged document. Only columns[0] has this value.
  const std::string field = "\"DEFAULT_KIND\": \"MATERIALIZED\",";
  size_t at = text.find(field);
  ASSERT_NE(at, std::string::npos);
  Rewrite(text.erase(at, field.size()));
  CatalogSnapshot read = ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle);
  EXPECT_EQ(read.columns[0].DEFAULT_KIND, "");
  EXPECT_EQ(read.columns[0].COLUMN_NAME, "ID");
}

// A snapshot of a build that did not read partitions and unlogged tables:
// its tables are neither.
TEST_F(SnapshotTest, TablesOfAnEarlierSnapshotAreNoPartitions) {
  Write(Path("s.json"), Sample());
  std::string text = Written();
  // Each field goes with the comma and line break before it, which keeps the document well-formed
  // even if it is the last of its record. The values occur in tables[0] alone, so tables[1] keeps
  // its four fields and one document holds tables of both sorts.
  for (const std::string field :
       {",\n   \"PARTITION_PARENT_SCHEMA\": \"APP\"", ",\n   \"PARTITION_PARENT_NAME\": \"EVENTS\"",
        ",\n   \"IS_PARTITIONED\": true", ",\n   \"IS_UNLOGGED\": true"}) {
    size_t at = text.find(field);
    ASSERT_NE(at, std::string::npos) << field;
    text.erase(at, field.size());
  }
  Rewrite(text);
  CatalogSnapshot read = ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle);
  EXPECT_EQ(read.tables[0].PARTITION_PARENT_NAME, "");
  EXPECT_EQ(read.tables[0].PARTITION_PARENT_SCHEMA, "");
  EXPECT_FALSE(read.tables[0].IS_PARTITIONED);
  EXPECT_FALSE(read.tables[0].IS_UNLOGGED);
  EXPECT_EQ(read.tables[0].TABLE_NAME, Sample().tables[0].TABLE_NAME);
}

// Each case of the table spoils one place of a good snapshot and expects the message to start with
// the file and give the place as a path: "HR" is the second name listed, hence
// databases.listed[1]. Misspelling the key TABLE_COMMENT makes that field missing, and it is
// required, unlike DEFAULT_KIND and the partition fields above, which read as empty when absent.
TEST_F(SnapshotTest, RefusesWhatItCannotTrust) {
  Write(Path("s.json"), Sample());
  const std::string good = Written();
  // Starts from the good text each time, so damage does not add up from case to case, and replaces
  // the first match only. ASSERT cannot be used in a lambda that returns a string; if the text is
  // not found, replace throws std::out_of_range and the test ends there.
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
  // The good text is back, so the next refusal can only come from the kind asked for, and the one
  // after it from the file being gone.
  Rewrite(good);
  EXPECT_THAT(Refusal(DBSourceType::MySQL),
              HasSubstr("it holds a oracle catalog, the configuration names a mysql source"));
  fs::remove(Path("s.json"));
  EXPECT_THAT(Refusal(), HasSubstr("No such file or directory"));
}

// The whole-document writer before this one sorted every object's members,
// which puts the records before the version. Such snapshots still read,
// and one of another version or kind is refused for that whatever its
// records hold.
TEST_F(SnapshotTest, TheEarlierLayoutReads) {
  CatalogSnapshot written = Sample();
  Write(Path("s.json"), written);
  // nlohmann::json keeps an object's members sorted by key, so parsing and dumping again yields
  // that layout. The assertion on "columns" and "version" makes sure the records really do come
  // first.
  nlohmann::json document = nlohmann::json::parse(Written());
  Rewrite(document.dump(1) + "\n");
  ASSERT_LT(Written().find("\"columns\""), Written().find("\"version\""));
  ExpectSame(ReadCatalogSnapshot(Path("s.json"), DBSourceType::Oracle), written);

  // This damage stays in for all three cases. The reader meets it before it meets the version or
  // the source, yet the first two cases must report those, so a bad record cannot be thrown at
  // once; only with version 1 and source oracle does the record's own fault come out.
  document["columns"][1]["ORDINAL_POSITION"] = "first";
  struct Case {
    const char* name;
    nlohmann::json version;
    const char* source;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{
           {"another version", 7, "oracle", "format version 7 is not 1"},
           {"another kind", 1, "mysql", "it holds a mysql catalog"},
           {"a damaged record", 1, "oracle",
            "columns[1].ORDINAL_POSITION: expected an unsigned number, found string"},
       }) {
    document["version"] = c.version;
    document["source"] = c.source;
    Rewrite(document.dump(1));
    EXPECT_THAT(Refusal(), HasSubstr(c.why)) << c.name;
  }
}

// Every cut of a snapshot, between two records or inside one, is refused
// naming the file and where it ends.
TEST_F(SnapshotTest, EveryCutIsRefused) {
  Write(Path("s.json"), Sample());
  const std::string whole = Written();
  const std::string prefix = "catalog snapshot " + Path("s.json") +
                             ": not a whole JSON document (cut short or damaged): it ends after ";
  // Only the line feed after the document's last brace may go.
  size_t last = whole.rfind('}');
  // The longest prefix tried, of length last, lacks just the final brace and must still be
  // refused; last + 1 would be the whole document. Length 0 is the empty file, refused in the same
  // words.
  for (size_t length = 0; length <= last; ++length) {
    Rewrite(whole.substr(0, length));
    // Stops at the first length that fails, as one fault could otherwise repeat for thousands of
    // lengths.
    ASSERT_THAT(Refusal(), StartsWith(prefix)) << "cut after " << length << " bytes";
  }
  // Cuts right behind match number nth, counted from 0, and returns the refusal. The search
  // resumes one character past the previous match, so nth = 1 takes the second one.
  auto cutAfter = [&](const std::string& text, size_t nth) {
    size_t at = 0;
    for (size_t i = 0; i <= nth; ++i) at = whole.find(text, i == 0 ? 0 : at + 1);
    EXPECT_NE(at, std::string::npos) << text;
    Rewrite(whole.substr(0, at + text.size()));
    return Refusal();
  };
  // The record just closed is complete, so the place named is the next one, although even the
  // comma after tables[0] is cut off.
  EXPECT_THAT(cutAfter("\n  }", 0), EndsWith(", in tables[1]")) << "after the first table";
  // The comma picks out records that have a successor. The first such brace closes tables[0];
  // tables[1] is the last table and has no comma, so the second one closes columns[0] and the text
  // ends where columns[1] would begin.
  EXPECT_THAT(cutAfter("\n  },", 1), EndsWith(", in columns[1]")) << "after the first column";
  // Inside a value the path goes down to the field. In the next check the value and its comma are
  // complete, no field is open, and the path stops at the record.
  EXPECT_THAT(cutAfter("\"COLUMN_NAME\": \"I", 0), EndsWith(", in columns[0].COLUMN_NAME"))
      << "inside a column's field";
  EXPECT_THAT(cutAfter("\"COLUMN_NAME\": \"ID\",", 0), EndsWith(", in columns[0]"))
      << "between a column's fields";
  // A time is an object of its own, but the path stops at the field holding it and does not name
  // "unix".
  EXPECT_THAT(cutAfter("\"unix\": 1700000000", 0), EndsWith(", in tables[0].CREATE_TIME"))
      << "inside a time";
  EXPECT_THAT(cutAfter("\"CONSTRAINT_NAME\": \"PRIM", 0),
              EndsWith(", in key_columns[0].CONSTRAINT_NAME"))
      << "inside a key column";
  EXPECT_THAT(cutAfter("\"HR", 0), EndsWith(", in databases.listed[1]"))
      << "inside the listing";
}

// A table, a column or a key column twice would be written twice, in a
// statement no server takes: refused, naming the table and the records.
TEST_F(SnapshotTest, ARecordTwiceIsRefused) {
  // Gives the columns and the key column a table, which the messages quote, and columns[1] a name.
  // Unchanged, this snapshot has no record twice, so a refusal comes from what the case did to it.
  auto sample = [] {
    CatalogSnapshot snapshot = Sample();
    for (Column& column : snapshot.columns) {
      column.TABLE_CATALOG = "ORCLPDB1";
      column.TABLE_SCHEMA = "APP";
      column.TABLE_NAME = "T";
    }
    snapshot.columns[1].COLUMN_NAME = "NAME";
    KeyColumnUsage& key = snapshot.keyColumns[0];
    key.TABLE_CATALOG = "ORCLPDB1";
    key.TABLE_SCHEMA = "APP";
    key.TABLE_NAME = "T";
    key.COLUMN_NAME = "ID";
    return snapshot;
  };
  struct Case {
    const char* name;
    std::function<void(CatalogSnapshot&)> change;
    std::string why;  // empty: it reads
  };
  for (const Case& c : std::vector<Case>{
           {"a column twice",
            [](CatalogSnapshot& s) { s.columns.insert(s.columns.begin() + 1, s.columns[0]); },
            "columns[1] repeats columns[0]: column \"ID\" of table ORCLPDB1.APP.T is there twice"},
           {"a column twice, apart",
            [](CatalogSnapshot& s) {
              // Appends NAME and then ID again, so columns[2] repeats columns[1] and columns[3]
              // repeats columns[0]. The repeat met first in reading order is reported, not the one
              // whose original comes first, and another ordinal position does not make it another
              // column.
              s.columns.push_back(s.columns[1]);
              s.columns.back().ORDINAL_POSITION = 9;
              s.columns.push_back(s.columns[0]);
            },
            "columns[2] repeats columns[1]: column \"NAME\""},
           {"a table twice",
            [](CatalogSnapshot& s) {
              // A different comment does not make it another table, since the names are the same.
              s.tables.push_back(s.tables[0]);
              s.tables.back().TABLE_COMMENT = "another comment";
            },
            "tables[2] repeats tables[0]: table ORCLPDB1.APP.it's \"odd\" \\ ünï is there twice"},
           {"a key column twice",
            [](CatalogSnapshot& s) { s.keyColumns.push_back(s.keyColumns[0]); },
            "key_columns[1] repeats key_columns[0]: column \"ID\" of key \"PRIMARY\" of table "
            "ORCLPDB1.APP.T is there twice"},
           {"a column in two keys",
            [](CatalogSnapshot& s) {
              // The key's name counts as well: ID may stand in both PRIMARY and UK_ID.
              s.keyColumns.push_back(s.keyColumns[0]);
              s.keyColumns.back().CONSTRAINT_NAME = "UK_ID";
            },
            ""},
           {"a column of the same name in another table",
            [](CatalogSnapshot& s) {
              // The column is again ID but its table is U, and column names need to differ only
              // within a table.
              s.columns.push_back(s.columns[0]);
              s.columns.back().TABLE_NAME = "U";
            },
            ""},
       }) {
    CatalogSnapshot snapshot = sample();
    c.change(snapshot);
    // The writer takes a repeated record without complaint; the refusal comes from the read.
    Write(Path("s.json"), snapshot);
    std::string refusal = Refusal();
    if (c.why.empty()) {
      EXPECT_EQ(refusal, "read") << c.name;
      continue;
    }
    EXPECT_THAT(refusal, StartsWith("catalog snapshot " + Path("s.json") + ": ")) << c.name;
    EXPECT_THAT(refusal, HasSubstr(c.why)) << c.name;
  }
}

// Until Finish the earlier snapshot stays; a writer dropped unfinished, or
// one refused a text JSON cannot hold, leaves no file of its own.
TEST_F(SnapshotTest, AnUnfinishedWriterLeavesTheEarlierSnapshot) {
  Write(Path("s.json"), Sample());
  const std::string earlier = Written();
  CatalogSnapshot other = Sample();
  // One table fewer, so that a file replaced too early would differ from the earlier text.
  other.tables.pop_back();
  {
    // Destroyed at the end of this block without Finish. The check inside the block runs while the
    // writer is alive and has been given its records, when s.json must still be the earlier
    // snapshot.
    SnapshotWriter writer(Path("s.json"));
    writer.Records(other.kind, Addresses(other.tables), Addresses(other.columns),
                   Addresses(other.keyColumns));
    EXPECT_EQ(Written(), earlier);
  }
  // The byte E9 opens a three-byte character in UTF-8, and here the text ends right after it. The
  // table in the message reads ".." because Sample leaves this column's catalog, schema and table
  // name empty, and only the dots between them remain.
  other.columns[1].COLUMN_COMMENT = "caf\xE9";
  try {
    Write(Path("s.json"), other);
    ADD_FAILURE() << "a comment that is not UTF-8 was written";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "catalog snapshot " + Path("s.json") +
                  ": columns[1].COLUMN_COMMENT of table .. is not UTF-8 text");
  }
  EXPECT_EQ(Written(), earlier);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace cddl

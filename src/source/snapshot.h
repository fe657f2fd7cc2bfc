// Catalog snapshots: everything the generators need from a source, written
// after a live catalog read (-dump_catalog) and read back to run without
// connecting (-from_catalog), giving the same result files byte for byte.
//
// A snapshot is one JSON document: the format and its version, the source
// kind, the records as the source read them (every field; times with their
// zone offset), the databases listed and read, and the facts the source
// looked up on the server for the generators (a TiDB placement driver
// address, an Oracle version banner). It never holds the password. The
// members may come in any order; the writer puts the format, the version and
// the kind first, then the records, then what is settled after them.
//
// Both directions stream: the writer writes record by record from the
// records in hand, the reader fills records as it reads, so neither holds
// the document in memory.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/types.h"
#include "model/column.h"
#include "model/key_column_usage.h"
#include "model/table.h"

namespace cddl {

// The databases the server listed, and those of them whose catalog was read
// because a rule could select their tables.
struct DatabaseListing {
  std::vector<std::string> listed;
  std::vector<std::string> read;
};

struct CatalogSnapshot {
  DBSourceType kind = DBSourceType::None;
  std::deque<Table> tables;
  std::deque<Column> columns;
  std::deque<KeyColumnUsage> keyColumns;
  std::map<std::string, std::string> facts;
  // Absent where the source reads every database it lists.
  std::optional<DatabaseListing> databases;
};

// Writes a snapshot beside `path` as it goes and brings it in whole: until
// Finish the earlier file at `path`, if any, stays as it was, and a writer
// dropped unfinished removes what it wrote. The file is readable by its
// owner only. Every call throws Error naming the file.
class SnapshotWriter {
 public:
  // Creates the temporary file beside `path`.
  explicit SnapshotWriter(std::string path);
  ~SnapshotWriter();
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  // The head and the records, once. A text that is not UTF-8 is refused,
  // naming the record and the field.
  void Records(DBSourceType kind, std::span<const Table* const> tables,
               std::span<const Column* const> columns,
               std::span<const KeyColumnUsage* const> keyColumns);
  // What was settled after the records; then the file is synced and
  // renamed into place.
  void Finish(const std::optional<DatabaseListing>& databases,
              const std::map<std::string, std::string>& facts);

 private:
  void flush();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  std::string buffer_;
};

// Reads a snapshot, refusing one of another format version, one that is
// cut short or damaged, one of another source kind than `expected`, and one
// that holds a table, a column or a key column twice, with an error naming
// the file, what is wrong and where.
CatalogSnapshot ReadCatalogSnapshot(const std::string& path, DBSourceType expected);

}  // namespace cddl

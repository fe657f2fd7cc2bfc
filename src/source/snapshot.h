// Catalog snapshots: everything the generators need from a source, written
// after a live catalog read (-dump_catalog) and read back to run without
// connecting (-from_catalog), giving the same result files byte for byte.
//
// A snapshot is one JSON document: the format and its version, the source
// kind, the records as the source read them (every field; times with their
// zone offset), and the facts the source looked up on the server for the
// generators (a TiDB placement driver address, an Oracle version banner).
// It never holds the password.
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

// Writes the snapshot to `path` through a temporary file renamed into
// place, readable by its owner only. Throws Error naming the path.
void WriteCatalogSnapshot(const std::string& path, const CatalogSnapshot& snapshot);

// Reads a snapshot, refusing one of another format version, one that is
// cut short or damaged, and one of another source kind than `expected`,
// with an error naming the file and what is wrong.
CatalogSnapshot ReadCatalogSnapshot(const std::string& path, DBSourceType expected);

}  // namespace cddl

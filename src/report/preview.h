// The preview of a run (-list): what the configuration selects and how each
// selected table will be built, without writing anything.
#pragma once

#include <string>

#include "conf/config.h"
#include "map/table.h"

namespace cddl {

// A header and one tab-separated line per selected table (rule, source,
// target_table, key, distributed_by, buckets, partitioning, columns, notes),
// then one "# " line for every rule that selects no table, for every table
// more than one rule matched, and the count of tables read and selected.
std::string ListSelection(const Config& config, const MappedSelection& selection,
                          const SelectionSummary& summary);

}  // namespace cddl

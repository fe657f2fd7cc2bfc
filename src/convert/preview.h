// The preview of a run (-list): what the configuration selects and how each
// selected table will be built, without writing anything.
#pragma once

#include <memory>
#include <string>

#include "common/time.h"
#include "conf/config.h"
#include "convert/mapping.h"
#include "source/base.h"

namespace cddl {

// A header and one tab-separated line per selected table (rule, source,
// target_table, key, distributed_by, buckets, partitioning, columns, notes),
// then one "# " line for every rule that selects no table, for every table
// more than one rule matched, and the count of tables read and selected.
// Throws Error as the run would: a column that cannot be mapped, a type
// rule that gives a key column a type no key can have.
std::string ListSelection(const Config& config, IDBSourceProvider& provider, const Time& now,
                          std::shared_ptr<const ColumnMapping> mapping);

}  // namespace cddl

// A record's table of fields by catalog column name: the one mechanism that
// fills catalog records from result rows (see db/scan.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/shared_text.h"
#include "common/time.h"

namespace cddl {

template <class R>
struct Field {
  std::string_view catalogName;  // the catalog column, such as "table_name"
  std::string_view fieldName;    // the record's field, such as "TABLE_NAME"
  std::variant<std::string R::*, SharedText R::*, uint64_t R::*, bool R::*, Time R::*,
               std::optional<std::string> R::*>
      member;
  // Absent from snapshots written before the field was read; such a
  // snapshot reads it as its zero value.
  bool addedLater = false;
};

}  // namespace cddl

// The column a default reader is given, from an input of NUL-separated
// texts: its type name, its default text, then the kind of its default
// (ClickHouse's DEFAULT, MATERIALIZED or ALIAS); a missing default is the
// catalog's NULL (no default).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fields.h"
#include "model/column.h"

namespace cddl::fuzz {

inline Column ColumnFrom(const uint8_t* data, size_t size) {
  std::vector<std::string_view> texts = SplitAtNul(data, size);
  Column column;
  column.COLUMN_NAME = "c";
  if (!texts.empty()) column.DATA_TYPE = column.COLUMN_TYPE = texts[0];
  if (texts.size() > 1) column.COLUMN_DEFAULT = std::string(texts[1]);
  if (texts.size() > 2) column.DEFAULT_KIND = texts[2];
  return column;
}

}  // namespace cddl::fuzz

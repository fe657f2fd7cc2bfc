// The column lines rendered from a mapped column, for the mapping tests.
#pragma once

#include <string>

#include "model/mapped.h"
#include "render/columns.h"

namespace cddl::testing {

inline std::string CorvaneLine(const MappedColumn& column) {
  std::string line;
  AppendCorvaneColumnLine(line, column);
  return line;
}

inline std::string FlinkLine(const MappedColumn& column) {
  std::string line;
  AppendFlinkColumnLine(line, column);
  return line;
}

}  // namespace cddl::testing

/*
 * Builds CSV rows at the end of the caller's string, field by field.
 */
#include "common/csv.h"

namespace cddl::csv {

void AppendField(std::string& out, std::string_view field, bool last) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
  } else {
    out += '"';
    for (char c : field) {
      // For example, a"b comes out as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += last ? "\r\n" : ",";
}

}  // namespace cddl::csv

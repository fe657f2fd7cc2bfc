// Writing RFC 4180 CSV: the reports beside the scripts are read by
// spreadsheets and scripts alike.
#pragma once

#include <string>
#include <string_view>

namespace cddl::csv {

// Appends one field, between double quotes (each one in it doubled) when it
// holds a comma, a double quote or a line break, then a comma, or the CRLF
// that ends the row when `last`.
void AppendField(std::string& out, std::string_view field, bool last = false);

}  // namespace cddl::csv

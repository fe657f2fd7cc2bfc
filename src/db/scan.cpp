/*
 * Turns result column texts into record fields. FillRecord picks the setter by the field's type.
 */
#include "db/scan.h"

#include <charconv>

namespace cddl::detail {

void SetText(std::string& field, std::string_view value) { field.assign(value); }

// Overflow, a sign or trailing text ("12.5" stops after 12) leaves the field as it was.
void SetUnsigned(uint64_t& field, std::string_view value) {
  uint64_t number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // A text that is no unsigned number keeps the zero value.
  if (error == std::errc() && end == value.data() + value.size()) field = number;
}

// Always assigns: a text outside this list, "T" included, gives false.
void SetBool(bool& field, std::string_view value) {
  field = value == "1" || value == "t" || value == "true" || value == "TRUE" ||
          value == "True";
}

void SetTime(Time& field, std::string_view value) {
  if (auto civil = ParseDateTime(value)) field = Time::FromLocalCivil(*civil);
  else if (auto date = ParseDate(value)) field = Time::FromLocalCivil(*date);
}

}  // namespace cddl::detail

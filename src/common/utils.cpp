// Placeholder until the pattern engines land.
#include "common/utils.h"

namespace cddl {
bool RegMatchString(std::string_view, std::string_view) { return false; }
std::optional<std::string> PatternError(std::string_view) { return std::nullopt; }
std::string LongestCommonXfix(const std::vector<std::string>&, bool) { return {}; }
}  // namespace cddl

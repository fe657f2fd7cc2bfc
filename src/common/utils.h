// Pattern matching and common prefixes for the table rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cddl {

// Whether `pattern` matches anywhere in `text`: RE2 syntax first, then the
// backtracking engine for what RE2 refuses (lookaround, backreferences).
// A pattern neither engine accepts, or a matching error, is no match.
// Compiled patterns are cached by their text.
bool RegMatchString(std::string_view pattern, std::string_view text);

// Why neither engine accepts `pattern`; nullopt when one of them does.
std::optional<std::string> PatternError(std::string_view pattern);

// The common prefix (prefix true) or suffix of the texts, cut at the first
// difference within the shorter of each pair.
std::string LongestCommonXfix(const std::vector<std::string>& texts, bool prefix);

}  // namespace cddl

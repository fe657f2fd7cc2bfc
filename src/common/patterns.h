// Pattern matching for the table rules.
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

// A compiled pattern from the cache behind RegMatchString. Entries are never
// evicted, so a reference stays valid for the life of the process; holding
// one spares the cache lookup when one pattern is tested against many texts.
// Matching through it is safe from any thread.
class CompiledPattern;
const CompiledPattern& CompilePattern(std::string_view pattern);
bool MatchPattern(const CompiledPattern& pattern, std::string_view text);

// A pattern that matches exactly one of `texts` (at least one), each taken
// literally: the one text, or "(a|b|...)", with a backslash before every
// character that means something in a pattern.
std::string AnyOfPattern(const std::vector<std::string_view>& texts);

}  // namespace cddl

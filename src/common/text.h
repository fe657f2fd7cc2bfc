// Plain text operations shared by the configuration and the rule matching.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cddl {

// The common prefix (prefix true) or suffix of the texts, cut at the first
// difference within the shorter of each pair.
std::string LongestCommonXfix(const std::vector<std::string>& texts, bool prefix);

// `text` with every occurrence of `from` replaced by `to`, left to right;
// an empty `from` leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The same, appended to `out`, without a string of its own.
void AppendReplaced(std::string& out, std::string_view text, std::string_view from,
                    std::string_view to);

// Whether the texts are equal when ASCII letters are compared without
// regard to case (catalog column names).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The text with its ASCII capitals in lower case; other bytes as they are.
std::string ToLowerAscii(std::string_view text);
// The text with its ASCII small letters in capitals.
std::string ToUpperAscii(std::string_view text);

// The text without the blanks (spaces) at either end.
std::string_view TrimBlanks(std::string_view text);

// A type's name as a catalog spells it with its arguments ("NUMBER(10, 2)",
// " timestamp(6) "): the part before "(", without blanks around it, in
// lower case.
std::string TypeNameOf(std::string_view type);

}  // namespace cddl

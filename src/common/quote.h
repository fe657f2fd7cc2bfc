// Quoting of names and texts placed in generated SQL, written once for the
// sources and the generators alike. The Append forms write into a growing
// statement without a temporary.
//
// QuoteName: the name between backquotes, each backquote in it doubled.
// EscapeDoubleQuoted: each backslash and double quote preceded by a
//   backslash, for texts placed between double quotes.
// EscapeSingleQuoted: each single quote doubled, for texts between single
//   quotes.
// EncodeComment: escaped as between double quotes, with each line feed and
//   carriage return turned into a blank.
// IsPlainName: only ASCII letters, digits and underscores, not starting with
//   a digit: a name every SQL dialect reads unquoted.
#pragma once

#include <string>
#include <string_view>

namespace cddl {

void AppendQuotedName(std::string& out, std::string_view name);
void AppendDoubleQuotedEscaped(std::string& out, std::string_view text);
void AppendSingleQuotedEscaped(std::string& out, std::string_view text);
void AppendEncodedComment(std::string& out, std::string_view comment);

std::string QuoteName(std::string_view name);
bool IsPlainName(std::string_view name);
std::string EscapeDoubleQuoted(std::string_view text);
std::string EscapeSingleQuoted(std::string_view text);

}  // namespace cddl

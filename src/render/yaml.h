// YAML 1.2 scalars, written so that any reader gives back exactly the text
// written: a plain scalar only where nothing in it can be read otherwise
// (no indicator, blank, number, boolean or null), else a double-quoted one
// with escapes.
#pragma once

#include <string>
#include <string_view>

namespace cddl {

// Appends `text` as a YAML string. Text that is not UTF-8 cannot stand in a
// YAML stream: it throws Error naming `what` the text is.
void AppendYamlString(std::string& out, std::string_view text, std::string_view what);

}  // namespace cddl

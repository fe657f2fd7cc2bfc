// A stand-in for the pattern check: the real one caches every compiled
// pattern for the life of the process, which a fuzzer feeding millions of
// distinct patterns would grow without end. The engines are not what these
// targets explore; the loader's handling of a refused pattern is.
#include <algorithm>

#include "common/patterns.h"

namespace cddl {

std::optional<std::string> PatternError(std::string_view pattern) {
  if (std::count(pattern.begin(), pattern.end(), '(') != std::count(pattern.begin(), pattern.end(), ')'))
    return "unbalanced parentheses";
  return std::nullopt;
}

}  // namespace cddl

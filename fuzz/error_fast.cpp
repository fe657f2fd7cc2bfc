// The error type without stack capture: the fuzz targets throw an error on
// most inputs, and symbolising a trace for each would dominate the run.
#include <fmt/format.h>

#include "common/error.h"

namespace cddl {

std::string CurrentStackTrace(int) { return {}; }

Error::Error(const std::string& message) : Error(ErrorKind::Unclassified, message, {}) {}

Error::Error(ErrorKind kind, const std::string& message) : Error(kind, message, {}) {}

Error::Error(ErrorKind kind, const std::string& message, std::string trace)
    : std::runtime_error(message), kind_(kind), trace_(std::move(trace)) {}

Error Error::Wrap(std::string_view step, const std::exception& cause) {
  const auto* error = dynamic_cast<const Error*>(&cause);
  return Error(error != nullptr ? error->Kind() : ErrorKind::Unclassified,
               fmt::format("{}: {}", step, cause.what()), {});
}

Error Error::As(ErrorKind kind) const { return Error(kind, what(), Trace()); }

}  // namespace cddl

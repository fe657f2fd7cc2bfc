// The error type without stack capture: the fuzz targets throw an error on
// most inputs, and symbolising a trace for each would dominate the run.
#include <fmt/format.h>

#include "common/error.h"

namespace cddl {

std::string CurrentStackTrace(int) { return {}; }

Error::Error(const std::string& message) : std::runtime_error(message) {}

Error::Error(const std::string& message, std::string trace)
    : std::runtime_error(message), trace_(std::move(trace)) {}

Error Error::Wrap(std::string_view step, const std::exception& cause) {
  return Error(fmt::format("{}: {}", step, cause.what()), std::string());
}

}  // namespace cddl

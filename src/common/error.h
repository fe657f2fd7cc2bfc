// The project's one error type. Every failure of a run is an Error carrying
// its exact message text; it travels up to the driver, which prints
// "panic: ", the message and the stack trace captured where it was raised.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace cddl {

class Error : public std::runtime_error {
 public:
  // Captures the call stack of the caller.
  explicit Error(const std::string& message);

  // "step: cause", keeping the cause's stack trace when it is an Error.
  static Error Wrap(std::string_view step, const std::exception& cause);

  const std::string& Trace() const { return trace_; }

 private:
  Error(const std::string& message, std::string trace);
  std::string trace_;
};

// A failure that ends the run with one log line on standard error and
// status 1 instead of the panic report (the Hive source's connection and
// statement failures).
class FatalError : public Error {
 public:
  using Error::Error;
};

// The symbolised stack of the caller, one frame a line, innermost first.
std::string CurrentStackTrace(int skip = 0);

}  // namespace cddl

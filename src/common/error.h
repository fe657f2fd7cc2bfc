// The project's one error type. Every failure of a run is an Error carrying
// its exact message text and its kind; it travels up to main, where the
// source kind's table (source/failure_report.h) decides how the run ends: the
// panic report ("panic: ", the message and the stack trace captured where
// it was raised) or one dated log line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace cddl {

// What failed. Clients and sources say what; they never decide how the
// run ends.
enum class ErrorKind {
  Unclassified,   // anything else: no table matched, a snapshot, a program error
  Configuration,  // the options, the INI file, the output directory
  Connect,        // reaching the server, logging in, opening the session
  Statement,      // a statement the server did not run
  Wire,           // an answer broken off, short or malformed; a failed socket
  Output,         // writing the result files
};

class Error : public std::runtime_error {
 public:
  // Both capture the call stack of the caller.
  explicit Error(const std::string& message);
  Error(ErrorKind kind, const std::string& message);

  // "step: cause", keeping the cause's kind and stack trace when it is an
  // Error.
  static Error Wrap(std::string_view step, const std::exception& cause);

  // The same failure, message and trace kept, counted as `kind`: for the
  // one who knows what a failure within its step amounts to.
  Error As(ErrorKind kind) const;

  ErrorKind Kind() const { return kind_; }
  const std::string& Trace() const { return trace_; }

 private:
  Error(ErrorKind kind, const std::string& message, std::string trace);
  ErrorKind kind_;
  std::string trace_;
};

// Runs `step`; an Error it throws comes out as `kind` (see Error::As).
template <class F>
decltype(auto) CountedAs(ErrorKind kind, F&& step) {
  try {
    return step();
  } catch (const Error& error) {
    throw error.As(kind);
  }
}

// The symbolised stack of the caller, one frame a line, innermost first.
std::string CurrentStackTrace(int skip = 0);

}  // namespace cddl

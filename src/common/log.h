// The levelled logger's command-line options and its start-up. Logging
// itself is glog's LOG(INFO) and friends.
#pragma once

#include <string>

namespace cddl {

class FlagSet;

struct LogOptions {
  bool logtostderr = false;
  bool alsologtostderr = false;
  int v = 0;
  int stderrthreshold = 2;  // ERROR
  std::string vmodule;      // "pattern=N,..."
  std::string logBacktraceAt;  // "file:N"
  std::string logDir;
};

// Registers -logtostderr, -alsologtostderr, -v, -stderrthreshold, -vmodule,
// -log_backtrace_at and -log_dir; parsing stores into `options`, which must
// outlive the parse.
void RegisterLogFlags(FlagSet& flags, LogOptions& options);

// The directory log files go to: -log_dir, else $TMPDIR, else /tmp.
std::string LogDirectory(const LogOptions& options);

// Applies the options to the logger, then starts it under the program name
// taken from `argv0`. Calling it again re-applies the options and keeps the
// first program name.
void StartLogging(const std::string& argv0, const LogOptions& options);

}  // namespace cddl

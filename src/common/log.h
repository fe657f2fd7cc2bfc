// The levelled logger's command-line options and its start-up. Logging
// itself is glog's LOG(INFO) and friends.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cddl {

// The logger's severities by number, as names in options and log files.
inline constexpr std::array<std::string_view, 4> kSeverityNames{"INFO", "WARNING", "ERROR",
                                                                 "FATAL"};

struct LogOptions {
  bool logtostderr = false;
  bool alsologtostderr = false;
  int v = 0;
  int stderrthreshold = 2;  // ERROR
  std::string vmodule;      // "pattern=N,..."
  std::vector<std::pair<std::string, int>> vmoduleLevels;  // vmodule, read
  std::string logBacktraceAt;  // "file:N"
  std::string logDir;
};

// The directory log files go to: -log_dir, else $TMPDIR, else /tmp.
std::string LogDirectory(const LogOptions& options);

// Applies the options to the logger, then starts it under the program name
// taken from `argv0`. Calling it again re-applies the options and keeps the
// first program name.
void StartLogging(const std::string& argv0, const LogOptions& options);

}  // namespace cddl

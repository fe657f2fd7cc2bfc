// A log sink for tests: collects what the logger is given, with its
// severity, while it lives.
#pragma once

#include <glog/logging.h>

#include <string>
#include <utility>
#include <vector>

namespace cddl::testing {

class CapturingSink : public google::LogSink {
 public:
  CapturingSink() { google::AddLogSink(this); }
  ~CapturingSink() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity severity, const char*, const char*, int,
            const google::LogMessageTime&, const char* message, size_t length) override {
    lines.emplace_back(severity, std::string(message, length));
  }
  std::vector<std::pair<google::LogSeverity, std::string>> lines;
};

}  // namespace cddl::testing

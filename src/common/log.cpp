#include "common/log.h"

#include <fmt/format.h>
#include <glog/logging.h>
#include <glog/vlog_is_on.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace cddl {
namespace {

// Adds the call stack to the log after a message logged at the line named
// by -log_backtrace_at. The trace is logged from WaitTillSent, which glog
// calls once its locks are released; send() only notes the hit.
class BacktraceSink : public google::LogSink {
 public:
  void SetLocation(const std::string& location) {
    size_t colon = location.find(':');
    file_ = colon == std::string::npos ? "" : location.substr(0, colon);
    line_ = colon == std::string::npos ? 0 : std::atoi(location.c_str() + colon + 1);
  }

  void send(google::LogSeverity severity, const char*, const char* baseFilename, int line,
            const google::LogMessageTime&, const char*, size_t) override {
    if (line_ > 0 && line == line_ && file_ == baseFilename && !writing_) {
      pending_ = true;
      severity_ = severity;
      hitLine_ = line;
    }
  }

  void WaitTillSent() override {
    if (!pending_ || writing_) return;
    pending_ = false;
    writing_ = true;
    google::LogMessage(file_.c_str(), hitLine_, severity_).stream()
        << "stack trace:\n" << CurrentStackTrace(1);
    writing_ = false;
  }

 private:
  std::string file_;
  int line_ = 0;
  bool pending_ = false;
  bool writing_ = false;
  google::LogSeverity severity_ = google::GLOG_INFO;
  int hitLine_ = 0;
};

// Installed on first use only, so that runs without the option pay nothing
// per message. Never destroyed: glog may still consult its sinks during exit.
void SetBacktraceLocation(const std::string& location) {
  static BacktraceSink* sink = nullptr;
  if (sink == nullptr) {
    if (location.empty()) return;
    sink = new BacktraceSink;
    google::AddLogSink(sink);
  }
  sink->SetLocation(location);
}

// The host name up to its first dot, as log file names carry it.
std::string ShortHostName() {
  struct utsname name {};
  if (uname(&name) != 0) return "unknown";
  std::string host = name.nodename;
  return host.substr(0, host.find('.'));
}

std::string UserName() {
  if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
  if (const passwd* entry = getpwuid(geteuid()); entry != nullptr) return entry->pw_name;
  return "invalid-user";
}

// Files named "program.host.user.log.LEVEL.yyyymmdd-hhmmss.pid" in the log
// directory, with the host name cut at its first dot; the logger adds the
// time and process id, and links "program.LEVEL" to the newest file.
void NameLogFiles(const std::string& argv0, const std::string& dir) {
  std::string program = argv0.substr(argv0.rfind('/') + 1);
  std::string prefix =
      fmt::format("{}/{}.{}.{}.log.", dir, program, ShortHostName(), UserName());
  for (int severity = 0; severity < static_cast<int>(kSeverityNames.size()); ++severity)
    google::SetLogDestination(severity,
                              (prefix + std::string(kSeverityNames[severity]) + ".").c_str());
}

}  // namespace

std::string LogDirectory(const LogOptions& options) {
  if (!options.logDir.empty()) return options.logDir;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

void StartLogging(const std::string& argv0, const LogOptions& options) {
  FLAGS_logtostderr = options.logtostderr;
  FLAGS_alsologtostderr = options.alsologtostderr;
  FLAGS_v = options.v;
  FLAGS_stderrthreshold = options.stderrthreshold;
  FLAGS_log_dir = LogDirectory(options);
  FLAGS_vmodule = options.vmodule;
  // Lines read "[IWEF]mmdd hh:mm:ss.uuuuuu threadid file:line] msg".
  FLAGS_log_year_in_prefix = false;

  // glog keeps a pointer to the name it is started with.
  static const std::string* programName = nullptr;
  if (!google::IsGoogleLoggingInitialized()) {
    programName = new std::string(argv0);
    google::InitGoogleLogging(programName->c_str());
  }
  NameLogFiles(argv0, FLAGS_log_dir);
  for (const auto& [pattern, level] : options.vmoduleLevels)
    google::SetVLOGLevel(pattern.c_str(), level);
  SetBacktraceLocation(options.logBacktraceAt);
}

}  // namespace cddl

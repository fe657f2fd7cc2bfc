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
#include "conf/flags.h"
#include "conf/ini.h"

namespace cddl {
namespace {

constexpr std::array<std::string_view, 4> kSeverityNames{"INFO", "WARNING", "ERROR",
                                                          "FATAL"};

bool ParseInt32(std::string_view text, int* out) {
  auto value = ParseInt64(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return false;
  *out = static_cast<int>(*value);
  return true;
}

// A severity by name (any case) or by number 0 to 3.
bool ParseSeverity(std::string_view text, int* out) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (size_t i = 0; i < kSeverityNames.size(); ++i) {
    if (upper == kSeverityNames[i]) {
      *out = static_cast<int>(i);
      return true;
    }
  }
  int number = 0;
  if (!ParseInt32(text, &number) || number < 0 || number > 3) return false;
  *out = number;
  return true;
}

// "pattern=N,pattern=N"; empty entries are skipped, N is not negative.
bool ParseModuleSpec(std::string_view text,
                     std::vector<std::pair<std::string, int>>* entries) {
  std::vector<std::pair<std::string, int>> parsed;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view entry = text.substr(0, comma);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    if (entry.empty()) continue;
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    int level = 0;
    if (!ParseInt32(entry.substr(equals + 1), &level) || level < 0) return false;
    parsed.emplace_back(std::string(entry.substr(0, equals)), level);
  }
  if (entries != nullptr) *entries = std::move(parsed);
  return true;
}

// "file:N" with a file name holding a dot and a positive line; or empty.
bool ParseTraceLocation(std::string_view text) {
  if (text.empty()) return true;
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    return false;
  if (text.substr(0, colon).find('.') == std::string_view::npos) return false;
  int line = 0;
  return ParseInt32(text.substr(colon + 1), &line) && line > 0;
}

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

void RegisterLogFlags(FlagSet& flags, LogOptions& options) {
  flags.Bool("logtostderr", &options.logtostderr, "log to standard error instead of files");
  flags.Bool("alsologtostderr", &options.alsologtostderr,
             "log to standard error as well as files");
  flags.Value(
      "v", [&options](std::string_view text) { return ParseInt32(text, &options.v); },
      std::to_string(options.v), "0", "log level for V logs");
  flags.Value(
      "stderrthreshold",
      [&options](std::string_view text) { return ParseSeverity(text, &options.stderrthreshold); },
      std::to_string(options.stderrthreshold), "0",
      "logs at or above this threshold go to stderr");
  flags.Value(
      "vmodule",
      [&options](std::string_view text) {
        if (!ParseModuleSpec(text, nullptr)) return false;
        options.vmodule = text;
        return true;
      },
      options.vmodule, "", "comma-separated list of pattern=N settings for file-filtered logging");
  flags.Value(
      "log_backtrace_at",
      [&options](std::string_view text) {
        if (!ParseTraceLocation(text)) return false;
        options.logBacktraceAt = text;
        return true;
      },
      options.logBacktraceAt, "", "when logging hits line file:N, emit a stack trace");
  flags.String("log_dir", &options.logDir, "If non-empty, write log files in this directory");
}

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
  std::vector<std::pair<std::string, int>> modules;
  ParseModuleSpec(options.vmodule, &modules);
  for (const auto& [pattern, level] : modules) google::SetVLOGLevel(pattern.c_str(), level);
  SetBacktraceLocation(options.logBacktraceAt);
}

}  // namespace cddl

/*
 * Tests the logging setup at two levels. Inside the test process, LogDirectory is checked against
 * options and the environment, and StartLogging against glog's flags and the messages a sink
 * receives. The last test runs the real program, named by CDDL_BINARY, and inspects the log file
 * it leaves. The flags belong to the whole process and outlive a test, so each StartLogging test
 * builds its own options and calls StartLogging before it checks anything.
 */
#include "common/log.h"

#include <glog/logging.h>
#include <glog/vlog_is_on.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cddl {
namespace {

namespace fs = std::filesystem;

// A directory of the test's own for the log files, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp overwrites the six X in place, so the pattern must be writable, and the path is
    // taken only after the call.
    std::string pattern = testing::TempDir() + "/cddl-log_test.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Collects the messages logged during its lifetime, without glog's prefix. It registers its own
// address, so it has to stay in place until the destructor removes it.
class CapturingSink : public google::LogSink {
 public:
  CapturingSink() { google::AddLogSink(this); }
  ~CapturingSink() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
            const char* message, size_t length) override {
    // glog passes the text with its length, which must be used because the text need not end
    // there.
    lines.emplace_back(message, length);
  }
  std::vector<std::string> lines;
};

// The option wins over TMPDIR, and TMPDIR over /tmp. A TMPDIR that is set but empty counts as
// unset.
TEST(LogDirectory, FlagThenTmpdirThenTmp) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because the setenv calls below may invalidate the pointer from getenv; afterwards that
  // pointer only tells whether the variable was set.
  std::string restore = saved ? saved : "";
  LogOptions options;
  options.logDir = "/var/log/x";
  ::setenv("TMPDIR", "/scratch", 1);
  EXPECT_EQ(LogDirectory(options), "/var/log/x");
  options.logDir.clear();
  EXPECT_EQ(LogDirectory(options), "/scratch");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(LogDirectory(options), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(LogDirectory(options), "/tmp");
  if (saved) ::setenv("TMPDIR", restore.c_str(), 1);
}

// The second call matters: glog's own InitGoogleLogging aborts when it is called twice, so
// StartLogging has to cope with a process that is already initialized.
TEST(StartLogging, AppliesOptionsAndCanBeRepeated) {
  LogOptions options;
  options.logtostderr = true;
  options.v = 2;
  options.stderrthreshold = 1;
  options.vmodule = "log_test=5";
  ScratchDir logs;
  options.logDir = logs.path().string();
  StartLogging("log_test", options);
  StartLogging("log_test", options);
  EXPECT_TRUE(google::IsGoogleLoggingInitialized());
  EXPECT_TRUE(FLAGS_logtostderr);
  EXPECT_EQ(FLAGS_v, 2);
  EXPECT_EQ(FLAGS_stderrthreshold, 1);
  EXPECT_EQ(FLAGS_log_dir, logs.path().string());
  // The vmodule entry for this source file outranks the general level 2, so level 5 is on and 6 is
  // off.
  EXPECT_TRUE(VLOG_IS_ON(5));
  EXPECT_FALSE(VLOG_IS_ON(6));
}

TEST(StartLogging, BacktraceAtALine) {
  LogOptions options;
  options.logtostderr = true;
  ScratchDir logs;
  options.logDir = logs.path().string();
  // The offset leads to the "hit" statement in the loop. Adding or removing a line between here
  // and there, even a comment, means changing the 5.
  constexpr int kLine = __LINE__ + 5;
  options.logBacktraceAt = "log_test.cpp:" + std::to_string(kLine);
  StartLogging("log_test", options);
  CapturingSink sink;
  for (int i = 0; i < 2; ++i) {
    LOG(INFO) << "hit";
    LOG(INFO) << "elsewhere";
  }
  // Each round gives three messages: "hit", its stack trace as a message of its own, and
  // "elsewhere", which has none.
  ASSERT_EQ(sink.lines.size(), 6u);
  EXPECT_EQ(sink.lines[0], "hit");
  EXPECT_TRUE(sink.lines[1].starts_with("stack trace:\n")) << sink.lines[1];
  EXPECT_NE(sink.lines[1].find("log_test.cpp"), std::string::npos) << sink.lines[1];
  EXPECT_EQ(sink.lines[2], "elsewhere");
  EXPECT_EQ(sink.lines[3], "hit");
  options.logBacktraceAt.clear();
  StartLogging("log_test", options);
  sink.lines.clear();
  LOG(INFO) << "hit";
  EXPECT_EQ(sink.lines.size(), 1u);
}

// The program writes its log files into -log_dir under glog's names, with
// a link to the newest, and writes the buffered lines out by the end.
TEST(Program, LogFiles) {
  const char* binary = std::getenv("CDDL_BINARY");
  if (binary == nullptr) GTEST_SKIP() << "CDDL_BINARY is not set";
  // The process id keeps simultaneous test runs out of each other's directory.
  fs::path dir = fs::path(testing::TempDir()) / ("log_test." + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream is a temporary, so the file is closed and complete at the end of this statement,
  // before the program starts.
  std::ofstream(dir / "c.conf") << "[db]\nhost = 127.0.0.1\nport = 1\nuser = u\n"
                                   "password = do-not-log\ntype = mysql\n"
                                   "[other]\noutput_dir = out\nbe_num = 1\nuse_decimal_v3 = 1\n"
                                   "[table-rule.1]\ndatabase = d\ntable = t\n";
  // Port 1 refuses the connection, so the run fails right after loading.
  std::string command = std::string(binary) + " -log_dir=" + dir.string() + " -c " +
                        (dir / "c.conf").string() + " >/dev/null 2>" + (dir / "err").string();
  int status = std::system(command.c_str());
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is checked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);

  std::string program = fs::path(binary).filename().string();
  fs::path link = dir / (program + ".INFO");
  ASSERT_TRUE(fs::is_symlink(link));
  std::string target = fs::read_symlink(link).filename().string();
  // glog's name for a log file: program, host, user, "log", severity, date and time, process id.
  std::regex name(program + R"(\.[^.]+\.[^.]+\.log\.INFO\.\d{8}-\d{6}\.\d+)");
  EXPECT_TRUE(std::regex_match(target, name)) << target;

  std::ifstream in(dir / target);
  std::stringstream text;
  text << in.rdbuf();
  std::string log = text.str();
  EXPECT_NE(log.find("Log line format: [IWEF]mmdd hh:mm:ss.uuuuuu threadid file:line] msg\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(std::regex_search(
      log, std::regex(R"(\nI\d{4} \d\d:\d\d:\d\d\.\d{6} +\d+ config\.cpp:\d+\] loading configurations: \[DBHost:127\.0\.0\.1 )")))
      << log;
  // The password stands in the configuration that the program logs while loading, so this checks
  // that it is left out.
  EXPECT_EQ(log.find("do-not-log"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cddl

/*
 * Tests command-line parsing at two levels. The in-process tests register the program's options in
 * a fresh Options, parse a list of arguments and compare the outcome, the values written through
 * the registered targets, the arguments left over and the exact text printed. The last test runs
 * the built program through the shell and checks its exit status and the start of its error
 * output; it is skipped unless CDDL_BINARY is set.
 */
#include "conf/flags.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "conf/log_flags.h"

namespace cddl {
namespace {

// The listing is sorted by option name, not by registration: Options registers -c first, yet
// -alsologtostderr leads. Among the defaults, -stderrthreshold shows its 2 while -v, which starts
// at 0, shows none.
constexpr std::string_view kUsage =
    "Usage of ./prog:\n"
    "  -alsologtostderr\n"
    "    \tlog to standard error as well as files\n"
    "  -c string\n"
    "    \tSet config path: [/path/to/xxx.conf] (default \"/opt/app/conf/config_prod.conf\")\n"
    "  -log_backtrace_at value\n"
    "    \twhen logging hits line file:N, emit a stack trace\n"
    "  -log_dir string\n"
    "    \tIf non-empty, write log files in this directory\n"
    "  -logtostderr\n"
    "    \tlog to standard error instead of files\n"
    "  -stderrthreshold value\n"
    "    \tlogs at or above this threshold go to stderr (default 2)\n"
    "  -v value\n"
    "    \tlog level for V logs\n"
    "  -vmodule value\n"
    "    \tcomma-separated list of pattern=N settings for file-filtered logging\n";

// The program's own option set, as Load registers it.
struct Options {
  // Parsing writes here through the pointer given to String. The initial value is also what the
  // listing prints as the default of -c, so it must stay equal to the text in kUsage.
  std::string config = "/opt/app/conf/config_prod.conf";
  LogOptions log;
  // Holds pointers into this object once the constructor has run, so an Options must not be copied
  // or moved: the copy's flags would still write to the first object.
  FlagSet flags{"./prog"};
  Options() {
    flags.String("c", &config, "Set config path: [/path/to/xxx.conf]");
    RegisterLogFlags(flags, log);
  }
};

// The member defaults are the state after parsing no arguments at all, so a row spells out only
// what its arguments change. Rows are filled by position, which is why some repeat defaults to
// reach a later member.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::string config = "/opt/app/conf/config_prod.conf";
  bool logtostderr = false;
  int v = 0;
  int stderrthreshold = 2;
  std::vector<std::string> rest = {};
};

class FlagParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(FlagParseTest, Accepts) {
  const ParseCase& c = GetParam();
  Options options;
  std::ostringstream err;
  // Accepted arguments must also print nothing, which the empty stream below confirms.
  EXPECT_EQ(options.flags.Parse(c.args, err), FlagParse::kOk);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(options.config, c.config);
  EXPECT_EQ(options.log.logtostderr, c.logtostderr);
  EXPECT_EQ(options.log.v, c.v);
  EXPECT_EQ(options.log.stderrthreshold, c.stderrthreshold);
  EXPECT_EQ(options.flags.Args(), c.rest);
}

// A boolean takes a value only after an equals sign. In "-logtostderr false -c x" the flag becomes
// true, "false" is the first non-option, and parsing stops there: the config keeps its default and
// all three words are left over. A lone "--" ends the options and is dropped, whereas a lone "-"
// is itself a non-option and stays in the rest. "--c=a=b.conf" is split at the first equals sign
// only.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, FlagParseTest,
    testing::Values(
        ParseCase{"Nothing", {}},
        ParseCase{"SeparateValue", {"-c", "a.conf"}, "a.conf"},
        ParseCase{"EqualsValue", {"-c=a.conf"}, "a.conf"},
        ParseCase{"DoubleDash", {"--c", "a.conf"}, "a.conf"},
        ParseCase{"DoubleDashEquals", {"--c=a=b.conf"}, "a=b.conf"},
        ParseCase{"EmptyValue", {"-c="}, ""},
        ParseCase{"ValueLooksLikeAnOption", {"-c", "-logtostderr"}, "-logtostderr"},
        ParseCase{"CommaKeptForTheLoader", {"-c", "a.conf,b.conf"}, "a.conf,b.conf"},
        ParseCase{"LastOneWins", {"-c", "a", "-c", "b"}, "b"},
        ParseCase{"BooleanAlone", {"-logtostderr"}, "/opt/app/conf/config_prod.conf", true},
        ParseCase{"BooleanFalse", {"-logtostderr", "-logtostderr=false"}},
        ParseCase{"BooleanTakesNoSeparateValue",
                  {"-logtostderr", "false", "-c", "x"},
                  "/opt/app/conf/config_prod.conf",
                  true,
                  0,
                  2,
                  {"false", "-c", "x"}},
        ParseCase{"LoneDoubleDashEnds",
                  {"--", "-c", "x"},
                  "/opt/app/conf/config_prod.conf",
                  false,
                  0,
                  2,
                  {"-c", "x"}},
        ParseCase{"StopsAtNonOption",
                  {"-c", "a", "run", "-c", "b"},
                  "a",
                  false,
                  0,
                  2,
                  {"run", "-c", "b"}},
        ParseCase{"LoneDashIsNoOption",
                  {"-", "-c", "b"},
                  "/opt/app/conf/config_prod.conf",
                  false,
                  0,
                  2,
                  {"-", "-c", "b"}},
        ParseCase{"Verbosity", {"-v", "3"}, "/opt/app/conf/config_prod.conf", false, 3},
        ParseCase{"NegativeVerbosity", {"-v=-1"}, "/opt/app/conf/config_prod.conf", false, -1},
        ParseCase{"ThresholdByName",
                  {"-stderrthreshold=warning"},
                  "/opt/app/conf/config_prod.conf",
                  false,
                  0,
                  1},
        ParseCase{"ThresholdByNumber",
                  {"-stderrthreshold", "3"},
                  "/opt/app/conf/config_prod.conf",
                  false,
                  0,
                  3},
        ParseCase{"ModulesAndTrace",
                  {"-vmodule=config=2,,ini=1", "-log_backtrace_at=config.cpp:10"}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

struct FailCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // the line before the listing
};

class FlagFailTest : public testing::TestWithParam<FailCase> {};

// The whole output is compared, so a message printed twice or a listing out of order fails as
// well.
TEST_P(FlagFailTest, PrintsMessageAndUsage) {
  const FailCase& c = GetParam();
  Options options;
  std::ostringstream err;
  FlagParse outcome = options.flags.Parse(c.args, err);
  EXPECT_EQ(outcome, FlagParse::kError);
  EXPECT_EQ(ExitStatus(outcome), 2);
  EXPECT_EQ(err.str(), c.message + "\n" + std::string(kUsage));
  // Holds even when options before the bad one were accepted, as in "-c a --nope=1".
  EXPECT_TRUE(options.flags.Args().empty());
}

// Messages name an option with one dash even if it was written with two, so "--nope=1" is reported
// as -nope. Syntax errors quote the argument as typed. 3000000000 is a well-formed number but lies
// above the 32-bit maximum of 2147483647, and it gets the same parse error as "x".
INSTANTIATE_TEST_SUITE_P(
    CommandLine, FlagFailTest,
    testing::Values(
        FailCase{"Undefined", {"-x"}, "flag provided but not defined: -x"},
        FailCase{"UndefinedWithValue", {"-c", "a", "--nope=1"},
                 "flag provided but not defined: -nope"},
        FailCase{"MissingValue", {"-c"}, "flag needs an argument: -c"},
        FailCase{"BadVerbosity", {"-v", "x"}, "invalid value \"x\" for flag -v: parse error"},
        FailCase{"VerbosityOutOfRange", {"-v=3000000000"},
                 "invalid value \"3000000000\" for flag -v: parse error"},
        FailCase{"BadBoolean", {"-logtostderr=maybe"},
                 "invalid boolean value \"maybe\" for -logtostderr: parse error"},
        FailCase{"BadThreshold", {"-stderrthreshold=4"},
                 "invalid value \"4\" for flag -stderrthreshold: parse error"},
        FailCase{"BadModules", {"-vmodule=config"},
                 "invalid value \"config\" for flag -vmodule: parse error"},
        FailCase{"BadTraceLocation", {"-log_backtrace_at=config:x"},
                 "invalid value \"config:x\" for flag -log_backtrace_at: parse error"},
        FailCase{"ThreeDashes", {"---x"}, "bad flag syntax: ---x"},
        FailCase{"EqualsFirst", {"-=x"}, "bad flag syntax: -=x"},
        FailCase{"DoubleDashEqualsFirst", {"--=x"}, "bad flag syntax: --=x"}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.name; });

// Help ends parsing where it stands: in "-c a -h -x" the undefined -x is never reported. The value
// in "-help=1" makes no difference.
TEST(FlagSet, HelpPrintsUsageOnly) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-h"}, {"-help"}, {"--help"}, {"-c", "a", "-h", "-x"}, {"-help=1"}}) {
    Options options;
    std::ostringstream err;
    FlagParse outcome = options.flags.Parse(args, err);
    EXPECT_EQ(outcome, FlagParse::kHelp) << args[0];
    EXPECT_EQ(ExitStatus(outcome), 0);
    EXPECT_EQ(err.str(), kUsage);
  }
}

// A boolean with a one-letter name has its usage after a tab on the same line; the string option
// has it on a line of its own. The flag -q is registered first but listed second.
TEST(FlagSet, ShortBooleanKeepsUsageOnItsLine) {
  bool quiet = false;
  std::string name = "x";
  FlagSet flags("p");
  flags.Bool("q", &quiet, "be quiet");
  flags.String("n", &name, "a name");
  std::ostringstream out;
  flags.PrintUsage(out);
  EXPECT_EQ(out.str(),
            "Usage of p:\n"
            "  -n string\n"
            "    \ta name (default \"x\")\n"
            "  -q\tbe quiet\n");
}

// The clash is thrown at registration, before any parsing, and depends on the name alone: the two
// targets are different strings.
TEST(FlagSet, RedefinitionIsAProgrammingError) {
  std::string a, b;
  FlagSet flags("p");
  flags.String("c", &a, "");
  EXPECT_THROW(flags.String("c", &b, ""), std::logic_error);
}

// The built program, run as a user would run it.
struct ProgramRun {
  // The exit code, or -1 if the program did not exit normally or its directory could not be made.
  int status;
  std::string out, err;
};

// The arguments go to the program as given; TMPDIR keeps the log files it
// might write by default in a directory of the run's own.
ProgramRun RunProgram(const std::string& arguments) {
  // Callers must have checked that the variable is set, because a null pointer cannot be
  // concatenated into the command below.
  const char* binary = std::getenv("CDDL_BINARY");
  // mkdtemp replaces the six X's in place, so the template has to be a writable string.
  std::string dir = testing::TempDir() + "/cddl-flags_test.XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return {-1, "", "mkdtemp failed"};
  std::string outPath = dir + "/out", errPath = dir + "/err";
  // The shell carries out the redirections. Input comes from /dev/null, so the program cannot wait
  // for a terminal.
  std::string command = "TMPDIR=" + dir + " " + binary + " " + arguments + " >" + outPath +
                        " 2>" + errPath + " </dev/null";
  int raw = std::system(command.c_str());
  // A file that cannot be opened reads as empty text.
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // std::system returns a wait status, not the exit code: on Linux an exit code of 2 arrives as
  // 512. Both files are read here, before the directory holding them is removed.
  ProgramRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(outPath), slurp(errPath)};
  std::filesystem::remove_all(dir);
  return run;
}

TEST(Program, ExitStatusesAndMessages) {
  if (std::getenv("CDDL_BINARY") == nullptr) GTEST_SKIP() << "CDDL_BINARY is not set";
  std::string binary = std::getenv("CDDL_BINARY");
  // The expected default lies beside the program: for a binary at /opt/app/cddl it is
  // /opt/app/conf/config_prod.conf.
  std::string defaultConfig = std::filesystem::path(binary).parent_path().string() +
                              "/conf/config_prod.conf";
  std::string usageHead = "Usage of " + binary + ":\n  -alsologtostderr\n";

  ProgramRun help = RunProgram("-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_TRUE(help.err.starts_with(usageHead)) << help.err;
  EXPECT_NE(help.err.find("(default \"" + defaultConfig + "\")"), std::string::npos) << help.err;

  ProgramRun undefined = RunProgram("-nope");
  EXPECT_EQ(undefined.status, 2);
  EXPECT_EQ(undefined.out, "");
  EXPECT_TRUE(undefined.err.starts_with("flag provided but not defined: -nope\n" + usageHead))
      << undefined.err;

  ProgramRun missing = RunProgram("-c");
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.starts_with("flag needs an argument: -c\n" + usageHead))
      << missing.err;

  // The default configuration beside the program does not exist here.
  ProgramRun noFile = RunProgram("-logtostderr");
  // The options are fine in this run, so the failure comes from loading. Its status is the same 2
  // as for a bad option, and only the message tells them apart.
  EXPECT_EQ(noFile.status, 2);
  EXPECT_TRUE(noFile.err.starts_with("panic: open " + defaultConfig +
                                     ": no such file or directory\n"))
      << noFile.err;
}

}  // namespace
}  // namespace cddl

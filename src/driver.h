// The run: load the configuration, make the source, connect and read the
// catalog, select, map the selection once, then render each generator's
// statements (and the reports) into the output directory. Throws Error on
// the first failure; main reports it with ReportFailure.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.h"
#include "conf/config.h"
#include "map/kind.h"
#include "output_dir.h"
#include "render/base.h"
#include "source/base.h"

namespace cddl {

using SourceFactory = std::function<std::unique_ptr<IDBSource>(const Config&)>;

// One whole run, loading `config` from the command line; the caller keeps
// it to report a failure by the source kind it names. Progress lines go to
// `out`; `create` makes the source (Create in the program, an in-memory
// source in tests); `now` is the run's current time. `traits` are the
// configured kind's (TraitsOf) unless given.
void Run(Config& config, int argc, char** argv, const SourceFactory& create,
         std::ostream& out, const Time& now, const SourceTraits* traits = nullptr);

// Reports a failed run on `err` as the source kind's row of the failure
// table says (source/failure_report.h) and gives the exit status: the
// panic report with the failure's stack trace (the stack here for one that
// is no Error), or the log line dated `now`.
int ReportFailure(DBSourceType source, const std::exception& failure, std::ostream& err,
                  const Time& now);

// The program's directory joined with output_dir ("./result" when empty)
// and cleaned. Refuses a directory whose removal would take the program,
// the configuration or more with it.
std::filesystem::path OutputDirectory(const std::string& argv0,
                                      const Config& config);

// One generator's result files in `dir`, written as its statements come:
// "<prefix>.all.sql" and "<prefix>.<seq>.sql" per rule, each the statements
// joined by ";\n\n" and ended by ";\n" (";\n" alone when it has none). They
// are written under temporary names and take their own only at Commit, so
// a generator that fails leaves none of its files. Throws Error naming the
// file when one cannot be written.
class ResultFiles final : public StatementSink {
 public:
  class File;

  ResultFiles(const std::filesystem::path& dir, const std::string& prefix);
  ~ResultFiles() override;

  void BeginRule(const std::string& seq) override;
  void ToAll(std::string_view statement) override;
  void ToRule(std::string_view statement) override;
  // Ends the files and gives them their names.
  void Commit();

 private:
  std::unique_ptr<File> open(const std::string& name) const;
  void finish(std::unique_ptr<File> file);

  std::filesystem::path dir_;
  std::string prefix_;
  std::unique_ptr<File> all_;
  std::unique_ptr<File> rule_;                   // the current rule's
  std::vector<std::unique_ptr<File>> finished_;  // ended, not yet named
};

// The next part of a mapped selection: replaces `part`, false when there is
// none left.
using NextPart = std::function<bool(MappedSelection& part)>;

// Runs the generators side by side, each into its own result files in
// `staging`, over the parts `next` gives one after the other: the parts
// are mapped once and dropped once every generator has written them. The
// generators share nothing they change. Their progress is told on `out` in
// their order, as one after the other would tell it (the files being bound
// for `outputDir`), and the first of them to fail, in that order, is
// rethrown; a failure of `next` (a column that cannot be mapped) ends the
// run before any is told.
void WriteSideBySide(const std::vector<std::unique_ptr<IConverter>>& converters,
                     const NextPart& next, const std::filesystem::path& staging,
                     const std::filesystem::path& outputDir, std::ostream& out);

// Writes `text` as the file `name` in `dir`, readable by the owner only.
void WriteTextFile(std::string_view text, const std::filesystem::path& dir,
                   const std::string& name);

}  // namespace cddl

#include "driver.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glog/logging.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <unordered_set>
#include <utility>

#include "common/error.h"
#include "map/table.h"
#include "render/pipeline.h"
#include "render/validation.h"
#include "report/drift.h"
#include "report/mapping_report.h"
#include "report/preview.h"
#include "report/validation.h"
#include "select/selection.h"
#include "source/failure_report.h"

namespace cddl {
namespace fs = std::filesystem;
namespace {

// Cleans like a path should read: no "." or "..", no doubled or trailing
// separator.
fs::path Clean(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whether `inner` is `outer` or lies below it, comparing resolved paths.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  std::error_code ignored;
  fs::path a = fs::weakly_canonical(inner, ignored);
  fs::path b = fs::weakly_canonical(outer, ignored);
  auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

void RefuseDangerousOutputDirectory(const fs::path& dir,
                                    const fs::path& programDir,
                                    const Config& config) {
  std::string_view why;
  std::string configPath = config.ConfigPath.substr(0, config.ConfigPath.find(','));
  // Started through a symbolic link, the program lives where the link
  // points, not where its name was typed.
  std::error_code unknown;
  fs::path realProgramDir = fs::canonical("/proc/self/exe", unknown).parent_path();
  if (dir == dir.root_path())
    why = "it is the root directory";
  else if (IsWithin(programDir, dir) || (!unknown && IsWithin(realProgramDir, dir)))
    why = "it holds the program";
  else if (!config.LogDir.empty() && IsWithin(config.LogDir, dir))
    why = "it holds the log files";
  else if (!configPath.empty() && IsWithin(fs::absolute(configPath), dir))
    why = "it holds the configuration file";
  if (!why.empty())
    throw Error(ErrorKind::Configuration, fmt::format(
        "refusing to use output directory {}: {}, and every run empties it",
        dir.string(), why));
}

// A rule that selects nothing is most often a pattern with a typo.
void WarnRulesSelectingNothing(const Config& config, const RuledTablesMap& selection) {
  std::unordered_set<const TableRule*> selecting;
  for (const RuledTables& ruled : selection) selecting.insert(ruled.Rule);
  for (const TableRule& rule : config.TableRules)
    if (!selecting.contains(&rule))
      LOG(WARNING) << fmt::format("table rule [table-rule.{}] selects no table", rule.Seq);
}

// A drift run's files: the alter script and the external and Flink scripts
// of the added and changed tables, or none of them when nothing changed;
// the report in every case.
void WriteDrift(const Config& config, SchemaDrift& drift, const MappedSelection& after,
                const SourceTraits& traits, const fs::path& outputDir, std::ostream& out) {
  StagedOutput output(outputDir);
  if (!drift.Empty()) {
    ResultFiles alter(output.Staging(), std::string(SchemaDrift::kAlterPrefix));
    drift.WriteAlter(alter);
    alter.Commit();
    for (const auto& converter : drift.Converters()) {
      ResultFiles files(output.Staging(), converter->ResultFilePrefix());
      converter->WriteTo(files, after);
      files.Commit();
    }
  }
  WriteTextFile(drift.ReportCsv(), output.Staging(), std::string(SchemaDrift::kReportFileName));
  output.Commit();
  if (drift.Empty()) {
    out << "No schema changes since " << config.DiffCatalogPath << ".\n";
    return;
  }
  out << fmt::format("Schema changes since {} in {} tables, written to: {}\n",
                     config.DiffCatalogPath, drift.Tables().size(), outputDir.string());
  size_t changed = drift.ChangedTables();
  if (changed > 0 && (traits.converters & kFlinkConverter))
    out << fmt::format(
        "Restart the Flink jobs of the {} changed tables with their new definitions.\n", changed);
}

// The validation: each planned table's values read from the source (its
// shards one by one), combined, and written into `staging` as the
// validation scripts and the source's report.
void WriteValidation(IDBSource& source, std::vector<ValidatedTable>& tables,
                     const fs::path& staging, std::ostream& out) {
  out << fmt::format("Reading the validation values of {} tables...\n", tables.size())
      << std::flush;
  std::vector<AggregateRead> reads;
  for (const ValidatedTable& table : tables) {
    std::vector<AggregateOf> aggregates = ValidationAggregates(table);
    for (const Table* shard : table.sources) reads.push_back({shard, aggregates});
  }
  auto start = std::chrono::steady_clock::now();
  std::vector<AggregateValues> values = source.ReadAggregates(reads);
  LOG(INFO) << fmt::format(
      "validation read of {} tables in {} statements took {:.3f} s", tables.size(), reads.size(),
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::span<const AggregateValues> left(values);
  size_t failed = 0;
  for (ValidatedTable& table : tables) {
    std::span<const AggregateValues> own = left.first(table.sources.size());
    left = left.subspan(own.size());
    Time last = own.front().readAt;
    for (const AggregateValues& one : own)
      if (one.readAt.unix > last.unix) last = one.readAt;
    CivilTime at = last.Civil();
    SetSourceValues(table, own,
                    fmt::format("{}{:+03}:{:02}", FormatDateTime(at), last.offset / 3600,
                                std::abs(last.offset) / 60 % 60));
    failed += table.failure.has_value();
  }
  ResultFiles files(staging, std::string(kValidatePrefix));
  WriteValidationScripts(tables, files);
  files.Commit();
  WriteTextFile(ValidationSourceCsv(tables), staging, std::string(kValidationSourceFile));
  if (failed > 0)
    out << fmt::format("The source refused the validation read of {} tables: see {}.\n", failed,
                       kValidationSourceFile);
}

}  // namespace

fs::path OutputDirectory(const std::string& argv0, const Config& config) {
  fs::path programDir = ProgramDirectory(argv0);
  std::string outputDir = config.OutputDir.empty() ? "./result" : config.OutputDir;
  fs::path dir = Clean(programDir.string() + "/" + outputDir);
  RefuseDangerousOutputDirectory(dir, programDir, config);
  return dir;
}

// A file written under a temporary name, which takes its own name only at
// Commit; one that is not committed is removed. Readable by the owner only:
// the result files carry the source's password.
class ResultFiles::File {
 public:
  explicit File(fs::path path) : path_(std::move(path)), temp_(path_.string() + ".part") {
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
      throw OutputFailure("open", path_, std::strerror(errno));
    buffer_.reserve(kFlushAt + 4096);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
  }

  void Write(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kFlushAt) flush();
  }
  // One statement of a result file: joined to the one before by ";\n\n".
  void AddStatement(std::string_view statement) {
    if (statements_++ > 0) Write(";\n\n");
    Write(statement);
  }

  void Close() {
    flush();
    if (::close(std::exchange(fd_, -1)) != 0)
      throw OutputFailure("close", path_, std::strerror(errno));
  }
  void Commit() {
    if (::rename(temp_.c_str(), path_.c_str()) != 0)
      throw OutputFailure("rename", path_, std::strerror(errno));
    committed_ = true;
  }

 private:
  // Files of a large catalog run to hundreds of megabytes: they go out in
  // large writes from a buffer, never held whole.
  static constexpr size_t kFlushAt = size_t{1} << 20;

  void flush() {
    std::string_view left = buffer_;
    while (!left.empty()) {
      ssize_t n = ::write(fd_, left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw OutputFailure("write", path_, std::strerror(errno));
      left.remove_prefix(static_cast<size_t>(n));
    }
    buffer_.clear();
  }

  fs::path path_;
  std::string temp_;
  int fd_ = -1;
  std::string buffer_;
  size_t statements_ = 0;
  bool committed_ = false;
};

ResultFiles::ResultFiles(const fs::path& dir, const std::string& prefix)
    : dir_(dir), prefix_(prefix), all_(open(prefix + ".all.sql")) {}

ResultFiles::~ResultFiles() = default;

std::unique_ptr<ResultFiles::File> ResultFiles::open(const std::string& name) const {
  return std::make_unique<File>(Clean(dir_.string() + "/" + name));
}

void ResultFiles::finish(std::unique_ptr<File> file) {
  file->Write(";\n");
  file->Close();
  finished_.push_back(std::move(file));
}

void ResultFiles::BeginRule(const std::string& seq) {
  if (rule_) finish(std::move(rule_));
  rule_ = open(fmt::format("{}.{}.sql", prefix_, seq));
}

void ResultFiles::ToAll(std::string_view statement) { all_->AddStatement(statement); }

void ResultFiles::ToRule(std::string_view statement) { rule_->AddStatement(statement); }

void ResultFiles::Commit() {
  if (rule_) finish(std::move(rule_));
  finish(std::move(all_));
  for (const auto& file : finished_) file->Commit();
}

void WriteSideBySide(const std::vector<std::unique_ptr<IConverter>>& converters,
                     const NextPart& next, const fs::path& staging, const fs::path& outputDir,
                     std::ostream& out) {
  struct Work {
    std::unique_ptr<ResultFiles> files;
    std::exception_ptr failure;
  };
  std::vector<Work> work(converters.size());
  // Each generator on its own thread for each part; one that failed writes
  // no more.
  auto sideBySide = [&](const std::function<void(size_t)>& step) {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < converters.size(); ++i) {
      if (work[i].failure) continue;
      threads.emplace_back([&, i] {
        try {
          step(i);
        } catch (...) {
          work[i].failure = std::current_exception();
        }
      });
    }
  };
  sideBySide([&](size_t i) {
    work[i].files = std::make_unique<ResultFiles>(staging, converters[i]->ResultFilePrefix());
    converters[i]->Begin(*work[i].files);
  });
  MappedSelection part;
  while (next(part)) sideBySide([&](size_t i) { converters[i]->Write(part); });
  sideBySide([&](size_t i) { converters[i]->Finish(); });
  for (Work& one : work) {
    // A generator whose files could not be opened never started writing.
    if (one.failure && !one.files) std::rethrow_exception(one.failure);
    out << "Writing corvane ddl reults...\n";
    if (one.failure) {
      out << std::flush;
      std::rethrow_exception(one.failure);
    }
    one.files->Commit();
    out << "Done writing to: " << outputDir.string() << "\n" << std::flush;
  }
}

void WriteTextFile(std::string_view text, const fs::path& dir, const std::string& name) {
  ResultFiles::File file(Clean(dir.string() + "/" + name));
  file.Write(text);
  file.Close();
  file.Commit();
}

void Run(Config& config, int argc, char** argv, const SourceFactory& create,
         std::ostream& out, const Time& now, const SourceTraits* traits) {
  config.Load(argc, argv);
  // Settled before connecting, so that a refused directory costs nothing.
  fs::path outputDir = OutputDirectory(argv[0], config);
  if (traits == nullptr) traits = &TraitsOf(config.DBType);
  if (config.FlinkPipeline && traits->pipelineSource.empty())
    throw Error(ErrorKind::Configuration,
                fmt::format("-flink_pipeline: a {} source has no Flink CDC pipeline source; "
                            "pipelines are written for {} sources",
                            ToString(config.DBType), PipelineKindNames()));
  if (config.FlinkPipeline && !config.DiffCatalogPath.empty())
    throw Error(ErrorKind::Configuration,
                "-flink_pipeline: a -diff_catalog run writes the changes alone; write the "
                "pipelines in a run without -diff_catalog");

  // The earlier catalog is checked before anything else happens, as a
  // snapshot to run from is.
  std::optional<CatalogSnapshot> earlier;
  if (!config.DiffCatalogPath.empty())
    earlier = ReadCatalogSnapshot(config.DiffCatalogPath, config.DBType);

  std::unique_ptr<IDBSource> source = create(config);
  if (!source) throw Error("Failed to create db source.");
  if (!config.DumpCatalogPath.empty()) source->SnapshotTo(config.DumpCatalogPath);
  // A snapshot is read whole and checked before anything else happens.
  bool live = config.FromCatalogPath.empty();
  CatalogRecords records =
      live ? (source->InitDB(), source->Build(now))
           : source->BuildFromSnapshot(ReadCatalogSnapshot(config.FromCatalogPath, config.DBType));
  Selection selection = Select(config, records, now);
  // Two tables under one Corvane name end the run before anything is
  // written or asked of the server again.
  CheckTargetNames(selection.tables, *traits);
  if (live) source->Settle(selection.SelectingRules());
  // One mapping for every output: each column is mapped once, and the
  // type rules' use is counted once.
  ColumnMapping mapping(config, *traits);

  if (earlier) {
    std::unique_ptr<IDBSource> earlierSource = create(config);
    if (!earlierSource) throw Error("Failed to create db source.");
    Selection earlierSelection =
        Select(config, earlierSource->BuildFromSnapshot(std::move(*earlier)), now);
    // The earlier catalog's own mapping: the type rules warn of today's.
    ColumnMapping earlierMapping(config, *traits);
    MappedSelection after = MapSelection(config, mapping, selection.tables, now);
    SchemaDrift drift(config, earlierMapping, earlierSelection.tables, after, source->Provider(),
                      now);
    WriteDrift(config, drift, after, *traits, outputDir, out);
    mapping.Rules().WarnUnmatched();
    // Only now: the new snapshot may replace the earlier one, which a drift
    // run that fails must leave to compare with again.
    if (!config.DumpCatalogPath.empty()) source->WriteSnapshot();
    return;
  }
  if (!config.DumpCatalogPath.empty()) source->WriteSnapshot();
  WarnRulesSelectingNothing(config, selection.tables);
  if (config.ListOnly) {
    MappedSelection mapped = MapSelection(config, mapping, selection.tables, now);
    out << ListSelection(config, mapped, selection.summary) << std::flush;
    mapping.Rules().WarnUnmatched();
    return;
  }
  out << "Successfully got tables from the source database. Converting them to Corvane DDL...\n";

  auto converters = MakeConverters(config, *traits, source->Provider());
  std::optional<MappingReport> report;
  if (config.MappingReport) report.emplace(*traits);
  std::optional<PipelineWriter> pipelines;
  if (config.FlinkPipeline) pipelines.emplace(config, *traits);
  std::vector<ValidatedTable> validation;
  // Mapped a part at a time, each part read by every output once.
  PartMapper parts(config, mapping, selection.tables, now);
  NextPart next = [&](MappedSelection& part) {
    if (!parts.Next(part)) return false;
    if (report) report->Add(part);
    if (pipelines) pipelines->Add(part);
    if (config.Validate)
      for (const MappedRule& rule : part)
        for (const MappedTable& table : rule.tables)
          validation.push_back(PlanValidation(table, *traits));
    return true;
  };
  StagedOutput output(outputDir);
  WriteSideBySide(converters, next, output.Staging(), outputDir, out);
  if (report) WriteTextFile(report->Text(), output.Staging(), std::string(MappingReport::kFileName));
  if (pipelines)
    for (const auto& [name, text] : pipelines->Finish()) WriteTextFile(text, output.Staging(), name);
  if (config.Validate) WriteValidation(*source, validation, output.Staging(), out);
  output.Commit();
  mapping.Rules().WarnUnmatched();
  if (config.MappingReport)
    out << "Mapping report: " << (outputDir / MappingReport::kFileName).string() << "\n";
  if (config.Validate)
    out << "Validation: " << (outputDir / kValidatePrefix).string() << ".all.sql and "
        << (outputDir / kValidationSourceFile).string() << "\n";
}

int ReportFailure(DBSourceType source, const std::exception& failure, std::ostream& err,
                  const Time& now) {
  const auto* error = dynamic_cast<const Error*>(&failure);
  FailureReport report = ReportFor(source, error ? error->Kind() : ErrorKind::Unclassified);
  if (report.form == FailureForm::LogLine) {
    CivilTime at = now.Civil();
    err << fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", at.year, at.month, at.day,
                       at.hour, at.minute, at.second, failure.what());
  } else {
    err << "panic: " << failure.what() << "\n\n"
        << (error ? error->Trace() : CurrentStackTrace(/*skip=*/1));
  }
  return report.exitStatus;
}

}  // namespace cddl

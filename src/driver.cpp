#include "driver.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <ostream>

#include "common/error.h"
#include "convert/base.h"
#include "convert/mapping_report.h"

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
    throw Error(fmt::format(
        "refusing to use output directory {}: {}, and every run empties it",
        dir.string(), why));
}

void RecreateDirectory(const fs::path& dir) {
  // Failures are deliberately not reported here: a directory that cannot
  // be created makes the first file write fail, naming the path.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir.parent_path(), ignored);
  ::mkdir(dir.c_str(), 0766);
}

}  // namespace

fs::path OutputDirectory(const std::string& argv0, const Config& config) {
  fs::path programDir = ProgramDirectory(argv0);
  std::string outputDir = config.OutputDir.empty() ? "./result" : config.OutputDir;
  fs::path dir = Clean(programDir.string() + "/" + outputDir);
  RefuseDangerousOutputDirectory(dir, programDir, config);
  return dir;
}

namespace {

// Writes the pieces, in order, as the file at `path` (mode 0600).
void WritePieces(const fs::path& path, std::vector<iovec>& pieces) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    throw Error(fmt::format("open {}: {}", path.string(), std::strerror(errno)));
  for (size_t first = 0; first < pieces.size();) {
    int count = static_cast<int>(std::min<size_t>(pieces.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, &pieces[first], count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      throw Error(fmt::format("write {}: {}", path.string(), std::strerror(error)));
    }
    // Skip what went out; a short write leaves the rest of a piece.
    auto done = static_cast<size_t>(n);
    while (first < pieces.size() && done >= pieces[first].iov_len)
      done -= pieces[first++].iov_len;
    if (done > 0) {
      pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + done;
      pieces[first].iov_len -= done;
    }
  }
  if (::close(fd) != 0)
    throw Error(fmt::format("close {}: {}", path.string(), std::strerror(errno)));
}

void WriteText(std::string_view text, const fs::path& dir, std::string_view name) {
  std::vector<iovec> pieces{{const_cast<char*>(text.data()), text.size()}};
  WritePieces(Clean(dir.string() + "/" + std::string(name)), pieces);
}

}  // namespace

void writeFile(const std::vector<std::string_view>& statements, const fs::path& dir,
               const std::string& name) {
  // Statements and separators go out in batches straight from where they
  // lie: the files of a large catalog run to hundreds of megabytes.
  static constexpr std::string_view kBetween = ";\n\n", kEnd = ";\n";
  std::vector<iovec> pieces;
  pieces.reserve(2 * statements.size() + 1);
  for (size_t i = 0; i < statements.size(); ++i) {
    if (i > 0) pieces.push_back({const_cast<char*>(kBetween.data()), kBetween.size()});
    pieces.push_back({const_cast<char*>(statements[i].data()), statements[i].size()});
  }
  pieces.push_back({const_cast<char*>(kEnd.data()), kEnd.size()});
  WritePieces(Clean(dir.string() + "/" + name), pieces);
}

void Run(int argc, char** argv, const SourceFactory& create, std::ostream& out,
         const Time& now) {
  Config config;
  config.Load(argc, argv);
  // Settled before connecting, so that a refused directory costs nothing.
  fs::path outputDir = OutputDirectory(argv[0], config);

  std::unique_ptr<IDBSource> source = create(config);
  if (!source) throw Error("Failed to create db source.");
  // A snapshot is read whole and checked before anything else happens.
  IDBSourceProvider& provider =
      config.FromCatalogPath.empty()
          ? (source->InitDB(), source->Build(now))
          : source->BuildFromSnapshot(ReadCatalogSnapshot(config.FromCatalogPath, config.DBType),
                                      now);
  if (!config.DumpCatalogPath.empty()) source->WriteSnapshot(config.DumpCatalogPath);
  out << "Successfully got tables from the source database. Converting them to Corvane DDL...\n";

  auto converters = MakeConverters(provider.ResultConventers(), config, provider, now);
  // Notes the columns before the generators adjust any of them.
  std::optional<MappingReport> report;
  if (config.MappingReport) report.emplace(config, provider);
  RecreateDirectory(outputDir);
  for (const auto& converter : converters) {
    std::string prefix = converter->ResultFilePrefix();
    DDLResult ddl;
    try {
      ddl = converter->ToCreateDDL();
    } catch (...) {
      out << "Writing corvane ddl reults...\n" << std::flush;
      throw;
    }
    out << "Writing corvane ddl reults...\n";
    writeFile(ddl.all, outputDir, prefix + ".all.sql");
    for (const auto& [seq, statements] : ddl.perRule)
      writeFile(statements, outputDir, fmt::format("{}.{}.sql", prefix, seq));
    out << "Done writing to: " << outputDir.string() << "\n" << std::flush;
  }
  if (report) {
    WriteText(report->Csv(), outputDir, MappingReport::kFileName);
    out << "Mapping report: " << (outputDir / MappingReport::kFileName).string() << "\n";
  }
}

}  // namespace cddl

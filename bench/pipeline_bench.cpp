// The whole pipeline after the catalog fetch, on a large synthetic catalog:
// rule matching and shard merging, then the three generators writing their
// result files into a temporary directory, with the MySQL column mapping.
// Right after, in the same process, the write floor: the same bytes written
// from memory into the same number of files, the least any pipeline that
// writes these files can take. Prints the pipeline's wall and CPU time, the
// floor, and the process's peak resident memory as of the pipeline's end
// (the floor's copy of the files comes after and is not counted).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/catalog.h"
#include "map/kind.h"
#include "map/table.h"
#include "render/base.h"
#include "select/selection.h"
#include "driver.h"
#include "source/mysql.h"

namespace cddl::bench {
namespace {

// The MySQL source over records already in memory.
class InMemoryMySQLSource : public MySQLSource {
 public:
  InMemoryMySQLSource(Config& config, Catalog& catalog)
      : MySQLSource(config, nullptr), catalog_(catalog) {}

 protected:
  CatalogRecords readCatalog(const Time&) override {
    return {Pointers(catalog_.tables), Pointers(catalog_.columns), Pointers(catalog_.keyColumns)};
  }

 private:
  Catalog& catalog_;
};

double PeakResidentMiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// CPU seconds of the whole process, on every thread: user, system.
std::pair<double, double> CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Writes out whatever waits to be written on the file system of `dir`, so
// that a measurement does not pay for an earlier one's writing.
void SettleFileSystem(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) std::abort();
  ::syncfs(fd);
  ::close(fd);
}

// Writes each text into a file of its own in `dir`, as the driver writes a
// result file (created, truncated, owner-only), in one write each.
void WriteAll(const std::filesystem::path& dir, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string path = (dir / ("floor." + std::to_string(i) + ".sql")).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    const char* at = texts[i].data();
    size_t left = texts[i].size();
    while (left > 0) {
      ssize_t n = ::write(fd, at, left);
      if (n < 0) std::abort();
      at += n;
      left -= static_cast<size_t>(n);
    }
    ::close(fd);
  }
}

int Main() {
  Config config;
  config.DBType = DBSourceType::MySQL;
  config.DBHost = "127.0.0.1";
  config.DBPort = 3306;
  config.DBUser = "reader";
  config.DBPassword = "secret";
  config.BENum = 3;
  config.ReplicationNum = 3;
  config.UseDecimalV3 = true;
  AddRules(config);

  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cddl-pipeline-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "pipeline");
  std::filesystem::create_directories(dir / "floor");

  double seconds = 0, cpuSeconds = 0, peak = 0;
  size_t tables = 0, columns = 0, keyColumns = 0;
  {
    Catalog catalog = GenerateCatalog(CatalogShape{});
    std::fprintf(stderr, "  catalog in memory: peak %.0f MiB\n", PeakResidentMiB());
    tables = catalog.tables.size();
    columns = catalog.columns.size();
    keyColumns = catalog.keyColumns.size();

    SettleFileSystem(dir);
    auto start = std::chrono::steady_clock::now();
    auto [userStart, systemStart] = CpuSeconds();
    auto lap = start;
    auto phase = [&](const char* name) {
      auto now = std::chrono::steady_clock::now();
      std::fprintf(stderr, "  %-32s %.3f s, peak %.0f MiB so far\n", name,
                   std::chrono::duration<double>(now - lap).count(), PeakResidentMiB());
      lap = now;
    };
    InMemoryMySQLSource source(config, catalog);
    const Time now = Time::Now();
    Selection selection = Select(config, source.Build(now), now);
    phase("rule matching");
    const SourceTraits& traits = TraitsOf(DBSourceType::MySQL);
    ColumnMapping mapping(config, traits);
    // As the driver maps and writes them: a part at a time, side by side,
    // statements going out as they are made.
    PartMapper parts(config, mapping, selection.tables, now);
    std::ostringstream progress;
    WriteSideBySide(MakeConverters(config, traits, source.Provider()),
                    [&](MappedSelection& part) { return parts.Next(part); }, dir / "pipeline",
                    dir / "pipeline", progress);
    phase("mapping and generators");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto [user, system] = CpuSeconds();
    cpuSeconds = user - userStart + system - systemStart;
    std::fprintf(stderr, "  cpu: user %.3f s, system %.3f s\n", user - userStart,
                 system - systemStart);
    peak = PeakResidentMiB();
  }

  // The floor: the same files, read back into memory, written again.
  std::vector<std::string> texts;
  uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "pipeline")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string& text = texts.emplace_back(entry.file_size(), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    bytes += text.size();
  }
  // Gone, and nothing left waiting to be written out, before the floor
  // starts: as when the pipeline started. The floor is the least of three
  // writes, each into a fresh directory: the first after the catalog's
  // memory went back to the system runs well behind the others, which is
  // the system's doing, not the writing's.
  std::filesystem::remove_all(dir / "pipeline");
  double floor = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::filesystem::remove_all(dir / "floor");
    std::filesystem::create_directories(dir / "floor");
    SettleFileSystem(dir);
    auto floorStart = std::chrono::steady_clock::now();
    WriteAll(dir / "floor", texts);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
    std::fprintf(stderr, "  write floor, attempt %d         %.3f s\n", attempt + 1, seconds);
    if (attempt == 0 || seconds < floor) floor = seconds;
  }
  std::filesystem::remove_all(dir);

  std::printf("pipeline: %zu tables, %zu columns, %zu key columns -> %zu files, "
              "%ju bytes\n",
              tables, columns, keyColumns, texts.size(), bytes);
  std::printf("pipeline_seconds=%.3f pipeline_cpu_seconds=%.3f write_floor_seconds=%.3f "
              "pipeline_ratio=%.3f pipeline_peak_mib=%.0f\n",
              seconds, cpuSeconds, floor, seconds / floor, peak);
  return 0;
}

}  // namespace
}  // namespace cddl::bench

int main() { return cddl::bench::Main(); }

// The whole pipeline after the catalog fetch, on a large synthetic catalog:
// rule matching and shard merging, then the three generators writing their
// result files into a temporary directory, with the MySQL column mapping.
// Prints the time of that pipeline and the process's peak resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/catalog.h"
#include "convert/base.h"
#include "driver.h"
#include "source/mysql.h"

namespace cddl::bench {
namespace {

// The MySQL source over records already in memory.
class InMemoryMySQLSource : public MySQLSource {
 public:
  InMemoryMySQLSource(Config& config, Catalog& catalog)
      : MySQLSource(config, nullptr), catalog_(catalog) {}

  IDBSourceProvider& Build(const Time& now) override {
    calculateRuledTablesMap(Pointers(catalog_.tables), Pointers(catalog_.columns),
                            Pointers(catalog_.keyColumns), now);
    return *this;
  }

 private:
  Catalog& catalog_;
};

double PeakResidentMiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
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

  Catalog catalog = GenerateCatalog(CatalogShape{});
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cddl-pipeline-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  auto start = std::chrono::steady_clock::now();
  auto lap = start;
  auto phase = [&](const char* name) {
    auto now = std::chrono::steady_clock::now();
    std::fprintf(stderr, "  %-32s %.3f s\n", name,
                 std::chrono::duration<double>(now - lap).count());
    lap = now;
  };
  InMemoryMySQLSource source(config, catalog);
  const Time now = Time::Now();
  IDBSourceProvider& provider = source.Build(now);
  phase("rule matching");
  size_t statements = 0;
  for (const auto& converter :
       MakeConverters(provider.ResultConventers(), config, provider, now)) {
    DDLResult ddl = converter->ToCreateDDL();
    std::string prefix = converter->ResultFilePrefix();
    phase(prefix.c_str());
    writeFile(ddl.all, dir, prefix + ".all.sql");
    for (const auto& [seq, list] : ddl.perRule)
      writeFile(list, dir, prefix + "." + seq + ".sql");
    statements += ddl.all.size();
    phase("  writing");
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    bytes += entry.file_size();
  std::filesystem::remove_all(dir);

  std::printf("pipeline: %zu tables, %zu columns, %zu key columns -> %zu statements, %ju bytes\n",
              catalog.tables.size(), catalog.columns.size(), catalog.keyColumns.size(),
              statements, bytes);
  std::printf("pipeline_seconds=%.3f pipeline_peak_mib=%.0f\n", elapsed.count(),
              PeakResidentMiB());
  return 0;
}

}  // namespace
}  // namespace cddl::bench

int main() { return cddl::bench::Main(); }

// The rule matching over a large catalog: 100,000 tables, 2,000,000 columns
// and 200,000 key columns under three rules, one of them a lookahead that
// only the backtracking engine takes. Reports the time of one
// calculateRuledTablesMap call and the process's memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/catalog.h"
#include "common/patterns.h"
#include "source/base.h"

namespace cddl::bench {
namespace {

// Only the rule matching runs; the rest of the contract is inert.
class CatalogSource : public DBSource {
 public:
  using DBSource::DBSource;
  std::vector<std::string> Databases() override { return {}; }
  void InitDB() override {}
  std::vector<SampleRow> Sample(const std::string&, const std::string&,
                                const std::string&, int64_t) override {
    return {};
  }
  std::vector<std::string> Schemas(const std::string&) override { return {}; }
  std::vector<std::string> Tables(const std::string&, const std::string&) override {
    return {};
  }
  bool CombineSchemaName() const override { return false; }
  MappedColumn Map(const Table&, const Column&) const override { return {}; }
  SourceTraits Traits() const override { return {}; }
  std::string GetFlinkConnectorName() const override { return {}; }
  std::optional<PropertyMap> GetFlinkSpecialProps(const TableRule&) override {
    return std::nullopt;
  }
  int ResultConventers() const override { return 0; }

 protected:
  std::unique_ptr<db::Connection> openConnection(const std::string&) override { return nullptr; }
  CatalogRecords readCatalog(const Time&) override { return {}; }
};

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // KiB on Linux
}

double CurrentRssMiB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Catalog& SharedCatalog() {
  static Catalog* catalog = new Catalog(GenerateCatalog(CatalogShape{}));
  return *catalog;
}

void BM_CalculateRuledTablesMap(benchmark::State& state) {
  Catalog& catalog = SharedCatalog();
  double catalogRss = CurrentRssMiB();
  Config config;
  AddRules(config);
  CatalogSource source(config);
  std::vector<Table*> tables = Pointers(catalog.tables);
  std::vector<Column*> columns = Pointers(catalog.columns);
  std::vector<KeyColumnUsage*> keys = Pointers(catalog.keyColumns);
  CatalogSnapshot snapshot(catalog);
  const Time now = Time::Local(1718000000);

  size_t selected = 0, merged = 0;
  for (auto _ : state) {
    source.calculateRuledTablesMap(tables, columns, keys, now);
    state.PauseTiming();
    RuledTablesMap& map = source.GetRuledTablesMap();
    selected = merged = 0;
    for (const RuledTables& entry : map) {
      selected += entry.Tables.size();
      if (entry.FromShardingSrc) ++merged;
    }
    snapshot.Restore(map);
    map.clear();
    state.ResumeTiming();
  }
  state.counters["tables"] = static_cast<double>(tables.size());
  state.counters["columns"] = static_cast<double>(columns.size());
  state.counters["key_columns"] = static_cast<double>(keys.size());
  state.counters["selected"] = static_cast<double>(selected);
  state.counters["merged_rules"] = static_cast<double>(merged);
  state.counters["catalog_rss_MiB"] = catalogRss;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_CalculateRuledTablesMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One pattern test through the cache, per engine.
void BM_RegMatchString(benchmark::State& state, const char* pattern) {
  const char* names[] = {"orders_17", "tmp_import_3", "customer_12345", "audit_log_202301"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(RegMatchString(pattern, names[i++ & 3]));
}
BENCHMARK_CAPTURE(BM_RegMatchString, re2, "^orders_\\d+$");
BENCHMARK_CAPTURE(BM_RegMatchString, pcre2, "^(?!tmp_)");

}  // namespace
}  // namespace cddl::bench

BENCHMARK_MAIN();

// The rule matching over a large catalog: 100,000 tables, 2,000,000 columns
// and 200,000 key columns under three rules, one of them a lookahead that
// only the backtracking engine takes. Reports the time of one
// selection and the process's memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/catalog.h"
#include "common/patterns.h"
#include "select/selection.h"

namespace cddl::bench {
namespace {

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

void BM_Select(benchmark::State& state) {
  Catalog& catalog = SharedCatalog();
  double catalogRss = CurrentRssMiB();
  Config config;
  AddRules(config);
  CatalogRecords records{Pointers(catalog.tables), Pointers(catalog.columns),
                         Pointers(catalog.keyColumns)};
  const Time now = Time::Local(1718000000);

  size_t selected = 0, merged = 0;
  for (auto _ : state) {
    Selection selection = Select(config, records, now);
    state.PauseTiming();
    selected = merged = 0;
    for (const RuledTables& entry : selection.tables) {
      selected += entry.Tables.size();
      if (entry.FromShardingSrc) ++merged;
    }
    selection = {};
    state.ResumeTiming();
  }
  state.counters["tables"] = static_cast<double>(records.tables.size());
  state.counters["columns"] = static_cast<double>(records.columns.size());
  state.counters["key_columns"] = static_cast<double>(records.keyColumns.size());
  state.counters["selected"] = static_cast<double>(selected);
  state.counters["merged_rules"] = static_cast<double>(merged);
  state.counters["catalog_rss_MiB"] = catalogRss;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_Select)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

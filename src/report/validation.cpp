/*
 * Writes the validation results as CSV, one row per check, each with either a value or a note that
 * explains its absence. A table without checks adds no row.
 */
#include "report/validation.h"

#include "common/csv.h"

namespace cddl {
namespace {

std::string SourceTables(const ValidatedTable& table) {
  std::string out;
  for (const Table* source : table.sources) {
    if (!out.empty()) out += "; ";
    std::string_view catalog = source->TABLE_CATALOG;
    std::string_view schema = source->TABLE_SCHEMA;
    // The catalog is left out when it is empty or repeats the schema: shop and shop give
    // "shop.orders", crm and public give "crm.public.orders".
    if (!catalog.empty() && catalog != schema) (out += catalog) += '.';
    ((out += schema) += '.') += source->TABLE_NAME;
  }
  return out;
}

}  // namespace

std::string ValidationSourceCsv(const std::vector<ValidatedTable>& tables) {
  std::string out;
  for (std::string_view field : {"rule", "target_table", "source_tables", "check_name",
                                 "source_value", "read_at"})
    csv::AppendField(out, field);
  csv::AppendField(out, "note", /*last=*/true);
  for (const ValidatedTable& table : tables) {
    std::string target = table.database + "." + table.name;
    std::string sources = SourceTables(table);
    for (const ValidationCheck& check : table.checks) {
      csv::AppendField(out, table.rule);
      csv::AppendField(out, target);
      csv::AppendField(out, sources);
      csv::AppendField(out, check.name);
      // The first reason that holds wins, so a check left out keeps that reason even if the
      // table's read failed. An empty note means sourceValue is set, which the dereference below
      // relies on.
      std::string note;
      if (!check.leftOut.empty()) note = "left out: " + check.leftOut;
      else if (table.failure) note = "read failed: " + *table.failure;
      else if (!check.sourceValue) note = "NULL: no value to sum or compare";
      csv::AppendField(out, note.empty() ? *check.sourceValue : "");
      csv::AppendField(out, check.leftOut.empty() ? table.readAt : "");
      csv::AppendField(out, note, /*last=*/true);
    }
  }
  return out;
}

}  // namespace cddl

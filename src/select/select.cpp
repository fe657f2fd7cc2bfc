// Rule matching and shard merging, linear in the catalog: one hash index on
// the name triple, one pass over the columns and one over the key columns.
#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/patterns.h"
#include "common/text.h"
#include "model/partitions.h"
#include "select/selection.h"

namespace cddl {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// A rule's three patterns, compiled once. Consecutive tables usually share
// their catalog and schema, so the last answer for each is remembered.
class RuleMatcher {
 public:
  explicit RuleMatcher(const TableRule& rule)
      : database_(CompilePattern(rule.DatabasePattern)),
        schema_(CompilePattern(rule.SchemaPattern)),
        table_(CompilePattern(rule.TablePattern)) {}

  bool Matches(const Table& table) {
    return database_.Matches(table.TABLE_CATALOG) &&
           schema_.Matches(table.TABLE_SCHEMA) &&
           MatchPattern(table_, table.TABLE_NAME);
  }

 private:
  struct Remembered {
    const CompiledPattern& pattern;
    std::string last;
    bool known = false;
    bool answer = false;

    explicit Remembered(const CompiledPattern& pattern) : pattern(pattern) {}

    bool Matches(std::string_view text) {
      if (!known || text != last) {
        last.assign(text);
        answer = MatchPattern(pattern, text);
        known = true;
      }
      return answer;
    }
  };

  Remembered database_;
  Remembered schema_;
  const CompiledPattern& table_;
};

bool SameTriple(const ModelBase& a, const ModelBase& b) {
  return a.TABLE_NAME == b.TABLE_NAME && a.TABLE_SCHEMA == b.TABLE_SCHEMA &&
         a.TABLE_CATALOG == b.TABLE_CATALOG;
}

// Index from name triple to the tables of the input list, and from each
// input table to the selected tables that share its triple. Open addressing
// over slots of (hash, first input table). Tables with the same triple match
// the same rules, so they are selected together; they are chained so that
// each of them gathers every matching record.
class TripleIndex {
 public:
  // `selectedOf[i]`: the position among the selected tables of input table
  // i, or kNone when it was dropped.
  TripleIndex(const std::vector<const Table*>& tables,
              const std::vector<uint32_t>& selectedOf, size_t selectedCount)
      : tables_(tables), headOf_(tables.size()), next_(selectedCount, kNone) {
    size_t capacity = 16;
    while (capacity < tables.size() * 2) capacity <<= 1;
    slots_.assign(capacity, Slot{0, kNone});
    mask_ = capacity - 1;
    std::vector<uint32_t> tail(selectedCount, kNone);
    for (uint32_t i = 0; i < tables.size(); ++i) {
      uint64_t hash = Hash(*tables[i]);
      Slot& slot = slots_[find(hash, *tables[i])];
      if (slot.first == kNone) slot = Slot{hash, i};
      uint32_t head = selectedOf[slot.first];
      headOf_[i] = head;
      if (head == kNone || slot.first == i) {
        if (head != kNone) tail[head] = head;
        continue;
      }
      // Append, so a chain lists its tables in input order.
      next_[tail[head]] = selectedOf[i];
      tail[head] = selectedOf[i];
    }
  }

  // Finds the selected tables of records one after another: the first of
  // the chain for the record's triple, or kNone. Catalogs list records
  // either table by table or position by position across the tables in
  // their order, so the table of the previous record and the few after it
  // are tried before hashing.
  class Cursor {
   public:
    explicit Cursor(const TripleIndex& index) : index_(index) {}

    uint32_t Head(const ModelBase& record) {
      const std::vector<const Table*>& tables = index_.tables_;
      size_t end = std::min(tables.size(), at_ + kLookAhead);
      for (size_t i = at_; i < end; ++i) {
        if (SameTriple(*tables[i], record)) {
          at_ = i;
          return index_.headOf_[i];
        }
      }
      const Slot& slot = index_.slots_[index_.find(Hash(record), record)];
      if (slot.first == kNone) return kNone;
      at_ = slot.first;
      return index_.headOf_[slot.first];
    }

   private:
    static constexpr size_t kLookAhead = 4;
    const TripleIndex& index_;
    size_t at_ = 0;
  };

  // The next selected table in the chain, or kNone.
  uint32_t Next(uint32_t selected) const { return next_[selected]; }

 private:
  struct Slot {
    uint64_t hash;
    uint32_t first;
  };

  // From the kept copies' addresses: slots differ from run to run, but
  // nothing that comes out depends on them.
  static uint64_t Hash(const ModelBase& record) {
    uint64_t h = record.TABLE_CATALOG.Hash();
    h = (h ^ record.TABLE_SCHEMA.Hash()) * 0x9E3779B97F4A7C15ull;
    h = (h ^ record.TABLE_NAME.Hash()) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 29);
  }

  // The slot of the record's triple, or the empty slot where it belongs.
  size_t find(uint64_t hash, const ModelBase& record) const {
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.first == kNone) return at;
      if (slot.hash == hash && SameTriple(*tables_[slot.first], record)) return at;
    }
  }

  const std::vector<const Table*>& tables_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> headOf_;
  std::vector<uint32_t> next_;
  size_t mask_ = 0;
};

constexpr size_t kPrefetch = 16;

// Files every record of `records` with each selected table of its triple,
// in input order. Counts first so that each list is allocated once.
template <class Record, class Target>
void Gather(const std::vector<const Record*>& records, const TripleIndex& index,
            std::vector<TableColumns>& tables, Target target) {
  std::vector<uint32_t> heads(records.size());
  std::vector<uint32_t> counts(tables.size() * 2, 0);
  TripleIndex::Cursor cursor(index);
  for (size_t j = 0; j < records.size(); ++j) {
    // Records are scattered over the heap; fetching the name triples ahead
    // hides much of the memory latency that dominates this loop.
    if (j + kPrefetch < records.size()) {
      const char* ahead = reinterpret_cast<const char*>(records[j + kPrefetch]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + sizeof(ModelBase) - 1);
    }
    heads[j] = cursor.Head(*records[j]);
    for (uint32_t t = heads[j]; t != kNone; t = index.Next(t))
      ++counts[t * 2 + target.Which(*records[j])];
  }
  for (uint32_t t = 0; t < tables.size(); ++t) {
    target.List(tables[t], 0).reserve(counts[t * 2]);
    target.List(tables[t], 1).reserve(counts[t * 2 + 1]);
  }
  for (size_t j = 0; j < records.size(); ++j)
    for (uint32_t t = heads[j]; t != kNone; t = index.Next(t))
      target.List(tables[t], target.Which(*records[j])).push_back(records[j]);
}

struct ColumnTarget {
  static int Which(const Column&) { return 0; }
  static std::vector<const Column*>& List(TableColumns& table, int) {
    return table.Columns;
  }
};

struct KeyColumnTarget {
  static int Which(const KeyColumnUsage& key) { return key.IS_PRIMARY_KEY ? 0 : 1; }
  static std::vector<const KeyColumnUsage*>& List(TableColumns& table, int which) {
    return which == 0 ? table.PrimaryKCU : table.UniqueKCU;
  }
};

// Whether the tables are shards of one table: every table with columns has
// the same column names and full types, position by position, as the first
// table with columns. Leading tables without columns are passed over. A
// partitioned table is no shard: a merged table's job reads the tables the
// rule's patterns name, which would be the partitioned tables themselves,
// never their partitions.
bool AreShards(const std::vector<TableColumns>& tables) {
  if (tables.size() == 1) return false;
  if (std::any_of(tables.begin(), tables.end(),
                  [](const TableColumns& table) { return !table.Partitions.empty(); }))
    return false;
  const std::vector<const Column*>* reference = nullptr;
  for (const TableColumns& table : tables) {
    if (reference == nullptr) {
      if (!table.Columns.empty()) reference = &table.Columns;
      continue;
    }
    if (table.Columns.size() != reference->size()) return false;
    for (size_t i = 0; i < reference->size(); ++i) {
      const Column& a = *(*reference)[i];
      const Column& b = *table.Columns[i];
      if (a.COLUMN_NAME != b.COLUMN_NAME || a.COLUMN_TYPE != b.COLUMN_TYPE)
        return false;
    }
  }
  return true;
}

std::string MergedName(const std::vector<std::string>& names,
                       std::string_view fallback) {
  std::string common = LongestCommonXfix(names, true);
  if (common.empty()) return std::string(fallback);
  if (common == names.front()) return common;
  return common + "_auto_shard";
}

// Merges the shards into one table of `merged`: summed size, earliest
// creation time, the common names; the other shards leave the result.
void MergeShards(std::vector<TableColumns>& tables, const Time& now, std::deque<Table>& merged) {
  std::vector<std::string> catalogs, schemas, names;
  catalogs.reserve(tables.size());
  schemas.reserve(tables.size());
  names.reserve(tables.size());
  uint64_t size = 0;
  int64_t earliest = now.unix;  // the zero time is earlier than any other
  TableColumns& survivor = tables.front();
  survivor.ShardTables.reserve(tables.size());
  for (const TableColumns& shard : tables) {
    const Table& table = *shard.Table;
    survivor.ShardTables.push_back(&table);
    catalogs.push_back(table.TABLE_CATALOG);
    schemas.push_back(table.TABLE_SCHEMA);
    names.push_back(table.TABLE_NAME);
    size += table.DATA_LENGTH;
    earliest = std::min(earliest, table.CREATE_TIME.unix);
  }

  Table& table = merged.emplace_back(*survivor.Table);
  table.TABLE_CATALOG = SharedText(MergedName(catalogs, "db_auto_shard"));
  table.TABLE_SCHEMA = SharedText(MergedName(schemas, "schema_auto_shard"));
  table.TABLE_NAME = SharedText(MergedName(names, "table_auto_shard"));
  table.DATA_LENGTH = size;
  table.CREATE_TIME = Time::Local(earliest);
  survivor.Table = &table;
  survivor.Shards = tables.size();
  tables.erase(tables.begin() + 1, tables.end());
}

// The partitioned table that `partition` is folded into: a partitioned
// table above it chosen by the same rule (`ruleOf` by input table), the
// highest one; kNone when there is none.
uint32_t FoldedInto(const PartitionTree& tree, const std::vector<uint32_t>& ruleOf,
                    uint32_t partition) {
  uint32_t into = kNone;
  for (uint32_t p = tree.Parent(partition); p != PartitionTree::kNone; p = tree.Parent(p))
    if (ruleOf[p] == ruleOf[partition]) into = p;
  return into;
}

// Makes the selected partitioned `table` stand for its `partitions`: a
// copy in `merged` with their summed size and earliest creation time.
void FoldPartitions(TableColumns& table, std::vector<const Table*> partitions,
                    std::deque<Table>& merged) {
  Table& whole = merged.emplace_back(*table.Table);
  for (const Table* partition : partitions) {
    whole.DATA_LENGTH += partition->DATA_LENGTH;
    whole.INDEX_LENGTH += partition->INDEX_LENGTH;
    whole.CREATE_TIME = Time::Local(std::min(whole.CREATE_TIME.unix, partition->CREATE_TIME.unix));
  }
  table.Table = &whole;
  table.Partitions = std::move(partitions);
}

std::string Triple(const Table& table) {
  return fmt::format("{}.{}.{}", table.TABLE_CATALOG, table.TABLE_SCHEMA, table.TABLE_NAME);
}

// Records in `summary` which rules before `winner` match `table` too.
void NoteOverlap(const Config& config, std::vector<RuleMatcher>& matchers, size_t winner,
                 const Table& table, SelectionSummary& summary) {
  std::vector<std::string> rules;
  for (size_t r = 0; r < winner; ++r)
    if (matchers[r].Matches(table)) rules.push_back(config.TableRules[r].Seq);
  if (rules.empty()) return;
  rules.push_back(config.TableRules[winner].Seq);
  summary.overlaps.push_back(RuleOverlap{
      .table = Triple(table),
      .rules = std::move(rules)});
}

}  // namespace

bool Captured(const TableColumns& table) {
  if (table.Partitions.empty()) return !table.Table->IS_UNLOGGED;
  return std::any_of(table.Partitions.begin(), table.Partitions.end(),
                     [](const Table* partition) { return !partition->IS_UNLOGGED; });
}

std::vector<std::string> UncapturedNotes(const TableColumns& table) {
  if (!Captured(table)) return {"unlogged: no Flink job"};
  std::vector<std::string> notes;
  for (const Table* partition : table.Partitions)
    if (partition->IS_UNLOGGED)
      notes.push_back(fmt::format("unlogged partition {} left out of the Flink job",
                                  Triple(*partition)));
  return notes;
}

std::vector<const TableRule*> Selection::SelectingRules() const {
  std::vector<const TableRule*> rules;
  rules.reserve(tables.size());
  for (const RuledTables& ruled : tables) rules.push_back(ruled.Rule);
  return rules;
}

Selection Select(const Config& config, const CatalogRecords& records, const Time& now) {
  const std::vector<const Table*>& tables = records.tables;
  Selection out;
  std::vector<RuleMatcher> matchers;
  matchers.reserve(config.TableRules.size());
  for (const TableRule& rule : config.TableRules) matchers.emplace_back(rule);

  // Selection. The last matching rule wins, so the rules are tried from
  // the last and the first match decides; matching has no side effects.
  std::vector<uint32_t> ruleOfTable(tables.size(), kNone);
  for (size_t i = 0; i < tables.size(); ++i) {
    for (size_t r = matchers.size(); r-- > 0;) {
      if (matchers[r].Matches(*tables[i])) {
        ruleOfTable[i] = static_cast<uint32_t>(r);
        break;
      }
    }
  }
  // A partition the rule of a partitioned table above it selects too is
  // folded into that table, not selected on its own.
  PartitionTree tree(tables);
  if (tree.Any()) {
    std::vector<uint32_t> chosen = ruleOfTable;
    for (uint32_t i = 0; i < tables.size(); ++i)
      if (chosen[i] != kNone && FoldedInto(tree, chosen, i) != kNone) ruleOfTable[i] = kNone;
  }

  std::vector<TableColumns> selected;
  std::vector<uint32_t> ruleOf;
  std::vector<uint32_t> selectedOf(tables.size(), kNone);
  out.summary = SelectionSummary{.tablesRead = tables.size()};
  for (size_t i = 0; i < tables.size(); ++i) {
    uint32_t r = ruleOfTable[i];
    if (r == kNone) continue;
    selectedOf[i] = static_cast<uint32_t>(selected.size());
    selected.emplace_back().Table = tables[i];
    ruleOf.push_back(r);
    // Only a preview asks which other rules a table matches.
    if (config.ListOnly) NoteOverlap(config, matchers, r, *tables[i], out.summary);
  }

  // Each selected partitioned table holds the rows of the partitions below
  // it that are not partitioned themselves.
  std::vector<std::vector<const Table*>> partitionsOf(tree.Any() ? selected.size() : 0);
  if (tree.Any()) {
    for (uint32_t i = 0; i < tables.size(); ++i) {
      if (tables[i]->IS_PARTITIONED) continue;
      for (uint32_t p = tree.Parent(i); p != PartitionTree::kNone; p = tree.Parent(p))
        if (selectedOf[p] != kNone) partitionsOf[selectedOf[p]].push_back(tables[i]);
    }
  }

  {
    TripleIndex index(tables, selectedOf, selected.size());
    Gather(records.columns, index, selected, ColumnTarget{});
    Gather(records.keyColumns, index, selected, KeyColumnTarget{});
  }

  for (size_t i = 0; i < partitionsOf.size(); ++i)
    if (!partitionsOf[i].empty())
      FoldPartitions(selected[i], std::move(partitionsOf[i]), out.merged);

  std::vector<std::vector<TableColumns>> byRule(matchers.size());
  for (size_t i = 0; i < selected.size(); ++i)
    byRule[ruleOf[i]].push_back(std::move(selected[i]));
  selected = {};

  for (size_t r = 0; r < byRule.size(); ++r) {
    if (byRule[r].empty()) continue;
    const TableRule& rule = config.TableRules[r];
    bool shards = AreShards(byRule[r]);
    if (VLOG_IS_ON(2)) {
      for (const TableColumns& table : byRule[r])
        VLOG(2) << fmt::format("rule {} picks {}.{}.{} ({} columns, {} key columns)", rule.Seq,
                               table.Table->TABLE_CATALOG, table.Table->TABLE_SCHEMA,
                               table.Table->TABLE_NAME, table.Columns.size(),
                               table.PrimaryKCU.size() + table.UniqueKCU.size());
      VLOG(2) << fmt::format("rule {}: {} tables, {}", rule.Seq, byRule[r].size(),
                             shards && byRule[r].size() > 1
                                 ? "merged as shards of one table"
                                 : "kept apart");
    }
    if (shards) MergeShards(byRule[r], now, out.merged);
    out.tables.push_back(
        RuledTables{.Rule = &rule, .Tables = std::move(byRule[r]), .FromShardingSrc = shards});
  }
  if (out.tables.empty()) throw Error(std::string(kNoMatch));
  for (const RuledTables& ruled : out.tables)
    for (const TableColumns& table : ruled.Tables)
      for (const std::string& note : UncapturedNotes(table))
        LOG(WARNING) << fmt::format(
            "{}: {}: the server logs no change of an unlogged table, so change capture never "
            "sees one",
            Triple(*table.Table), note);
  return out;
}

}  // namespace cddl

#include "model/partitions.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace cddl {
namespace {

// Catalog, schema and name, which hold no NUL, as one key.
std::string Key(std::string_view catalog, std::string_view schema, std::string_view name) {
  std::string key;
  key.reserve(catalog.size() + schema.size() + name.size() + 2);
  key.append(catalog).append(1, '\0').append(schema).append(1, '\0').append(name);
  return key;
}

}  // namespace

PartitionTree::PartitionTree(const std::vector<const Table*>& tables) {
  for (const Table* table : tables)
    if (!table->PARTITION_PARENT_NAME.empty()) any_ = true;
  // Most catalogs hold no partition: nothing is indexed for them.
  if (!any_) return;
  std::unordered_map<std::string, uint32_t> byName;
  for (uint32_t i = 0; i < tables.size(); ++i)
    if (tables[i]->IS_PARTITIONED)
      byName.emplace(Key(tables[i]->TABLE_CATALOG, tables[i]->TABLE_SCHEMA, tables[i]->TABLE_NAME),
                     i);
  parent_.assign(tables.size(), kNone);
  for (uint32_t i = 0; i < tables.size(); ++i) {
    const Table& table = *tables[i];
    if (table.PARTITION_PARENT_NAME.empty()) continue;
    auto it = byName.find(
        Key(table.TABLE_CATALOG, table.PARTITION_PARENT_SCHEMA, table.PARTITION_PARENT_NAME));
    if (it != byName.end()) parent_[i] = it->second;
  }
  // A server has no cycles, but a snapshot may be edited: the link that
  // closes one is cut, so that every walk up ends.
  enum : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> state(tables.size(), kUnseen);
  std::vector<uint32_t> path;
  for (uint32_t i = 0; i < tables.size(); ++i) {
    uint32_t at = i;
    for (; at != kNone && state[at] == kUnseen; at = parent_[at]) {
      state[at] = kOnPath;
      path.push_back(at);
    }
    if (at != kNone && state[at] == kOnPath) parent_[path.back()] = kNone;
    for (uint32_t done : path) state[done] = kDone;
    path.clear();
  }
}

}  // namespace cddl

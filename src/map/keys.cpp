#include "map/keys.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cddl {
namespace {

// What key selection needs to know of one key column name.
struct KeyName {
  std::string_view name;
  size_t first = std::string::npos;  // the first column of that name
  bool nullable = false;             // some column of that name is
  bool chosen = false;               // it is in the chosen constraint
};

// The distinct key names of one table. Tables have a handful, so a scan
// beats hashing every column name; a hash index takes over for many.
class KeyNames {
 public:
  void Add(std::string_view name) {
    if (Find(name)) return;
    if (names_.size() == kScanLimit) {
      for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i].name, i);
    }
    if (names_.size() >= kScanLimit) index_.emplace(name, names_.size());
    names_.push_back(KeyName{name});
  }
  KeyName* Find(std::string_view name) {
    if (names_.size() > kScanLimit) {
      auto it = index_.find(name);
      return it == index_.end() ? nullptr : &names_[it->second];
    }
    for (KeyName& key : names_)
      if (key.name == name) return &key;
    return nullptr;
  }

 private:
  static constexpr size_t kScanLimit = 16;
  std::vector<KeyName> names_;
  std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace

KeySelection ChooseKey(const std::vector<const KeyColumnUsage*>& keyColumns,
                       const std::vector<const Column*>& all,
                       const std::vector<uint32_t>& columns) {
  if (keyColumns.empty()) return {{}, columns};

  // Constraints in order of first occurrence, each with its column names;
  // a table has few, so they are found by a scan.
  struct Constraint {
    std::string_view name;
    std::vector<KeyName*> columns;
  };
  std::vector<Constraint> constraints;
  KeyNames keyNames;
  for (const KeyColumnUsage* usage : keyColumns) keyNames.Add(usage->COLUMN_NAME);
  // Pointers into keyNames stay valid from here on: every name is added.
  for (size_t i = 0; i < keyColumns.size(); ++i) {
    std::string_view constraintName = keyColumns[i]->CONSTRAINT_NAME;
    auto it = std::find_if(constraints.begin(), constraints.end(),
                           [&](const Constraint& c) { return c.name == constraintName; });
    if (it == constraints.end()) it = constraints.insert(constraints.end(), {constraintName, {}});
    it->columns.push_back(keyNames.Find(keyColumns[i]->COLUMN_NAME));
  }

  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& column = *all[columns[i]];
    KeyName* key = keyNames.Find(column.COLUMN_NAME);
    if (key == nullptr) continue;
    if (key->first == std::string::npos) key->first = i;
    if (column.IS_NULLABLE == "YES") key->nullable = true;
  }

  const Constraint* chosen = nullptr;
  for (const Constraint& constraint : constraints)
    if (std::none_of(constraint.columns.begin(), constraint.columns.end(),
                     [](const KeyName* key) { return key->nullable; })) {
      chosen = &constraint;
      break;
    }
  if (chosen == nullptr) return {{}, columns};

  KeySelection selection;
  selection.keyNames.reserve(chosen->columns.size());
  selection.columns.reserve(columns.size());
  for (KeyName* key : chosen->columns) {
    // A key name without a column is left out of the key: MariaDB lists the
    // hidden row_end of a system-versioned table's primary key, which no
    // column list holds. A name listed twice places its column once.
    if (key->first == std::string::npos) continue;
    selection.keyNames.emplace_back(key->name);
    if (!key->chosen) selection.columns.push_back(columns[key->first]);
    key->chosen = true;
  }
  if (selection.keyNames.empty()) return {{}, columns};
  for (uint32_t column : columns) {
    const KeyName* key = keyNames.Find(all[column]->COLUMN_NAME);
    if (key == nullptr || !key->chosen) selection.columns.push_back(column);
  }
  return selection;
}

KeySelection ChoosePrimaryOrUniqueKey(const TableColumns& table,
                                      const std::vector<uint32_t>& columns) {
  return ChooseKey(table.PrimaryKCU.empty() ? table.UniqueKCU : table.PrimaryKCU, table.Columns,
                   columns);
}

OutputKeys KeysOf(const TableColumns& table, int converterSet) {
  std::vector<uint32_t> order(table.Columns.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  OutputKeys keys;
  KeySelection last{{}, std::move(order)};
  if (converterSet & kCorvaneConverter) keys.corvane = last = ChoosePrimaryOrUniqueKey(table, last.columns);
  if (converterSet & kExternalConverter)
    keys.external = last = ChooseKey(table.UniqueKCU, table.Columns, last.columns);
  if (converterSet & kFlinkConverter) keys.flink = ChoosePrimaryOrUniqueKey(table, last.columns);
  return keys;
}
}  // namespace cddl

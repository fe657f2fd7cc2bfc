/*
 * Compares two mapped catalogs table by table, and turns each difference into a recorded change
 * and the statements that carry it out. SchemaDrift's constructor pairs tables by target name and
 * hands each pair to CompareTables, which answers added and gone tables itself and gives the rest
 * to a TableComparison. That collects changes and in-place statements side by side; once the whole
 * table is seen, its last step either keeps those statements or, if one change forces it, replaces
 * them with a rebuild. WriteAlter, ReportCsv and Converters then only read the finished list, so
 * the constructor's order of rules and tables is the order of the output.
 */
#include "report/drift.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/csv.h"
#include "common/text.h"
#include "render/columns.h"
#include "render/corvane.h"
#include "render/corvane_external.h"
#include "render/flink.h"
#include "report/mapping_report.h"

namespace cddl {
namespace {

// A Corvane type as the column line writes it, taken apart: the name and
// up to two numbers in parentheses ("DECIMAL(10, 2)", "INT(11)",
// "SMALLINT(3)  " of an unsigned MySQL type).
struct TypeShape {
  // A view into the string given to ShapeOf, so a shape must not outlive that string.
  std::string_view name;
  std::array<uint64_t, 2> numbers{};
  // How many of the numbers were read; entries from this index on do not belong to the type.
  // Callers test it before using a number, so that a VARCHAR without a length is not compared as
  // one of length 0.
  size_t count = 0;
};

// Cuts the name at the first parenthesis or blank, then reads numbers separated by commas.
// "DECIMAL(10, 2)" gives DECIMAL with 10 and 2, "SMALLINT(3)  " gives SMALLINT with 3, and
// "DOUBLE" keeps its whole name with no numbers.
TypeShape ShapeOf(std::string_view type) {
  TypeShape shape;
  size_t end = type.find_first_of("( ");
  shape.name = type.substr(0, end);
  // The test for npos must come first, since type[end] is read only when a separator was found.
  if (end == std::string_view::npos || type[end] != '(') return shape;
  std::string_view rest = type.substr(end + 1);
  while (shape.count < shape.numbers.size()) {
    rest = TrimBlanks(rest);
    auto [next, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), shape.numbers[shape.count]);
    // What is not a number, or does not fit 64 bits, ends the list without being counted; the
    // numbers before it stay.
    if (error != std::errc()) break;
    ++shape.count;
    rest.remove_prefix(static_cast<size_t>(next - rest.data()));
    rest = TrimBlanks(rest);
    if (!rest.starts_with(',')) break;
    rest.remove_prefix(1);
  }
  return shape;
}

// The integer types, narrowest first.
constexpr std::array<std::string_view, 5> kIntegers{"TINYINT", "SMALLINT", "INT", "BIGINT",
                                                    "LARGEINT"};

// For a name that is no integer type this returns kIntegers.size(), which callers test for before
// comparing ranks.
size_t IntegerRank(std::string_view name) {
  return static_cast<size_t>(std::find(kIntegers.begin(), kIntegers.end(), name) -
                             kIntegers.begin());
}

// Whether Corvane changes a column of type `before` to `after` in place:
// every value the old type holds fits the new one, and the storage allows
// the change without rewriting the table.
bool WidensInPlace(std::string_view before, std::string_view after) {
  TypeShape from = ShapeOf(before), to = ShapeOf(after);
  size_t fromRank = IntegerRank(from.name), toRank = IntegerRank(to.name);
  // The numbers in parentheses play no part between integers: INT(11) to INT(10) has equal ranks
  // and counts as in place, as does SMALLINT to BIGINT (1 to 3), while BIGINT to INT does not.
  if (fromRank < kIntegers.size() && toRank < kIntegers.size()) return toRank >= fromRank;
  bool fromText = (from.name == "VARCHAR" || from.name == "CHAR") && from.count == 1;
  if (fromText && to.name == "STRING") return true;
  // The length must really grow: VARCHAR(20) to VARCHAR(50) is in place, but CHAR(20) to
  // VARCHAR(20) is not, so that change of type ends in a rebuild.
  if (fromText && to.name == "VARCHAR" && to.count == 1) return to.numbers[0] > from.numbers[0];
  // Only the precision may grow, with the scale equal: DECIMAL(10, 2) to DECIMAL(12, 2) passes.
  // DECIMAL(10, 2) to DECIMAL(12, 4) does not, for it still leaves only 8 digits before the point
  // but stores every value at another scale.
  if (from.name == "DECIMAL" && to.name == "DECIMAL" && from.count == 2 && to.count == 2)
    return to.numbers[1] == from.numbers[1] && to.numbers[0] > from.numbers[0];
  return from.name == "FLOAT" && to.name == "DOUBLE";
}

// The column line without its indentation: a column's definition.
std::string Definition(const MappedColumn& column) {
  std::string line;
  AppendCorvaneColumnLine(line, column);
  // Relies on the line holding something other than blanks; for a blank line substr would be given
  // npos and throw.
  return line.substr(line.find_first_not_of(' '));
}

// The type as the report shows it, with its aggregate.
std::string TypeWithAggregate(const MappedColumn& column) {
  std::string type = ShownType(column);
  if (column.aggregate == AggregateSlot::kSum) type += " SUM";
  return type;
}

std::string_view Nullability(bool nullable) { return nullable ? "NULL" : "NOT NULL"; }

// `text` as SQL comment lines: every line of it begins with "-- ", so that
// no name holding a line break can end the comment early.
std::string CommentOut(std::string_view text) {
  std::string out = "-- ";
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // A carriage return followed by a line feed counts as one line end, marked at the line feed:
    // "a\r\nb" becomes "-- a\r\n-- b". A lone carriage return counts as a line end of its own.
    bool lineEnd =
        text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (lineEnd) out += "-- ";
  }
  return out;
}

std::string QualifiedName(std::string_view database, std::string_view name) {
  return fmt::format("{}.{}", QuoteName(database), QuoteName(name));
}

// A table's columns in its statement's order.
using StatementColumns = std::vector<const MappedColumn*>;

// The key's column list holds indices into table.columns and sets the order. The result points
// into the table, which must outlive it and keep its columns in place.
StatementColumns InStatementOrder(const MappedTable& table) {
  StatementColumns columns;
  columns.reserve(table.keys.corvane.columns.size());
  for (uint32_t i : table.keys.corvane.columns) columns.push_back(&table.columns[i]);
  return columns;
}

// "FIRST" or "AFTER `previous`": where the column at `index` stands.
std::string Position(const StatementColumns& columns, size_t index) {
  return index == 0 ? "FIRST" : "AFTER " + QuoteName(columns[index - 1]->name);
}

// The indices into `sequence` of one longest strictly increasing
// subsequence: the columns that kept their order when the others moved.
std::vector<bool> LongestIncreasing(const std::vector<size_t>& sequence) {
  // Patience method: tails[n] ends the best run of length n + 1 so far, and previous links each
  // element to the one before it in its run. For {2, 0, 1} the 0 replaces the 2 as tail of length
  // 1 and the 1 extends it, so the result is {false, true, true}: one column moved, not two.
  std::vector<size_t> tails;  // index of the smallest tail of each length
  std::vector<size_t> previous(sequence.size(), SIZE_MAX);
  for (size_t i = 0; i < sequence.size(); ++i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                               [&](size_t tail, size_t value) { return sequence[tail] < value; });
    // The run that this element extends ends in the tail one length shorter. It is recorded now
    // because later elements may overwrite that tail; SIZE_MAX stays for an element that starts a
    // run.
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<bool> kept(sequence.size(), false);
  // Walks back from the end of the longest run to its start, where previous holds SIZE_MAX. An
  // empty sequence has no tails and skips the loop.
  for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i])
    kept[i] = true;
  return kept;
}

// Compares the two sides of a table that exists on both; fills the changes
// and the statements.
class TableComparison {
 public:
  // Keeps references to both tables and to the drift, and pointers to their columns, so all three
  // must outlive the comparison. Statements name today's table, which equals the earlier one by
  // the matching of target names.
  TableComparison(const MappedTable& before, const MappedTable& after, TableDrift& drift)
      : before_(before),
        after_(after),
        beforeColumns_(InStatementOrder(before)),
        afterColumns_(InStatementOrder(after)),
        drift_(drift),
        target_(QualifiedName(after.database, after.name)),
        keys_(before.keyColumns.begin(), before.keyColumns.end()) {
    keys_.insert(after.keyColumns.begin(), after.keyColumns.end());
  }

  // To be called once per object, for it appends to the drift and to the collected statements. The
  // table's own changes come first, then today's columns in order, then the gone ones; finish()
  // must be last, as it needs every change to choose between altering and rebuilding.
  void Run() {
    compareTable();
    std::unordered_map<std::string_view, size_t> earlier;
    earlier.reserve(beforeColumns_.size());
    for (size_t i = 0; i < beforeColumns_.size(); ++i) earlier.emplace(beforeColumns_[i]->name, i);

    // Where each column that stays was, in today's order.
    std::vector<size_t> kept, keptAt;
    // Filled here and read again by finish(), which copies just the columns that have an earlier
    // index.
    found_.assign(afterColumns_.size(), SIZE_MAX);
    std::vector<bool> stays(beforeColumns_.size(), false);
    for (size_t i = 0; i < afterColumns_.size(); ++i) {
      auto it = earlier.find(afterColumns_[i]->name);
      if (it == earlier.end()) continue;
      found_[i] = it->second;
      stays[it->second] = true;
      kept.push_back(it->second);
      keptAt.push_back(i);
    }
    // kept lists earlier positions in today's order and keptAt the matching positions of today, so
    // index k means the same column in both. Added and gone columns are in neither, hence a column
    // that only shifts because of them is not reported as moved.
    std::vector<bool> inOrder = LongestIncreasing(kept);
    std::vector<bool> moved(afterColumns_.size(), false);
    for (size_t k = 0; k < kept.size(); ++k) moved[keptAt[k]] = !inOrder[k];

    for (size_t i = 0; i < afterColumns_.size(); ++i) {
      const MappedColumn& column = *afterColumns_[i];
      if (found_[i] == SIZE_MAX) {
        add(column.name, DriftChange::kColumnAdded, "", Definition(column));
        // AFTER names today's preceding column. As the loop follows today's order, that column
        // either existed before or was added by a statement already in the list, so the statements
        // must keep this order.
        inPlace_.push_back(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", target_,
                                       Definition(column), Position(afterColumns_, i)));
        continue;
      }
      compareColumn(*beforeColumns_[found_[i]], column);
      if (moved[i])
        note(column.name, DriftChange::kPositionChanged, Position(beforeColumns_, found_[i]),
             Position(afterColumns_, i));
    }
    for (size_t i = 0; i < beforeColumns_.size(); ++i) {
      if (stays[i]) continue;
      const MappedColumn& column = *beforeColumns_[i];
      // The change is recorded, but both lines of its statement are comments: running the script
      // leaves the column and its data alone until someone drops it by hand.
      add(column.name, DriftChange::kColumnGone, Definition(column), "");
      inPlace_.push_back(CommentOut(fmt::format("column {} of {} is gone at the source",
                                                QuoteName(column.name), target_)) +
                         "\n" +
                         CommentOut(fmt::format("ALTER TABLE {} DROP COLUMN {}", target_,
                                                QuoteName(column.name))));
    }
    if (comment_)
      inPlace_.push_back(
          fmt::format("ALTER TABLE {} MODIFY COMMENT \"{}\"", target_, encodeComment(*comment_)));
    finish();
  }

 private:
  // Key, partition column and distribution cannot be altered in place and force a rebuild; a
  // changed table comment does not.
  void compareTable() {
    bool keyChanged =
        before_.keyModel != after_.keyModel || before_.keyColumns != after_.keyColumns;
    if (keyChanged) add("", DriftChange::kKeyChanged, KeyClause(before_), KeyClause(after_), true);
    // Whether a table is partitioned at all follows its planned size;
    // only a partitioned table's column is its design.
    std::string wasPartitioned = PartitionColumnText(before_);
    std::string isPartitioned = PartitionColumnText(after_);
    if (!wasPartitioned.empty() && !isPartitioned.empty() && wasPartitioned != isPartitioned)
      add("", DriftChange::kPartitioningChanged,
          fmt::format("PARTITION BY RANGE ({})", wasPartitioned),
          fmt::format("PARTITION BY RANGE ({})", isPartitioned), true);
    // The distribution follows the key unless configured: a changed key
    // says it already.
    std::string wasDistributed = DistributionList(before_);
    std::string isDistributed = DistributionList(after_);
    if (!keyChanged && wasDistributed != isDistributed)
      add("", DriftChange::kPartitioningChanged,
          fmt::format("DISTRIBUTED BY HASH({})", wasDistributed),
          fmt::format("DISTRIBUTED BY HASH({})", isDistributed), true);
    const std::string& was = before_.source->Table->TABLE_COMMENT;
    const std::string& is = after_.source->Table->TABLE_COMMENT;
    if (was != is) {
      add("", DriftChange::kCommentChanged, was, is);
      // Null means unchanged, while a pointer to an empty string means the comment was cleared,
      // which still needs its statement. It points into today's source table.
      comment_ = &is;
    }
  }

  // Records each differing property as a change of its own, but gives at most one MODIFY COLUMN,
  // since the full definition carries them all. A value column going from INT NOT NULL to BIGINT
  // NULL yields two changes and one statement.
  void compareColumn(const MappedColumn& was, const MappedColumn& is) {
    bool key = keys_.contains(is.name);
    // Marks where this column's own changes start, so that the test for a statement below does not
    // see those of the table or of earlier columns.
    size_t first = drift_.changes.size();
    if (was.type != is.type || was.aggregate != is.aggregate) {
      // Even a widening forces a rebuild when the column is in the key of either side or its
      // aggregate differs.
      bool inPlace = !key && was.aggregate == is.aggregate && WidensInPlace(was.type, is.type);
      add(is.name, DriftChange::kTypeChanged, TypeWithAggregate(was), TypeWithAggregate(is),
          !inPlace);
    } else if (was.flinkType != is.flinkType) {
      // Reached only when the Corvane type and aggregate agree: the table stays as it is, but the
      // noted change still makes Rewritten() true, so the Flink job is written anew.
      note(is.name, DriftChange::kTypeChanged, "Flink " + was.flinkType, "Flink " + is.flinkType);
    }
    if (was.nullable != is.nullable) {
      // Dropping NOT NULL from a value column works in place. A column that becomes NOT NULL
      // forces a rebuild, as does any nullability change of a key column.
      add(is.name, DriftChange::kNullabilityChanged, std::string(Nullability(was.nullable)),
          std::string(Nullability(is.nullable)), key || !is.nullable);
    } else if (was.flinkNullable != is.flinkNullable) {
      note(is.name, DriftChange::kNullabilityChanged,
           fmt::format("Flink {}", Nullability(was.flinkNullable)),
           fmt::format("Flink {}", Nullability(is.flinkNullable)));
    }
    if (was.defaultValue != is.defaultValue)
      add(is.name, DriftChange::kDefaultChanged, DefaultClause(was), DefaultClause(is), key);
    if (was.comment != is.comment)
      add(is.name, DriftChange::kCommentChanged, std::string(was.comment), std::string(is.comment),
          key);
    bool altered =
        std::any_of(drift_.changes.begin() + static_cast<ptrdiff_t>(first), drift_.changes.end(),
                    [](const ColumnDrift& c) { return c.action != DriftAction::kNone; });
    if (altered)
      inPlace_.push_back(fmt::format("ALTER TABLE {} MODIFY COLUMN {}", target_, Definition(is)));
  }

  // A change the Corvane table must follow; its action is settled once the
  // whole table is compared.
  void add(std::string_view column, DriftChange change, std::string before, std::string after,
           bool forcesRebuild = false) {
    // kModify is provisional: finish() turns it into add, drop by hand or rebuild where that
    // applies. A change meant to cause no statement must go through note() instead.
    drift_.changes.push_back(ColumnDrift{std::string(column), change, std::move(before),
                                         std::move(after), DriftAction::kModify, forcesRebuild});
  }
  // A change the Corvane table does not follow.
  void note(std::string_view column, DriftChange change, std::string before, std::string after) {
    drift_.changes.push_back(ColumnDrift{std::string(column), change, std::move(before),
                                         std::move(after), DriftAction::kNone, false});
  }

  // Settles the actions and the statements. One forcing change is enough to discard everything in
  // inPlace_, because the new table is created from today's definition and already includes the
  // milder changes.
  void finish() {
    auto& changes = drift_.changes;
    drift_.rebuild = std::any_of(changes.begin(), changes.end(),
                                 [](const ColumnDrift& c) { return c.forcesRebuild; });
    if (!drift_.rebuild) {
      for (ColumnDrift& change : changes) {
        if (change.action == DriftAction::kNone) continue;
        if (change.change == DriftChange::kColumnAdded) change.action = DriftAction::kAdd;
        if (change.change == DriftChange::kColumnGone) change.action = DriftAction::kDropByHand;
      }
      drift_.statements = std::move(inPlace_);
      return;
    }
    // The rebuilt table takes every column where today's table has it.
    std::erase_if(changes,
                  [](const ColumnDrift& c) { return c.change == DriftChange::kPositionChanged; });
    std::string reasons;
    for (ColumnDrift& change : changes) {
      // Notes about Flink keep the action "none" in a rebuild too, and give no reason line.
      if (change.action == DriftAction::kNone) continue;
      change.action = DriftAction::kRebuild;
      // All remaining changes are marked as rebuilt, but only those that force it are named in the
      // comment ahead of CREATE TABLE.
      if (!change.forcesRebuild) continue;
      std::string subject;
      if (!change.column.empty())
        subject = fmt::format("{} {} ", keys_.contains(change.column) ? "key column" : "column",
                              QuoteName(change.column));
      reasons += CommentOut(fmt::format("{} is rebuilt: {}{}: {} to {}", target_, subject,
                                        ToString(change.change), Shown(change.before),
                                        Shown(change.after)));
      reasons += '\n';
    }
    // Columns found on both sides, in today's order. The one list serves as INSERT target and as
    // SELECT list, which pairs the columns by name however they moved; added columns are left out
    // and gone ones are not copied.
    std::string common;
    for (size_t i = 0; i < afterColumns_.size(); ++i) {
      if (found_[i] == SIZE_MAX) continue;
      if (!common.empty()) common += ", ";
      AppendQuotedName(common, afterColumns_[i]->name);
    }
    std::string rebuilt = after_.name + "__rebuild", old = after_.name + "__old";
    std::string rebuiltTarget = QualifiedName(after_.database, rebuilt);
    auto& out = drift_.statements;
    out.push_back(reasons + Corvane::CreateStatement(after_, rebuilt));
    // With no column in common there is nothing to copy, and empty lists would not be valid SQL.
    if (!common.empty())
      out.push_back(fmt::format("INSERT INTO {} ({}) SELECT {} FROM {}", rebuiltTarget, common,
                                common, target_));
    // The order matters: the copy must be complete before the names change, and the current table
    // must give up its name before the rebuilt one can take it. The old table stays under "__old",
    // since its DROP is only a comment.
    out.push_back(fmt::format("ALTER TABLE {} RENAME {}", target_, QuoteName(old)));
    out.push_back(fmt::format("ALTER TABLE {} RENAME {}", rebuiltTarget, QuoteName(after_.name)));
    out.push_back(CommentOut(fmt::format("DROP TABLE {}", QualifiedName(after_.database, old))));
  }

  // Returns a view of the argument unless it is empty, so the string must outlive the use of the
  // result.
  static std::string_view Shown(const std::string& value) {
    return value.empty() ? "none" : std::string_view(value);
  }

  const MappedTable& before_;
  const MappedTable& after_;
  StatementColumns beforeColumns_;
  StatementColumns afterColumns_;
  TableDrift& drift_;
  std::string target_;
  std::unordered_set<std::string_view> keys_;  // of either side's key
  const std::string* comment_ = nullptr;       // today's table comment, when changed
  std::vector<std::string> inPlace_;           // the statements when nothing forces a rebuild
  std::vector<size_t> found_;  // per column of today's table, its earlier index or SIZE_MAX
};

}  // namespace

// The names by the enumerations' values, as the report writes them.
constexpr std::array<std::string_view, 11> kChangeNames{
    "table added",  "table gone",           "column added",    "column gone",
    "type changed", "nullability changed",  "default changed", "comment changed",
    "key changed",  "partitioning changed", "position changed"};
constexpr std::array<std::string_view, 6> kActionNames{"create", "drop by hand", "add",
                                                       "modify", "rebuild",      "none"};

// Indexes by the enumerator's value, so the names must stand in the enumeration's order, and an
// enumerator put in the middle needs its name at the same place. The same holds for the actions
// below.
std::string_view ToString(DriftChange change) { return kChangeNames[static_cast<size_t>(change)]; }

std::string_view ToString(DriftAction action) { return kActionNames[static_cast<size_t>(action)]; }

bool TableDrift::Added() const {
  return changes.size() == 1 && changes.front().change == DriftChange::kTableAdded;
}

// A gone table has a null table pointer and answers false. Changes without a statement count as
// well: a table where only a Flink type differs has no statements, yet is rewritten.
bool TableDrift::Rewritten() const {
  return table != nullptr && std::any_of(changes.begin(), changes.end(), [](const ColumnDrift& c) {
           return c.change != DriftChange::kPositionChanged;
         });
}

// At least one side must be given, as the other is dereferenced when `after` is null. Rule and
// names come from today's table when there is one.
TableDrift CompareTables(const MappedTable* before, const MappedTable* after) {
  const MappedTable& either = after != nullptr ? *after : *before;
  TableDrift drift;
  drift.rule = either.ruled->Rule;
  drift.database = either.database;
  drift.name = either.name;
  if (after != nullptr) {
    drift.ruled = after->ruled;
    drift.table = after->source;
  }
  if (before == nullptr) {
    drift.changes.push_back(
        ColumnDrift{"", DriftChange::kTableAdded, "", "", DriftAction::kCreate, false});
    drift.statements.push_back(Corvane::CreateStatement(*after, after->name));
  } else if (after == nullptr) {
    drift.changes.push_back(
        ColumnDrift{"", DriftChange::kTableGone, "", "", DriftAction::kDropByHand, false});
    std::string target = QualifiedName(before->database, before->name);
    drift.statements.push_back(CommentOut(fmt::format("table {} is gone at the source", target)) +
                               "\n" + CommentOut("DROP TABLE IF EXISTS " + target));
  } else {
    TableComparison(*before, *after, drift).Run();
  }
  return drift;
}

namespace {

// An earlier table by target name; mapped only when compared, so that the
// earlier catalog's mapped tables are never all held at once.
struct Entry {
  // Both pointers refer into the earlier selection, which must stay alive and unmoved while the
  // constructor runs.
  const RuledTables* ruled;
  const TableColumns* table;
  bool matched = false;
};

}  // namespace

SchemaDrift::SchemaDrift(const Config& config, const ColumnMapping& beforeMapping,
                         const RuledTablesMap& before, const MappedSelection& after,
                         IDBSourceProvider& facts, const Time& now)
    : config_(config), traits_(beforeMapping.Traits()), after_(after), facts_(facts) {
  // The earlier tables by name; a name taken twice keeps its first table,
  // as CREATE TABLE IF NOT EXISTS did.
  std::vector<Entry> earlier;
  std::unordered_map<std::string, size_t> byName;
  std::unordered_set<std::string> earlierDatabases;
  for (const RuledTables& ruled : before)
    for (const TableColumns& table : ruled.Tables) {
      const Table& source = *table.Table;
      TargetNames target = TargetNamesOf(ruled, source, traits_);
      std::string key = TargetKey(target.database, target.table);
      // earlier.size() is the index the entry gets if the name is new. For a name already taken
      // emplace changes nothing and the entry is not pushed, so indices and entries stay in step.
      if (byName.emplace(std::move(key), earlier.size()).second)
        earlier.push_back(Entry{&ruled, &table, false});
      // Done for tables with a repeated name too. The name is moved out, so this has to follow the
      // making of the key.
      earlierDatabases.insert(std::move(target.database));
    }
  auto mapEarlier = [&](const Entry& entry) {
    return MapTable(config, beforeMapping, *entry.ruled, *entry.table, now);
  };

  // Each rule's changed tables in today's order, then its gone tables.
  std::unordered_map<const TableRule*, std::vector<TableDrift>> today, gone;
  std::unordered_set<std::string> seen;
  for (const MappedRule& rule : after)
    for (const MappedTable& mapped : rule.tables) {
      std::string key = TargetKey(mapped.database, mapped.name);
      // Today's duplicates follow the same rule as the earlier ones: the first table of a target
      // name stands for it.
      if (!seen.insert(key).second) continue;
      TableDrift drift;
      auto found = byName.find(key);
      if (found == byName.end()) {
        drift = CompareTables(nullptr, &mapped);
      } else {
        Entry& entry = earlier[found->second];
        // Set before the comparison, so that a table without changes, skipped further down, is not
        // taken for a gone one.
        entry.matched = true;
        // Lives for this comparison alone. That is enough because a drift copies the texts it
        // reports and takes its table pointers from today's side.
        MappedTable was = mapEarlier(entry);
        drift = CompareTables(&was, &mapped);
      }
      if (drift.changes.empty()) continue;
      // Each table added in such a database carries the flag, so WriteAlter may hand over the same
      // CREATE DATABASE repeatedly; IF NOT EXISTS makes that harmless.
      drift.newDatabase = drift.Added() && !earlierDatabases.contains(mapped.database);
      today[rule.ruled->Rule].push_back(std::move(drift));
    }
  for (const Entry& entry : earlier) {
    if (entry.matched) continue;
    MappedTable was = mapEarlier(entry);
    gone[entry.ruled->Rule].push_back(CompareTables(&was, nullptr));
  }
  // Both maps are keyed by the rule's address, so a drift gets into the list only if its rule
  // pointer points into config.TableRules. This loop also gives the hash maps' contents a fixed
  // order.
  for (const TableRule& rule : config.TableRules)
    for (auto* side : {&today, &gone})
      if (auto it = side->find(&rule); it != side->end())
        std::move(it->second.begin(), it->second.end(), std::back_inserter(tables_));

  // Runs after the list is complete; Converters() limits its generators to this set.
  for (const TableDrift& drift : tables_)
    if (drift.Rewritten()) rewritten_.insert(drift.table->Table);
}

void SchemaDrift::WriteAlter(StatementSink& sink) const {
  StatementLists out(sink);
  const TableRule* rule = nullptr;
  for (const TableDrift& drift : tables_) {
    // A rule whose tables only moved columns has no file of its own.
    if (drift.statements.empty()) continue;
    // Comparing with the previous rule suffices because the constructor keeps the tables of one
    // rule together.
    if (drift.rule != rule) {
      rule = drift.rule;
      out.SelectRule(rule->Seq);
    }
    if (drift.newDatabase)
      out.AddDatabase(fmt::format("CREATE DATABASE IF NOT EXISTS {}", QuoteName(drift.database)));
    for (const std::string& statement : drift.statements) out.Add(statement);
  }
}

// Lists changes that have no statement too, such as moved columns and Flink notes, with the action
// "none". A table that was added or is gone takes a single row with column, old and new empty.
std::string SchemaDrift::ReportCsv() const {
  std::string out = "rule,target_table,column,change,old,new,action\r\n";
  for (const TableDrift& drift : tables_) {
    std::string target = drift.database + "." + drift.name;
    for (const ColumnDrift& change : drift.changes) {
      csv::AppendField(out, drift.rule->Seq);
      csv::AppendField(out, target);
      csv::AppendField(out, change.column);
      csv::AppendField(out, ToString(change.change));
      csv::AppendField(out, change.before);
      csv::AppendField(out, change.after);
      csv::AppendField(out, ToString(change.action), true);
    }
  }
  return out;
}

std::vector<std::unique_ptr<IConverter>> SchemaDrift::Converters() {
  std::vector<std::unique_ptr<IConverter>> converters;
  // With nothing to rewrite no generator is made at all, so none has to cope with an empty
  // selection.
  if (rewritten_.empty()) return converters;
  int set = traits_.converters;
  if (set & kExternalConverter) {
    auto external = std::make_unique<CorvaneExternal>(config_, traits_, facts_);
    external->Only(rewritten_);
    // Only tables that were there before have an external table to drop; added ones are created
    // without a drop.
    std::unordered_set<const Table*> existing;
    for (const TableDrift& drift : tables_)
      if (drift.Rewritten() && !drift.Added()) existing.insert(drift.table->Table);
    external->DropFirst(std::move(existing));
    converters.push_back(std::move(external));
  }
  if (set & kFlinkConverter) {
    auto flink = std::make_unique<Flink>(config_, traits_, facts_);
    flink->Only(rewritten_);
    converters.push_back(std::move(flink));
  }
  return converters;
}

// Leaves out added tables, gone tables and those whose columns only moved, so the count can be
// smaller than the number of tables in the report.
size_t SchemaDrift::ChangedTables() const {
  return static_cast<size_t>(std::count_if(tables_.begin(), tables_.end(), [](const TableDrift& d) {
    return d.Rewritten() && !d.Added();
  }));
}

}  // namespace cddl

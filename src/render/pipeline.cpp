#include "render/pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "render/flink.h"
#include "render/yaml.h"

namespace cddl {
namespace {

// A source column change goes to Corvane as the drift scripts take it: an
// added column is added, a dropped column stays (made nullable), a type
// change is applied in place where Corvane can and stops the pipeline
// where it cannot, so that the table is rebuilt by hand; dropped and
// truncated tables are left alone.
constexpr std::string_view kSchemaChangeBehavior = "lenient";
// The options the pipeline takes from the run, never from the rule.
constexpr std::string_view kRunOptions[] = {"type", "hostname", "port", "username", "password",
                                            "tables"};

bool IsRegexMeta(char c) {
  return std::string_view("^$|?*+()[]{}").find(c) != std::string_view::npos;
}

// A database name the PostgreSQL pipeline source takes: it connects to the
// database named in `tables` and refuses any other. These names are also
// their own pattern.
bool IsPipelineDatabaseName(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!word(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return word(c) || (c >= '0' && c <= '9') || c == '-'; });
}

// Lower-case letters, digits and _ for every other byte.
std::string SlotWord(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    out += ok ? c : '_';
  }
  return out;
}

// A replication slot of the rule's own: "cddl_", the database, and the
// rule after the last "_": "r" and its name when that is lower-case
// letters and digits, else "h" and a hash of it, so that no two rules
// share a slot.
std::string SlotName(const TableRule& rule, std::string_view database) {
  std::string seq = SlotWord(rule.Seq);
  std::string suffix;
  if (seq == rule.Seq && seq.find('_') == std::string::npos && !seq.empty() && seq.size() <= 20) {
    suffix = "r" + seq;
  } else {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : rule.Seq) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    suffix = fmt::format("h{:08x}", hash);
  }
  // PostgreSQL keeps 63 bytes of a name.
  std::string db = SlotWord(database).substr(0, 63 - 6 - suffix.size());
  return fmt::format("cddl_{}_{}", db, suffix);
}

std::string ServerIds(const TableRule& rule, int64_t first) {
  int64_t last = first + rule.PipelineParallelism - 1;
  if (last > kMaxServerId)
    throw Error(ErrorKind::Configuration,
                fmt::format("-flink_pipeline: [table-rule.{}] needs server ids {} to {} for its "
                            "parallelism {}, beyond the largest, {}",
                            rule.Seq, first, last, rule.PipelineParallelism, kMaxServerId));
  return first == last ? std::to_string(first) : fmt::format("{}-{}", first, last);
}

void AppendEntry(std::string& out, std::string_view indent, std::string_view key,
                 std::string_view value) {
  out += indent;
  AppendYamlString(out, key, fmt::format("the option name \"{}\"", key));
  out += ": ";
  AppendYamlString(out, value, key == "password" ? std::string("the password")
                                                 : fmt::format("the value of option {}", key));
  out += '\n';
}

}  // namespace

std::string PipelineNamePattern(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (char c : name) {
    auto byte = static_cast<uint8_t>(c);
    if (c == '.' || c == ',' || c == '\\' || byte <= 0x20 || byte == 0x7F)
      out += fmt::format("\\x{:02X}", byte);
    else if (IsRegexMeta(c))
      out += {'\\', c};
    else
      out += c;
  }
  return out;
}

void PipelineWriter::Add(const MappedSelection& part) {
  for (const MappedRule& rule : part)
    for (const MappedTable& table : rule.tables) addTable(table);
}

void PipelineWriter::addTable(const MappedTable& table) {
  const TableColumns& selected = *table.source;
  // A table whose changes the server never logs has nothing to capture.
  if (!Captured(selected)) return;
  const TableRule& rule = *table.ruled->Rule;
  if (!rule_ || rule_->rule != &rule) {
    finishRule();
    rule_.emplace(Rule{.rule = &rule});
  }
  // The change log names every shard of a merged table, and each logged
  // partition of a partitioned one (the partitioned table has no rows).
  std::vector<const Table*> sources = selected.ShardTables;
  for (const Table* partition : selected.Partitions)
    if (!partition->IS_UNLOGGED) sources.push_back(partition);
  if (sources.empty()) sources.push_back(selected.Table);

  bool withSchema = traits_.combineSchemaName;
  std::string routed;
  for (const Table* source : sources) {
    const std::string& database = source->TABLE_CATALOG;
    // A set, not a search of the list: a rule may read thousands of databases.
    if (rule_->seenDatabases.insert(database).second) rule_->databases.push_back(database);
    if (traits_.pipelineReadsSlot) {
      if (rule_->databases.size() > 1)
        throw Error(ErrorKind::Configuration, fmt::format(
            "-flink_pipeline: [table-rule.{}] selects tables in the databases \"{}\" and \"{}\", "
            "and a {} pipeline reads one database: give each database a rule of its own",
            rule.Seq, rule_->databases[0], rule_->databases[1], traits_.pipelineSource));
      if (!IsPipelineDatabaseName(database))
        throw Error(ErrorKind::Configuration, fmt::format(
            "-flink_pipeline: [table-rule.{}] reads the database \"{}\", a name the {} pipeline "
            "source refuses (a letter or _, then letters, digits, _ and -, at most 63)",
            rule.Seq, database, traits_.pipelineSource));
    }
    std::string pattern = PipelineNamePattern(database);
    if (withSchema) pattern += "." + PipelineNamePattern(source->TABLE_SCHEMA);
    pattern += "." + PipelineNamePattern(source->TABLE_NAME);
    // Without a route a table goes to the sink under the name the source
    // gives it: its database (schema) and table.
    const std::string& sinkDatabase = withSchema ? source->TABLE_SCHEMA : database;
    if (sinkDatabase != table.database || source->TABLE_NAME != table.name) {
      if (!routed.empty()) routed += ',';
      routed += pattern;
    }
    rule_->tables.push_back(std::move(pattern));
  }
  if (routed.empty()) return;
  if (table.database.find('.') != std::string::npos || table.name.find('.') != std::string::npos)
    throw Error(ErrorKind::Configuration, fmt::format(
        "-flink_pipeline: [table-rule.{}] writes the Corvane table \"{}\".\"{}\", whose name "
        "holds a dot: a pipeline route splits its sink table at every dot, so none can name it",
        rule.Seq, table.database, table.name));
  rule_->routes.emplace_back(std::move(routed), table.database + "." + table.name);
}

void PipelineWriter::finishRule() {
  if (!rule_) return;
  files_.emplace_back(fmt::format("{}.{}.yaml", kFilePrefix, rule_->rule->Seq), render(*rule_));
  rule_.reset();
}

std::vector<std::pair<std::string, std::string>> PipelineWriter::Finish() {
  finishRule();
  return std::move(files_);
}

std::string PipelineWriter::render(const Rule& gathered) const {
  const TableRule& rule = *gathered.rule;
  std::string tables;
  for (const std::string& pattern : gathered.tables) {
    if (!tables.empty()) tables += ',';
    tables += pattern;
  }
  PropertyMap options = rule.FlinkSourceProps;
  for (std::string_view key : kRunOptions) options.erase(std::string(key));
  // The rule's ids start where its Flink SQL jobs' ids start; each reader
  // of the pipeline takes one.
  if (int64_t first = FirstServerId(rule, traits_); first > 0)
    options["server-id"] = ServerIds(rule, first);
  if (traits_.pipelineReadsSlot) {
    options.emplace("slot.name", SlotName(rule, gathered.databases.front()));
    options.emplace("decoding.plugin.name", "pgoutput");
  }
  PropertyMap sink = rule.FlinkSinkProps;
  sink.erase("type");

  std::string out = "source:\n";
  AppendEntry(out, "  ", "type", traits_.pipelineSource);
  AppendEntry(out, "  ", "hostname", config_.DBHost);
  fmt::format_to(std::back_inserter(out), "  port: {}\n", config_.DBPort);
  AppendEntry(out, "  ", "username", config_.DBUser);
  AppendEntry(out, "  ", "password", config_.ScriptPassword());
  out += "  tables: ";
  AppendYamlString(out, tables, fmt::format("the tables of [table-rule.{}]", rule.Seq));
  out += '\n';
  for (const auto& [key, value] : options) AppendEntry(out, "  ", key, value);

  out += "sink:\n";
  AppendEntry(out, "  ", "type", "corvane");
  for (const auto& [key, value] : sink) AppendEntry(out, "  ", key, value);

  if (!gathered.routes.empty()) out += "route:\n";
  for (const auto& [source, target] : gathered.routes) {
    AppendEntry(out, "  - ", "source-table", source);
    AppendEntry(out, "    ", "sink-table", target);
  }

  size_t others = gathered.databases.size() - 1;
  std::string name = fmt::format("table-rule.{} {}", rule.Seq, gathered.databases.front());
  if (others > 0) name += fmt::format(" and {} more database{}", others, others > 1 ? "s" : "");
  out += "pipeline:\n";
  AppendEntry(out, "  ", "name", name);
  fmt::format_to(std::back_inserter(out), "  parallelism: {}\n", rule.PipelineParallelism);
  AppendEntry(out, "  ", "schema.change.behavior", kSchemaChangeBehavior);
  return out;
}

}  // namespace cddl

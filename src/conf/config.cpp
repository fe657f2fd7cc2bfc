#include "conf/config.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "common/log.h"
#include "conf/log_flags.h"
#include "common/numbers.h"
#include "common/patterns.h"
#include "common/text.h"
#include "conf/flags.h"
#include "conf/ini.h"

namespace cddl {
namespace {

constexpr std::string_view kRulePrefix = "table-rule.";
constexpr std::string_view kPasswordMask = "******";
constexpr int64_t kDefaultReplicationNum = 3;
constexpr int64_t kMaxBENum = 10000;
constexpr int64_t kMaxBuckets = 65536;
constexpr int64_t kMaxTimeoutSeconds = 86400;
constexpr int64_t kMaxServerId = 4294967295;  // MySQL's server ids are 32-bit

// `value`, or an error naming the key when it lies outside [low, high].
int64_t InRange(int64_t value, std::string_view section, std::string_view key, int64_t low,
                int64_t high) {
  if (value < low || value > high)
    throw Error(fmt::format("config [{}].{}: {} is out of range ({} to {})", section, key, value,
                            low, high));
  return value;
}

bool UsesSchema(DBSourceType type) {
  return type == DBSourceType::PgSQL || type == DBSourceType::Oracle ||
         type == DBSourceType::SQLServer;
}

// The prefixed keys of a rule section and the map each one fills.
struct PropertyPrefix {
  std::string_view prefix;
  std::map<std::string, std::string> TableRule::*map;
};
constexpr PropertyPrefix kPropertyPrefixes[] = {
    {"properties.", &TableRule::Properties},
    {"external.properties.", &TableRule::ExternalProperties},
    {"flink.corvane.", &TableRule::FlinkSinkProps},
    {"flink.cdc.", &TableRule::FlinkSourceProps},
};

// Table and connector properties may carry credentials (the external
// table's password, the sink's password): their values are masked in the
// log like the source's password.
bool IsSecretName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos ||
         lower.find("secret") != std::string::npos;
}

bool IsVariableName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  return !name.empty() && letter(name.front()) &&
         std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

std::string RenderMap(const std::map<std::string, std::string>& map) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ' ';
    first = false;
    out += key;
    out += ':';
    out += IsSecretName(key) ? kPasswordMask : std::string_view(value);
  }
  return out + "]";
}

std::string RenderRule(const TableRule& rule) {
  return fmt::format(
      "{{Seq:{} DatabasePattern:{} SchemaPattern:{} TablePattern:{} PartitionKey:{} "
      "Partitions:{} DuplicateKeys:{} DistributedBy:{} Buckets:{} FromShardingSrc:{} "
      "Properties:{} ExternalProperties:{} FlinkSinkProps:{} FlinkSourceProps:{}}}",
      rule.Seq, rule.DatabasePattern, rule.SchemaPattern, rule.TablePattern, rule.PartitionKey,
      rule.Partitions, rule.DuplicateKeys, rule.DistributedBy, rule.Buckets,
      rule.FromShardingSrc, RenderMap(rule.Properties), RenderMap(rule.ExternalProperties),
      RenderMap(rule.FlinkSinkProps), RenderMap(rule.FlinkSourceProps));
}

// Every field in its order; the password is replaced by a fixed mask that
// gives away neither the text nor its length.
std::string RenderConfig(const Config& config) {
  std::string rules;
  for (const TableRule& rule : config.TableRules) {
    if (!rules.empty()) rules += ' ';
    rules += RenderRule(rule);
  }
  return fmt::format(
      "DBHost:{} DBPort:{} DBUser:{} DBPassword:{} DBType:{} DBAuthType:{} UseDecimalV3:{} "
      "BENum:{} ReplicationNum:{} TableRules:[{}] OutputDir:{} ConfigPath:{} "
      "DBTimeoutSeconds:{}",
      config.DBHost, config.DBPort, config.DBUser, kPasswordMask,
      static_cast<int>(config.DBType), static_cast<int>(config.DBAuthType), config.UseDecimalV3,
      config.BENum, config.ReplicationNum, rules, config.OutputDir, config.ConfigPath,
      config.DBTimeoutSeconds);
}

}  // namespace

std::string Config::ScriptPassword() const {
  return SecretPlaceholder.empty() ? DBPassword : "${" + SecretPlaceholder + "}";
}

std::filesystem::path ProgramDirectory(const std::string& argv0) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(argv0).parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ignored;  // without a current directory the path stays relative
  fs::path absolute = fs::absolute(dir, ignored);
  if (absolute.empty()) absolute = dir;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void Config::Load(int argc, char** argv) {
  std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  ConfigPath = ProgramDirectory(program).string() + "/conf/config_prod.conf";

  FlagSet flags(program);
  flags.String("c", &ConfigPath, "Set config path: [/path/to/xxx.conf]");
  flags.String("dump_catalog", &DumpCatalogPath,
               "write the catalog as read, and what the scripts need of the server, to this file");
  flags.String("from_catalog", &FromCatalogPath,
               "run from a catalog snapshot written by -dump_catalog instead of connecting");
  flags.Bool("mapping_report", &MappingReport,
             "also write mapping-report.csv: every column's source and target types and what "
             "the mapping changed");
  flags.String("secret_placeholder", &SecretPlaceholder,
               "write ${NAME} in place of the source password in the external-table and Flink "
               "scripts");
  LogOptions logOptions;
  RegisterLogFlags(flags, logOptions);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  FlagParse outcome = flags.Parse(args, std::cerr);
  if (outcome != FlagParse::kOk) std::exit(ExitStatus(outcome));

  StartLogging(program, logOptions);
  LogDir = LogDirectory(logOptions);
  // The name goes between ${ and } for envsubst and shells to fill in.
  if (!SecretPlaceholder.empty() && !IsVariableName(SecretPlaceholder))
    throw Error(ErrorKind::Configuration, fmt::format(
        "-secret_placeholder: \"{}\" is not a variable name (letters, digits and _, not "
        "starting with a digit)",
        SecretPlaceholder));
  readProps();
}

void Config::readProps() {
  // The file's reader and the checks below fail in their own words; every
  // one of them is the configuration's failure.
  CountedAs(ErrorKind::Configuration, [this] { readFile(); });
}

void Config::readFile() {
  // 1. Only the text before the first comma names the file.
  const IniFile file = IniFile::Load(ConfigPath.substr(0, ConfigPath.find(',')));

  // 2. The run's settings.
  DBHost = file.GetValue("db", "host");
  DBPort = InRange(file.Int64("db", "port"), "db", "port", 0, 65535);
  DBUser = file.GetValue("db", "user");
  DBPassword = file.GetValue("db", "password");
  OutputDir = file.GetValue("other", "output_dir");
  // Zero is kept (it gives a replication number of 0); the upper bound keeps
  // the size arithmetic that multiplies by it far from overflowing.
  BENum = InRange(file.Int64("other", "be_num"), "other", "be_num", 0, kMaxBENum);
  UseDecimalV3 = file.Bool("other", "use_decimal_v3");

  // 3.
  TableRules.clear();
  ReplicationNum = BENum < kDefaultReplicationNum ? BENum : kDefaultReplicationNum;

  // 4.
  DBType = ParseDBSourceType(file.TryGetValue("db", "type").value_or(""));
  if (DBType == DBSourceType::None) throw Error("Unsupported db source.");

  // 5. One rule per "table-rule." section, in the order of first appearance.
  std::vector<std::string> ruleSections;
  for (const std::string& section : file.SectionNames()) {
    if (!section.starts_with(kRulePrefix)) continue;
    TableRule& rule = TableRules.emplace_back();
    rule.Seq = ReplaceAll(section, kRulePrefix, "");

    auto required = [&](std::string_view key) {
      std::optional<std::string> value = file.TryGetValue(section, key);
      if (!value) throw Error(fmt::format("config [{}].{} not found", section, key));
      return *std::move(value);
    };
    rule.DatabasePattern = required("database");
    // A kind without schemas (its database is its schema, or it has none)
    // selects by the database alone: any schema matches.
    rule.SchemaPattern = UsesSchema(DBType) ? required("schema") : ".*";
    rule.TablePattern = required("table");
    if (rule.SchemaPattern.empty()) rule.SchemaPattern = ".*";

    rule.PartitionKey = file.TryGetValue(section, "partition_key").value_or("");
    rule.Partitions = file.TryGetValue(section, "partitions").value_or("");
    rule.DuplicateKeys = file.TryGetValue(section, "duplicate_keys").value_or("");
    rule.DistributedBy = file.TryGetValue(section, "distributed_by").value_or("");
    // Not a number reads as 0 (the computed count), as does anything below 1.
    auto buckets = ParseInt64(file.TryGetValue(section, "bucket_num").value_or(""));
    rule.Buckets = buckets ? *buckets : 0;
    if (rule.Buckets > kMaxBuckets)
      throw Error(fmt::format("config [{}].bucket_num: {} is out of range (at most {})", section,
                              rule.Buckets, kMaxBuckets));

    // Prefixed keys come from the rule's own section only, in file order.
    for (const std::string& key : file.KeyNames(section)) {
      for (const PropertyPrefix& prefix : kPropertyPrefixes) {
        if (!key.starts_with(prefix.prefix)) continue;
        (rule.*prefix.map)[ReplaceAll(key, prefix.prefix, "")] = file.GetValue(section, key);
        break;
      }
    }
    // A server-id that is a number is the first of the ids the jobs take;
    // a range such as 5400-5404 passes through as it is.
    if (auto id = rule.FlinkSourceProps.find("server-id"); id != rule.FlinkSourceProps.end())
      if (auto first = ParseInt64(id->second))
        InRange(*first, section, "flink.cdc.server-id", 0, kMaxServerId);
    rule.Properties["replication_num"] = std::to_string(ReplicationNum);
    rule.FromShardingSrc = true;
    ruleSections.push_back(section);
  }

  // Refuse a pattern that no engine accepts now, naming where it is written,
  // rather than let it silently match nothing. An Oracle rule's database is
  // a service name and the schema is only a pattern for the kinds that read
  // it: the others replace it with ".*".
  for (size_t i = 0; i < TableRules.size(); ++i) {
    const TableRule& rule = TableRules[i];
    auto check = [&](std::string_view key, const std::string& pattern) {
      if (auto reason = PatternError(pattern))
        throw Error(fmt::format("config [{}].{}: invalid pattern \"{}\": {}", ruleSections[i], key,
                                pattern, *reason));
    };
    if (DBType != DBSourceType::Oracle) check("database", rule.DatabasePattern);
    if (UsesSchema(DBType)) check("schema", rule.SchemaPattern);
    check("table", rule.TablePattern);
  }

  // 6.
  if (DBType == DBSourceType::Hive) {
    DBAuthType = ParseDBSourceAuthType(file.TryGetValue("db", "authentication").value_or(""));
    if (DBAuthType == DBSourceAuthType::None) throw Error("Unsupported db authentication type.");
  } else {
    DBAuthType = DBSourceAuthType::None;
  }

  // [db] timeout, in seconds; optional.
  DBTimeoutSeconds = 300;
  DBTimeoutGiven = file.TryGetValue("db", "timeout").has_value();
  if (DBTimeoutGiven)
    DBTimeoutSeconds = InRange(file.Int64("db", "timeout"), "db", "timeout", 1, kMaxTimeoutSeconds);

  // 7.
  LOG(INFO) << "loading configurations: [" << RenderConfig(*this) << "]";
}

}  // namespace cddl

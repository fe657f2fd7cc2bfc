#include "conf/config.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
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
constexpr std::string_view kTypeRulePrefix = "type-rule.";
constexpr std::string_view kPasswordMask = "******";
constexpr int64_t kDefaultReplicationNum = 3;
constexpr int64_t kMaxBENum = 10000;
constexpr int64_t kMaxBuckets = 65536;
constexpr int64_t kMaxTimeoutSeconds = 86400;
constexpr int64_t kMaxPipelineParallelism = 32768;  // Flink's largest parallelism
// Each session is a connection and a thread here and a handler on the
// server; beyond a few dozen the server's statement compiler is the limit.
constexpr int64_t kMaxHiveSessions = 64;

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
  std::string lower = ToLowerAscii(name);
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

// --- the types a type rule may set ------------------------------------------

// A type rule's target_type and flink_type are checked against these lists
// when the configuration is loaded and kept in one spelling: the name in
// capitals, numbers without leading zeros, "DECIMAL(P, S)" with a blank
// after the comma as the generators write it, no other blanks.

// What follows a type name: nothing, a length (CHAR(N)), a precision and a
// scale (DECIMAL(P, S); DECIMAL(P) is DECIMAL(P, 0)), or a precision alone
// (TIMESTAMP(p)).
enum class TypeArgs { kNone, kLength, kDecimal, kPrecision };

struct TypeForm {
  std::string_view name;
  TypeArgs args = TypeArgs::kNone;
  bool optional = false;       // the bare name is a type too
  uint64_t low = 0, high = 0;  // the length's or the precision's range
  std::string_view form = {};  // how the listing spells it, when not the name
};

// A DECIMAL's high of 0 stands for the configuration's limit: 27, or 38
// with use_decimal_v3, as the sources clamp their decimals. CHAR and
// VARCHAR take Corvane's lengths.
constexpr TypeForm kCorvaneTypeForms[] = {
    {"BOOLEAN"}, {"TINYINT"}, {"SMALLINT"}, {"INT"}, {"BIGINT"}, {"LARGEINT"}, {"FLOAT"},
    {"DOUBLE"},
    {"DECIMAL", TypeArgs::kDecimal, false, 1, 0, "DECIMAL(P, S)"},
    {"DATE"}, {"DATETIME"},
    {"CHAR", TypeArgs::kLength, false, 1, 255, "CHAR(N)"},
    {"VARCHAR", TypeArgs::kLength, false, 1, 65533, "VARCHAR(N)"},
    {"STRING"}, {"JSON"},
};

// The forms the sources' Flink lines use, with Flink's own limits:
// precision 38 whatever use_decimal_v3 says, timestamps to nanoseconds,
// lengths up to 2^31 - 1.
constexpr uint64_t kFlinkMaxLength = 2147483647;
constexpr TypeForm kFlinkTypeForms[] = {
    {"BOOLEAN"}, {"TINYINT"}, {"SMALLINT"}, {"INT"}, {"BIGINT"}, {"FLOAT"}, {"DOUBLE"},
    {"DECIMAL", TypeArgs::kDecimal, false, 1, 38, "DECIMAL(P, S)"},
    {"DATE"},
    {"TIMESTAMP", TypeArgs::kPrecision, true, 0, 9, "TIMESTAMP(p)"},
    {"TIMESTAMP_LTZ", TypeArgs::kPrecision, true, 0, 9, "TIMESTAMP_LTZ(p)"},
    {"CHAR", TypeArgs::kLength, false, 1, kFlinkMaxLength, "CHAR(N)"},
    {"VARCHAR", TypeArgs::kLength, false, 1, kFlinkMaxLength, "VARCHAR(N)"},
    {"STRING"},
    {"BINARY", TypeArgs::kLength, true, 1, kFlinkMaxLength, "BINARY(N)"},
    {"VARBINARY", TypeArgs::kLength, true, 1, kFlinkMaxLength, "VARBINARY(N)"},
    {"BYTES"},
};

struct SpelledNumber {
  uint64_t value;    // saturated: a number this large is out of every range
  std::string text;  // the digits without leading zeros, for messages
};
struct SpelledType {
  std::string name;
  std::vector<SpelledNumber> numbers;
  bool brackets = false;
  bool malformed = false;  // a name, then something other than (numbers)
};

// The written type, split: its name in capitals and the numbers between
// its brackets. Blanks may stand around the name, the brackets, the numbers
// and the comma. nullopt when the text does not start with a name.
std::optional<SpelledType> SplitType(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto skipBlanks = [&] {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  };
  SpelledType out;
  skipBlanks();
  while (!text.empty()) {
    char c = text.front();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || c == '_' || (!out.name.empty() && c >= '0' && c <= '9')))
      break;
    out.name += c;
    text.remove_prefix(1);
  }
  if (out.name.empty()) return std::nullopt;
  skipBlanks();
  auto malformed = [&] {
    out.malformed = true;
    return out;
  };
  if (!text.empty() && text.front() == '(') {
    out.brackets = true;
    text.remove_prefix(1);
    for (;;) {
      skipBlanks();
      if (text.empty() || text.front() < '0' || text.front() > '9') return malformed();
      SpelledNumber& number = out.numbers.emplace_back(SpelledNumber{0, ""});
      for (; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1)) {
        number.value = std::min<uint64_t>(
            number.value * 10 + static_cast<uint64_t>(text.front() - '0'), uint64_t{1} << 40);
        if (!number.text.empty() || text.front() != '0') number.text += text.front();
      }
      if (number.text.empty()) number.text = "0";
      skipBlanks();
      if (!text.empty() && text.front() == ',') {
        text.remove_prefix(1);
        continue;
      }
      if (text.empty() || text.front() != ')') return malformed();
      text.remove_prefix(1);
      break;
    }
    skipBlanks();
  }
  if (!text.empty()) return malformed();
  return out;
}

// The canonical spelling of a type, or the reason the text is none: the
// message after `invalid type "VALUE": `.
struct TypeCheck {
  std::string canonical;  // empty when refused
  std::string reason;

  static TypeCheck Ok(std::string canonical) { return {std::move(canonical), ""}; }
  static TypeCheck Refused(std::string reason) { return {"", std::move(reason)}; }
};

// `value` checked as a type of `forms` (of `system`, "Corvane" or "Flink").
TypeCheck CheckType(std::string_view value, std::span<const TypeForm> forms,
                    std::string_view system, bool decimalV3) {
  auto listing = [&] {
    std::string names;
    for (const TypeForm& form : forms) {
      if (!names.empty()) names += ", ";
      if (form.optional) {
        names += form.name;
        names += ", ";
      }
      names += form.form.empty() ? form.name : form.form;
    }
    return fmt::format("not a {} type (one of {})", system, names);
  };
  std::optional<SpelledType> spelled = SplitType(value);
  if (!spelled) return TypeCheck::Refused(listing());
  const TypeForm* form = nullptr;
  for (const TypeForm& candidate : forms)
    if (candidate.name == spelled->name) form = &candidate;
  if (form == nullptr) return TypeCheck::Refused(listing());

  const std::vector<SpelledNumber>& numbers = spelled->numbers;
  auto spelling = [&] {
    std::string_view shown = form->form.empty() ? form->name : form->form;
    return form->optional ? fmt::format("write {} or {}", form->name, shown)
                          : fmt::format("write {}", shown);
  };
  if (spelled->malformed) return TypeCheck::Refused(spelling());
  if (!spelled->brackets) {
    if (form->args == TypeArgs::kNone || form->optional) return TypeCheck::Ok(spelled->name);
    return TypeCheck::Refused(spelling());
  }
  switch (form->args) {
    case TypeArgs::kNone:
      return TypeCheck::Refused(spelling());
    case TypeArgs::kLength:
    case TypeArgs::kPrecision: {
      if (numbers.size() != 1) return TypeCheck::Refused(spelling());
      std::string_view what = form->args == TypeArgs::kLength ? "length" : "precision";
      if (numbers[0].value < form->low || numbers[0].value > form->high)
        return TypeCheck::Refused(fmt::format("{} {} is out of range ({} to {})", what,
                                              numbers[0].text, form->low, form->high));
      return TypeCheck::Ok(fmt::format("{}({})", form->name, numbers[0].value));
    }
    case TypeArgs::kDecimal: {
      if (numbers.size() != 1 && numbers.size() != 2) return TypeCheck::Refused(spelling());
      const SpelledNumber& precision = numbers[0];
      const SpelledNumber scale = numbers.size() == 2 ? numbers[1] : SpelledNumber{0, "0"};
      uint64_t high = form->high != 0 ? form->high : DecimalPrecisionLimit(decimalV3);
      if (precision.value < form->low || precision.value > high) {
        std::string hint = form->high == 0 && !decimalV3
                               ? fmt::format("; use_decimal_v3 allows {}",
                                             DecimalPrecisionLimit(true))
                               : "";
        return TypeCheck::Refused(fmt::format("precision {} is out of range ({} to {}{})",
                                              precision.text, form->low, high, hint));
      }
      if (scale.value > precision.value)
        return TypeCheck::Refused(fmt::format(
            "scale {} is out of range (0 to the precision {})", scale.text, precision.value));
      return TypeCheck::Ok(fmt::format("{}({}, {})", form->name, precision.value, scale.value));
    }
  }
  return TypeCheck::Refused(listing());
}

// A table rule's naming keys, checked as they are read: a template with an
// unknown placeholder, an unbalanced brace or no text, or a case other than
// the three, stops the run naming the section, the key and the value.
TableNaming ReadNaming(const IniFile& file, const std::string& section) {
  TableNaming naming;
  for (auto [key, slot] : {std::pair{"target_database", &TableNaming::database},
                           std::pair{"target_table", &TableNaming::table}}) {
    std::optional<std::string> text = file.TryGetValue(section, key);
    if (!text) continue;
    std::string reason;
    std::optional<NameTemplate> parsed = NameTemplate::Parse(*text, reason);
    if (!parsed)
      throw Error(fmt::format("config [{}].{}: invalid name template \"{}\": {}", section, key,
                              *text, reason));
    naming.*slot = *std::move(parsed);
  }
  if (std::optional<std::string> text = file.TryGetValue(section, "name_case")) {
    std::optional<NameCase> letterCase = ParseNameCase(*text);
    if (!letterCase)
      throw Error(fmt::format("config [{}].name_case: invalid value \"{}\" (keep, lower or upper)",
                              section, *text));
    naming.letterCase = *letterCase;
  }
  return naming;
}

// One rule per "type-rule." section, in the order of first appearance, each
// checked as it is read: a missing or empty source_type, a pattern no
// engine accepts, no type to set, or a type value that is none of the
// listed forms stops the run naming the section, the key and the value.
std::deque<TypeRule> ReadTypeRules(const IniFile& file, DBSourceType type, bool decimalV3) {
  std::deque<TypeRule> rules;
  for (const std::string& section : file.SectionNames()) {
    if (!section.starts_with(kTypeRulePrefix)) continue;
    TypeRule& rule = rules.emplace_back();
    // Only the leading prefix goes, so that "[type-rule." + Seq + "]" names
    // the section again.
    rule.Seq = section.substr(kTypeRulePrefix.size());

    auto value = [&](std::string_view key) {
      return file.TryGetValue(section, key).value_or("");
    };
    auto checkPattern = [&](std::string_view key, const std::string& pattern) {
      if (auto reason = PatternError(pattern))
        throw Error(fmt::format("config [{}].{}: invalid pattern \"{}\": {}", section, key,
                                pattern, *reason));
    };
    auto optionalPattern = [&](std::string_view key) {
      std::string pattern = value(key);
      if (pattern.empty()) return std::string(".*");
      checkPattern(key, pattern);
      return pattern;
    };

    std::optional<std::string> sourceType = file.TryGetValue(section, "source_type");
    if (!sourceType) throw Error(fmt::format("config [{}].source_type not found", section));
    // An empty pattern would match every type: say so in the file.
    if (sourceType->empty())
      throw Error(fmt::format(
          "config [{}].source_type: empty pattern (write .* to match every type)", section));
    checkPattern("source_type", *sourceType);
    rule.SourceType = *std::move(sourceType);
    rule.DatabasePattern = optionalPattern("database");
    // As in the table rules, a kind without schemas matches any schema.
    rule.SchemaPattern = UsesSchema(type) ? optionalPattern("schema") : ".*";
    rule.TablePattern = optionalPattern("table");
    rule.ColumnPattern = optionalPattern("column");

    auto typeValue = [&](std::string_view key, std::span<const TypeForm> forms,
                         std::string_view system) -> std::string {
      std::string given = value(key);
      if (given.empty()) return "";
      TypeCheck check = CheckType(given, forms, system, decimalV3);
      if (check.canonical.empty())
        throw Error(fmt::format("config [{}].{}: invalid type \"{}\": {}", section, key, given,
                                check.reason));
      return std::move(check.canonical);
    };
    rule.TargetType = typeValue("target_type", kCorvaneTypeForms, "Corvane");
    rule.FlinkType = typeValue("flink_type", kFlinkTypeForms, "Flink");
    if (rule.TargetType.empty() && rule.FlinkType.empty())
      throw Error(fmt::format(
          "config [{}]: neither target_type nor flink_type is given (a type rule sets at least "
          "one)",
          section));
  }
  return rules;
}

std::string RenderTypeRule(const TypeRule& rule) {
  return fmt::format(
      "{{Seq:{} SourceType:{} DatabasePattern:{} SchemaPattern:{} TablePattern:{} "
      "ColumnPattern:{} TargetType:{} FlinkType:{}}}",
      rule.Seq, rule.SourceType, rule.DatabasePattern, rule.SchemaPattern, rule.TablePattern,
      rule.ColumnPattern, rule.TargetType, rule.FlinkType);
}

// Every field in its order; the password is replaced by a fixed mask that
// gives away neither the text nor its length.
std::string RenderConfig(const Config& config) {
  std::string rules;
  for (const TableRule& rule : config.TableRules) {
    if (!rules.empty()) rules += ' ';
    rules += RenderRule(rule);
  }
  std::string typeRules;
  for (const TypeRule& rule : config.TypeRules) {
    if (!typeRules.empty()) typeRules += ' ';
    typeRules += RenderTypeRule(rule);
  }
  return fmt::format(
      "DBHost:{} DBPort:{} DBUser:{} DBPassword:{} DBType:{} DBAuthType:{} UseDecimalV3:{} "
      "BENum:{} ReplicationNum:{} TableRules:[{}] TypeRules:[{}] OutputDir:{} ConfigPath:{} "
      "DBTimeoutSeconds:{}",
      config.DBHost, config.DBPort, config.DBUser, kPasswordMask,
      static_cast<int>(config.DBType), static_cast<int>(config.DBAuthType), config.UseDecimalV3,
      config.BENum, config.ReplicationNum, rules, typeRules, config.OutputDir, config.ConfigPath,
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
  flags.String("diff_catalog", &DiffCatalogPath,
               "compare today's catalog with a snapshot written by -dump_catalog and write the "
               "statements that bring its tables up to date, instead of the scripts");
  flags.String("dump_catalog", &DumpCatalogPath,
               "write the catalog as read, and what the scripts need of the server, to this file");
  flags.String("from_catalog", &FromCatalogPath,
               "run from a catalog snapshot written by -dump_catalog instead of connecting");
  flags.Bool("flink_pipeline", &FlinkPipeline,
             "also write flink-pipeline.N.yaml: one Flink CDC pipeline per rule (mysql and "
             "pgsql sources)");
  flags.Bool("list", &ListOnly,
             "only list the tables the configuration selects and how each will be built; "
             "write nothing");
  flags.Bool("mapping_report", &MappingReport,
             "also write mapping-report.csv: every column's source and target types and what "
             "the mapping changed");
  flags.String("secret_placeholder", &SecretPlaceholder,
               "write ${NAME} in place of the source password in the external-table and Flink "
               "scripts");
  flags.Bool("validate", &Validate,
             "also read each selected table's row count and column fingerprints from the source "
             "and write corvane-validate.*.sql and validation-source.csv");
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
  // The data is only at the source, never in a snapshot.
  if (Validate && !FromCatalogPath.empty())
    throw Error(ErrorKind::Configuration,
                "-validate reads the tables' data from the source: it cannot run from a "
                "catalog snapshot (-from_catalog)");
  if (Validate && !DiffCatalogPath.empty())
    throw Error(ErrorKind::Configuration,
                "-validate writes the validation of the scripts; -diff_catalog writes no "
                "scripts: use one or the other");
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
  TypeRules.clear();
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

    rule.Naming = ReadNaming(file, section);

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
    if (file.TryGetValue(section, "pipeline_parallelism"))
      rule.PipelineParallelism =
          InRange(file.Int64(section, "pipeline_parallelism"), section, "pipeline_parallelism",
                  1, kMaxPipelineParallelism);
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

  // The [type-rule.N] sections, checked as they are read.
  TypeRules = ReadTypeRules(file, DBType, UseDecimalV3);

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

  // [other] hive_sessions; optional, checked whatever the kind.
  HiveSessions = kDefaultHiveSessions;
  if (file.TryGetValue("other", "hive_sessions"))
    HiveSessions = InRange(file.Int64("other", "hive_sessions"), "other", "hive_sessions", 1,
                           kMaxHiveSessions);

  // 7.
  LOG(INFO) << "loading configurations: [" << RenderConfig(*this) << "]";
}

}  // namespace cddl

// The run's configuration: the command line and the INI file, read once
// before anything else runs. The driver owns the one Config; everyone else
// holds a reference.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/types.h"
#include "conf/naming.h"

namespace cddl {

// The largest decimal precision Corvane takes: 38 with use_decimal_v3, else
// 27. The type rules are checked against it and the mappers clamp to it.
constexpr uint64_t DecimalPrecisionLimit(bool decimalV3) { return decimalV3 ? 38 : 27; }

// The largest server id MySQL takes: server ids are 32-bit.
constexpr int64_t kMaxServerId = 4294967295;

// One [table-rule.N] section.
struct TableRule {
  std::string Seq;  // the section name without "table-rule."
  std::string DatabasePattern;
  std::string SchemaPattern;  // ".*" when missing or empty
  std::string TablePattern;
  std::string PartitionKey;
  std::string Partitions;
  std::string DuplicateKeys;
  std::string DistributedBy;
  int64_t Buckets = 0;  // 0 when missing or not a number
  // target_database, target_table and name_case: the Corvane names.
  TableNaming Naming;
  // True after loading: the rule's tables may be shards of one table.
  // Whether they are is the selection's answer (RuledTables).
  bool FromShardingSrc = false;
  // Sorted by key, so that every set is written in the same order.
  std::map<std::string, std::string> Properties;
  std::map<std::string, std::string> ExternalProperties;
  std::map<std::string, std::string> FlinkSinkProps;
  std::map<std::string, std::string> FlinkSourceProps;
  // pipeline_parallelism: the parallelism of the rule's Flink CDC pipeline.
  int64_t PipelineParallelism = 1;
};

// One [type-rule.N] section: a type a person sets for the columns it
// matches, in place of the mapped one. Loaded and checked by readProps;
// applied by the column mapping through TypeRules (src/map/type_rules.h).
struct TypeRule {
  std::string Seq;  // the section name without its leading "type-rule."
  // Matched against the column's type as the mapping report's source_type
  // shows it; never empty.
  std::string SourceType;
  // Matched against the source records' TABLE_CATALOG, TABLE_SCHEMA,
  // TABLE_NAME and COLUMN_NAME; ".*" (any) when missing or empty. The
  // schema is ".*" for the kinds without schemas, as in the table rules.
  std::string DatabasePattern;
  std::string SchemaPattern;
  std::string TablePattern;
  std::string ColumnPattern;
  // The types written in the Corvane and in the Flink column line, in
  // their canonical spelling (upper case, "DECIMAL(20, 0)", "VARCHAR(64)");
  // empty when the rule leaves that line's mapped type. Never both empty.
  std::string TargetType;
  std::string FlinkType;
};

struct Config {
  std::string DBHost;
  int64_t DBPort = 0;
  std::string DBUser;
  std::string DBPassword;
  DBSourceType DBType = DBSourceType::None;
  DBSourceAuthType DBAuthType = DBSourceAuthType::None;
  bool UseDecimalV3 = false;
  int64_t BENum = 0;
  int64_t ReplicationNum = 0;
  // In the order in which the sections first appear; a deque keeps the
  // rules' addresses stable for the maps keyed by them.
  std::deque<TableRule> TableRules;
  // The [type-rule.N] sections, in the order in which they first appear:
  // the first rule that matches a column decides its types.
  std::deque<TypeRule> TypeRules;
  std::string OutputDir;
  std::string ConfigPath;
  // [db] timeout: seconds to wait for the source to connect or to answer a
  // read before the run fails, so a stalled server cannot hang the run.
  int64_t DBTimeoutSeconds = 300;
  // Whether [db] timeout was given; a source may then default otherwise.
  bool DBTimeoutGiven = false;
  // [other] hive_sessions: the HiveServer2 sessions that describe tables
  // side by side; 1 describes them one after another on the one session.
  static constexpr int64_t kDefaultHiveSessions = 8;
  int64_t HiveSessions = kDefaultHiveSessions;
  // Where the log files go (-log_dir, else $TMPDIR, else /tmp); a run must
  // never empty it.
  std::string LogDir;
  // -secret_placeholder: when set, the scripts carry "${NAME}" where they
  // would carry the source password, to be filled in at apply time.
  std::string SecretPlaceholder;
  // -dump_catalog: where to write the catalog snapshot of the run;
  // -from_catalog: the snapshot to run from instead of connecting.
  std::string DumpCatalogPath;
  std::string FromCatalogPath;
  // -diff_catalog: a snapshot to compare today's catalog with; the run
  // writes the statements that bring its tables up to date instead of the
  // scripts.
  std::string DiffCatalogPath;
  // -mapping_report: also write mapping-report.csv into the output
  // directory.
  bool MappingReport = false;
  // -flink_pipeline: also write one Flink CDC pipeline definition per rule.
  bool FlinkPipeline = false;
  // -list: only list what the configuration selects; no scripts.
  bool ListOnly = false;
  // -validate: also read each selected table's row count and column
  // fingerprints from the source and write the validation scripts.
  bool Validate = false;

  // The source password as the scripts carry it.
  std::string ScriptPassword() const;

  // Sets ConfigPath to its default, parses the command line (the
  // arguments after the program name; the logger's options included),
  // starts the logger, then reads the file with readProps(). Throws Error
  // of kind Configuration with the exact message of the first failure. On
  // -h it prints the usage and exits 0; on an undefined option it exits 2.
  void Load(int argc, char** argv);

  // Reads the file named by ConfigPath (cut at its first comma) into this
  // record. Throws Error of kind Configuration on the first failure.
  void readProps();

 private:
  void readFile();
};

// The directory part of the command the program was started by, made
// absolute against the current directory: the default configuration and
// the output directory are placed under it.
std::filesystem::path ProgramDirectory(const std::string& argv0);

}  // namespace cddl

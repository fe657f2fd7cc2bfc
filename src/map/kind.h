// A source kind's traits: what its scripts differ in, its column mapper
// among them. A value per kind, looked up by the configured kind; nothing
// outside a kind's own files tests the kind.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/types.h"
#include "map/column.h"

namespace cddl {

struct SourceTraits {
  ColumnMapper map = nullptr;
  // The generators the kind's scripts need (ConverterBits).
  int converters = kCorvaneConverter;
  // Whether target table names carry the source schema (schema__table).
  bool combineSchemaName = false;
  // The key model of a table with key columns; a kind whose engines differ
  // lists the engines that take another one.
  std::string_view keyModel = "PRIMARY KEY";
  std::span<const std::pair<std::string_view, std::string_view>> engineKeyModels = {};
  // The ENGINE of the external tables ("mysql", "hive"); empty for none.
  std::string_view externalEngine = {};
  // Whether the external tables reach their data through one external
  // resource pointing at a metastore, rather than carrying the source
  // server and account themselves.
  bool externalThroughResource = false;
  // The connector of the Flink source table.
  std::string_view flinkConnector = {};
  // Whether the Flink source table carries the configured host, port and
  // login (a TiDB job reaches the cluster through the placement driver).
  bool flinkConnectsToHost = true;
  // Whether a numeric server-id counts up from table to table.
  bool flinkServerIds = false;
  // Whether the Flink job reads its own source table; otherwise it reads
  // the table itself, and the source table is only kept in the rule's file
  // for reference.
  bool flinkReadsSourceTable = true;
  // The type of the Flink CDC pipeline source ("mysql", "postgres"); empty
  // for a kind that has none.
  std::string_view pipelineSource = {};
  // Whether the pipeline reads the change log through a replication slot
  // of its own (named per rule), rather than as a replica with server ids.
  bool pipelineReadsSlot = false;
  // Whether a column's values pass a time zone conversion on their way to
  // Corvane (their extremes then differ for a correct load); none: never.
  bool (*zonedTime)(const Column& column) = nullptr;

  // The key model of a keyed table of `engine`.
  std::string_view KeyModel(std::string_view engine) const;
};

// The traits of `kind`; throws Error for no kind.
const SourceTraits& TraitsOf(DBSourceType kind);

// The configuration names of the kinds with a pipeline source, joined with
// " and ": "mysql and pgsql".
std::string PipelineKindNames();

}  // namespace cddl

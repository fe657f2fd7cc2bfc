// The generator of Flink CDC pipeline definitions (-flink_pipeline): one
// YAML file per rule, flink-pipeline.N.yaml, whose source reads the change
// log once for every table the rule selected and whose routes send each
// table to the Corvane table its Flink SQL job writes. It reads the mapped
// selection part by part, as the other generators do, and holds a rule's
// table names only until the rule's file is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "conf/config.h"
#include "map/kind.h"
#include "map/table.h"

namespace cddl {

class PipelineWriter {
 public:
  static constexpr std::string_view kFilePrefix = "flink-pipeline";

  // `traits` must have a pipeline source.
  PipelineWriter(const Config& config, const SourceTraits& traits)
      : config_(config), traits_(traits) {}

  // Takes in the next part of the selection (rules in their order, a
  // rule's tables perhaps over several parts). Throws Error when a table
  // cannot be read or routed by a pipeline: a PostgreSQL rule over several
  // databases or a database name the pipeline source refuses, a Corvane
  // name with a dot (the pipeline splits a sink table at every dot), a name
  // that is not UTF-8.
  void Add(const MappedSelection& part);
  // The files, name and text, one per rule with tables, in rule order.
  std::vector<std::pair<std::string, std::string>> Finish();

 private:
  // What the current rule's file needs, gathered table by table.
  struct Rule {
    const TableRule* rule = nullptr;
    std::vector<std::string> tables = {};  // the source tables, as patterns
    std::vector<std::pair<std::string, std::string>> routes = {};  // source pattern, sink table
    std::vector<std::string> databases = {};  // the source databases, in order of appearance
    std::unordered_set<std::string> seenDatabases = {};  // the same, to look up
  };

  void addTable(const MappedTable& table);
  void finishRule();
  std::string render(const Rule& rule) const;

  const Config& config_;
  const SourceTraits& traits_;
  std::optional<Rule> rule_;
  std::vector<std::pair<std::string, std::string>> files_;
};

// The text of a source name as the pipeline sources' `tables` option and
// the routes' `source-table` read it: each character a regular expression
// gives a meaning escaped, and the characters the option splits at (dot,
// comma) or trims (blanks and controls) written as \xHH, so that under the
// pipeline's full-match reading it matches exactly this name.
std::string PipelineNamePattern(std::string_view name);

}  // namespace cddl

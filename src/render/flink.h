// The generator of Flink SQL change-data-capture jobs: per table a
// database, a source table on the source's CDC connector, a sink table on
// the Corvane connector and the INSERT ... SELECT between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "render/base.h"

namespace cddl {

// The server id the rule's jobs count up from: the rule's
// flink.cdc.server-id when the kind counts ids and it is a number; 0 or
// below when ids are not counted (a range, another source kind, none
// configured).
int64_t FirstServerId(const TableRule& rule, const SourceTraits& traits);

class Flink : public Converter {
 public:
  using Converter::Converter;

  std::string ResultFilePrefix() const override { return "flink-create"; }

  // The pattern without one trailing "$" and then one leading "^": the
  // CDC connectors take the bare expression.
  static std::string trimRegex(std::string_view pattern);

 protected:
  void beginRule(const TableRule& rule) override;
  void convertTable(const MappedTable& table, StatementLists& out) override;
  // No change of a table the server does not log reaches a job.
  bool writesTable(const MappedTable& table) const override { return Captured(*table.source); }
  // A table left out still takes its server id.
  void skipTable(const MappedTable&) override {
    if (serverId_ > 0) ++serverId_;
  }

 private:
  PropertyMap sourceOptions(const RuledTables& ruled, const TableColumns& table);

  // The next server id of the current rule's tables; 0 or below when ids
  // are not counted (a range, another source kind, none configured).
  int64_t serverId_ = -1;
  // The source's special options for the current rule, asked for once.
  std::optional<std::optional<PropertyMap>> specialProps_;
};

}  // namespace cddl

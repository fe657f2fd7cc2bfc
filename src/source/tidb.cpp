#include "source/tidb.h"

#include "common/error.h"

namespace cddl {
namespace {

constexpr std::string_view kPdAddresses = "pd-addresses";
constexpr std::string_view kPdFact = "tidb.pd_address";
constexpr std::string_view kPdStatement =
    "select INSTANCE as instance from information_schema.cluster_info "
    "where TYPE=\"pd\" order by START_TIME DESC LIMIT 1";
constexpr std::string_view kNoPdAddress =
    "Failed to read the TiDB placement driver (PD) address from "
    "information_schema.cluster_info; set flink.cdc.pd-addresses in the "
    "table rule to give it";

}  // namespace

TiDBSource::TiDBSource(const Config& config) : MySQLSource(config) {}

TiDBSource::TiDBSource(const Config& config, std::unique_ptr<db::Connection> connection)
    : MySQLSource(config, std::move(connection)) {}

void TiDBSource::Settle(const std::vector<const TableRule*>& selecting) {
  for (const TableRule* rule : selecting) {
    if (!rule->FlinkSourceProps.contains(std::string(kPdAddresses))) {
      pdAddress_ = pdInstance();
      break;
    }
  }
}

std::string TiDBSource::pdInstance() {
  std::optional<std::string> instance;
  try {
    connection().Query(kPdStatement, {}, [&](const db::Rows& rows) {
      instance = rows.Get(rows.Index("instance")).value_or("");
    });
  } catch (const std::exception& cause) {
    throw Error::Wrap(kNoPdAddress, cause);
  }
  // An empty address would give the Flink job a connector that cannot
  // start; better to stop the run and say how to supply it.
  if (!instance || instance->empty())
    throw Error(std::string(kNoPdAddress) + ": the cluster lists no PD instance");
  return *instance;
}

std::optional<PropertyMap> TiDBSource::GetFlinkSpecialProps(const TableRule& rule) {
  PropertyMap props;
  // The rule's own address reaches the job through its source options.
  if (rule.FlinkSourceProps.contains(std::string(kPdAddresses))) return props;
  // Each rule asks the cluster anew; a run from a snapshot takes the
  // address the live run found.
  if (!fromSnapshot_ || !pdAddress_) pdAddress_ = pdInstance();
  props.emplace(kPdAddresses, *pdAddress_);
  return props;
}

std::map<std::string, std::string> TiDBSource::snapshotFacts() {
  if (!pdAddress_) return {};
  return {{std::string(kPdFact), *pdAddress_}};
}

void TiDBSource::restoreFacts(const std::map<std::string, std::string>& facts) {
  fromSnapshot_ = true;
  if (auto found = facts.find(std::string(kPdFact)); found != facts.end()) pdAddress_ = found->second;
}

}  // namespace cddl

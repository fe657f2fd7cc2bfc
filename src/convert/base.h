// The generator contract. A generator turns the provider's ruled tables
// into SQL statement texts (without closing semicolons): the all-statements
// list and one list per rule, keyed by the rule's Seq. The driver makes the
// generators of the provider's converter set with MakeConverters and runs
// them in the order target tables, external tables, Flink jobs.
//
// ToCreateDDL throws Error when a column line cannot be made; nothing is
// written then.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/time.h"
#include "conf/config.h"
#include "source/base.h"

namespace cddl {

struct DDLResult {
  std::vector<std::string> all;
  std::map<std::string, std::vector<std::string>> perRule;
};

class IConverter {
 public:
  virtual ~IConverter() = default;
  virtual std::string ResultFilePrefix() const = 0;
  virtual DDLResult ToCreateDDL() = 0;
};

// Makes the generators whose bits are in `converterSet`, in the order
// Corvane (2), CorvaneExternal (4), Flink (1). `now` is the run's current
// time, for partition planning.
std::vector<std::unique_ptr<IConverter>> MakeConverters(
    int converterSet, Config& config, IDBSourceProvider& provider,
    const Time& now);

}  // namespace cddl

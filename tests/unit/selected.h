// What a run makes of a source's catalog: read, selected by the rules, and
// what the selection needs of the server settled.
#pragma once

#include "common/time.h"
#include "conf/config.h"
#include "select/selection.h"
#include "source/base.h"

namespace cddl::testing {

inline Selection ReadAndSelect(IDBSource& source, const Config& config, const Time& now) {
  Selection selection = Select(config, source.Build(now), now);
  source.Settle(selection.SelectingRules());
  return selection;
}

}  // namespace cddl::testing

// What a run makes of a source's catalog: read, then selected by the rules.
#pragma once

#include "common/time.h"
#include "conf/config.h"
#include "select/selection.h"
#include "source/base.h"

namespace cddl::testing {

inline Selection ReadAndSelect(IDBSource& source, const Config& config, const Time& now) {
  return Select(config, source.Build(now), now);
}

}  // namespace cddl::testing

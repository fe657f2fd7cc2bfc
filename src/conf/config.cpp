// Placeholder until the loader lands.
#include "conf/config.h"

#include "common/error.h"

namespace cddl {
void Config::Load(int, char**) { throw Error("config: not built yet"); }
void Config::readProps() { throw Error("config: not built yet"); }
}  // namespace cddl

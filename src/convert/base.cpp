// Placeholder until the generators land.
#include "convert/base.h"

namespace cddl {
std::vector<std::unique_ptr<IConverter>> MakeConverters(int, Config&, IDBSourceProvider&, const Time&) { return {}; }
}  // namespace cddl

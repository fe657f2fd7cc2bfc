// The logger's options on the command line.
#pragma once

#include "common/log.h"

namespace cddl {

class FlagSet;

// Registers -logtostderr, -alsologtostderr, -v, -stderrthreshold, -vmodule,
// -log_backtrace_at and -log_dir; parsing stores into `options`, which must
// outlive the parse.
void RegisterLogFlags(FlagSet& flags, LogOptions& options);

}  // namespace cddl

// How a failed run is reported, by source kind: one table, which main
// reads for how the run ends.
#pragma once

#include "common/error.h"
#include "common/types.h"

namespace cddl {

enum class FailureForm {
  // "panic: ", the message, a blank line and the stack trace.
  Panic,
  // One line on standard error: the local date and time as
  // "YYYY/MM/DD hh:mm:ss", a blank and the message.
  LogLine,
};

struct FailureReport {
  FailureForm form;
  int exitStatus;
};

// How a run of source kind `source` (None before the configuration names
// one) ends when it fails with an error of kind `kind`.
FailureReport ReportFor(DBSourceType source, ErrorKind kind);

}  // namespace cddl

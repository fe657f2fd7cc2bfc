// How a failed run is reported, by source kind: one table. main reads it
// for how the run ends; the source's connect seam (DBSource::connect) for
// whether a failure to connect also goes among the statement reports.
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

// Whether a failure to connect is written on the statement report stream
// as it happens: for the kinds on the access layer's reporting clients,
// not for Oracle and Hive, whose clients leave their statements unreported
// too.
bool ReportsConnectFailures(DBSourceType source);

}  // namespace cddl

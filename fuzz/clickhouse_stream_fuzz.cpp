// Feeds arbitrary server streams to the ClickHouse client over a loopback
// socket: the answer to its Hello, then the packets of two statements'
// results (blocks of any column type, progress, profile info, exceptions).
// Any outcome but whole rows or an Error is a finding.
#include <cstdint>
#include <ostream>
#include <string_view>

#include "common/error.h"
#include "db/clickhouse/connection.h"
#include "loopback.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refused logins are reported on the report stream; here they are noise.
  static std::ostream discard(nullptr);
  cddl::db::Connection::SetReportStream(&discard);
  cddl::fuzz::LoopbackServer::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int64_t port = cddl::fuzz::ServeInput(data, size);
  try {
    auto connection = cddl::db::ClickHouseConnection::Open({.host = "127.0.0.1",
                                                            .port = port,
                                                            .user = "fuzz",
                                                            .password = "fuzz",
                                                            .database = "",
                                                            .timeoutSeconds = 5});
    // The second statement reads on where the first ended, or meets the
    // stream the first one broke.
    for (int statement = 0; statement < 2; ++statement) {
      try {
        connection->Query("SELECT 1", {}, [](const cddl::db::Rows& rows) {
          for (size_t i = 0; i < rows.Columns().size(); ++i) rows.Get(i);
        });
      } catch (const cddl::Error&) {
      }
    }
  } catch (const cddl::Error&) {
  }
  return 0;
}

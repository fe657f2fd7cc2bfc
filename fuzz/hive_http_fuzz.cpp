// Feeds arbitrary HTTP responses to the HiveServer2 HTTP transport over a
// loopback socket: status lines, headers (Set-Cookie among them), bodies.
// Two calls, so that the second sends the cookies the first took and may
// log in afresh after a 401. Any outcome but the reply's bytes or an Error
// is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/error.h"
#include "db/hive/http.h"
#include "loopback.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cddl::fuzz::LoopbackServer::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int64_t port = cddl::fuzz::ServeInput(data, size);
  try {
    cddl::db::hive::HttpWire wire(
        "127.0.0.1", port, 5,
        {.kind = cddl::db::hive::HttpAuth::Kind::Basic, .user = "fuzz", .password = "fuzz", .principal = {}});
    for (int call = 0; call < 2; ++call) {
      try {
        wire.Send("call");
        // The body is some of the response's bytes, no more.
        uint8_t buffer[77];
        for (size_t total = 0; total <= size; total += wire.Receive(buffer, sizeof buffer)) {
        }
        std::abort();
      } catch (const cddl::Error&) {
      }
    }
  } catch (const cddl::Error&) {
  }
  return 0;
}

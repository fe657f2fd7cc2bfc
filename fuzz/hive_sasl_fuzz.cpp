// Feeds arbitrary server streams to the HiveServer2 SASL framing over a
// loopback socket: the negotiation frames a PLAIN login reads, then the
// length-framed messages of the calls. Any outcome but the bytes of whole
// frames or an Error is a finding.
#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "db/hive/wire.h"
#include "loopback.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cddl::fuzz::LoopbackServer::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int64_t port = cddl::fuzz::ServeInput(data, size);
  try {
    auto mechanism = cddl::db::hive::PlainMechanism("fuzz", "fuzz");
    cddl::db::hive::SaslWire wire(cddl::db::TcpSocket::Connect("127.0.0.1", port, 5),
                                  *mechanism);
    wire.Send("call");
    // Until the stream ends, in reads of odd sizes that cross frames.
    uint8_t buffer[77];
    for (size_t total = 0; total <= size; total += wire.Receive(buffer, sizeof buffer)) {
    }
    std::abort();  // more bytes out than came in
  } catch (const cddl::Error&) {
  }
  return 0;
}

// Feeds arbitrary replies to the HiveServer2 calls whose answers the client
// reads, as a server's bytes through the client's own Thrift transport and
// binary protocol (with its limits) into the generated structures: a result schema, then
// fetched row sets until the input ends; every column of a row set is then
// decoded as the client does. Thrift failures and Errors are clean
// outcomes (the session turns both into an Error); anything else is a
// finding, and so is a column that decodes to a count of values other than
// the count it holds.
#include <thrift/Thrift.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "TCLIService.h"
#include "common/error.h"
#include "db/hive/connection.h"
#include "db/hive/wire.h"

namespace {

namespace tcli = cddl::db::hive::tcli;

// The input as the server's side of the wire; what the client sends is
// dropped.
class InputWire : public cddl::db::hive::Wire {
 public:
  explicit InputWire(std::string_view input) : input_(input) {}
  void Send(std::string_view) override {}
  size_t Receive(uint8_t* buffer, size_t size) override {
    if (input_.empty()) throw cddl::Error("the input ended");
    size_t n = std::min(size, input_.size());
    std::memcpy(buffer, input_.data(), n);
    input_.remove_prefix(n);
    return n;
  }
  const std::string& Peer() const override { return peer_; }

 private:
  std::string_view input_;
  std::string peer_ = "fuzz";
};

size_t ValueCount(const tcli::TColumn& column) {
  const auto& set = column.__isset;
  if (set.stringVal) return column.stringVal.values.size();
  if (set.binaryVal) return column.binaryVal.values.size();
  if (set.i32Val) return column.i32Val.values.size();
  if (set.i64Val) return column.i64Val.values.size();
  if (set.i16Val) return column.i16Val.values.size();
  if (set.byteVal) return column.byteVal.values.size();
  if (set.doubleVal) return column.doubleVal.values.size();
  if (set.boolVal) return column.boolVal.values.size();
  return 0;
}

void Read(std::string_view input) {
  InputWire wire(input);
  auto transport = std::make_shared<cddl::db::hive::ThriftTransport>(wire);
  tcli::TCLIServiceClient client(cddl::db::hive::BinaryProtocol(transport));

  tcli::TGetResultSetMetadataResp metadata;
  client.GetResultSetMetadata(metadata, {});
  cddl::db::hive::StatusLine(metadata.status.errorMessage, metadata.status.sqlState,
                             metadata.status.errorCode);
  for (;;) {
    tcli::TFetchResultsResp fetched;
    client.FetchResults(fetched, {});
    cddl::db::hive::StatusLine(fetched.status.errorMessage, fetched.status.sqlState,
                               fetched.status.errorCode);
    for (const tcli::TColumn& column : fetched.results.columns)
      if (cddl::db::hive::DecodeColumn(column).size() != ValueCount(column)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Read(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const apache::thrift::TException&) {
  } catch (const cddl::Error&) {
  }
  return 0;
}

#include "db/clickhouse/connection.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/quote.h"
#include "db/clickhouse/wire.h"

namespace cddl::db {

using clickhouse::GetFixed;
using clickhouse::GetString;
using clickhouse::GetVarUInt;
using clickhouse::PutFixed;
using clickhouse::PutString;
using clickhouse::PutVarUInt;
using clickhouse::Value;

namespace {

constexpr std::string_view kClientName = "corvane-ddl";
constexpr uint64_t kClientMajor = 1, kClientMinor = 0, kClientPatch = 0;

// Revisions at which the server's Hello gained a field.
constexpr uint64_t kRevisionServerTimezone = 54058;
constexpr uint64_t kRevisionDisplayName = 54372;
constexpr uint64_t kRevisionVersionPatch = 54401;

enum ClientPacket : uint64_t { kClientHello = 0, kClientQuery = 1, kClientData = 2 };
enum ServerPacket : uint64_t {
  kHello = 0,
  kData = 1,
  kException = 2,
  kProgress = 3,
  kPong = 4,
  kEndOfStream = 5,
  kProfileInfo = 6,
  kTotals = 7,
  kExtremes = 8,
  kTableColumns = 11,
};

constexpr uint8_t kQueryInitial = 1;
constexpr uint8_t kInterfaceTcp = 1;
constexpr uint64_t kStageComplete = 2;
constexpr uint64_t kNoCompression = 0;

constexpr Dialect kClickHouseDialect{.backslashEscapes = true};

// Block info: field 1 is_overflows false, field 2 bucket -1, 0 ends it.
void PutBlockInfo(std::string& out) {
  PutVarUInt(out, 1);
  PutFixed<uint8_t>(out, 0);
  PutVarUInt(out, 2);
  PutFixed<int32_t>(out, -1);
  PutVarUInt(out, 0);
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

// The socket, read through a buffer, and the state of the stream.
class ClickHouseConnection::Session : public clickhouse::Input {
 public:
  explicit Session(std::unique_ptr<TcpSocket> socket) : socket_(std::move(socket)) {}

  void Read(char* out, size_t size) override {
    while (size > 0) {
      if (at_ == end_) {
        end_ = socket_->ReadSome(buffer_.data(), buffer_.size());
        at_ = 0;
      }
      size_t piece = std::min(size, end_ - at_);
      std::memcpy(out, buffer_.data() + at_, piece);
      at_ += piece;
      out += piece;
      size -= piece;
    }
  }
  void Write(std::string_view data) { socket_->WriteAll(data); }
  const std::string& Peer() const { return socket_->Peer(); }

  // The stream is past repair: a failure mid-packet or a result left
  // unread. Set before the failure travels on.
  bool broken = false;
  // The server's time zone, for DateTime columns without their own.
  std::string timezone;

 private:
  std::unique_ptr<TcpSocket> socket_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  size_t at_ = 0, end_ = 0;
};

namespace {

// The Exception packet (after its type), nested causes included, as
// "Code: N. message".
std::string ReadException(clickhouse::Input& in) {
  std::string text;
  for (;;) {
    int32_t code = GetFixed<int32_t>(in);
    GetString(in);  // the exception's class name, repeated in the message
    std::string message = GetString(in);
    GetString(in);  // the server's stack trace
    bool nested = GetFixed<uint8_t>(in) != 0;
    if (!text.empty()) text += "; caused by: ";
    text += fmt::format("Code: {}. {}", code, message);
    if (!nested) return text;
  }
}

// A Data, Totals or Extremes packet after its type: the (unused) table
// name, then the block.
struct Block {
  std::vector<std::string> names;
  std::vector<std::string> types;
  uint64_t rows = 0;
  std::vector<std::vector<Value>> columns;
};

Block ReadBlock(clickhouse::Input& in, std::string_view zone) {
  GetString(in);  // table name
  for (;;) {
    uint64_t field = GetVarUInt(in);
    if (field == 0) break;
    if (field == 1) GetFixed<uint8_t>(in);
    else if (field == 2) GetFixed<int32_t>(in);
    else throw Error(fmt::format("malformed ClickHouse data: block info field {}", field));
  }
  Block block;
  uint64_t columns = GetVarUInt(in);
  block.rows = GetVarUInt(in);
  // Rows without columns take no bytes, so nothing would bound their count.
  if (columns == 0 && block.rows > 0)
    throw Error(fmt::format("malformed ClickHouse data: a block of {} rows without columns",
                            block.rows));
  for (uint64_t i = 0; i < columns; ++i) {
    block.names.push_back(GetString(in));
    block.types.push_back(GetString(in));
    std::vector<Value>& values = block.columns.emplace_back();
    if (block.rows > 0) clickhouse::ReadColumn(in, block.types.back(), block.rows, zone, values);
  }
  return block;
}

// Progress: rows, bytes, rows in total (three numbers below revision 54420).
void SkipProgress(clickhouse::Input& in) {
  for (int i = 0; i < 3; ++i) GetVarUInt(in);
}

// ProfileInfo: rows, blocks, bytes, applied limit, rows before the limit,
// whether that number was calculated.
void SkipProfileInfo(clickhouse::Input& in) {
  for (int i = 0; i < 3; ++i) GetVarUInt(in);
  GetFixed<uint8_t>(in);
  GetVarUInt(in);
  GetFixed<uint8_t>(in);
}

// One statement's result, block by block off the wire.
class ClickHouseRows : public Rows {
 public:
  explicit ClickHouseRows(ClickHouseConnection::Session& session) : session_(session) {
    // The header block names the columns; a statement without a result
    // ends at once.
    guarded([&] {
      while (!done_) {
        if (std::optional<Block> block = nextData()) {
          columns_ = std::move(block->names);
          // Servers send the header alone, but a first block with rows
          // would be rows all the same.
          if (block->rows > 0) {
            block_ = std::move(block->columns);
            rows_ = block->rows;
            pending_ = true;
          }
          return;
        }
      }
    });
  }
  ~ClickHouseRows() override {
    // The rest of an unread result would be taken for the next answer.
    if (!done_) session_.broken = true;
  }
  ClickHouseRows(const ClickHouseRows&) = delete;
  ClickHouseRows& operator=(const ClickHouseRows&) = delete;

  bool Next() override {
    if (pending_) {
      pending_ = false;
      return true;
    }
    if (at_ + 1 < rows_) {
      ++at_;
      return true;
    }
    return guarded([&] {
      while (!done_) {
        std::optional<Block> block = nextData();
        if (!block || block->rows == 0) continue;
        if (block->names.size() != columns_.size())
          throw Error(fmt::format("{}: a block of {} columns in a result of {}", session_.Peer(),
                                  block->names.size(), columns_.size()));
        block_ = std::move(block->columns);
        rows_ = block->rows;
        at_ = 0;
        return true;
      }
      rows_ = at_ = 0;
      return false;
    });
  }

 protected:
  std::optional<std::string_view> value(size_t i) const override {
    if (rows_ == 0) return std::nullopt;
    const Value& cell = block_[i][at_];
    if (!cell) return std::nullopt;
    return std::string_view(*cell);
  }

 private:
  // Runs `read`; a failure of the stream (not a server exception, after
  // which the stream is whole) leaves the session broken, and is the
  // wire's failure whichever decoder found it.
  template <class F>
  auto guarded(F read) -> decltype(read()) {
    try {
      return read();
    } catch (const Error& error) {
      if (done_) throw;
      session_.broken = true;
      throw error.As(ErrorKind::Wire);
    }
  }

  // Reads packets up to the next Data block; nullopt at the end of the
  // result. Throws Error with the server's text for an Exception.
  std::optional<Block> nextData() {
    for (;;) {
      uint64_t packet = GetVarUInt(session_);
      switch (packet) {
        case kData:
          return ReadBlock(session_, session_.timezone);
        case kException: {
          std::string text = ReadException(session_);
          done_ = true;
          throw Error(ErrorKind::Statement, text);
        }
        case kProgress:
          SkipProgress(session_);
          break;
        case kProfileInfo:
          SkipProfileInfo(session_);
          break;
        case kTotals:
        case kExtremes:
          ReadBlock(session_, session_.timezone);
          break;
        case kTableColumns:
          GetString(session_);
          GetString(session_);
          break;
        case kPong:
          break;
        case kEndOfStream:
          done_ = true;
          return std::nullopt;
        default:
          throw Error(fmt::format("{}: unexpected ClickHouse packet {} in a result",
                                  session_.Peer(), packet));
      }
    }
  }

  ClickHouseConnection::Session& session_;
  std::vector<std::vector<Value>> block_;
  uint64_t rows_ = 0, at_ = 0;
  bool pending_ = false;
  bool done_ = false;
};

}  // namespace

ClickHouseConnection::ClickHouseConnection(std::unique_ptr<Session> session, ServerInfo server)
    : session_(std::move(session)), server_(std::move(server)) {}

ClickHouseConnection::~ClickHouseConnection() = default;

std::unique_ptr<ClickHouseConnection> ClickHouseConnection::Open(const ConnectParams& params) {
  try {
    auto session = std::make_unique<Session>(
        TcpSocket::Connect(params.host, params.port, params.timeoutSeconds));
    std::string hello;
    PutVarUInt(hello, kClientHello);
    PutString(hello, kClientName);
    PutVarUInt(hello, kClientMajor);
    PutVarUInt(hello, kClientMinor);
    PutVarUInt(hello, kRevision);
    PutString(hello, params.database);
    PutString(hello, params.user);
    PutString(hello, params.password);
    session->Write(hello);

    uint64_t packet = GetVarUInt(*session);
    if (packet == kException) throw Error(ReadException(*session));
    if (packet != kHello)
      throw Error(fmt::format("{}: the server answered Hello with packet {}", session->Peer(),
                              packet));
    ServerInfo server;
    server.name = GetString(*session);
    server.major = GetVarUInt(*session);
    server.minor = GetVarUInt(*session);
    server.revision = GetVarUInt(*session);
    uint64_t revision = std::min(server.revision, kRevision);
    if (revision >= kRevisionServerTimezone) server.timezone = GetString(*session);
    if (revision >= kRevisionDisplayName) server.displayName = GetString(*session);
    if (revision >= kRevisionVersionPatch) server.patch = GetVarUInt(*session);
    session->timezone = server.timezone;
    return std::unique_ptr<ClickHouseConnection>(
        new ClickHouseConnection(std::move(session), std::move(server)));
  } catch (const Error& error) {
    // The stream and the server's refusal alike: the login did not happen.
    throw error.As(ErrorKind::Connect);
  }
}

std::string ClickHouseConnection::QuoteIdentifier(std::string_view name) const {
  return QuoteName(name);
}

const Dialect& ClickHouseConnection::SqlDialect() const { return kClickHouseDialect; }

std::unique_ptr<Rows> ClickHouseConnection::execute(std::string_view sql,
                                                    std::span<const Param> args) {
  if (session_->broken)
    throw Error(ErrorKind::Wire, fmt::format("{}: the connection broke during an earlier statement",
                                             session_->Peer()));
  std::string statement =
      args.empty() ? std::string(sql)
                   : InlineParams(sql, args, kClickHouseDialect,
                                  [](const Param& value, std::string& out) {
                                    AppendLiteral(value, kClickHouseDialect, out);
                                  });
  std::string message;
  PutVarUInt(message, kClientQuery);
  PutString(message, "");  // query id: the server makes one
  PutFixed<uint8_t>(message, kQueryInitial);
  PutString(message, "");           // initial user
  PutString(message, "");           // initial query id
  PutString(message, "0.0.0.0:0");  // initial address
  PutFixed<uint8_t>(message, kInterfaceTcp);
  PutString(message, "");  // operating-system user
  PutString(message, HostName());
  PutString(message, kClientName);
  PutVarUInt(message, kClientMajor);
  PutVarUInt(message, kClientMinor);
  PutVarUInt(message, kRevision);
  PutString(message, "");  // quota key
  PutVarUInt(message, kClientPatch);
  PutString(message, "");  // no settings
  PutVarUInt(message, kStageComplete);
  PutVarUInt(message, kNoCompression);
  PutString(message, statement);
  // The server waits for the (empty) external data before it answers.
  PutVarUInt(message, kClientData);
  PutString(message, "");
  PutBlockInfo(message);
  PutVarUInt(message, 0);
  PutVarUInt(message, 0);
  try {
    session_->Write(message);
  } catch (const Error&) {
    session_->broken = true;
    throw;
  }
  return std::make_unique<ClickHouseRows>(*session_);
}

}  // namespace cddl::db

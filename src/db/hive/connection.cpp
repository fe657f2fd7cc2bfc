/*
 * Runs statements on HiveServer2 through its Thrift interface. Open, or Discover by way of
 * ZooKeeper, builds the wire for the chosen mode and opens a session; execute writes the bound
 * values into the text, starts it asynchronously, polls until it finishes and returns a HiveRows
 * cursor that fetches batches of columns. The connection and its cursors share one Session, and
 * each request goes through Session::Call, which marks the session broken when the exchange itself
 * fails. Cleanup then sends nothing more. A failure status in an intact answer does not break the
 * session.
 */
#include "db/hive/connection.h"

#include <fmt/format.h>
#include <glog/logging.h>
#include <pwd.h>
#include <thrift/Thrift.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>

#include "TCLIService.h"
#include "common/error.h"
#include "db/hive/http.h"
#include "db/hive/wire.h"

namespace cddl::db::hive {
namespace {

using apache::thrift::TException;

constexpr std::string_view kExecuteFailed = "Error while executing query: ";

bool Failed(const tcli::TStatus& status) {
  return status.statusCode == tcli::TStatusCode::ERROR_STATUS ||
         status.statusCode == tcli::TStatusCode::INVALID_HANDLE_STATUS;
}

std::string Line(const tcli::TStatus& status) {
  return StatusLine(status.errorMessage, status.sqlState, status.errorCode);
}

std::string_view StateName(tcli::TOperationState::type state) {
  switch (state) {
    case tcli::TOperationState::INITIALIZED_STATE: return "INITIALIZED";
    case tcli::TOperationState::RUNNING_STATE: return "RUNNING";
    case tcli::TOperationState::FINISHED_STATE: return "FINISHED";
    case tcli::TOperationState::CANCELED_STATE: return "CANCELED";
    case tcli::TOperationState::CLOSED_STATE: return "CLOSED";
    case tcli::TOperationState::ERROR_STATE: return "ERROR";
    case tcli::TOperationState::UKNOWN_STATE: return "UKNOWN";
    case tcli::TOperationState::PENDING_STATE: return "PENDING";
    case tcli::TOperationState::TIMEDOUT_STATE: return "TIMEDOUT";
  }
  return "unknown";
}

bool StillRunning(tcli::TOperationState::type state) {
  return state == tcli::TOperationState::INITIALIZED_STATE ||
         state == tcli::TOperationState::PENDING_STATE ||
         state == tcli::TOperationState::RUNNING_STATE;
}

// Null flags are packed eight to a byte, lowest bit first: row 10 is bit 2 of byte 1. A map
// shorter than the column is accepted and leaves the remaining rows not null.
bool IsNull(const std::string& nulls, size_t row) {
  size_t byte = row / 8;
  return byte < nulls.size() && ((static_cast<uint8_t>(nulls[byte]) >> (row % 8)) & 1) != 0;
}

using Values = std::vector<std::optional<std::string>>;

// values has an entry for null rows too, a mere filler, so the map is asked first and format runs
// only on real values.
template <class List, class Format>
Values Decode(const List& values, const std::string& nulls, Format format) {
  Values out;
  out.reserve(values.size());
  for (size_t row = 0; row < values.size(); ++row) {
    if (IsNull(nulls, row))
      out.emplace_back(std::nullopt);
    else
      out.emplace_back(format(values[row]));
  }
  return out;
}

}  // namespace

// TColumn is a Thrift union, so one member is set and its type picks the branch. With none of
// these set the result is empty, which fetch rejects as a length mismatch if another column holds
// values.
Values DecodeColumn(const tcli::TColumn& column) {
  auto number = [](auto value) { return fmt::format("{}", value); };
  auto text = [](const std::string& value) { return value; };
  const auto& set = column.__isset;
  if (set.stringVal) return Decode(column.stringVal.values, column.stringVal.nulls, text);
  if (set.binaryVal) return Decode(column.binaryVal.values, column.binaryVal.nulls, text);
  if (set.i32Val) return Decode(column.i32Val.values, column.i32Val.nulls, number);
  if (set.i64Val) return Decode(column.i64Val.values, column.i64Val.nulls, number);
  if (set.i16Val) return Decode(column.i16Val.values, column.i16Val.nulls, number);
  if (set.byteVal)
    return Decode(column.byteVal.values, column.byteVal.nulls,
                  [](int8_t value) { return fmt::format("{}", int{value}); });
  if (set.doubleVal) return Decode(column.doubleVal.values, column.doubleVal.nulls, number);
  if (set.boolVal)
    return Decode(column.boolVal.values, column.boolVal.nulls,
                  [](bool value) { return std::string(value ? "true" : "false"); });
  return {};
}

// Shared by the connection and its cursors, so the wire lives until the last of them is gone.
// Members are destroyed in reverse order: the client and the transport, built on the wire, go
// before it.
struct HiveConnection::Session {
  std::unique_ptr<Wire> wire;
  std::shared_ptr<ThriftTransport> transport;
  std::unique_ptr<tcli::TCLIServiceClient> client;
  tcli::TSessionHandle handle;
  bool open = false;
  bool broken = false;

  explicit Session(std::unique_ptr<Wire> w) : wire(std::move(w)) {
    transport = std::make_shared<ThriftTransport>(*wire);
    client = std::make_unique<tcli::TCLIServiceClient>(BinaryProtocol(transport));
  }

  const std::string& Peer() const { return wire->Peer(); }

  // Runs one call; a failure of the wire or of Thrift marks the session
  // broken and throws Error naming the peer.
  template <class F>
  void Call(std::string_view what, F&& call) {
    try {
      call(*client);
    } catch (const TException& error) {
      // After a failure halfway through a message it is unknown where the next answer begins, so
      // the flag is never cleared again.
      broken = true;
      throw Error(ErrorKind::Wire, fmt::format("{}: {}: {}", Peer(), what, error.what()));
    } catch (const Error&) {
      broken = true;
      throw;
    }
  }

  // Ends an operation; failures only logged: the caller is already failing
  // or has everything it needs.
  void CloseQuietly(const tcli::TOperationHandle& operation) {
    if (broken) return;
    // Call turns Thrift's exceptions into Error, which this catch holds back; the destructor of
    // HiveRows calls this and must not throw.
    try {
      tcli::TCloseOperationReq request;
      request.operationHandle = operation;
      tcli::TCloseOperationResp response;
      Call("CloseOperation", [&](auto& c) { c.CloseOperation(response, request); });
    } catch (const Error& error) {
      LOG(INFO) << "closing an operation: " << error.what();
    }
  }
};

namespace {

// A cursor holding one batch at a time. Next steps through it and fetches another when it is used
// up; the first empty batch ends the result and closes the operation, so a fully read cursor
// leaves its destructor nothing to do.
class HiveRows : public Rows {
 public:
  HiveRows(std::shared_ptr<HiveConnection::Session> session, tcli::TOperationHandle operation,
           std::vector<std::string> columns, bool hasResults)
      : session_(std::move(session)), operation_(std::move(operation)), done_(!hasResults) {
    columns_ = std::move(columns);
    // A statement without a result set has nothing to fetch, so its operation is closed straight
    // away. If that call throws, the destructor does not run and execute's catch takes over.
    if (done_) close();
  }
  ~HiveRows() override {
    if (open_) session_->CloseQuietly(operation_);
  }

  bool Next() override {
    // With a batch of 2 rows, at_ goes from 0 to 1 here; on the next call 1 + 1 < 2 fails and a
    // new batch is fetched. After the end rowCount_ is 0 and done_ is true, so further calls keep
    // returning false.
    if (started_ && at_ + 1 < rowCount_) {
      ++at_;
      return true;
    }
    if (done_) return false;
    fetch();
    // An empty batch alone marks the end: the answer's hasMoreRows flag is not consulted, and a
    // batch smaller than kFetchRows is not taken as the last.
    if (rowCount_ == 0) {
      done_ = true;
      close();
      return false;
    }
    at_ = 0;
    started_ = true;
    return true;
  }

 protected:
  std::optional<std::string_view> value(size_t i) const override {
    // Batches are stored column by column, hence [i][at_]. The view points into batch_, which the
    // next fetch clears.
    const std::optional<std::string>& cell = batch_[i][at_];
    if (!cell) return std::nullopt;
    return std::string_view(*cell);
  }

 private:
  void fetch() {
    tcli::TFetchResultsReq request;
    request.operationHandle = operation_;
    request.orientation = tcli::TFetchOrientation::FETCH_NEXT;
    request.maxRows = kFetchRows;
    tcli::TFetchResultsResp response;
    session_->Call("FetchResults", [&](auto& c) { c.FetchResults(response, request); });
    // The statement has run: a fetch that fails is its answer breaking
    // off, like a cut stream.
    if (Failed(response.status))
      throw Error(ErrorKind::Wire, "Error while fetching results: " + Line(response.status));
    const tcli::TRowSet& results = response.results;
    if (!results.rows.empty())
      throw Error(ErrorKind::Wire,
                  fmt::format("{}: the server answered in rows, not columns; HiveServer2 "
                              "with protocol V6 or later is needed",
                              session_->Peer()));
    batch_.clear();
    rowCount_ = 0;
    for (const tcli::TColumn& column : results.columns) batch_.push_back(DecodeColumn(column));
    // An answer without columns counts as the end: rowCount_ stays 0, which Next understands,
    // where the width check below would throw.
    if (batch_.empty()) return;
    rowCount_ = batch_.front().size();
    // Get checks i against columns_, and Next checks at_ against the first column's length only.
    // value indexes batch_ without a check of its own, so both sizes have to be verified here.
    if (batch_.size() != columns_.size())
      throw Error(ErrorKind::Wire, fmt::format("{}: a batch of {} columns for a result of {}",
                                               session_->Peer(), batch_.size(), columns_.size()));
    for (const Values& column : batch_)
      if (column.size() != rowCount_)
        throw Error(ErrorKind::Wire, fmt::format("{}: columns of {} and {} values in one batch",
                                                 session_->Peer(), rowCount_, column.size()));
  }

  void close() {
    if (!open_) return;
    // Cleared before the call, so that the destructor does not repeat a close that threw.
    open_ = false;
    tcli::TCloseOperationReq request;
    request.operationHandle = operation_;
    tcli::TCloseOperationResp response;
    // Every row is read by now: a cursor the server fails to close does
    // not undo the statement.
    session_->Call("CloseOperation", [&](auto& c) { c.CloseOperation(response, request); });
  }

  std::shared_ptr<HiveConnection::Session> session_;
  tcli::TOperationHandle operation_;
  bool open_ = true;
  bool done_;
  bool started_ = false;
  std::vector<Values> batch_;  // column by column
  size_t rowCount_ = 0;
  size_t at_ = 0;
};

// Connects and wraps the connection as the mode asks. The Kerberos modes use only the principal,
// and NoSasl uses no credentials here, though Open puts the user and password into the session
// request in every mode.
std::unique_ptr<Wire> MakeWire(const ConnectParams& params, const HiveOptions& options,
                               const std::string& user, const std::string& password) {
  switch (options.mode) {
    case Mode::NoSasl:
      return std::make_unique<RawWire>(
          TcpSocket::Connect(params.host, params.port, params.timeoutSeconds));
    case Mode::Plain: {
      auto mechanism = PlainMechanism(user, password);
      // The mechanism is destroyed on return, so SaslWire may use it only during its construction.
      return std::make_unique<SaslWire>(
          TcpSocket::Connect(params.host, params.port, params.timeoutSeconds), *mechanism);
    }
    case Mode::Kerberos: {
      auto socket = TcpSocket::Connect(params.host, params.port, params.timeoutSeconds);
      auto mechanism = GssapiMechanism(options.principal);
      return std::make_unique<SaslWire>(std::move(socket), *mechanism);
    }
    case Mode::HttpBasic:
      return std::make_unique<HttpWire>(
          params.host, params.port, params.timeoutSeconds,
          HttpAuth{.kind = HttpAuth::Kind::Basic, .user = user, .password = password, .principal = {}});
    case Mode::HttpKerberos:
      return std::make_unique<HttpWire>(
          params.host, params.port, params.timeoutSeconds,
          HttpAuth{.kind = HttpAuth::Kind::Negotiate, .user = {}, .password = {}, .principal = options.principal});
  }
  throw Error("unknown HiveServer2 connection mode");
}

}  // namespace

// Folds a server's message into one line: "Bad table" ending in a line break, with state 42S02 and
// code 10001, gives "Bad table (SQLState 42S02, errorCode 10001)". An empty message, or one of
// line breaks alone, becomes "no message".
std::string StatusLine(std::string_view message, std::string_view sqlState, int32_t errorCode) {
  std::string out;
  out.reserve(message.size() + 40);
  for (char c : message) out += c == '\n' || c == '\r' ? ' ' : c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty()) out = "no message";
  out += " (";
  if (!sqlState.empty()) fmt::format_to(std::back_inserter(out), "SQLState {}, ", sqlState);
  fmt::format_to(std::back_inserter(out), "errorCode {})", errorCode);
  return out;
}

// "Data Loader,,," gives "DataLoader"; a field with nothing but spaces before the first comma
// gives the login name. Without a comma, find returns npos and the whole field is taken.
std::string UserNameFromAccount(std::string_view fullNameField, std::string_view login) {
  // The full-name field holds more than the name after a comma (room,
  // telephone numbers): "Alice Smith,,,".
  std::string_view fullName = fullNameField.substr(0, fullNameField.find(','));
  std::string out;
  for (char c : fullName)
    if (c != ' ') out += c;
  return out.empty() ? std::string(login) : out;
}

std::string DefaultUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd record;
  struct passwd* found = nullptr;
  // A zero return with found still null means the user id has no account entry. The strings in
  // record point into buffer, which must live until the name has been copied out.
  if (getpwuid_r(geteuid(), &record, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr)
    throw Error("Can't determine the username");
  return UserNameFromAccount(found->pw_gecos != nullptr ? found->pw_gecos : "",
                             found->pw_name != nullptr ? found->pw_name : "");
}

HiveConnection::HiveConnection(std::unique_ptr<Session> session, ServerAddress server)
    : session_(std::move(session)), server_(std::move(server)) {}

HiveConnection::~HiveConnection() {
  if (!session_->open || session_->broken) return;
  try {
    tcli::TCloseSessionReq request;
    request.sessionHandle = session_->handle;
    tcli::TCloseSessionResp response;
    session_->Call("CloseSession", [&](auto& c) { c.CloseSession(response, request); });
  } catch (const Error& error) {
    // Everything was read; a session the server keeps a little longer
    // changes nothing for the run.
    LOG(INFO) << "closing the Hive session: " << error.what();
  }
}

std::unique_ptr<HiveConnection> HiveConnection::Open(const ConnectParams& params,
                                                     const HiveOptions& options) {
  // The account, the wire, the login and the session alike: whatever
  // fails before the session is open is a failure to connect.
  return CountedAs(ErrorKind::Connect, [&] {
    // Substitutes for an empty user or password are chosen once, so that the wire and the session
    // request get the same ones.
    std::string user = params.user.empty() ? DefaultUserName() : params.user;
    std::string password =
        params.password.empty() ? std::string(kPlaceholderPassword) : params.password;
    auto session = std::make_unique<Session>(MakeWire(params, options, user, password));

    tcli::TOpenSessionReq request;
    request.client_protocol = tcli::TProtocolVersion::HIVE_CLI_SERVICE_PROTOCOL_V6;
    // These are optional Thrift fields: plain assignment would leave their presence flags unset,
    // and they would not be sent.
    request.__set_username(user);
    request.__set_password(password);
    tcli::TOpenSessionResp response;
    session->Call("OpenSession", [&](auto& c) { c.OpenSession(response, request); });
    if (Failed(response.status))
      throw Error(fmt::format("{}: cannot open a session: {}", session->Peer(),
                              Line(response.status)));
    // The enum counts from 0, so V6 has the value 5 and the message adds 1. Older versions answer
    // in rows, which fetch rejects.
    if (response.serverProtocolVersion < tcli::TProtocolVersion::HIVE_CLI_SERVICE_PROTOCOL_V6)
      throw Error(fmt::format("{}: the server speaks protocol version {}; HiveServer2 with "
                              "protocol V6 or later is needed",
                              session->Peer(),
                              static_cast<int>(response.serverProtocolVersion) + 1));
    session->handle = response.sessionHandle;
    session->open = true;
    return std::unique_ptr<HiveConnection>(
        new HiveConnection(std::move(session), ServerAddress{params.host, params.port}));
  });
}

// Here params.host is the ZooKeeper address; each server found replaces host and port in a copy
// that keeps the user, password and timeout. Servers are tried in turn, always in Plain mode, and
// the first that opens is used.
std::unique_ptr<HiveConnection> HiveConnection::Discover(const ConnectParams& params,
                                                         const std::string& zooKeeperNamespace) {
  // ZooKeeper is asked only to connect: its failures are failures to
  // connect too.
  return CountedAs(ErrorKind::Connect, [&] {
    std::vector<std::string> children =
        ListZooKeeperChildren(params.host, "/" + zooKeeperNamespace, params.timeoutSeconds);
    if (children.empty())
      throw Error("no Hive server is registered in the specified Zookeeper namespace " +
                  zooKeeperNamespace);
    std::vector<ServerAddress> servers;
    for (const std::string& child : children) {
      // Nodes that do not parse are skipped. If none is left, the loop below has nothing to try
      // and the error says that all servers are unavailable.
      if (auto server = ParseServerNode(child))
        servers.push_back(*server);
      else
        LOG(INFO) << "ZooKeeper node /" << zooKeeperNamespace << "/" << child
                  << " names no Hive server";
    }
    // Spreads runs over the servers, as every HiveServer2 client does.
    std::shuffle(servers.begin(), servers.end(), std::mt19937(std::random_device{}()));
    for (const ServerAddress& server : servers) {
      ConnectParams one = params;
      one.host = server.host;
      one.port = server.port;
      try {
        return Open(one, HiveOptions{.mode = Mode::Plain, .principal = {}});
      } catch (const Error& error) {
        LOG(INFO) << "Hive server " << server.host << ":" << server.port
                  << " is unavailable: " << error.what();
      }
    }
    throw Error("all Hive servers of the specified Zookeeper namespace " + zooKeeperNamespace +
                " are unavailable");
  });
}

std::string HiveConnection::QuoteIdentifier(std::string_view name) const {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

const Dialect& HiveDialect() {
  static constexpr Dialect kHive{.backslashEscapes = true};
  return kHive;
}

const Dialect& HiveConnection::SqlDialect() const { return HiveDialect(); }

const std::string& HiveConnection::Peer() const { return session_->Peer(); }
bool HiveConnection::Broken() const { return session_->broken; }

std::unique_ptr<Rows> HiveConnection::execute(std::string_view sql, std::span<const Param> args) {
  const Dialect& dialect = SqlDialect();
  // The request carries only text, so bound values are written into it as literals. A count
  // mismatch throws outside the try below and keeps its own kind.
  std::string statement = InlineParams(sql, args, dialect, [&](const Param& value, std::string& out) {
    AppendLiteral(value, dialect, out);
  });
  Session& session = *session_;
  tcli::TOperationHandle operation;
  bool started = false;
  // One call of the statement's run: a failure status fails the statement.
  auto call = [&](const char* name, const auto& response, auto send) {
    // response refers to the object that send fills, so its status means something only after Call
    // has returned.
    session.Call(name, send);
    if (Failed(response.status))
      throw Error(ErrorKind::Statement, std::string(kExecuteFailed) + Line(response.status));
  };
  try {
    tcli::TExecuteStatementReq request;
    request.sessionHandle = session.handle;
    request.statement = statement;
    // Asynchronous execution lets this call return before the statement ends; otherwise it would
    // block here and the loop below could not notice an interruption.
    request.__set_runAsync(true);
    tcli::TExecuteStatementResp response;
    call("ExecuteStatement", response, [&](auto& c) { c.ExecuteStatement(response, request); });
    operation = response.operationHandle;
    started = true;

    for (;;) {
      tcli::TGetOperationStatusReq statusRequest;
      statusRequest.operationHandle = operation;
      tcli::TGetOperationStatusResp status;
      call("GetOperationStatus", status,
           [&](auto& c) { c.GetOperationStatus(status, statusRequest); });
      // The state is an optional field; when unset it would read as a default value, not as
      // something the server reported.
      if (!status.__isset.operationState)
        throw Error(ErrorKind::Statement, fmt::format("{}{}: the status answer holds no state",
                                                      kExecuteFailed, session.Peer()));
      tcli::TOperationState::type state = status.operationState;
      if (state == tcli::TOperationState::FINISHED_STATE) break;
      if (!StillRunning(state)) {
        std::string why = status.errorMessage.empty() && status.sqlState.empty()
                              ? fmt::format("the statement ended in state {}", StateName(state))
                              : StatusLine(status.errorMessage, status.sqlState, status.errorCode);
        throw Error(ErrorKind::Statement, std::string(kExecuteFailed) + why);
      }
      // Whoever interrupted reports why; the operation is closed below.
      if (Interrupted()) throw Error(ErrorKind::Statement, "the statement was interrupted");
      std::this_thread::sleep_for(kPollInterval);
    }

    std::vector<std::string> columns;
    // A statement such as CREATE TABLE has no result set: columns stays empty and HiveRows closes
    // the operation in its constructor.
    if (operation.hasResultSet) {
      tcli::TGetResultSetMetadataReq metadataRequest;
      metadataRequest.operationHandle = operation;
      tcli::TGetResultSetMetadataResp metadata;
      call("GetResultSetMetadata", metadata,
           [&](auto& c) { c.GetResultSetMetadata(metadata, metadataRequest); });
      columns.reserve(metadata.schema.columns.size());
      for (const tcli::TColumnDesc& column : metadata.schema.columns)
        columns.push_back(column.columnName);
    }
    // From here on the cursor is responsible for closing the operation, and its shared pointer
    // keeps the session alive.
    return std::make_unique<HiveRows>(session_, operation, std::move(columns),
                                      operation.hasResultSet);
  } catch (const Error& error) {
    if (started) session.CloseQuietly(operation);
    // Before the first row, the wire's failures too are the statement's:
    // it did not run.
    throw error.As(ErrorKind::Statement);
  }
}

}  // namespace cddl::db::hive

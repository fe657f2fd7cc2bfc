/*
 * Runs SQL on an Oracle server through a client library loaded at run time. Open loads that
 * library once per process, builds a connect descriptor and logs in; the handles it gathers are
 * freed in reverse order when the connection goes. execute rewrites the placeholders, prepares,
 * binds, runs and describes the statement, in that order, and returns rows that fetch in batches.
 * Rows borrow the connection's handles, among them its single error handle, so they must be
 * destroyed before the connection.
 */
#include "db/oci.h"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <vector>

#include "common/error.h"
#include "db/dynlib.h"
#include "db/oci_api.h"

namespace cddl::db {
namespace {

using namespace oci;

// The unversioned name comes first, then the versions from newest to oldest. The array size has to
// match the number of names: a larger one would add empty names at the end.
constexpr std::array<std::string_view, 7> kLibraries{
    "libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1", "libclntsh.so.19.1",
    "libclntsh.so.18.1", "libclntsh.so.12.1", "libclntsh.so.11.1"};

// Rows fetched per round trip.
constexpr ub4 kFetchRows = 256;

// The client library and the functions we call, loaded once.
struct Client {
  // Must stay the first member: members are initialized in declaration order, and each function
  // pointer below is looked up in this library.
  SharedLibrary library;
  OCIEnvNlsCreateFn envNlsCreate;
  OCIHandleAllocFn handleAlloc;
  OCIHandleFreeFn handleFree;
  OCIServerAttachFn serverAttach;
  OCIServerDetachFn serverDetach;
  OCIAttrSetFn attrSet;
  OCIAttrGetFn attrGet;
  OCISessionBeginFn sessionBegin;
  OCISessionEndFn sessionEnd;
  OCIStmtPrepare2Fn stmtPrepare2;
  OCIStmtReleaseFn stmtRelease;
  OCIBindByPosFn bindByPos;
  OCIStmtExecuteFn stmtExecute;
  OCIDefineByPosFn defineByPos;
  OCIStmtFetch2Fn stmtFetch2;
  OCIErrorGetFn errorGet;
  OCIParamGetFn paramGet;
  // The parent of the handles that Open allocates, shared by all connections. It is created in
  // threaded mode because connections may live on different threads.
  void* env = nullptr;

  explicit Client(SharedLibrary loaded)
      : library(std::move(loaded)),
        envNlsCreate(library.Symbol<OCIEnvNlsCreateFn>("OCIEnvNlsCreate")),
        handleAlloc(library.Symbol<OCIHandleAllocFn>("OCIHandleAlloc")),
        handleFree(library.Symbol<OCIHandleFreeFn>("OCIHandleFree")),
        serverAttach(library.Symbol<OCIServerAttachFn>("OCIServerAttach")),
        serverDetach(library.Symbol<OCIServerDetachFn>("OCIServerDetach")),
        attrSet(library.Symbol<OCIAttrSetFn>("OCIAttrSet")),
        attrGet(library.Symbol<OCIAttrGetFn>("OCIAttrGet")),
        sessionBegin(library.Symbol<OCISessionBeginFn>("OCISessionBegin")),
        sessionEnd(library.Symbol<OCISessionEndFn>("OCISessionEnd")),
        stmtPrepare2(library.Symbol<OCIStmtPrepare2Fn>("OCIStmtPrepare2")),
        stmtRelease(library.Symbol<OCIStmtReleaseFn>("OCIStmtRelease")),
        bindByPos(library.Symbol<OCIBindByPosFn>("OCIBindByPos")),
        stmtExecute(library.Symbol<OCIStmtExecuteFn>("OCIStmtExecute")),
        defineByPos(library.Symbol<OCIDefineByPosFn>("OCIDefineByPos")),
        stmtFetch2(library.Symbol<OCIStmtFetch2Fn>("OCIStmtFetch2")),
        errorGet(library.Symbol<OCIErrorGetFn>("OCIErrorGet")),
        paramGet(library.Symbol<OCIParamGetFn>("OCIParamGet")) {
    // Looked up here and not kept as a member, since the version is asked for only once.
    auto version = library.Symbol<OCIClientVersionFn>("OCIClientVersion");
    sword major = 0, minor = 0, update = 0, patch = 0, portUpdate = 0;
    version(&major, &minor, &update, &patch, &portUpdate);
    // 11.1 is refused; 11.2 and 12.1 pass, as the minor number counts only when the major one is
    // 11.
    if (major < 11 || (major == 11 && minor < 2))
      throw Error(fmt::format("Oracle client library {} is version {}.{}; the oracle source "
                              "needs 11.2 or later",
                              library.Name(), major, minor));
    // Catalog texts arrive as UTF-8 whatever NLS_LANG says.
    if (envNlsCreate(&env, kThreaded, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kAL32UTF8,
                     kAL32UTF8) != kSuccess ||
        env == nullptr)
      throw Error(fmt::format("{}: cannot create an OCI environment", library.Name()));
  }
};

// Gives the one Client of the process, loading it on the first call. A failed load is remembered
// too: the lambda catches Error, so call_once counts as done and each later call throws the same
// text without trying again.
const Client& LoadClient() {
  static std::once_flag once;
  static std::unique_ptr<Client> client;
  static std::string failure;
  std::call_once(once, [] {
    try {
      SharedLibrary library = SharedLibrary::OpenFirst("Oracle client library", kLibraries);
      client = std::make_unique<Client>(std::move(library));
    } catch (const Error& error) {
      failure = error.what();
      if (failure.starts_with("Oracle client library not found"))
        failure += "; the oracle source needs Oracle Instant Client 19 or later (and libaio1) "
                   "on the library path";
    }
  });
  // Reached on every call, not just the first, so late callers also learn why loading failed.
  if (!client) throw Error(failure);
  return *client;
}

// The first error record of `error`: "ORA-01017: invalid username/password;
// logon denied", on one line.
std::string ErrorText(const Client& client, void* error, sword status) {
  // With an invalid handle there is no error record to read, so errorGet is not called.
  if (status == kInvalidHandle) return "invalid OCI handle";
  std::array<OraText, 1024> buffer{};
  sb4 code = 0;
  if (client.errorGet(error, 1, nullptr, &code, buffer.data(), buffer.size(), kHandleError) !=
      kSuccess)
    return fmt::format("OCI call failed with status {}", status);
  // Copies up to the first zero byte; the buffer starts out zeroed.
  std::string text(reinterpret_cast<const char*>(buffer.data()));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Line breaks inside the text become blanks, so two stacked messages "ORA-1\nORA-2\n" give
  // "ORA-1 ORA-2".
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// A date in Oracle's 7-byte form: century and year with 100 added, month,
// day, and hour, minute and second with 1 added.
std::string FormatOracleDate(const ub1* d) {
  // The bytes 120, 124, 2, 29, 14, 31, 1 give year 20 * 100 + 24 = 2024 and the text "2024-02-29
  // 13:30:00".
  int year = (d[0] - 100) * 100 + (d[1] - 100);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, d[2], d[3], d[4] - 1, d[5] - 1,
                     d[6] - 1);
}

}  // namespace

// What one session owns. Open fills it step by step, and a throw at any step destroys it, so the
// destructor has to cope with a partly filled state: null handles and unset flags are skipped.
struct OciConnection::Handles {
  // Not owned: points to the process-wide Client of LoadClient.
  const Client* client = nullptr;
  std::string peer;  // host:port/service
  // Shared by all calls on this connection, rows included. A later call may overwrite its record,
  // so the text is read right after the call that failed.
  void* error = nullptr;
  void* server = nullptr;
  void* svcctx = nullptr;
  void* session = nullptr;
  // The two flags are set only after the server call succeeded; an allocated handle alone does not
  // mean there is something to detach or log out.
  bool attached = false;
  bool loggedIn = false;

  ~Handles() {
    // The logout needs the server connection, so it comes before the detach, and both need their
    // handles, so the frees follow. The error handle goes last because both calls take it. Their
    // status is ignored, as a destructor has no one to report to.
    if (loggedIn) client->sessionEnd(svcctx, error, session, kDefault);
    if (attached) client->serverDetach(server, error, kDefault);
    if (session) client->handleFree(session, kHandleSession);
    if (svcctx) client->handleFree(svcctx, kHandleSvcCtx);
    if (server) client->handleFree(server, kHandleServer);
    if (error) client->handleFree(error, kHandleError);
  }

  // Throws "peer: ORA-..." of kind Statement unless `status` is a success
  // (Open counts those of the login as Connect).
  void Check(sword status, std::string_view doing) const {
    // kNoData is not a success here; Next looks for it before calling Check.
    if (status == kSuccess || status == kSuccessWithInfo) return;
    throw Error(ErrorKind::Statement,
                fmt::format("{}: {}{}", peer, doing.empty() ? "" : std::string(doing) + ": ",
                            ErrorText(*client, error, status)));
  }
};

namespace {

// One statement's result, fetched in arrays of rows.
class OciRows : public Rows {
 public:
  // Takes over the statement: from here on the destructor releases it, also when Bind, the
  // execution or Define throws.
  OciRows(OciConnection::Handles& h, void* stmt, std::vector<std::string> binds)
      : h_(h), stmt_(stmt), binds_(std::move(binds)) {}
  ~OciRows() override { h_.client->stmtRelease(stmt_, h_.error, nullptr, 0, kDefault); }
  OciRows(const OciRows&) = delete;
  OciRows& operator=(const OciRows&) = delete;

  // Binds each value by position as text.
  void Bind() {
    // Positions count from 1, hence i + 1. OCI keeps the address of each value and reads it at
    // execution, so binds_ must not change between this and stmtExecute.
    for (size_t i = 0; i < binds_.size(); ++i) {
      void* bind = nullptr;
      h_.Check(h_.client->bindByPos(stmt_, &bind, h_.error, static_cast<ub4>(i + 1),
                                    binds_[i].data(), static_cast<sb4>(binds_[i].size()),
                                    kSqltChr, nullptr, nullptr, nullptr, 0, nullptr, kDefault),
               "binding a value");
    }
  }

  // Describes the result and sets up the fetch arrays.
  void Define() {
    // Runs after the execution, when the statement knows its columns.
    const Client& c = *h_.client;
    ub4 count = 0;
    h_.Check(c.attrGet(stmt_, kHandleStmt, &count, nullptr, kAttrParamCount, h_.error),
             "describing the result");
    columns_.resize(count);
    fields_.resize(count);
    for (ub4 i = 0; i < count; ++i) {
      void* param = nullptr;
      h_.Check(c.paramGet(stmt_, kHandleStmt, h_.error, &param, i + 1), "describing the result");
      OraText* name = nullptr;
      ub4 nameLength = 0;
      ub2 type = 0, size = 0;
      h_.Check(c.attrGet(param, kDescriptorParam, &name, &nameLength, kAttrName, h_.error),
               "describing the result");
      h_.Check(c.attrGet(param, kDescriptorParam, &type, nullptr, kAttrDataType, h_.error),
               "describing the result");
      h_.Check(c.attrGet(param, kDescriptorParam, &size, nullptr, kAttrDataSize, h_.error),
               "describing the result");
      // The name belongs to OCI and comes with a length, not a terminating zero, so it is copied
      // by that length.
      columns_[i].assign(reinterpret_cast<const char*>(name), nameLength);
      Field& field = fields_[i];
      // Dates come as 7 bytes, independent of NLS date formats; everything
      // else as text, with room for UTF-8 (up to four bytes a character).
      field.date = type == kSqltDat;
      // A size of 10 gives 41 and is raised to 64; a size of 100 gives 401.
      field.width = field.date ? 7 : std::max<ub4>(64, ub4{size} * 4 + 1);
      // All three arrays get their final size before defineByPos, which hands their addresses to
      // OCI. Every fetch writes there, so resizing them later would leave OCI with stale
      // addresses.
      field.buffer.resize(size_t{field.width} * kFetchRows);
      field.indicators.resize(kFetchRows);
      field.lengths.resize(kFetchRows);
      void* define = nullptr;
      h_.Check(c.defineByPos(stmt_, &define, h_.error, i + 1, field.buffer.data(),
                             static_cast<sb4>(field.width), field.date ? kSqltDat : kSqltChr,
                             field.indicators.data(), field.lengths.data(), nullptr, kDefault),
               "defining the result");
    }
  }

  // Steps within the batch, and fetches the next one when it is used up. The first call finds
  // fetched_ at 0 and so fetches at once. A result of 600 rows comes as 256, 256 and 88.
  bool Next() override {
    if (++row_ < fetched_) return true;
    if (done_) return false;
    sword status = h_.client->stmtFetch2(stmt_, h_.error, kFetchRows, kFetchNext, 0, kDefault);
    // The end can arrive together with rows: the last 88 of 600 come with kNoData. So it only
    // stops further fetches, and the row count below decides whether there is a row now.
    if (status == kNoData) done_ = true;
    else h_.Check(status, "");
    ub4 rows = 0;
    h_.Check(h_.client->attrGet(stmt_, kHandleStmt, &rows, nullptr, kAttrRowsFetched, h_.error),
             "");
    fetched_ = rows;
    row_ = 0;
    return row_ < fetched_;
  }

 protected:
  // Valid only after Next returned true and for i below the column count. The view points into the
  // fetch buffer or into field.text, so it holds only until the next call of Next.
  std::optional<std::string_view> value(size_t i) const override {
    const Field& field = fields_[i];
    if (field.indicators[row_] == kNullIndicator) return std::nullopt;
    // Rows lie one after another at a fixed width: with width 64, row 3 starts at byte 192.
    const char* at = field.buffer.data() + size_t{field.width} * row_;
    if (field.date) {
      // The text needs a place to live beyond this call; it is mutable because value is const.
      field.text = FormatOracleDate(reinterpret_cast<const ub1*>(at));
      return std::string_view(field.text);
    }
    return std::string_view(at, field.lengths[row_]);
  }

 private:
  // The fetch arrays of one column, with kFetchRows entries each; entry row_ belongs to the
  // current row.
  struct Field {
    bool date = false;
    ub4 width = 0;
    std::vector<char> buffer;
    std::vector<sb2> indicators;
    std::vector<ub2> lengths;
    mutable std::string text;
  };

  OciConnection::Handles& h_;
  void* stmt_;
  std::vector<std::string> binds_;  // bound by address: live as long as the rows
  std::vector<Field> fields_;
  // Rows in the current batch; row_ is the position in it, and done_ means that the server has no
  // further batch.
  ub4 fetched_ = 0;
  ub4 row_ = 0;
  bool done_ = false;
};

bool Refused(std::string_view text) {
  return text.find_first_of("()=\"' \t\r\n") != std::string_view::npos;
}

}  // namespace

std::span<const std::string_view> OracleClientLibraries() { return kLibraries; }

// Host "db1", port 1521, service "ORCL" and timeout 5 give
// "(DESCRIPTION=(CONNECT_TIMEOUT=5)(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCL)))".
std::string OracleDescriptor(std::string_view host, int64_t port, std::string_view service,
                             int64_t timeoutSeconds) {
  // A character with a meaning in the descriptor would let a configured
  // name add or change its parts.
  if (host.empty() || Refused(host))
    throw Error(fmt::format("oracle host \"{}\" is not a plain host name", host));
  if (service.empty() || Refused(service))
    throw Error(fmt::format("oracle service \"{}\" is not a plain service name", service));
  // A timeout of 0 or less leaves the clause out.
  std::string timeout =
      timeoutSeconds > 0 ? fmt::format("(CONNECT_TIMEOUT={})", timeoutSeconds) : "";
  return fmt::format(
      "(DESCRIPTION={}(ADDRESS=(PROTOCOL=TCP)(HOST={})(PORT={}))(CONNECT_DATA=(SERVICE_NAME={})))",
      timeout, host, port, service);
}

OciConnection::OciConnection(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
OciConnection::~OciConnection() = default;

std::unique_ptr<OciConnection> OciConnection::Open(const ConnectParams& params) {
  // The library, the descriptor and the login alike: whatever fails before
  // the session is up is a failure to connect.
  return CountedAs(ErrorKind::Connect, [&] {
    std::string peer = fmt::format("{}:{}/{}", params.host, params.port, params.database);
    std::string descriptor =
        OracleDescriptor(params.host, params.port, params.database, params.timeoutSeconds);
    const Client& c = LoadClient();
    // Held by a unique_ptr from the start, so each throw below undoes the steps already taken.
    auto h = std::make_unique<Handles>();
    h->client = &c;
    h->peer = peer;
    // Allocation failures get a fixed text, since the error handle itself may be the one that is
    // missing.
    if (c.handleAlloc(c.env, &h->error, kHandleError, 0, nullptr) != kSuccess ||
        c.handleAlloc(c.env, &h->server, kHandleServer, 0, nullptr) != kSuccess ||
        c.handleAlloc(c.env, &h->svcctx, kHandleSvcCtx, 0, nullptr) != kSuccess ||
        c.handleAlloc(c.env, &h->session, kHandleSession, 0, nullptr) != kSuccess)
      throw Error(peer + ": cannot allocate OCI handles");
    h->Check(c.serverAttach(h->server, h->error,
                            reinterpret_cast<const OraText*>(descriptor.data()),
                            static_cast<sb4>(descriptor.size()), kDefault),
             "");
    h->attached = true;
    // The login finds its server through the service context, so this comes before sessionBegin.
    h->Check(c.attrSet(h->svcctx, kHandleSvcCtx, h->server, 0, kAttrServer, h->error), "");
    h->Check(c.attrSet(h->session, kHandleSession, const_cast<char*>(params.user.data()),
                       static_cast<ub4>(params.user.size()), kAttrUsername, h->error),
             "");
    h->Check(c.attrSet(h->session, kHandleSession, const_cast<char*>(params.password.data()),
                       static_cast<ub4>(params.password.size()), kAttrPassword, h->error),
             "");
    h->Check(c.sessionBegin(h->svcctx, h->error, h->session, kCredRdbms, kDefault), "");
    h->loggedIn = true;
    // Statements run on the service context, which needs the session that was just opened.
    h->Check(c.attrSet(h->svcctx, kHandleSvcCtx, h->session, 0, kAttrSession, h->error), "");
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<OciConnection>(new OciConnection(std::move(h)));
  });
}

std::string OciConnection::QuoteIdentifier(std::string_view name) const {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::unique_ptr<Rows> OciConnection::execute(std::string_view sql, std::span<const Param> args) {
  const Client& c = *handles_->client;
  Handles& h = *handles_;
  // "a = ? and b = ?" becomes "a = :1 and b = :2", matching the positions that Bind uses.
  std::string text = ReplacePlaceholders(sql, SqlDialect(), [](size_t index, std::string& out) {
    fmt::format_to(std::back_inserter(out), ":{}", index + 1);
  });
  std::vector<std::string> binds;
  binds.reserve(args.size());
  // Numbers travel as text as well: 42 is bound as "42".
  for (const Param& arg : args) {
    if (const auto* value = std::get_if<std::string>(&arg)) binds.push_back(*value);
    else if (const auto* number = std::get_if<int64_t>(&arg)) binds.push_back(std::to_string(*number));
    else throw Error("a list value reached the Oracle client unexpanded");
  }
  void* stmt = nullptr;
  h.Check(c.stmtPrepare2(h.svcctx, &stmt, h.error, reinterpret_cast<const OraText*>(text.data()),
                         static_cast<ub4>(text.size()), nullptr, 0, kNtvSyntax, kDefault),
          "");
  auto rows = std::make_unique<OciRows>(h, stmt, std::move(binds));
  rows->Bind();
  // Zero iterations run the query without fetching, because the fetch arrays are set up only
  // afterwards, by Define.
  h.Check(c.stmtExecute(h.svcctx, stmt, h.error, 0, 0, nullptr, nullptr, kDefault), "");
  rows->Define();
  return rows;
}

}  // namespace cddl::db

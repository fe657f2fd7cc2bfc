#include "db/tds.h"

// sybdb.h stays inside this file: its SUCCEED and FAIL macros clash with
// test frameworks.
#include <sybfront.h>
#include <sybdb.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "common/error.h"

namespace cddl::db {
namespace {

constexpr Dialect kTdsDialect{.bracketIdentifiers = true, .nationalText = true};

// What db-lib's handlers heard during one call. The handlers are process
// wide, and db-lib calls them on the thread whose call went wrong: each
// thread collects into its own record.
struct Messages {
  std::string server;  // the last server message of severity above 10
  std::string client;  // the last db-lib error
  void Clear() { server.clear(); client.clear(); }
};
thread_local Messages messages;

int OnError(DBPROCESS*, int, int dberr, int oserr, char* dberrstr, char* oserrstr) {
  // 20018 only points at the server's message, which the message handler
  // keeps.
  if (dberr != SYBESMSG) {
    messages.client = dberrstr != nullptr ? dberrstr : "unknown db-lib error";
    if (oserr != 0 && oserrstr != nullptr) messages.client += fmt::format(" ({})", oserrstr);
  }
  // The default answer ends the process; cancelling returns FAIL to the
  // caller, which reports it.
  return INT_CANCEL;
}

int OnMessage(DBPROCESS*, DBINT number, int, int severity, char* text, char*, char*, int) {
  // Severity 10 and below are information (database changed and the like).
  if (severity > 10)
    messages.server = fmt::format("{} (error {})", text != nullptr ? text : "", number);
  return 0;
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* name : {"TDSHOST", "TDSPORT", "TDSVER", "FREETDSCONF", "FREETDS"})
      unsetenv(name);
    if (dbinit() == FAIL) throw Error("cannot initialise FreeTDS db-lib");
    dberrhandle(OnError);
    dbmsghandle(OnMessage);
  });
}

std::string Failure(const std::string& peer, std::string_view fallback) {
  std::string_view why = !messages.server.empty()   ? std::string_view(messages.server)
                         : !messages.client.empty() ? std::string_view(messages.client)
                                                    : fallback;
  return fmt::format("{}: {}", peer, why);
}

int Seconds(int64_t seconds) {
  return static_cast<int>(std::min<int64_t>(seconds > 0 ? seconds : 0, 86400));
}

bool IsText(int type) {
  // db-lib reports every character type, national ones included, as one
  // of these, already converted to the client charset.
  return type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT || type == SYBNTEXT ||
         type == SYBNVARCHAR;
}

class TdsRows : public Rows {
 public:
  TdsRows(DBPROCESS* handle, const std::string& peer) : handle_(handle), peer_(peer) {
    int count = dbnumcols(handle_);
    columns_.reserve(static_cast<size_t>(count));
    types_.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
      const char* name = dbcolname(handle_, i);
      columns_.emplace_back(name != nullptr ? name : "");
      types_.push_back(dbcoltype(handle_, i));
    }
    converted_.resize(columns_.size());
  }

  bool Next() override {
    messages.Clear();
    STATUS status = dbnextrow(handle_);
    if (status == NO_MORE_ROWS) {
      // The rest of the batch, so that the connection takes the next one.
      while (dbresults(handle_) == SUCCEED)
        while (dbnextrow(handle_) != NO_MORE_ROWS) {
        }
      if (!messages.server.empty() || !messages.client.empty())
        throw Error(ErrorKind::Statement, Failure(peer_, "the result ended with an error"));
      return false;
    }
    if (status == FAIL) throw Error(ErrorKind::Wire, Failure(peer_, "reading a row failed"));
    return true;
  }

 protected:
  std::optional<std::string_view> value(size_t i) const override {
    int column = static_cast<int>(i) + 1;
    BYTE* data = dbdata(handle_, column);
    DBINT length = dbdatlen(handle_, column);
    if (data == nullptr && length <= 0) return std::nullopt;
    if (IsText(types_[i])) return std::string_view(reinterpret_cast<const char*>(data),
                                                   static_cast<size_t>(length));
    std::string& text = converted_[i];
    text.resize(64);
    DBINT written = dbconvert(handle_, types_[i], data, length, SYBCHAR,
                              reinterpret_cast<BYTE*>(text.data()), static_cast<DBINT>(text.size()));
    if (written < 0)
      throw Error(ErrorKind::Wire, fmt::format("{}: cannot read column {}", peer_, columns_[i]));
    text.resize(static_cast<size_t>(written));
    return std::string_view(text);
  }

 private:
  DBPROCESS* handle_;
  const std::string& peer_;
  std::vector<int> types_;
  mutable std::vector<std::string> converted_;
};

}  // namespace

void TdsConnection::HandleCloser::operator()(tds_dblib_dbprocess* handle) const {
  dbclose(handle);
}

TdsConnection::TdsConnection(Handle handle, std::string peer)
    : handle_(std::move(handle)), peer_(std::move(peer)), socket_(DBIORDESC(handle_.get())) {}

std::unique_ptr<TdsConnection> TdsConnection::Open(const ConnectParams& params) {
  InitOnce();
  std::string peer = fmt::format("{}:{}", params.host, params.port);
  std::unique_ptr<LOGINREC, decltype(&dbloginfree)> login(dblogin(), dbloginfree);
  if (!login) throw Error(ErrorKind::Connect, peer + ": out of memory");
  DBSETLUSER(login.get(), params.user.c_str());
  DBSETLPWD(login.get(), params.password.c_str());
  DBSETLAPP(login.get(), "corvane-ddl");
  DBSETLCHARSET(login.get(), "UTF-8");
  DBSETLVERSION(login.get(), DBVERSION_74);
  if (!params.database.empty()) DBSETLDBNAME(login.get(), params.database.c_str());
  // Both apply to every connection of the process, and a run uses one
  // setting; logins take turns so that each sees its own. Statements on
  // open connections need no turn.
  static std::mutex loginMutex;
  std::unique_lock loginTurn(loginMutex);
  dbsetlogintime(Seconds(params.timeoutSeconds));
  dbsettime(Seconds(params.timeoutSeconds));

  messages.Clear();
  Handle handle(dbopen(login.get(), peer.c_str()));
  loginTurn.unlock();
  if (!handle) throw Error(ErrorKind::Connect, Failure(peer, "login failed"));
  return std::unique_ptr<TdsConnection>(new TdsConnection(std::move(handle), peer));
}

std::string TdsQuoteIdentifier(std::string_view name) {
  std::string out = "[";
  for (char c : name) {
    if (c == ']') out += ']';
    out += c;
  }
  return out + "]";
}

std::string TdsConnection::QuoteIdentifier(std::string_view name) const {
  return TdsQuoteIdentifier(name);
}

const Dialect& TdsConnection::SqlDialect() const { return kTdsDialect; }

void TdsConnection::interruptWire() {
  // db-lib's next read fails and calls the error handler, whose answer
  // (cancel) makes the call return FAIL; the descriptor stays open until
  // the connection is closed.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

std::unique_ptr<Rows> TdsConnection::execute(std::string_view sql, std::span<const Param> args) {
  std::string statement =
      InlineParams(sql, args, kTdsDialect,
                   [](const Param& value, std::string& out) { AppendLiteral(value, kTdsDialect, out); });
  DBPROCESS* handle = handle_.get();
  messages.Clear();
  if (dbcmd(handle, statement.c_str()) == FAIL || dbsqlexec(handle) == FAIL ||
      dbresults(handle) == FAIL)
    throw Error(ErrorKind::Statement, Failure(peer_, "the statement failed"));
  return std::make_unique<TdsRows>(handle, peer_);
}

}  // namespace cddl::db

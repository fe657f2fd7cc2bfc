#include "db/pgsql.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "common/error.h"

namespace cddl::db {

void detail::ResultDeleter::operator()(pg_result* result) const { PQclear(result); }

namespace {

using detail::ResultPtr;

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '\r' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::string ConnectionMessage(const PGconn* handle) {
  const char* message = handle ? PQerrorMessage(handle) : nullptr;
  if (message == nullptr || *message == '\0') return "out of memory";
  return std::string(TrimRight(message));
}

// "ERROR: relation \"x\" does not exist (SQLSTATE 42P01)": the server's
// message on one line. libpq's own text (connection lost and the like)
// when the server sent none.
std::string ResultMessage(const PGresult* result, const PGconn* handle) {
  if (result != nullptr) {
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY);
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (severity && primary && state)
      return fmt::format("{}: {} (SQLSTATE {})", severity, primary, state);
    std::string_view text = TrimRight(PQresultErrorMessage(result));
    if (!text.empty()) return std::string(text);
  }
  return ConnectionMessage(handle);
}

constexpr std::string_view kInvalidCatalogName = "3D000";

struct ConnectOutcome {
  PgConnection::Handle handle;  // null when the connection failed
  std::string message;
  std::string sqlState;
};

// libpq reports a failed start-up with its message text only; in verbose
// mode the text carries the SQLSTATE after the severity ("FATAL:  3D000:
// database ... does not exist", then a LOCATION line). Takes the code out
// and gives back the message as the default mode writes it.
std::pair<std::string, std::string> SplitSqlState(std::string_view verbose) {
  std::string state, message;
  auto isCode = [](std::string_view code) {
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
  };
  for (size_t at = 0; at < verbose.size();) {
    size_t end = std::min(verbose.find('\n', at), verbose.size());
    std::string_view line = verbose.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("LOCATION:")) continue;
    if (!message.empty()) message += '\n';
    size_t mark = line.find(":  ");
    if (state.empty() && mark != std::string_view::npos && line.size() >= mark + 10 &&
        line.substr(mark + 8, 2) == ": " && isCode(line.substr(mark + 3, 5))) {
      state = line.substr(mark + 3, 5);
      message += line.substr(0, mark + 3);
      message += line.substr(mark + 10);
    } else {
      message += line;
    }
  }
  return {state, message};
}

// Opens one connection, waiting at most `timeoutSeconds` (none when 0).
ConnectOutcome Connect(const std::string& conninfo, int64_t timeoutSeconds) {
  PgConnection::Handle handle(PQconnectStart(conninfo.c_str()));
  if (!handle) return {nullptr, "out of memory", ""};
  PQsetErrorVerbosity(handle.get(), PQERRORS_VERBOSE);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (PQstatus(handle.get()) != CONNECTION_BAD && status != PGRES_POLLING_OK &&
         status != PGRES_POLLING_FAILED) {
    pollfd socket{.fd = PQsocket(handle.get()),
                  .events = static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                  .revents = 0};
    int waitMs = -1;
    if (timeoutSeconds > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {nullptr, "timeout expired", ""};
      waitMs = static_cast<int>(left.count());
    }
    int ready = ::poll(&socket, 1, waitMs);
    if (ready < 0 && errno != EINTR) return {nullptr, fmt::format("poll: {}", std::strerror(errno)), ""};
    if (ready == 0) continue;  // the deadline check above ends the wait
    status = PQconnectPoll(handle.get());
  }
  if (PQstatus(handle.get()) == CONNECTION_OK) {
    PQsetErrorVerbosity(handle.get(), PQERRORS_DEFAULT);
    return {std::move(handle), "", ""};
  }
  auto [state, message] = SplitSqlState(ConnectionMessage(handle.get()));
  return {nullptr, message, state};
}

bool Failed(const PGresult* result) {
  ExecStatusType status = PQresultStatus(result);
  return status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
         status != PGRES_SINGLE_TUPLE;
}

// libpq names the server in most failures to connect ("connection to
// server at "h", port 5432 failed: ..."), not in all: a name it cannot
// resolve, our own deadline. Those are named in its words.
std::string NamingTheServer(const std::string& message, const ConnectParams& params) {
  if (message.find(fmt::format("port {} failed", params.port)) != std::string::npos)
    return message;
  return fmt::format("connection to server at \"{}\", port {} failed: {}", params.host,
                     params.port, message);
}

}  // namespace

std::string PgQuoteConnValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

std::string PgConnInfo(const ConnectParams& params) {
  std::string info = fmt::format(
      "host={} user={} password={} port={} sslmode={}",
      PgQuoteConnValue(params.host), PgQuoteConnValue(params.user),
      PgQuoteConnValue(params.password),
      PgQuoteConnValue(std::to_string(params.port)), PgQuoteConnValue("disable"));
  // Without a database the server picks the one named after the user;
  // naming it here keeps PGDATABASE from choosing another.
  const std::string& database = params.database.empty() ? params.user : params.database;
  info += fmt::format(" dbname={}", PgQuoteConnValue(database));
  // Catalog texts are UTF-8 whatever the server's or the environment's
  // encoding says.
  info += fmt::format(" client_encoding={}", PgQuoteConnValue("UTF8"));
  if (params.timeoutSeconds > 0) {
    info += fmt::format(" connect_timeout={}",
                        PgQuoteConnValue(std::to_string(params.timeoutSeconds)));
    info += fmt::format(
        " options={}",
        PgQuoteConnValue(fmt::format("-c statement_timeout={}", params.timeoutSeconds * 1000)));
  }
  return info;
}

std::string PgNumberPlaceholders(std::string_view sql) {
  return ReplacePlaceholders(sql, Dialect{}, [](size_t index, std::string& out) {
    fmt::format_to(std::back_inserter(out), "${}", index + 1);
  });
}

void PgConnection::HandleCloser::operator()(pg_conn* handle) const { PQfinish(handle); }

std::unique_ptr<PgConnection> PgConnection::Open(const ConnectParams& params) {
  // Without a database the server would pick the one named after the user.
  std::vector<std::string> databases{params.database};
  if (params.database.empty()) databases = {params.user, "postgres", "template1"};
  std::vector<std::string> failures;
  for (const std::string& database : databases) {
    ConnectParams attempt = params;
    attempt.database = database;
    ConnectOutcome outcome = Connect(PgConnInfo(attempt), params.timeoutSeconds);
    if (outcome.handle)
      return std::unique_ptr<PgConnection>(
          new PgConnection(std::move(outcome.handle), params.timeoutSeconds));
    failures.push_back(fmt::format("database \"{}\": {}", database,
                                   NamingTheServer(outcome.message, params)));
    // Only a missing database is worth another try; anything else (a wrong
    // password, a closed port) would fail the same way again.
    if (outcome.sqlState != kInvalidCatalogName) break;
  }
  std::string message = failures.size() == 1 ? failures.front().substr(failures.front().find(": ") + 2)
                                             : fmt::format("tried {}", fmt::join(failures, "; "));
  throw Error(ErrorKind::Connect, message);
}

std::string PgConnection::QuoteIdentifier(std::string_view name) const {
  return PgQuoteIdentifier(name);
}

std::string PgQuoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// A result read row by row: each row is a result of its own, the end a
// result without rows.
class PgConnection::StreamedRows : public Rows {
 public:
  // `first` is the statement's first result: a row, or the end.
  StreamedRows(PgConnection& connection, ResultPtr first) : connection_(connection) {
    int fields = PQnfields(first.get());
    columns_.reserve(static_cast<size_t>(fields));
    for (int i = 0; i < fields; ++i) columns_.emplace_back(PQfname(first.get(), i));
    if (PQresultStatus(first.get()) == PGRES_SINGLE_TUPLE) pending_ = std::move(first);
    else done_ = true;
  }
  ~StreamedRows() override {
    if (done_ || connection_.Interrupted()) return;
    // Left early: the rest is read off so that the connection takes its
    // next statement. A failure here is deliberately dropped; the caller
    // is already leaving with its own.
    try {
      connection_.finishStatement();
    } catch (const Error&) {
    }
  }
  StreamedRows(const StreamedRows&) = delete;
  StreamedRows& operator=(const StreamedRows&) = delete;

  bool Next() override {
    if (pending_) {
      current_ = std::move(pending_);
      return true;
    }
    current_.reset();
    if (done_) return false;
    ResultPtr next = connection_.nextResult();
    if (next && PQresultStatus(next.get()) == PGRES_SINGLE_TUPLE) {
      current_ = std::move(next);
      return true;
    }
    done_ = true;
    if (next && Failed(next.get())) {
      std::string message = ResultMessage(next.get(), connection_.handle_.get());
      connection_.finishStatement();
      throw Error(ErrorKind::Statement, message);
    }
    if (next) connection_.finishStatement();
    return false;
  }

  std::optional<std::string_view> value(size_t i) const override {
    int field = static_cast<int>(i);
    if (!current_ || PQgetisnull(current_.get(), 0, field)) return std::nullopt;
    return std::string_view(PQgetvalue(current_.get(), 0, field),
                            static_cast<size_t>(PQgetlength(current_.get(), 0, field)));
  }

 private:
  PgConnection& connection_;
  ResultPtr pending_;  // the first row, read by execute
  ResultPtr current_;
  bool done_ = false;
};

PgConnection::PgConnection(Handle handle, int64_t timeoutSeconds)
    : handle_(std::move(handle)), timeoutSeconds_(timeoutSeconds), socket_(PQsocket(handle_.get())) {}

std::unique_ptr<Rows> PgConnection::execute(std::string_view sql,
                                            std::span<const Param> args) {
  std::vector<std::string> texts;
  texts.reserve(args.size());
  for (const Param& arg : args) {
    if (const auto* text = std::get_if<std::string>(&arg)) texts.push_back(*text);
    else if (const auto* number = std::get_if<int64_t>(&arg)) texts.push_back(std::to_string(*number));
    else throw Error("list value left in an expanded statement");
  }
  std::vector<const char*> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) values.push_back(text.c_str());

  std::string numbered = PgNumberPlaceholders(sql);
  if (!PQsendQueryParams(handle_.get(), numbered.c_str(), static_cast<int>(values.size()), nullptr,
                         values.data(), nullptr, nullptr, 0))
    throw Error(ErrorKind::Wire, ConnectionMessage(handle_.get()));
  // Refused only when the statement could not be sent, which the call
  // above would have said; the whole result then comes at once, which
  // reads the same.
  PQsetSingleRowMode(handle_.get());
  ResultPtr first = nextResult();
  if (!first || Failed(first.get())) {
    std::string message = ResultMessage(first.get(), handle_.get());
    if (first) finishStatement();
    throw Error(ErrorKind::Statement, message);
  }
  if (PQresultStatus(first.get()) != PGRES_SINGLE_TUPLE) finishStatement();
  return std::make_unique<StreamedRows>(*this, std::move(first));
}

void PgConnection::interruptWire() {
  // The reading thread's wait wakes to a closed stream and fails; the
  // descriptor stays open until the connection is closed.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void PgConnection::awaitReadable() {
  // The server cancels a slow statement itself after the timeout and says
  // so; this wait, a little longer, catches a server or network that has
  // gone silent.
  constexpr int64_t kGraceSeconds = 2;
  int waitMs = timeoutSeconds_ > 0 ? static_cast<int>((timeoutSeconds_ + kGraceSeconds) * 1000) : -1;
  pollfd socket{.fd = PQsocket(handle_.get()), .events = POLLIN, .revents = 0};
  for (;;) {
    int ready = ::poll(&socket, 1, waitMs);
    if (ready > 0) return;
    if (ready == 0)
      throw Error(ErrorKind::Wire, fmt::format("no answer from the server within {} s",
                                               timeoutSeconds_ + kGraceSeconds));
    if (errno != EINTR) throw Error(ErrorKind::Wire, fmt::format("poll: {}", std::strerror(errno)));
  }
}

detail::ResultPtr PgConnection::nextResult() {
  while (PQisBusy(handle_.get())) {
    awaitReadable();
    if (!PQconsumeInput(handle_.get()))
      throw Error(ErrorKind::Wire, ConnectionMessage(handle_.get()));
  }
  return ResultPtr(PQgetResult(handle_.get()));
}

void PgConnection::finishStatement() {
  // A failure reported after a first result is the one that counts.
  std::optional<std::string> failure;
  while (ResultPtr next = nextResult())
    if (!failure && Failed(next.get())) failure = ResultMessage(next.get(), handle_.get());
  if (failure) throw Error(ErrorKind::Statement, *failure);
}

}  // namespace cddl::db

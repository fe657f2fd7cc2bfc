#include "db/pgsql.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <cstring>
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

class PgRows : public Rows {
 public:
  explicit PgRows(ResultPtr result) : result_(std::move(result)) {
    int fields = PQnfields(result_.get());
    columns_.reserve(static_cast<size_t>(fields));
    for (int i = 0; i < fields; ++i) columns_.emplace_back(PQfname(result_.get(), i));
    count_ = PQntuples(result_.get());
  }

  bool Next() override { return ++row_ < count_; }

  std::optional<std::string_view> Get(size_t i) const override {
    int field = static_cast<int>(i);
    if (PQgetisnull(result_.get(), row_, field)) return std::nullopt;
    return std::string_view(PQgetvalue(result_.get(), row_, field),
                            static_cast<size_t>(PQgetlength(result_.get(), row_, field)));
  }

 private:
  ResultPtr result_;
  int count_ = 0;
  int row_ = -1;
};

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

std::string PgConnInfo(const PgParams& params) {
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
  return ReplacePlaceholders(sql, [](size_t index, std::string& out) {
    fmt::format_to(std::back_inserter(out), "${}", index + 1);
  });
}

std::unique_ptr<PgConnection> PgConnection::Open(const PgParams& params) {
  PGconn* handle = PQconnectdb(PgConnInfo(params).c_str());
  if (handle == nullptr || PQstatus(handle) != CONNECTION_OK) {
    std::string message = ConnectionMessage(handle);
    PQfinish(handle);
    ReportConnectFailure(message);
    throw Error(message);
  }
  return std::unique_ptr<PgConnection>(new PgConnection(handle, params.timeoutSeconds));
}

PgConnection::~PgConnection() { PQfinish(handle_); }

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
  if (!PQsendQueryParams(handle_, numbered.c_str(), static_cast<int>(values.size()), nullptr,
                         values.data(), nullptr, nullptr, 0))
    throw Error(ConnectionMessage(handle_));
  ResultPtr result = awaitResult();
  ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw Error(ResultMessage(result.get(), handle_));
  return std::make_unique<PgRows>(std::move(result));
}

void PgConnection::awaitReadable() {
  // The server cancels a slow statement itself after the timeout and says
  // so; this wait, a little longer, catches a server or network that has
  // gone silent.
  constexpr int64_t kGraceSeconds = 2;
  int waitMs = timeoutSeconds_ > 0 ? static_cast<int>((timeoutSeconds_ + kGraceSeconds) * 1000) : -1;
  pollfd socket{.fd = PQsocket(handle_), .events = POLLIN, .revents = 0};
  for (;;) {
    int ready = ::poll(&socket, 1, waitMs);
    if (ready > 0) return;
    if (ready == 0)
      throw Error(fmt::format("no answer from the server within {} s", timeoutSeconds_ + kGraceSeconds));
    if (errno != EINTR) throw Error(fmt::format("poll: {}", std::strerror(errno)));
  }
}

detail::ResultPtr PgConnection::awaitResult() {
  ResultPtr kept;
  for (;;) {
    while (PQisBusy(handle_)) {
      awaitReadable();
      if (!PQconsumeInput(handle_)) throw Error(ConnectionMessage(handle_));
    }
    ResultPtr next(PQgetResult(handle_));
    if (!next) return kept;
    // A failure reported after a first result is the one that counts.
    ExecStatusType status = PQresultStatus(next.get());
    bool failed = status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK;
    if (!kept || failed) kept = std::move(next);
  }
}

}  // namespace cddl::db

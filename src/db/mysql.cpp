#include "db/mysql.h"

#include <errmsg.h>
#include <fmt/format.h>
#include <mysql.h>
#include <sys/socket.h>

#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/quote.h"

namespace cddl::db {
namespace {

// A streamed result: rows come off the wire one at a time.
class MySQLRows : public Rows {
 public:
  MySQLRows(MYSQL* handle, MYSQL_RES* result) : handle_(handle), result_(result) {
    if (result_ == nullptr) return;
    unsigned count = mysql_num_fields(result_);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result_);
    columns_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
      columns_.emplace_back(fields[i].name, fields[i].name_length);
  }
  ~MySQLRows() override {
    // Freeing an unfinished streamed result reads off its remaining rows,
    // which keeps the session usable after an early exit.
    if (result_ != nullptr) mysql_free_result(result_);
  }
  MySQLRows(const MySQLRows&) = delete;
  MySQLRows& operator=(const MySQLRows&) = delete;

  bool Next() override {
    if (result_ == nullptr) return false;
    row_ = mysql_fetch_row(result_);
    if (row_ != nullptr) {
      lengths_ = mysql_fetch_lengths(result_);
      return true;
    }
    // NULL is both the end of the rows and a broken stream.
    if (mysql_errno(handle_) != 0) throw Error(ErrorKind::Wire, mysql_error(handle_));
    return false;
  }

  std::optional<std::string_view> value(size_t i) const override {
    if (row_ == nullptr || row_[i] == nullptr)
      return std::nullopt;
    return std::string_view(row_[i], lengths_[i]);
  }

 private:
  MYSQL* handle_;
  MYSQL_RES* result_;
  MYSQL_ROW row_ = nullptr;
  unsigned long* lengths_ = nullptr;
};

constexpr Dialect kMySQLDialect{.backslashEscapes = true};

// The escaping follows the session's character set and its
// NO_BACKSLASH_ESCAPES mode, which only the connection knows.
void AppendEscapedLiteral(MYSQL* handle, const Param& param, std::string& out) {
  const auto* text = std::get_if<std::string>(&param);
  if (text == nullptr) {
    AppendLiteral(param, kMySQLDialect, out);
    return;
  }
  size_t start = out.size();
  out.resize(start + 2 * text->size() + 3);
  out[start] = '\'';
  unsigned long written =
      mysql_real_escape_string(handle, out.data() + start + 1, text->data(),
                               static_cast<unsigned long>(text->size()));
  out.resize(start + 1 + written);
  out += '\'';
}

unsigned int Seconds(int64_t seconds) {
  if (seconds > std::numeric_limits<unsigned int>::max())
    return std::numeric_limits<unsigned int>::max();
  return static_cast<unsigned int>(seconds);
}

// The connector's failures to reach the server name the host alone ("Can't
// connect to server on '127.0.0.1' (111)"): they name it as the MySQL
// client does, 'host:port', or are followed by it when they do not name it.
// The server's own refusals (an account denied) stay as the server wrote
// them: it was reached.
std::string ConnectFailure(MYSQL* handle, const ConnectParams& params) {
  std::string text = mysql_error(handle);
  unsigned int code = mysql_errno(handle);
  if (code < CR_MIN_ERROR || code > CR_MAX_ERROR) return text;
  std::string host = fmt::format("'{}'", params.host);
  std::string peer = fmt::format("'{}:{}'", params.host, params.port);
  if (size_t at = text.find(host); at != std::string::npos)
    return text.replace(at, host.size(), peer);
  return fmt::format("{} (server {})", text, peer);
}

}  // namespace

void MySQLConnection::HandleCloser::operator()(st_mysql* handle) const {
  mysql_close(handle);
}

MySQLConnection::MySQLConnection(Handle handle) : handle_(std::move(handle)) {
  socket_ = static_cast<int>(mysql_get_socket(handle_.get()));
  if (const char* info = mysql_get_server_info(handle_.get())) serverVersion_ = info;
  mariaDB_ = serverVersion_.find("MariaDB") != std::string::npos;
}

std::unique_ptr<MySQLConnection> MySQLConnection::Open(const ConnectParams& params) {
  Handle handle(mysql_init(nullptr));
  if (!handle) throw Error(ErrorKind::Connect, "out of memory");
  unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(handle.get(), MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (params.timeoutSeconds > 0) {
    // Without these a stalled server would hang the run for good.
    unsigned int timeout = Seconds(params.timeoutSeconds);
    mysql_options(handle.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(handle.get(), MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(handle.get(), MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  }
  if (mysql_real_connect(handle.get(), params.host.c_str(), params.user.c_str(),
                         params.password.c_str(), params.database.c_str(),
                         static_cast<unsigned int>(params.port), nullptr,
                         CLIENT_REMEMBER_OPTIONS) == nullptr) {
    throw Error(ErrorKind::Connect, ConnectFailure(handle.get(), params));
  }
  return std::unique_ptr<MySQLConnection>(new MySQLConnection(std::move(handle)));
}

std::string MySQLConnection::QuoteIdentifier(std::string_view name) const {
  return QuoteName(name);
}

const Dialect& MySQLConnection::SqlDialect() const { return kMySQLDialect; }

void MySQLConnection::interruptWire() {
  // The reading thread's next receive fails ("Lost connection ..."); the
  // descriptor stays open until the connection is closed.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

std::unique_ptr<Rows> MySQLConnection::execute(std::string_view sql,
                                               std::span<const Param> args) {
  MYSQL* handle = handle_.get();
  std::string statement =
      args.empty() ? std::string(sql)
                   : InlineParams(sql, args, kMySQLDialect, [handle](const Param& value, std::string& out) {
                       AppendEscapedLiteral(handle, value, out);
                     });
  if (mysql_real_query(handle, statement.data(),
                       static_cast<unsigned long>(statement.size())) != 0)
    throw Error(ErrorKind::Statement, mysql_error(handle));
  MYSQL_RES* result = mysql_use_result(handle);
  // No result set is either a statement without rows or a failure.
  if (result == nullptr && mysql_field_count(handle) != 0)
    throw Error(ErrorKind::Statement, mysql_error(handle));
  return std::make_unique<MySQLRows>(handle, result);
}

}  // namespace cddl::db

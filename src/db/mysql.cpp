#include "db/mysql.h"

#include <mysql.h>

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
    if (mysql_errno(handle_) != 0) throw Error(mysql_error(handle_));
    return false;
  }

  std::optional<std::string_view> Get(size_t i) const override {
    if (row_ == nullptr || i >= columns_.size() || row_[i] == nullptr)
      return std::nullopt;
    return std::string_view(row_[i], lengths_[i]);
  }

 private:
  MYSQL* handle_;
  MYSQL_RES* result_;
  MYSQL_ROW row_ = nullptr;
  unsigned long* lengths_ = nullptr;
};

void AppendLiteral(MYSQL* handle, const Param& param, std::string& out) {
  if (const auto* number = std::get_if<int64_t>(&param)) {
    out += std::to_string(*number);
    return;
  }
  const auto* text = std::get_if<std::string>(&param);
  if (text == nullptr) throw Error("a list value reached the MySQL client unexpanded");
  // The escaping follows the session's character set and its
  // NO_BACKSLASH_ESCAPES mode, which only the connection knows.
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

}  // namespace

void MySQLConnection::HandleCloser::operator()(st_mysql* handle) const {
  mysql_close(handle);
}

MySQLConnection::MySQLConnection(Handle handle) : handle_(std::move(handle)) {
  if (const char* info = mysql_get_server_info(handle_.get())) serverVersion_ = info;
  mariaDB_ = serverVersion_.find("MariaDB") != std::string::npos;
}

MySQLConnection MySQLConnection::Open(const std::string& host, int64_t port,
                                      const std::string& user,
                                      const std::string& password,
                                      const std::string& database,
                                      int64_t timeoutSeconds) {
  Handle handle(mysql_init(nullptr));
  if (!handle) {
    Connection::ReportConnectFailure("out of memory");
    throw Error("out of memory");
  }
  unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(handle.get(), MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (timeoutSeconds > 0) {
    // Without these a stalled server would hang the run for good.
    unsigned int timeout = Seconds(timeoutSeconds);
    mysql_options(handle.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(handle.get(), MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(handle.get(), MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  }
  if (mysql_real_connect(handle.get(), host.c_str(), user.c_str(),
                         password.c_str(), database.c_str(),
                         static_cast<unsigned int>(port), nullptr,
                         CLIENT_REMEMBER_OPTIONS) == nullptr) {
    std::string error = mysql_error(handle.get());
    Connection::ReportConnectFailure(error);
    throw Error(error);
  }
  return MySQLConnection(std::move(handle));
}

std::string MySQLConnection::QuoteIdentifier(std::string_view name) const {
  return QuoteName(name);
}

std::unique_ptr<Rows> MySQLConnection::execute(std::string_view sql,
                                               std::span<const Param> args) {
  MYSQL* handle = handle_.get();
  std::string statement;
  if (args.empty()) {
    statement.assign(sql);
  } else {
    statement = ReplacePlaceholders(sql, [&](size_t index, std::string& out) {
      if (index >= args.size())
        throw Error("statement has more placeholders than bound values");
      AppendLiteral(handle, args[index], out);
    });
  }
  if (mysql_real_query(handle, statement.data(),
                       static_cast<unsigned long>(statement.size())) != 0)
    throw Error(mysql_error(handle));
  MYSQL_RES* result = mysql_use_result(handle);
  // No result set is either a statement without rows or a failure.
  if (result == nullptr && mysql_field_count(handle) != 0)
    throw Error(mysql_error(handle));
  return std::make_unique<MySQLRows>(handle, result);
}

}  // namespace cddl::db

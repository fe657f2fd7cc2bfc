#include "source/base.h"

#include "common/error.h"
#include "common/quote.h"

namespace cddl {

void DBSource::switchDB(const std::string& database) {
  db.reset();
  db = openConnection(database);
}

db::ConnectParams DBSource::connectParams(const std::string& database) const {
  return {.host = config.DBHost,
          .port = config.DBPort,
          .user = config.DBUser,
          .password = config.DBPassword,
          .database = database,
          .timeoutSeconds = config.DBTimeoutSeconds};
}

db::Connection& DBSource::connection() {
  if (!db) throw Error("the source database is not connected");
  return *db;
}

std::string encodeComment(std::string_view comment) {
  std::string out;
  out.reserve(comment.size());
  AppendEncodedComment(out, comment);
  return out;
}

}  // namespace cddl

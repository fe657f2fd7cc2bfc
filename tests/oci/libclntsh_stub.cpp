// A stand-in for the Oracle client library (built as libclntsh.so.19.1) for
// the tests: it implements the OCI calls the Oracle client makes, with
// OCI's documented semantics (return codes, error records with ORA- texts,
// NULL indicators, 7-byte dates, fetches in arrays), and answers from a
// JSON fixture instead of a server.
//
// CDDL_OCI_FIXTURE names the fixture:
//   {"client_version": [19, 3],           OCIClientVersion's answer
//    "port": 1521,                        the listener; other ports: ORA-12541
//                                         (a host that does not resolve: ORA-12545)
//    "users": {"APP_USER": "secret"},     logins (names compared in capitals)
//    "services": ["ORCLPDB1", ...],       others: ORA-12514
//    "statements": [{"sql": "...",        blanks collapsed before comparing
//                    "service": "...",    optional: only on this service
//                    "binds": ["A", ...], optional: only with these values
//                    "columns": [{"name": "N", "type": "VARCHAR2|NUMBER|DATE",
//                                 "size": 128}],
//                    "rows": [["text", null, "2024-03-07 08:05:09"], ...]}
//                   or {"sql": ..., "error": "ORA-00942: table or view does not exist"}]}
// A statement no entry answers fails with ORA-00942.
//
// CDDL_OCI_LOG names a file that receives one JSON object a line per call
// that matters (attach, login without the password, execute with its
// binds, fetch with the rows asked for), for assertions.
#include <netdb.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/oci_api.h"

using json = nlohmann::json;
using namespace cddl::oci;

namespace {

// Filled by Fail and read by OCIErrorGet. A call that succeeds does not clear it, so the text
// counts only right after a call that returned kError.
struct ErrorHandle {
  std::string text;  // empty: no error
};
struct ServerHandle {
  std::string service;
};
struct SessionHandle {
  std::string user, password;
};
// Both pointers are borrowed: OCIAttrSet stores them, and freeing the context leaves the server
// and the session to be freed on their own.
struct SvcCtxHandle {
  ServerHandle* server = nullptr;
  SessionHandle* session = nullptr;
};
// The caller's arrays for one column. Row k of a fetch puts its value at buffer + width * k, and
// its indicator and length at index k.
struct Define {
  char* buffer = nullptr;
  sb4 width = 0;
  ub2 type = 0;
  sb2* indicators = nullptr;
  ub2* lengths = nullptr;
};
struct ParamHandle {
  std::string name;
  ub2 type = 0;
  ub2 size = 0;
};
// One prepared statement. `next` counts the rows handed out over all fetches, `fetched` those of
// the last fetch alone. `answer` points into the fixture, which lives as long as the process.
struct StmtHandle {
  SvcCtxHandle* svc = nullptr;
  std::string sql;
  // The caller's own memory, by position; it is read at execute, so the values must stay alive
  // until then.
  std::vector<std::pair<const char*, sb4>> binds;
  const json* answer = nullptr;
  size_t next = 0;
  ub4 fetched = 0;
  std::vector<Define> defines;
  std::vector<std::unique_ptr<ParamHandle>> params;
};

// Parsed once, at the first call that needs it; a later change of the variable has no effect.
// Without a readable file the object is empty and the defaults at each use apply: version 19.3,
// port 1521, no users, no services and no statements.
const json& Fixture() {
  static json fixture = [] {
    const char* path = std::getenv("CDDL_OCI_FIXTURE");
    std::ifstream in(path != nullptr ? path : "");
    return in ? json::parse(in) : json::object();
  }();
  return fixture;
}

// The file is opened, appended to and closed for each entry, so a test can read a line as soon as
// the call has returned. The mutex keeps the lines of threads logging at once from mixing.
void Log(const json& entry) {
  static std::mutex mutex;
  const char* path = std::getenv("CDDL_OCI_LOG");
  if (path == nullptr) return;
  std::lock_guard lock(mutex);
  std::ofstream(path, std::ios::app) << entry.dump() << "\n";
}

// Stores the text and hands back kError, so a caller can fail in one return. The text has to start
// with "ORA-" and the number, because OCIErrorGet takes the code from there.
sword Fail(void* error, std::string text) {
  static_cast<ErrorHandle*>(error)->text = std::move(text);
  return kError;
}

// Each run of blanks becomes one space and blanks at either end go: "SELECT  a\n FROM t " gives
// "SELECT a FROM t". Blanks inside quoted literals shrink too, and case is kept.
std::string Collapse(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The value of KEY= in a connect descriptor.
std::string DescriptorValue(const std::string& descriptor, const std::string& key) {
  // The parenthesis and the equals sign are part of the search, so a key is not found inside a
  // longer name.
  size_t at = descriptor.find("(" + key + "=");
  if (at == std::string::npos) return "";
  // Steps over the parenthesis, the key and the equals sign: for PORT in "(PORT=1521)" that is 4 +
  // 2 = 6 characters, and the value runs to the next closing parenthesis.
  at += key.size() + 2;
  return descriptor.substr(at, descriptor.find(')', at) - at);
}

// The type a describe reports. It does not steer the fetch, which converts by the type given to
// OCIDefineByPos. An unknown name counts as text.
ub2 TypeCode(const std::string& type) {
  if (type == "NUMBER") return 2;
  if (type == "DATE") return kSqltDat;
  return 1;  // VARCHAR2
}

// Changes ASCII letters only. OCISessionBegin raises the login name but not the fixture's keys, so
// those must be written in capitals.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

extern "C" {

void OCIClientVersion(sword* major, sword* minor, sword* update, sword* patch, sword* portUpdate) {
  const json& version = Fixture().value("client_version", json::array({19, 3}));
  *major = version.at(0).get<sword>();
  *minor = version.at(1).get<sword>();
  *update = *patch = *portUpdate = 0;
}

sword OCIEnvNlsCreate(void** env, ub4 mode, void*, void* (*)(void*, size_t),
                      void* (*)(void*, void*, size_t), void (*)(void*, void*), size_t, void**,
                      ub2 charset, ub2 ncharset) {
  Log({{"call", "OCIEnvNlsCreate"}, {"mode", mode}, {"charset", charset}, {"ncharset", ncharset}});
  // Callers only need an address that is not null; every environment shares this one, and there is
  // nothing to free.
  static int environment;
  *env = &environment;
  return kSuccess;
}

// Statement handles are not made here: OCIStmtPrepare2 creates them and OCIStmtRelease deletes
// them.
sword OCIHandleAlloc(const void*, void** handle, ub4 type, size_t, void**) {
  switch (type) {
    case kHandleError: *handle = new ErrorHandle; break;
    case kHandleServer: *handle = new ServerHandle; break;
    case kHandleSvcCtx: *handle = new SvcCtxHandle; break;
    case kHandleSession: *handle = new SessionHandle; break;
    default: return kInvalidHandle;
  }
  return kSuccess;
}

// The handle arrives without its type, so `type` must be the one it was allocated with: it picks
// the destructor that runs.
sword OCIHandleFree(void* handle, ub4 type) {
  switch (type) {
    case kHandleError: delete static_cast<ErrorHandle*>(handle); break;
    case kHandleServer: delete static_cast<ServerHandle*>(handle); break;
    case kHandleSvcCtx: delete static_cast<SvcCtxHandle*>(handle); break;
    case kHandleSession: delete static_cast<SessionHandle*>(handle); break;
    default: return kInvalidHandle;
  }
  return kSuccess;
}

// Checks the host, then the port, then the service, and the first that fails decides the error.
// The service is stored only when all three pass; OCIStmtExecute later matches fixture entries
// against it.
sword OCIServerAttach(void* server, void* error, const OraText* dblink, sb4 length, ub4) {
  std::string descriptor(reinterpret_cast<const char*>(dblink), static_cast<size_t>(length));
  Log({{"call", "OCIServerAttach"}, {"dblink", descriptor}});
  // The client resolves the host before it connects, as the real one does.
  addrinfo* resolved = nullptr;
  // A real lookup through the system's resolver, of which only success or failure matters; no
  // connection is opened.
  if (getaddrinfo(DescriptorValue(descriptor, "HOST").c_str(), nullptr, nullptr, &resolved) != 0)
    return Fail(error, "ORA-12545: Connect failed because target host or object does not exist");
  freeaddrinfo(resolved);
  // Compared as text, so a descriptor without a port yields an empty string and gets the same
  // error as a wrong port.
  if (DescriptorValue(descriptor, "PORT") != std::to_string(Fixture().value("port", 1521)))
    return Fail(error, "ORA-12541: TNS:no listener");
  std::string service = DescriptorValue(descriptor, "SERVICE_NAME");
  const json& services = Fixture().value("services", json::array());
  if (std::find(services.begin(), services.end(), service) == services.end())
    return Fail(error,
                "ORA-12514: TNS:listener does not currently know of service requested in connect "
                "descriptor");
  static_cast<ServerHandle*>(server)->service = service;
  return kSuccess;
}

sword OCIServerDetach(void*, void*, ub4) { return kSuccess; }

// The server and the session are kept as pointers, while the name and password are copied by
// length and need no terminator. Any other pair of type and attribute returns kError and leaves no
// error text.
sword OCIAttrSet(void* handle, ub4 type, void* value, ub4 size, ub4 attribute, void*) {
  if (type == kHandleSvcCtx && attribute == kAttrServer)
    static_cast<SvcCtxHandle*>(handle)->server = static_cast<ServerHandle*>(value);
  else if (type == kHandleSvcCtx && attribute == kAttrSession)
    static_cast<SvcCtxHandle*>(handle)->session = static_cast<SessionHandle*>(value);
  else if (type == kHandleSession && attribute == kAttrUsername)
    static_cast<SessionHandle*>(handle)->user.assign(static_cast<const char*>(value), size);
  else if (type == kHandleSession && attribute == kAttrPassword)
    static_cast<SessionHandle*>(handle)->password.assign(static_cast<const char*>(value), size);
  else
    return kError;
  return kSuccess;
}

// The context must have been given its server first. A missing server, an unknown user and a wrong
// password all give the same ORA-01017.
sword OCISessionBegin(void* svcctx, void* error, void* session, ub4 credentials, ub4) {
  auto* login = static_cast<SessionHandle*>(session);
  auto* svc = static_cast<SvcCtxHandle*>(svcctx);
  Log({{"call", "OCISessionBegin"}, {"user", login->user}, {"credentials", credentials},
       {"service", svc->server != nullptr ? svc->server->service : ""}});
  const json& users = Fixture().value("users", json::object());
  auto found = users.find(Upper(login->user));
  // The order matters: `found` may be dereferenced only once it is known not to be the end. The
  // password is compared exactly, with its case.
  if (svc->server == nullptr || found == users.end() || *found != login->password)
    return Fail(error, "ORA-01017: invalid username/password; logon denied");
  return kSuccess;
}

sword OCISessionEnd(void*, void*, void*, ub4) { return kSuccess; }

// Copies the statement without looking at it, so an unknown statement fails at execute and not
// here.
sword OCIStmtPrepare2(void* svcctx, void** stmt, void*, const OraText* text, ub4 length,
                      const OraText*, ub4, ub4, ub4) {
  auto* handle = new StmtHandle;
  handle->svc = static_cast<SvcCtxHandle*>(svcctx);
  handle->sql.assign(reinterpret_cast<const char*>(text), length);
  *stmt = handle;
  return kSuccess;
}

// Also frees the column descriptors, and with them the names that OCIAttrGet pointed the caller
// to.
sword OCIStmtRelease(void* stmt, void*, const OraText*, ub4, ub4) {
  delete static_cast<StmtHandle*>(stmt);
  return kSuccess;
}

sword OCIBindByPos(void* stmt, void** bind, void* error, ub4 position, void* value, sb4 size,
                   ub2 type, void*, ub2*, ub2*, ub4, ub4*, ub4) {
  auto* handle = static_cast<StmtHandle*>(stmt);
  if (type != kSqltChr) return Fail(error, "ORA-01008: not all variables bound");
  // Positions start at 1 and may be bound in any order; the list grows to the highest one seen.
  if (handle->binds.size() < position) handle->binds.resize(position);
  handle->binds[position - 1] = {static_cast<const char*>(value), size};
  *bind = handle;
  return kSuccess;
}

// Takes the first fixture entry whose text, service and binds all fit, so an entry limited to
// certain binds must stand before a general one with the same text. No rows are delivered here,
// whatever `iters` says; it is only logged.
sword OCIStmtExecute(void*, void* stmt, void* error, ub4 iters, ub4, const void*, void*, ub4) {
  auto* handle = static_cast<StmtHandle*>(stmt);
  json binds = json::array();
  for (const auto& [value, size] : handle->binds) binds.push_back(std::string(value, size));
  std::string service = handle->svc->server->service;
  Log({{"call", "OCIStmtExecute"}, {"service", service}, {"sql", handle->sql}, {"binds", binds},
       {"iters", iters}});
  std::string sql = Collapse(handle->sql);
  // By reference: the answer is read again by every fetch.
  static const json kNone = json::array();
  const json& statements = Fixture().contains("statements") ? Fixture().at("statements") : kNone;
  for (const json& entry : statements) {
    if (Collapse(entry.at("sql").get<std::string>()) != sql) continue;
    if (entry.contains("service") && entry["service"] != service) continue;
    // The whole lists are compared as strings: ["A"] fits a statement with the single bind "A",
    // not one with "A" and "B".
    if (entry.contains("binds") && entry["binds"] != binds) continue;
    if (entry.contains("error")) return Fail(error, entry["error"].get<std::string>());
    handle->answer = &entry;
    for (const json& column : entry.at("columns")) {
      auto param = std::make_unique<ParamHandle>();
      param->name = column.at("name").get<std::string>();
      param->type = TypeCode(column.value("type", "VARCHAR2"));
      param->size = column.value("size", 128);
      handle->params.push_back(std::move(param));
    }
    // One slot per column, which is why defines can be made only after the execute. The fetch
    // writes through every slot, so each column must be defined before it.
    handle->defines.resize(handle->params.size());
    return kSuccess;
  }
  return Fail(error, "ORA-00942: table or view does not exist");
}

// The descriptor stays owned by the statement: the caller does not free it and must not use it
// after OCIStmtRelease.
sword OCIParamGet(const void* stmt, ub4, void* error, void** param, ub4 position) {
  const auto* handle = static_cast<const StmtHandle*>(stmt);
  if (position < 1 || position > handle->params.size())
    return Fail(error, "ORA-24334: no descriptor for this position");
  *param = handle->params[position - 1].get();
  return kSuccess;
}

// The caller's variable must have the width written here: ub4 for the two counts, ub2 for a
// column's type and size, and a pointer for the name, whose length goes to `size`.
sword OCIAttrGet(const void* handle, ub4 type, void* value, ub4* size, ub4 attribute, void*) {
  if (type == kHandleStmt) {
    const auto* stmt = static_cast<const StmtHandle*>(handle);
    if (attribute == kAttrParamCount) *static_cast<ub4*>(value) = static_cast<ub4>(stmt->params.size());
    else if (attribute == kAttrRowsFetched) *static_cast<ub4*>(value) = stmt->fetched;
    else return kError;
    return kSuccess;
  }
  if (type == kDescriptorParam) {
    const auto* param = static_cast<const ParamHandle*>(handle);
    if (attribute == kAttrName) {
      *static_cast<const OraText**>(value) = reinterpret_cast<const OraText*>(param->name.data());
      *size = static_cast<ub4>(param->name.size());
    } else if (attribute == kAttrDataType) {
      *static_cast<ub2*>(value) = param->type;
    } else if (attribute == kAttrDataSize) {
      *static_cast<ub2*>(value) = param->size;
    } else {
      return kError;
    }
    return kSuccess;
  }
  return kError;
}

sword OCIDefineByPos(void* stmt, void** define, void* error, ub4 position, void* value, sb4 size,
                     ub2 type, void* indicator, ub2* length, ub2*, ub4) {
  auto* handle = static_cast<StmtHandle*>(stmt);
  if (position < 1 || position > handle->defines.size())
    return Fail(error, "ORA-01007: variable not in select list");
  // Only the addresses are kept, and each later fetch writes to them. The buffer must hold `size`
  // bytes for every row asked for, and the indicator and length arrays one entry per row.
  handle->defines[position - 1] = {static_cast<char*>(value), size, type,
                                   static_cast<sb2*>(indicator), length};
  *define = handle;
  return kSuccess;
}

#ifndef CDDL_OCI_STUB_WITHOUT_FETCH
// Goes on from where the last fetch stopped. With 5 rows and 2 asked for each time, the calls
// deliver 2, 2 and 1, and the last returns kNoData; the caller must still take the rows that came
// with it.
sword OCIStmtFetch2(void* stmt, void* error, ub4 rows, ub2 orientation, sb4, ub4) {
  auto* handle = static_cast<StmtHandle*>(stmt);
  if (orientation != kFetchNext) return Fail(error, "ORA-24391: invalid fetch operation");
  const json& all = handle->answer->at("rows");
  handle->fetched = 0;
  while (handle->fetched < rows && handle->next < all.size()) {
    const json& row = all[handle->next++];
    for (size_t i = 0; i < handle->defines.size(); ++i) {
      const Define& d = handle->defines[i];
      size_t at = handle->fetched;
      const json& cell = row.at(i);
      if (cell.is_null()) {
        // A NULL sets the indicator alone; the buffer and the length keep what they held, so the
        // indicator must be looked at first.
        d.indicators[at] = kNullIndicator;
        continue;
      }
      d.indicators[at] = 0;
      // A cell may also be a JSON number, which is delivered as its text: 42 arrives as "42".
      std::string text = cell.is_string() ? cell.get<std::string>() : cell.dump();
      char* target = d.buffer + static_cast<size_t>(d.width) * at;
      if (d.type == kSqltDat) {
        int y, mo, da, h, mi, s;
        // All six parts are required; a cell with a date but no time of day fails here.
        if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &da, &h, &mi, &s) != 6)
          return Fail(error, "ORA-01861: literal does not match format string");
        // Oracle's date bytes: century and year of the century plus 100, and the time parts plus
        // 1. 2024-03-07 08:05:09 becomes 120, 124, 3, 7, 9, 6, 10.
        unsigned char date[7] = {static_cast<unsigned char>(y / 100 + 100),
                                 static_cast<unsigned char>(y % 100 + 100),
                                 static_cast<unsigned char>(mo), static_cast<unsigned char>(da),
                                 static_cast<unsigned char>(h + 1), static_cast<unsigned char>(mi + 1),
                                 static_cast<unsigned char>(s + 1)};
        std::memcpy(target, date, 7);
        d.lengths[at] = 7;
      } else {
        // A text longer than the column's buffer is cut to the width, and the length tells how
        // much was copied. No terminator is written.
        size_t n = std::min(text.size(), static_cast<size_t>(d.width));
        std::memcpy(target, text.data(), n);
        d.lengths[at] = static_cast<ub2>(n);
      }
    }
    ++handle->fetched;
  }
  Log({{"call", "OCIStmtFetch2"}, {"rows", rows}, {"fetched", handle->fetched}});
  // A full batch returns kSuccess even when it took the last row; the next call then delivers none
  // and returns kNoData.
  return handle->fetched < rows ? kNoData : kSuccess;
}
#endif

// There is at most one record, so a caller that asks for record 2 gets kNoData and can end its
// loop. Reading does not clear the text.
sword OCIErrorGet(void* handle, ub4 record, OraText*, sb4* code, OraText* buffer, ub4 size, ub4) {
  auto* error = static_cast<ErrorHandle*>(handle);
  if (record != 1 || error->text.empty()) return kNoData;
  *code = std::atoi(error->text.c_str() + 4);
  // Cut to `size` and terminated when the message is longer than the buffer.
  std::snprintf(reinterpret_cast<char*>(buffer), size, "%s\n", error->text.c_str());
  return kSuccess;
}

}  // extern "C"

/*
 * Carries messages to a HiveServer2 endpoint as HTTP POST requests through libcurl. Send posts one
 * whole message and buffers the whole reply, which Receive then hands out piece by piece; the next
 * post discards whatever was left unread. Cookies the server sets are collected while a reply
 * arrives and go out with later requests, where they can stand in for a Negotiate token. One curl
 * handle serves all requests of a wire.
 */
#include "db/hive/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <strings.h>

#include <cstring>
#include <mutex>

#include "common/error.h"
#include "db/hive/gssapi.h"

namespace cddl::db::hive {
namespace {

constexpr std::string_view kEmptyToken =
    "Gssapi init context returned an empty token. Probably the service is empty in the "
    "configuration";

// libcurl calls this once per chunk, so the body is appended. Returning anything but the full byte
// count would abort the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct HeaderSink {
  std::map<std::string, std::string>* cookies;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  constexpr std::string_view kSetCookie = "set-cookie:";
  // The line is not zero-terminated, so its length is checked before the comparison, which ignores
  // case as header names do. A cookie that cannot be parsed is skipped without failing the
  // request.
  if (line.size() > kSetCookie.size() &&
      strncasecmp(line.data(), kSetCookie.data(), kSetCookie.size()) == 0)
    HttpWire::TakeSetCookie(line.substr(kSetCookie.size()), *static_cast<HeaderSink*>(user)->cookies);
  return size * count;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The first line of an error page, short enough for one message line.
std::string Excerpt(std::string_view body) {
  // Without a line break find gives npos and the whole body is taken; the cut below counts bytes.
  body = Trim(body.substr(0, body.find('\n')));
  std::string out(body.substr(0, 200));
  return out;
}

}  // namespace

struct HttpWire::Curl {
  CURL* handle = nullptr;
  ~Curl() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

// Each 3 bytes become 4 digits of 6 bits, and a shorter tail is padded with "=". For "M" (0x4d), n
// is 0x4d0000, the digits are 19 and 16, and the result is "TQ=="; "Ma" gives "TWE=".
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) |
                 (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8) |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    if (rest == 2) n |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string HttpWire::BasicHeader(std::string_view user, std::string_view password) {
  std::string credentials;
  credentials.reserve(user.size() + 1 + password.size());
  credentials += user;
  credentials += ':';
  credentials += password;
  return "Basic " + Base64(credentials);
}

std::string HttpWire::CookieHeader(const std::map<std::string, std::string>& cookies) {
  std::string out;
  for (const auto& [name, value] : cookies) {
    if (!out.empty()) out += "; ";
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

// Keeps only the name and value: " a=b=c; Path=/" stores "b=c" under "a", replacing any earlier
// value. Returns false, storing nothing, when there is no "=" or no name before it.
bool HttpWire::TakeSetCookie(std::string_view value,
                             std::map<std::string, std::string>& cookies) {
  std::string_view pair = Trim(value.substr(0, value.find(';')));
  size_t equals = pair.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  // The value may hold "=" itself (Hive's signed cookie does).
  cookies[std::string(Trim(pair.substr(0, equals)))] = std::string(Trim(pair.substr(equals + 1)));
  return true;
}

HttpWire::HttpWire(const std::string& host, int64_t port, int64_t timeoutSeconds, HttpAuth auth)
    : curl_(std::make_unique<Curl>()), timeoutSeconds_(timeoutSeconds), auth_(std::move(auth)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" becomes
  // "[::1]". peer_, used in messages, keeps the bare form.
  std::string address = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  url_ = fmt::format("http://{}:{}/cliservice", address, port);
  peer_ = fmt::format("{}:{}/cliservice", host, port);
  curl_->handle = curl_easy_init();
  if (curl_->handle == nullptr) throw Error(fmt::format("{}: cannot start libcurl", peer_));
}

HttpWire::~HttpWire() = default;

std::string HttpWire::authorization() {
  if (auth_.kind == HttpAuth::Kind::Basic) return BasicHeader(auth_.user, auth_.password);
  // A fresh context for every request: a Kerberos token sent twice is a
  // replay, which the server's replay cache refuses.
  GssContext context(auth_.principal, false);
  // Without mutual authentication a single step yields the whole token, so the context can go
  // right away.
  return NegotiateHeader(context.Step(""));
}

std::string HttpWire::NegotiateHeader(std::string_view token) {
  if (token.empty()) throw Error(std::string(kEmptyToken));
  return "Negotiate " + Base64(token);
}

// Makes one request and returns its HTTP status, whatever it is; only failures to build or
// complete the request throw. Judging the status is left to Send.
long HttpWire::post(std::string_view message, bool withAuthorization) {
  CURL* curl = curl_->handle;
  reply_.clear();
  at_ = 0;
  struct curl_slist* headers = nullptr;
  auto add = [&](const std::string& header) {
    struct curl_slist* grown = curl_slist_append(headers, header.c_str());
    if (grown == nullptr) {
      // A failed append leaves the old list intact, so it must be freed here before the throw.
      curl_slist_free_all(headers);
      throw Error(fmt::format("{}: out of memory", peer_));
    }
    headers = grown;
  };
  add("Content-Type: application/x-thrift");
  add("Accept: application/x-thrift");
  if (withAuthorization) add("Authorization: " + authorization());
  if (!cookies_.empty()) add("Cookie: " + CookieHeader(cookies_));
  // curl would otherwise wait for a "100 Continue" before larger bodies.
  add("Expect:");

  HeaderSink sink{&cookies_};
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  // Bypasses any proxy, including one set in the environment.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, message.data());
  // The explicit size is needed because a binary message may contain zero bytes. curl does not
  // copy the body, so message must stay alive until the transfer ends.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(message.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply_);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  // The second limit covers the whole request, connecting included. At 0 or below, curl's defaults
  // apply, which set no overall limit.
  if (timeoutSeconds_ > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds_));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds_));
  }
  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  // The handle outlives this call, while the header list is already freed and errorText is a
  // local.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) {
    std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    throw Error(fmt::format("{}: {}", peer_, detail));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

void HttpWire::Send(std::string_view message) {
  // Read before posting, since the reply itself may add cookies. A 401 to a request that carried
  // no cookie is thus final.
  bool hadCookie = !cookies_.empty();
  // Basic credentials go with every request; a Negotiate token only
  // without the server's cookie.
  long status = post(message, auth_.kind == HttpAuth::Kind::Basic || !hadCookie);
  if (status == 401 && hadCookie) {
    // The server forgot or refused our session cookie: log in afresh, once.
    cookies_.clear();
    status = post(message, true);
  }
  if (status != 200)
    throw Error(fmt::format("{}: HTTP status {}{}{}", peer_, status, reply_.empty() ? "" : ": ",
                            Excerpt(reply_)));
}

// May return fewer bytes than asked: a 10-byte reply read 4 at a time gives 4, 4 and 2, and a
// further call throws.
size_t HttpWire::Receive(uint8_t* buffer, size_t size) {
  if (at_ == reply_.size())
    throw Error(fmt::format("{}: the reply ended before the whole answer", peer_));
  size_t n = std::min(size, reply_.size() - at_);
  std::memcpy(buffer, reply_.data() + at_, n);
  at_ += n;
  return n;
}

}  // namespace cddl::db::hive

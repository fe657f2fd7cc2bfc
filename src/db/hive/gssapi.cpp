/*
 * Runs the client side of a Kerberos security context through function pointers looked up in a
 * GSSAPI library opened at run time. All calls share one process-wide function table, loaded on
 * first use. A context imports the service's name, then Step trades tokens with the peer until the
 * library needs no more; Wrap and Unwrap work on that same context. Output buffers are copied and
 * released before the status is checked, so a throw leaks none.
 */
#include "db/hive/gssapi.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "common/error.h"
#include "db/dynlib.h"

namespace cddl::db::hive {
namespace {

// The GSSAPI C binding (RFC 2744), as much of it as a client needs.
using OM_uint32 = uint32_t;
// Must match the library's C struct field for field. It owns nothing: the bytes belong to the
// caller (see View) or to the library (see Take).
struct gss_buffer_desc {
  size_t length;
  void* value;
};
struct gss_OID_desc {
  OM_uint32 length;
  void* elements;
};
using gss_name_t = void*;
using gss_ctx_id_t = void*;
using gss_cred_id_t = void*;
using gss_channel_bindings_t = void*;

constexpr OM_uint32 kContinueNeeded = 1;
constexpr OM_uint32 kMutualFlag = 2;
constexpr OM_uint32 kReplayFlag = 4;
constexpr OM_uint32 kSequenceFlag = 8;
constexpr OM_uint32 kIntegrityFlag = 32;
constexpr int kGssCode = 1;
constexpr int kMechCode = 2;

// The upper 16 bits of a major status hold errors, the lower 16 only information: 0x000d0000 is an
// error, while kContinueNeeded (1) masks to 0 and counts as success.
bool IsError(OM_uint32 major) { return (major & 0xffff0000u) != 0; }

// 1.2.840.113554.1.2.2.1 (a Kerberos principal name) and
// 1.2.840.113554.1.2.2 (the Kerberos 5 mechanism), DER-encoded.
unsigned char kKrb5PrincipalNameOid[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x12, 0x01, 0x02, 0x02, 0x01};
unsigned char kKrb5MechanismOid[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x12, 0x01, 0x02, 0x02};
gss_OID_desc kKrb5PrincipalName{sizeof kKrb5PrincipalNameOid, kKrb5PrincipalNameOid};
gss_OID_desc kKrb5Mechanism{sizeof kKrb5MechanismOid, kKrb5MechanismOid};

using ImportNameFn = OM_uint32 (*)(OM_uint32*, gss_buffer_desc*, gss_OID_desc*, gss_name_t*);
using InitSecContextFn = OM_uint32 (*)(OM_uint32*, gss_cred_id_t, gss_ctx_id_t*, gss_name_t,
                                       gss_OID_desc*, OM_uint32, OM_uint32,
                                       gss_channel_bindings_t, gss_buffer_desc*,
                                       gss_OID_desc**, gss_buffer_desc*, OM_uint32*, OM_uint32*);
using WrapFn = OM_uint32 (*)(OM_uint32*, gss_ctx_id_t, int, OM_uint32, gss_buffer_desc*, int*,
                             gss_buffer_desc*);
using UnwrapFn = OM_uint32 (*)(OM_uint32*, gss_ctx_id_t, gss_buffer_desc*, gss_buffer_desc*,
                               int*, OM_uint32*);
using ReleaseBufferFn = OM_uint32 (*)(OM_uint32*, gss_buffer_desc*);
using ReleaseNameFn = OM_uint32 (*)(OM_uint32*, gss_name_t*);
using DeleteSecContextFn = OM_uint32 (*)(OM_uint32*, gss_ctx_id_t*, gss_buffer_desc*);
using DisplayStatusFn = OM_uint32 (*)(OM_uint32*, OM_uint32, int, gss_OID_desc*, OM_uint32*,
                                      gss_buffer_desc*);

struct Api {
  // Declared first so that it is initialized before the pointers below, whose lookups read this
  // member and not the moved-from parameter.
  SharedLibrary library;
  ImportNameFn importName;
  InitSecContextFn initSecContext;
  WrapFn wrap;
  UnwrapFn unwrap;
  ReleaseBufferFn releaseBuffer;
  ReleaseNameFn releaseName;
  DeleteSecContextFn deleteSecContext;
  DisplayStatusFn displayStatus;

  explicit Api(SharedLibrary loaded)
      : library(std::move(loaded)),
        importName(library.Symbol<ImportNameFn>("gss_import_name")),
        initSecContext(library.Symbol<InitSecContextFn>("gss_init_sec_context")),
        wrap(library.Symbol<WrapFn>("gss_wrap")),
        unwrap(library.Symbol<UnwrapFn>("gss_unwrap")),
        releaseBuffer(library.Symbol<ReleaseBufferFn>("gss_release_buffer")),
        releaseName(library.Symbol<ReleaseNameFn>("gss_release_name")),
        deleteSecContext(library.Symbol<DeleteSecContextFn>("gss_delete_sec_context")),
        displayStatus(library.Symbol<DisplayStatusFn>("gss_display_status")) {}
};

// Loaded once, kept for the life of the process.
const Api& Gss() {
  static std::once_flag once;
  static std::optional<Api> api;
  // If loading throws, the flag stays unset and the exception reaches the caller, so the next call
  // tries again.
  std::call_once(once, [] {
    api.emplace(SharedLibrary::OpenFirst("the GSSAPI library of MIT Kerberos", kGssapiLibraries));
    LOG(INFO) << "GSSAPI loaded from " << api->library.Name();
  });
  return *api;
}

// All messages of one status value, joined.
void AppendStatus(std::string& out, OM_uint32 value, int type) {
  const Api& gss = Gss();
  // The library keeps its place here: 0 starts the walk, and a nonzero value after a call means
  // more messages remain.
  OM_uint32 context = 0;
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc text{0, nullptr};
    if (IsError(gss.displayStatus(&minor, value, type, &kKrb5Mechanism, &context, &text))) break;
    if (text.length > 0) {
      if (!out.empty()) out += ": ";
      out.append(static_cast<const char*>(text.value), text.length);
    }
    gss.releaseBuffer(&minor, &text);
  } while (context != 0);
}

// Both statuses must come from the call that failed. A minor status of 0 has no mechanism detail
// to add and is left out.
[[noreturn]] void Fail(std::string_view doing, OM_uint32 major, OM_uint32 minor) {
  std::string text;
  AppendStatus(text, major, kGssCode);
  if (minor != 0) AppendStatus(text, minor, kMechCode);
  throw Error(fmt::format("GSSAPI {}: {}", doing, text));
}

// Takes a buffer the library allocated.
std::string Take(gss_buffer_desc& buffer) {
  std::string out(static_cast<const char*>(buffer.value), buffer.length);
  // A minor of its own, so that releasing the buffer does not overwrite the status the caller
  // reports afterwards.
  OM_uint32 minor = 0;
  if (buffer.value != nullptr) Gss().releaseBuffer(&minor, &buffer);
  return out;
}

// Borrows the text for an input buffer, which the library only reads, hence the const_cast. The
// text must outlive the call, and the result must not go to Take, which would release memory the
// library never allocated.
gss_buffer_desc View(std::string_view text) {
  return {text.size(), const_cast<char*>(text.data())};
}

}  // namespace

// Both stay null until the library fills them, which tells the destructor what there is to
// release.
struct GssContext::Handles {
  gss_name_t target = nullptr;
  gss_ctx_id_t context = nullptr;
};

GssContext::GssContext(const std::string& servicePrincipal, bool mutual)
    : handles_(std::make_unique<Handles>()), principal_(servicePrincipal), mutual_(mutual) {
  const Api& gss = Gss();
  OM_uint32 minor = 0;
  gss_buffer_desc name = View(principal_);
  OM_uint32 major = gss.importName(&minor, &name, &kKrb5PrincipalName, &handles_->target);
  if (IsError(major)) Fail(fmt::format("cannot import the name {}", principal_), major, minor);
}

GssContext::~GssContext() {
  const Api& gss = Gss();
  OM_uint32 minor = 0;
  if (handles_->context != nullptr) gss.deleteSecContext(&minor, &handles_->context, nullptr);
  if (handles_->target != nullptr) gss.releaseName(&minor, &handles_->target);
}

std::string GssContext::Step(std::string_view input) {
  const Api& gss = Gss();
  OM_uint32 minor = 0, returnedFlags = 0;
  gss_buffer_desc in = View(input);
  gss_buffer_desc out{0, nullptr};
  OM_uint32 flags = kReplayFlag | kSequenceFlag | kIntegrityFlag | (mutual_ ? kMutualFlag : 0);
  // The context handle is read and written: null on the first step makes the library create a
  // context, and later steps continue it. The null credential selects the default one.
  OM_uint32 major = gss.initSecContext(&minor, nullptr, &handles_->context, handles_->target,
                                       &kKrb5Mechanism, flags, 0, nullptr, &in, nullptr, &out,
                                       &returnedFlags, nullptr);
  std::string token = Take(out);
  if (IsError(major))
    Fail(fmt::format("cannot start a security context with {}", principal_), major, minor);
  // Major status 1 leaves this false: the peer's answer must go into another Step. Status 0 sets
  // it, yet the token returned with it may still have to be sent.
  complete_ = (major & kContinueNeeded) == 0;
  return token;
}

std::string GssContext::Wrap(std::string_view message) {
  OM_uint32 minor = 0;
  gss_buffer_desc in = View(message);
  gss_buffer_desc out{0, nullptr};
  OM_uint32 major = Gss().wrap(&minor, handles_->context, 0, 0, &in, nullptr, &out);
  std::string token = Take(out);
  if (IsError(major)) Fail("cannot wrap a message", major, minor);
  return token;
}

std::string GssContext::Unwrap(std::string_view token) {
  OM_uint32 minor = 0;
  gss_buffer_desc in = View(token);
  gss_buffer_desc out{0, nullptr};
  OM_uint32 major = Gss().unwrap(&minor, handles_->context, &in, &out, nullptr, nullptr);
  std::string message = Take(out);
  // A token that fails its integrity check gives an error status, so its content is never
  // returned.
  if (IsError(major)) Fail("cannot unwrap the server's message", major, minor);
  return message;
}

// Loads the library if nothing has yet, so it can throw as the constructor can.
std::string GssContext::LibraryName() { return Gss().library.Name(); }


}  // namespace cddl::db::hive

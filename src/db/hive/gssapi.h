// Kerberos 5 security contexts through the GSSAPI library of MIT Kerberos,
// loaded at run time when a Kerberos mode first needs it, so that the
// program links no Kerberos library and runs without one in the other
// modes.
//
// The initiator's credentials are the default ones of the environment (the
// credential cache an earlier kinit filled). Failures throw Error with
// GSSAPI's own words for the major and minor status.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace cddl::db::hive {

// The file names tried, in order: Debian ships only the versioned name
// unless the development package is installed.
inline constexpr std::array<std::string_view, 2> kGssapiLibraries{"libgssapi_krb5.so.2",
                                                                  "libgssapi_krb5.so"};

// One security context with a service, e.g. "hive/db1.example.com".
class GssContext {
 public:
  // Loads the library (once per process) and names the service as a
  // Kerberos principal. `mutual` asks the service to prove itself, which
  // makes the exchange take a second step.
  GssContext(const std::string& servicePrincipal, bool mutual);
  ~GssContext();
  GssContext(const GssContext&) = delete;
  GssContext& operator=(const GssContext&) = delete;

  // One step of the context: the token to send for the peer's `input`
  // (empty for the first step); empty when there is nothing to send.
  std::string Step(std::string_view input);
  // Whether the context is established.
  bool Complete() const { return complete_; }

  // Integrity-protected, unencrypted message for the peer, and the reverse.
  std::string Wrap(std::string_view message);
  std::string Unwrap(std::string_view token);

  // The name of the library the process loaded.
  static std::string LibraryName();

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  std::string principal_;
  bool mutual_;
  bool complete_ = false;
};

}  // namespace cddl::db::hive

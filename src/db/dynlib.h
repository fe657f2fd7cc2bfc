// A shared library loaded at run time: clients whose library the user
// installs (Oracle's client, GSSAPI) are opened by name when a run needs
// them, so the program itself links none of them.
//
// Errors name the library and the missing symbol, so that a user can tell
// a missing installation from a wrong version.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace cddl::db {

class SharedLibrary {
 public:
  // Opens the first of `names` the dynamic loader finds (the library path
  // decides where). Throws Error "<what> not found (tried <names>:
  // <the loader's last message>)".
  static SharedLibrary OpenFirst(std::string_view what,
                                 std::span<const std::string_view> names);

  // The library's file name as it was opened.
  const std::string& Name() const { return name_; }

  // The address of `symbol`, as a pointer of type F. Throws Error naming
  // the library and the symbol when it lacks it.
  template <class F>
  F Symbol(const char* symbol) const {
    return reinterpret_cast<F>(address(symbol));
  }

 private:
  struct Closer {
    void operator()(void* handle) const;
  };

  SharedLibrary(std::unique_ptr<void, Closer> handle, std::string name)
      : handle_(std::move(handle)), name_(std::move(name)) {}
  void* address(const char* symbol) const;

  std::unique_ptr<void, Closer> handle_;
  std::string name_;
};

}  // namespace cddl::db

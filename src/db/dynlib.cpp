/*
 * Loads a shared library under the first name that opens, looks up its symbols and unloads it with
 * its owner, so addresses taken from it must not outlive the SharedLibrary.
 */
#include "db/dynlib.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/error.h"

namespace cddl::db {

void SharedLibrary::Closer::operator()(void* handle) const { dlclose(handle); }

SharedLibrary SharedLibrary::OpenFirst(std::string_view what,
                                       std::span<const std::string_view> names) {
  std::string lastError = "no library name given";
  for (std::string_view name : names) {
    std::string file(name);
    // RTLD_NOW resolves the library's undefined functions here, so an unresolved one moves on to
    // the next name instead of failing at a later call.
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
      return SharedLibrary(std::unique_ptr<void, Closer>(handle), file);
    const char* message = dlerror();
    if (message != nullptr) lastError = message;
  }
  throw Error(fmt::format("{} not found (tried {}: {})", what, fmt::join(names, ", "), lastError));
}

void* SharedLibrary::address(const char* symbol) const {
  dlerror();  // clears an earlier message, so a null symbol reads right
  void* found = dlsym(handle_.get(), symbol);
  if (found == nullptr)
    throw Error(fmt::format("{} has no symbol {}", name_, symbol));
  return found;
}

}  // namespace cddl::db

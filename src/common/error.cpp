#include "common/error.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>

namespace cddl {
namespace {

backtrace_state* State() {
  // One state for the process, as libbacktrace requires; created lazily
  // and never freed.
  static backtrace_state* state =
      backtrace_create_state(nullptr, /*threaded=*/1, nullptr, nullptr);
  return state;
}

struct Frames {
  std::string text;
  int index = 0;
};

void OnError(void*, const char*, int) {
  // A trace we cannot symbolise is still no reason to fail the report.
}

void OnSymbol(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
  if (symbol) *static_cast<const char**>(data) = symbol;
}

// A frame named by the line tables, else by the symbol table; one that
// neither names (the end of the stack, code of no file we can read) is
// left out, as it would tell nothing.
int OnFrame(void* data, uintptr_t pc, const char* file, int line,
            const char* function) {
  if (!function) backtrace_syminfo(State(), pc, OnSymbol, OnError, &function);
  if (!function) return 0;
  auto* frames = static_cast<Frames*>(data);
  int status = 0;
  char* demangled = abi::__cxa_demangle(function, nullptr, nullptr, &status);
  fmt::format_to(std::back_inserter(frames->text), "#{} 0x{:x} {}\n", frames->index++, pc,
                 demangled ? demangled : function);
  if (file) fmt::format_to(std::back_inserter(frames->text), "\t{}:{}\n", file, line);
  std::free(demangled);
  return 0;
}

}  // namespace

std::string CurrentStackTrace(int skip) {
  Frames frames;
  if (backtrace_state* state = State())
    backtrace_full(state, skip + 1, OnFrame, OnError, &frames);
  return frames.text;
}

Error::Error(const std::string& message)
    : Error(ErrorKind::Unclassified, message, CurrentStackTrace(1)) {}

Error::Error(ErrorKind kind, const std::string& message)
    : Error(kind, message, CurrentStackTrace(1)) {}

Error::Error(ErrorKind kind, const std::string& message, std::string trace)
    : std::runtime_error(message), kind_(kind), trace_(std::move(trace)) {}

Error Error::Wrap(std::string_view step, const std::exception& cause) {
  std::string message = fmt::format("{}: {}", step, cause.what());
  if (const auto* error = dynamic_cast<const Error*>(&cause))
    return Error(error->Kind(), message, error->Trace());
  return Error(ErrorKind::Unclassified, message, CurrentStackTrace(1));
}

Error Error::As(ErrorKind kind) const { return Error(kind, what(), trace_); }

}  // namespace cddl

// The file an input goes through, for the readers that take a path: in
// memory where there is a place for it, one per process, removed when a
// bounded run ends through exit() (a crash keeps it).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace cddl::fuzz {

// The file's path; the first call names it ("config.conf") and is best
// made from LLVMFuzzerInitialize, so that the path outlives the handler.
inline const std::string& InputFile(std::string_view name = "input") {
  static const std::string path = [name] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                      : tmp != nullptr && *tmp != '\0' ? tmp
                                                        : "/tmp";
    return dir + "/cddl-fuzz-" + std::to_string(::getpid()) + "." + std::string(name);
  }();
  static const bool removed = std::atexit([] { ::unlink(InputFile().c_str()); }) == 0;
  (void)removed;
  return path;
}

inline void WriteInput(const uint8_t* data, size_t size) {
  int fd = ::open(InputFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace cddl::fuzz

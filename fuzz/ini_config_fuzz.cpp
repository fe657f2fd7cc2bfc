// Feeds arbitrary files to the INI reader and the configuration loader.
// Any outcome but a clean parse or an Error is a finding; so is a lookup
// that disagrees with the key listing.
#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/error.h"
#include "conf/config.h"
#include "conf/ini.h"

namespace {

// The input goes through a real file, as the loader reads one; in memory
// where there is a place for it.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                      : tmp != nullptr && *tmp != '\0' ? tmp
                                                        : "/tmp";
    return dir + "/cddl-fuzz-config." + std::to_string(::getpid()) + ".conf";
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  int fd = ::open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  ::close(fd);
}

void CheckLookups(std::string_view text) {
  cddl::IniFile file = cddl::IniFile::Parse(text);
  // A bounded number of lookups per input: each may take 200 rounds of
  // replacement, and the loader below looks up most keys anyway.
  int budget = 32;
  for (const std::string& section : file.SectionNames()) {
    if (!file.HasSection(section)) std::abort();
    for (const std::string& key : file.KeyNames(section)) {
      if (--budget < 0) return;
      std::optional<std::string> value;
      try {
        value = file.TryGetValue(section, key);
      } catch (const cddl::Error&) {
        continue;  // the bound on replacement
      }
      if (!value || value->size() > cddl::IniFile::kMaxResolvedLength) std::abort();
      if (*value != file.GetValue(section, key)) std::abort();
    }
    // A key no line can produce is never found.
    if (file.TryGetValue(section, "no such\nkey")) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;  // the configuration line is noise here
  // libFuzzer ends a bounded run through exit(); a crash keeps the file.
  // The path is made first, so that it outlives the handler.
  InputPath();
  std::atexit([] { ::unlink(InputPath().c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CheckLookups(text);
  } catch (const cddl::Error&) {
  }

  WriteInput(data, size);
  cddl::Config config;
  config.ConfigPath = InputPath() + ",ignored";
  try {
    config.readProps();
    for (const cddl::TableRule& rule : config.TableRules) {
      if (rule.SchemaPattern.empty() || !rule.FromShardingSrc) std::abort();
      if (rule.Properties.at("replication_num") != std::to_string(config.ReplicationNum))
        std::abort();
    }
  } catch (const cddl::Error&) {
  }
  return 0;
}

// Feeds arbitrary files to the INI reader and the configuration loader.
// Any outcome but a clean parse or an Error is a finding; so is a lookup
// that disagrees with the key listing.
#include <glog/logging.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/error.h"
#include "conf/config.h"
#include "conf/ini.h"
#include "input_file.h"

namespace {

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
  cddl::fuzz::InputFile("config.conf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CheckLookups(text);
  } catch (const cddl::Error&) {
  }

  // The loader reads a file, as it does in a run.
  cddl::fuzz::WriteInput(data, size);
  cddl::Config config;
  config.ConfigPath = cddl::fuzz::InputFile() + ",ignored";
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

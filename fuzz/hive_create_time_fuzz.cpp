// Feeds arbitrary texts to the reader of Hive's CreateTime values ("Thu
// Mar 5 09:07:03 UTC 2020"). It never fails: a text it cannot read is the
// zero time.
#include <cstdint>
#include <string_view>

#include "source/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::ParseHiveCreateTime(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

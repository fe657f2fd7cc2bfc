// Feeds arbitrary files to the catalog snapshot reader (-from_catalog).
// Any outcome but a snapshot or an Error is a finding.
#include <cstdint>

#include "common/error.h"
#include "input_file.h"
#include "source/snapshot.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cddl::fuzz::InputFile("snapshot.json");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddl::fuzz::WriteInput(data, size);
  try {
    cddl::ReadCatalogSnapshot(cddl::fuzz::InputFile(), cddl::DBSourceType::MySQL);
  } catch (const cddl::Error&) {
  }
  return 0;
}

// corvane-ddl: reads a source database's catalog and writes Corvane and
// Flink SQL scripts for it.
#include <exception>
#include <iostream>

#include "driver.h"
#include "source/base.h"

int main(int argc, char** argv) {
  cddl::Config config;
  try {
    cddl::Run(config, argc, argv, cddl::Create, std::cout, cddl::Time::Now());
  } catch (const std::exception& failure) {
    // The progress lines come out before the report.
    std::cout << std::flush;
    return cddl::ReportFailure(config.DBType, failure, std::cerr, cddl::Time::Now());
  }
  return 0;
}

// corvane-ddl: reads a source database's catalog and writes Corvane and
// Flink SQL scripts for it.
#include <fmt/format.h>

#include <iostream>

#include "common/error.h"
#include "driver.h"
#include "source/base.h"

int main(int argc, char** argv) {
  try {
    cddl::Run(argc, argv, cddl::Create, std::cout, cddl::Time::Now());
  } catch (const cddl::FatalError& error) {
    std::cout << std::flush;
    cddl::CivilTime now = cddl::Time::Now().Civil();
    std::cerr << fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", now.year, now.month,
                             now.day, now.hour, now.minute, now.second, error.what());
    return 1;
  } catch (const cddl::Error& error) {
    std::cout << std::flush;
    std::cerr << "panic: " << error.what() << "\n\n" << error.Trace();
    return 2;
  } catch (const std::exception& error) {
    std::cout << std::flush;
    std::cerr << "panic: " << error.what() << "\n\n" << cddl::CurrentStackTrace();
    return 2;
  }
  return 0;
}

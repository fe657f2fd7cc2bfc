// The run: load the configuration, make the source, connect, read and
// select the catalog, then write each generator's statements into the
// output directory. Throws Error on the first failure; main reports it.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.h"
#include "conf/config.h"
#include "source/base.h"

namespace cddl {

using SourceFactory = std::function<std::unique_ptr<IDBSource>(Config&)>;

// One whole run. Progress lines go to `out`; `create` makes the source
// (Create in the program, an in-memory source in tests); `now` is the run's
// current time.
void Run(int argc, char** argv, const SourceFactory& create, std::ostream& out,
         const Time& now);

// The program's directory joined with output_dir ("./result" when empty)
// and cleaned. Refuses a directory whose removal would take the program,
// the configuration or more with it.
std::filesystem::path OutputDirectory(const std::string& argv0,
                                      const Config& config);

// Writes the statements joined by ";\n\n" and ended by ";\n", readable by
// the owner only: the files carry the source's password.
void writeFile(const std::vector<std::string_view>& statements,
               const std::filesystem::path& dir, const std::string& name);

}  // namespace cddl

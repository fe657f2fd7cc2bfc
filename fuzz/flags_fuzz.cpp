// Feeds arbitrary command lines (arguments separated by NUL bytes) to the
// option parser with the program's own options registered.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "conf/log_flags.h"
#include "conf/flags.h"
#include "fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  for (std::string_view arg : cddl::fuzz::SplitAtNul(data, size)) args.emplace_back(arg);

  std::string config = "/opt/conf/config_prod.conf";
  cddl::LogOptions log;
  cddl::FlagSet flags("prog");
  flags.String("c", &config, "Set config path: [/path/to/xxx.conf]");
  cddl::RegisterLogFlags(flags, log);
  std::ostringstream usage;
  flags.PrintUsage(usage);

  std::ostringstream err;
  cddl::FlagParse outcome = flags.Parse(args, err);
  const std::string text = err.str();
  switch (outcome) {
    case cddl::FlagParse::kOk: {
      if (!text.empty()) std::abort();
      // What is left is a tail of the arguments.
      const auto& rest = flags.Args();
      if (rest.size() > args.size()) std::abort();
      for (size_t i = 0; i < rest.size(); ++i)
        if (rest[i] != args[args.size() - rest.size() + i]) std::abort();
      if (log.stderrthreshold < 0 || log.stderrthreshold > 3) std::abort();
      break;
    }
    case cddl::FlagParse::kHelp:
      if (text != usage.str()) std::abort();
      break;
    case cddl::FlagParse::kError: {
      // A message line (the offending text is printed as given, line feeds
      // and all), then the listing.
      const std::string listing = usage.str();
      if (text.size() <= listing.size() + 1 || !text.ends_with(listing) ||
          text[text.size() - listing.size() - 1] != '\n')
        std::abort();
      break;
    }
  }
  if (cddl::ExitStatus(outcome) != (outcome == cddl::FlagParse::kError ? 2 : 0)) std::abort();
  return 0;
}

/*
 * Ties the logger's options to command-line flags. Switches and the directory are handed over as
 * plain pointers, while numbers, severities, module lists and trace locations pass through small
 * parsers. The parsers return false for text they refuse and store nothing before the whole text
 * has passed, so a refused value leaves the option as it was.
 */
#include "conf/log_flags.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "common/numbers.h"
#include "conf/flags.h"

namespace cddl {
namespace {

bool ParseInt32(std::string_view text, int* out) {
  auto value = ParseInt64(text);
  // The range is checked before narrowing, so 2147483648 is refused instead of turning into a
  // negative number.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return false;
  *out = static_cast<int>(*value);
  return true;
}

// A severity by name (any case) or by number 0 to 3.
bool ParseSeverity(std::string_view text, int* out) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The index of a matching name is the severity's number; text that matches no name falls through
  // to the numeric form.
  for (size_t i = 0; i < kSeverityNames.size(); ++i) {
    if (upper == kSeverityNames[i]) {
      *out = static_cast<int>(i);
      return true;
    }
  }
  int number = 0;
  if (!ParseInt32(text, &number) || number < 0 || number > 3) return false;
  *out = number;
  return true;
}

// "pattern=N,pattern=N"; empty entries are skipped, N is not negative.
bool ParseModuleSpec(std::string_view text,
                     std::vector<std::pair<std::string, int>>* entries) {
  // Entries gather in a local list, so that a bad one late in the text leaves the caller's list
  // untouched. "a=1,,b=2" gives (a, 1) and (b, 2).
  std::vector<std::pair<std::string, int>> parsed;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view entry = text.substr(0, comma);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    if (entry.empty()) continue;
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    int level = 0;
    if (!ParseInt32(entry.substr(equals + 1), &level) || level < 0) return false;
    parsed.emplace_back(std::string(entry.substr(0, equals)), level);
  }
  if (entries != nullptr) *entries = std::move(parsed);
  return true;
}

// "file:N" with a file name holding a dot and a positive line; or empty.
bool ParseTraceLocation(std::string_view text) {
  if (text.empty()) return true;
  size_t colon = text.find(':');
  // Exactly one colon is allowed, so "a.cc:10" passes and "a.cc:1:2" does not.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    return false;
  if (text.substr(0, colon).find('.') == std::string_view::npos) return false;
  int line = 0;
  return ParseInt32(text.substr(colon + 1), &line) && line > 0;
}

}  // namespace

// The setters keep references to `options`, and the default texts are taken from its values at
// this call, so other defaults must be set beforehand.
void RegisterLogFlags(FlagSet& flags, LogOptions& options) {
  flags.Bool("logtostderr", &options.logtostderr, "log to standard error instead of files");
  flags.Bool("alsologtostderr", &options.alsologtostderr,
             "log to standard error as well as files");
  flags.Value(
      "v", [&options](std::string_view text) { return ParseInt32(text, &options.v); },
      std::to_string(options.v), "0", "log level for V logs");
  flags.Value(
      "stderrthreshold",
      [&options](std::string_view text) { return ParseSeverity(text, &options.stderrthreshold); },
      std::to_string(options.stderrthreshold), "0",
      "logs at or above this threshold go to stderr");
  flags.Value(
      "vmodule",
      [&options](std::string_view text) {
        // The levels are replaced before the text is kept, so the two stay in step; a later value
        // of the flag replaces the list and does not add to it.
        if (!ParseModuleSpec(text, &options.vmoduleLevels)) return false;
        options.vmodule = text;
        return true;
      },
      options.vmodule, "", "comma-separated list of pattern=N settings for file-filtered logging");
  flags.Value(
      "log_backtrace_at",
      [&options](std::string_view text) {
        if (!ParseTraceLocation(text)) return false;
        options.logBacktraceAt = text;
        return true;
      },
      options.logBacktraceAt, "", "when logging hits line file:N, emit a stack trace");
  flags.String("log_dir", &options.logDir, "If non-empty, write log files in this directory");
}

}  // namespace cddl

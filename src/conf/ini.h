// The INI reader behind the configuration file.
//
// Syntax, line by line (a line ends at a line feed and is stripped of
// surrounding white space, a carriage return included):
//   - a byte-order mark at the start of the file is skipped; empty lines too;
//   - "#" or ";" as the first character makes a comment line; a "#" later in
//     a line belongs to the value;
//   - "[name]" opens a section (name stripped, case-sensitive); opening it
//     again continues it; lines before the first header belong to DEFAULT;
//   - anything else is "key = value" or "key : value", split at the first
//     separator. A key may be quoted with ", """ or ` and may then hold "="
//     and ":". A key "-" becomes "#1", "#2", ... counted within its section.
//     A value starting with ` is the text up to the last ` of the line; a
//     value longer than five characters starting with """ is the text up to
//     the last """. Any other value is literal, double quotes included.
//
// Lookups fall back from a dotted section to the section named by the text
// before its last dot (when that section exists), and replace %(name)s
// references, looking in DEFAULT first, then in the section the key was
// found in, for at most 200 rounds.
//
// Every failure throws cddl::Error with its message text.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/numbers.h"

// The fuzz build lowers the bound below so that values near it stay cheap
// to build a million times over; the logic is the same.
#ifndef CDDL_INI_MAX_RESOLVED_LENGTH
#define CDDL_INI_MAX_RESOLVED_LENGTH (1 << 20)
#endif

namespace cddl {

class IniFile {
 public:
  static constexpr std::string_view kDefaultSection = "DEFAULT";
  // Rounds of %(name)s replacement per value.
  static constexpr int kMaxReferenceRounds = 200;
  // The longest value that reference replacement may produce: a value that
  // refers to itself twice doubles every round and would otherwise exhaust
  // memory long before the last round.
  static constexpr size_t kMaxResolvedLength = CDDL_INI_MAX_RESOLVED_LENGTH;

  // Reads and parses a file. Throws "open PATH: REASON" or "read PATH:
  // REASON" when it cannot be read, and the syntax errors of Parse.
  static IniFile Load(const std::string& path);
  // Parses text. Throws "could not parse line: %s" (the stripped line) or
  // "empty section name not allowed" (a key line after "[]").
  static IniFile Parse(std::string_view text);

  // The value of `key` in `section` (empty means DEFAULT), with fallback and
  // references applied. Throws "section '%s' not found" when the section
  // does not exist, "key '%s' not found" when neither it nor a section it
  // falls back on has the key, and an error naming section and key when
  // replacement would exceed kMaxResolvedLength.
  std::string GetValue(std::string_view section, std::string_view key) const;
  // GetValue, but nullopt where GetValue reports a missing section or key.
  std::optional<std::string> TryGetValue(std::string_view section, std::string_view key) const;
  // GetValue read as an integer or a boolean; a value of the wrong type
  // throws "config [section].key: " and DescribeNumberError's text.
  int64_t Int64(std::string_view section, std::string_view key) const;
  bool Bool(std::string_view section, std::string_view key) const;

  bool HasSection(std::string_view section) const;
  // Section names in the order of their first appearance; DEFAULT first.
  std::vector<std::string> SectionNames() const;
  // The section's own keys in the order of their first appearance, without
  // fallback. Throws "section '%s' not found".
  std::vector<std::string> KeyNames(std::string_view section) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, size_t> index;  // key -> entries slot
    int64_t dashKeys = 0;                            // "-" keys numbered so far
    const std::string* Find(std::string_view key) const;
    void Set(std::string key, std::string value);
  };

  IniFile();
  const Section* FindSection(std::string_view name) const;
  // The section that holds the key, itself or one it falls back on.
  const Section* FindHolder(const Section& section, std::string_view key) const;
  Section& OpenSection(const std::string& name);
  void ParseLine(std::string_view line, Section*& current, bool& inEmptySection);
  std::string Resolve(const Section& section, std::string_view key,
                      std::string value) const;

  std::deque<Section> sections_;  // stable addresses while parsing
  std::unordered_map<std::string, size_t> sectionIndex_;
};

}  // namespace cddl

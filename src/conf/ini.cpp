/*
 * Reads INI text into sections that keep both file order and a hash index, then answers lookups
 * with fallback and reference replacement. Loading reads the whole file and parses it line by
 * line, carrying the current section from one line to the next. A lookup first finds the section
 * that holds the key, then expands the raw value against DEFAULT and that holder. Values are
 * stored unexpanded, so a reference may name a key that stands later in the file. The typed
 * getters convert the expanded text.
 */
#include "conf/ini.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/error.h"

namespace cddl {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The name a section goes by in messages; the empty name is DEFAULT.
std::string_view SectionLabel(std::string_view section) {
  return section.empty() ? IniFile::kDefaultSection : section;
}

// Returns a view into the argument, so the caller's text must outlive it; text that is all white
// space gives an empty view.
std::string_view Strip(std::string_view text) {
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kSpace);
  return text.substr(begin, end - begin + 1);
}

// The operating system's reason in the lower-case form of "open PATH:
// no such file or directory".
std::string SystemReason(int error) {
  std::string reason = std::strerror(error);
  // The first letter is lowered unless a second capital follows, so "No such file" becomes "no
  // such file" while a reason that begins with an acronym keeps its spelling.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z')))
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

std::string ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(fmt::format("open {}: {}", path, SystemReason(errno)));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has transferred nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close() may overwrite it before the message is built.
      int error = errno;
      ::close(fd);
      throw Error(fmt::format("read {}: {}", path, SystemReason(error)));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  // Nothing was written, so a failing close loses nothing.
  ::close(fd);
  return content;
}

// The leftmost %(name)s reference: "%(", at least one character other than
// ")", then ")s". Each failed candidate lets the scan resume after the ")"
// it stopped at, as no earlier start can succeed: the scan stays linear.
std::optional<std::pair<size_t, size_t>> FindReference(std::string_view value) {
  // The result is a position and a length. In "%()s %(a)s" the first candidate has no name and is
  // passed over; the scan goes on after its ")" and returns {5, 5}.
  size_t from = 0;
  while (true) {
    size_t start = value.find("%(", from);
    if (start == std::string_view::npos) return std::nullopt;
    size_t close = value.find(')', start + 2);
    if (close == std::string_view::npos) return std::nullopt;
    if (close > start + 2 && close + 1 < value.size() && value[close + 1] == 's')
      return std::pair{start, close + 2 - start};
    from = close + 1;
  }
}

// The key a reference names: all leading "%" and "(" and all trailing ")"
// and "s" removed, so "%(pass)s" names "pa".
std::string_view ReferenceName(std::string_view reference) {
  size_t begin = reference.find_first_not_of("%(");
  if (begin == std::string_view::npos) return {};
  size_t end = reference.find_last_not_of(")s");
  // A name made up of the trimmed characters alone, as in "%(s)s", leaves nothing between the two
  // ends and gives the empty name.
  if (end == std::string_view::npos || end < begin) return {};
  return reference.substr(begin, end - begin + 1);
}

}  // namespace

// The pointer refers into the entries vector, so a later Set() on this section may invalidate it.
const std::string* IniFile::Section::Find(std::string_view key) const {
  auto it = index.find(std::string(key));
  return it == index.end() ? nullptr : &entries[it->second].second;
}

void IniFile::Section::Set(std::string key, std::string value) {
  // The current size is the slot a new entry will take, so index and entries stay in step as long
  // as both are changed here. A duplicate key keeps its first position and takes the last value.
  auto [it, inserted] = index.try_emplace(key, entries.size());
  if (inserted)
    entries.emplace_back(std::move(key), std::move(value));
  else
    entries[it->second].second = std::move(value);
}

// DEFAULT is opened before anything else and so sits at the front; Parse and Resolve rely on
// finding it there, even for empty text.
IniFile::IniFile() { OpenSection(std::string(kDefaultSection)); }

IniFile IniFile::Load(const std::string& path) { return Parse(ReadWholeFile(path)); }

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  Section* current = &file.sections_.front();
  bool inEmptySection = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line feed; then the rest of the text is taken and removed, which
    // ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    file.ParseLine(Strip(line), current, inEmptySection);
  }
  return file;
}

void IniFile::ParseLine(std::string_view line, Section*& current, bool& inEmptySection) {
  if (line.empty() || line[0] == '#' || line[0] == ';') return;
  // A line that starts with "[" but doesn't end in "]" is no header and goes on to be read as a
  // key line.
  if (line[0] == '[' && line.back() == ']') {
    std::string name(Strip(line.substr(1, line.size() - 2)));
    // An empty header isn't an error by itself. The flag makes the next key line fail, unless a
    // named header comes first and clears it.
    inEmptySection = name.empty();
    if (!inEmptySection) current = &OpenSection(name);
    return;
  }
  if (inEmptySection) throw Error("empty section name not allowed");
  auto fail = [&] { return Error(fmt::format("could not parse line: {}", line)); };

  std::string key;
  size_t separator;
  std::string_view keyQuote;
  if (line[0] == '"')
    keyQuote = line.size() >= 6 && line.starts_with("\"\"\"") ? "\"\"\"" : "\"";
  else if (line[0] == '`')
    keyQuote = "`";
  if (!keyQuote.empty()) {
    size_t close = line.find(keyQuote, keyQuote.size());
    if (close == std::string_view::npos) throw fail();
    // The search starts at the closing quote, so separators inside the quotes belong to the key:
    // "a=b" = c, with the quotes, gives the key a=b and the value c.
    separator = line.find_first_of("=:", close);
    if (separator == std::string_view::npos) throw fail();
    key = line.substr(keyQuote.size(), close - keyQuote.size());
  } else {
    separator = line.find_first_of("=:");
    // A separator in first place would mean an empty key. As the line is already stripped, any
    // other position leaves at least one visible character.
    if (separator == std::string_view::npos || separator == 0) throw fail();
    key = Strip(line.substr(0, separator));
  }
  if (key == "-") key = fmt::format("#{}", ++current->dashKeys);

  std::string_view rest = Strip(line.substr(separator + 1));
  std::string_view value = rest;
  if (rest.starts_with('`')) {
    // If the last backquote is also the first, the value isn't closed on this line. Otherwise what
    // follows the last one is dropped.
    size_t close = rest.rfind('`');
    if (close == 0) throw fail();
    value = rest.substr(1, close - 1);
  } else if (rest.size() > 5 && rest.starts_with("\"\"\"")) {
    size_t close = rest.rfind("\"\"\"");
    // A position below 3 means that the quotes found are the opening ones or overlap them, as in
    // four quotes followed by text. Six quotes in a row give position 3 and an empty value.
    if (close < 3) throw fail();
    value = rest.substr(3, close - 3);
  }
  current->Set(std::move(key), std::string(value));
}

IniFile::Section& IniFile::OpenSection(const std::string& name) {
  auto [it, inserted] = sectionIndex_.try_emplace(name, sections_.size());
  // Growing the deque at its end leaves existing sections where they are, so the reference
  // returned here and the parser's current section stay valid.
  if (inserted) sections_.emplace_back().name = name;
  return sections_[it->second];
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  auto it = sectionIndex_.find(std::string(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

bool IniFile::HasSection(std::string_view section) const {
  return FindSection(section.empty() ? kDefaultSection : section) != nullptr;
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view name) const {
  const Section* section = FindSection(name.empty() ? kDefaultSection : name);
  if (section == nullptr) throw Error(fmt::format("section '{}' not found", name));
  std::vector<std::string> keys;
  keys.reserve(section->entries.size());
  for (const auto& [key, value] : section->entries) keys.push_back(key);
  return keys;
}

const IniFile::Section* IniFile::FindHolder(const Section& start, std::string_view key) const {
  const Section* section = &start;
  while (section != nullptr && section->Find(key) == nullptr) {
    // Each step cuts the name at its last dot, so the loop ends: a.b.c is followed by a.b and then
    // a. A missing section in between stops the search, so without [a.b] the keys of [a] aren't
    // reached. An undotted name doesn't fall back to DEFAULT.
    size_t dot = section->name.rfind('.');
    section = dot == std::string::npos
                  ? nullptr
                  : FindSection(std::string_view(section->name).substr(0, dot));
  }
  return section;
}

std::string IniFile::GetValue(std::string_view name, std::string_view key) const {
  if (name.empty()) name = kDefaultSection;
  const Section* section = FindSection(name);
  if (section == nullptr) throw Error(fmt::format("section '{}' not found", name));
  const Section* holder = FindHolder(*section, key);
  if (holder == nullptr) throw Error(fmt::format("key '{}' not found", key));
  return Resolve(*holder, key, *holder->Find(key));
}

std::optional<std::string> IniFile::TryGetValue(std::string_view name,
                                                std::string_view key) const {
  const Section* section = FindSection(name.empty() ? kDefaultSection : name);
  if (section == nullptr) return std::nullopt;
  const Section* holder = FindHolder(*section, key);
  if (holder == nullptr) return std::nullopt;
  // Absence is what nullopt stands for; a value that grows too large while being resolved still
  // throws.
  return Resolve(*holder, key, *holder->Find(key));
}

// Each round takes the leftmost reference and replaces all its occurrences, then scans the new
// text again, so replacements may contain references themselves. With host = db in DEFAULT,
// "%(host)s:%(host)s/x" becomes "db:db/x" in one round. Keys that refer to each other in a circle
// stop at the round limit with whatever text they have then.
std::string IniFile::Resolve(const Section& section, std::string_view key,
                             std::string value) const {
  const Section& defaults = sections_.front();
  for (int round = 0; round < kMaxReferenceRounds; ++round) {
    auto found = FindReference(value);
    if (!found) break;
    const std::string reference = value.substr(found->first, found->second);
    std::string_view name = ReferenceName(reference);
    const std::string* replacement = defaults.Find(name);
    if (replacement == nullptr) replacement = section.Find(name);
    // A name found in neither section is replaced by empty text instead of raising an error.
    static const std::string kNothing;
    if (replacement == nullptr) replacement = &kNothing;
    // A reference to exactly itself stays as it is in every further round.
    if (*replacement == reference) break;

    // Replace every occurrence, left to right, refusing a result that grows
    // past the bound before building it.
    size_t occurrences = 0;
    // The count is at least one, because the reference was just found, so the division below can't
    // be by zero.
    for (size_t at = found->first; at != std::string::npos;
         at = value.find(reference, at + reference.size()))
      ++occurrences;
    if (replacement->size() > reference.size()) {
      size_t growth = (replacement->size() - reference.size());
      // Dividing the room left avoids a product that could overflow, and the min() keeps the
      // subtraction from wrapping when the value is already over the bound. With 6 bytes of room
      // and 2 occurrences, each may grow by 3; a growth of 4 throws.
      if (growth > (kMaxResolvedLength - std::min(value.size(), kMaxResolvedLength)) / occurrences)
        throw Error(fmt::format(
            "[{}] {}: value grows beyond {} bytes while replacing %(name)s references",
            section.name, key, kMaxResolvedLength));
    }
    std::string next;
    next.reserve(value.size() - occurrences * reference.size() +
                 occurrences * replacement->size());
    size_t copied = 0;
    for (size_t at = found->first; at != std::string::npos;
         at = value.find(reference, at + reference.size())) {
      // Copies the stretch between the previous occurrence and this one; the append after the loop
      // adds the tail.
      next.append(value, copied, at - copied);
      next += *replacement;
      copied = at + reference.size();
    }
    next.append(value, copied);
    value = std::move(next);
  }
  return value;
}

int64_t IniFile::Int64(std::string_view section, std::string_view key) const {
  std::string value = GetValue(section, key);
  NumberError error;
  auto number = ParseInt64(value, &error);
  // The message names the section that was asked for, even if the value came from one it falls
  // back on.
  if (!number) throw Error(fmt::format("config [{}].{}: {}", SectionLabel(section), key,
                                       DescribeNumberError(value, error)));
  return *number;
}

bool IniFile::Bool(std::string_view section, std::string_view key) const {
  std::string value = GetValue(section, key);
  auto flag = ParseBool(value);
  // ParseBool gives no reason for a refusal, so it is reported as a syntax error.
  if (!flag)
    throw Error(fmt::format("config [{}].{}: {}", SectionLabel(section), key,
                            DescribeNumberError(value, NumberError::kSyntax)));
  return *flag;
}

}  // namespace cddl

/*
 * Matches command-line arguments against a table of registered options and stores each value
 * through the setter kept with its option. The three registering methods wrap a target or a reader
 * in such a setter and feed one map, so parsing and the usage listing work from the same entries.
 * Options must be registered before parsing, as a name missing from the map ends the run of
 * options with an error. Parsing steps through the arguments with a shared position until a step
 * reports the end, and a failure prints its message ahead of the listing.
 */
#include "conf/flags.h"

#include <fmt/format.h>

#include <ostream>
#include <stdexcept>

#include "common/numbers.h"

namespace cddl {
namespace {

// A default string in the listing, quoted with escapes like an error text.
std::string QuoteDefault(std::string_view text) {
  std::string out = "\"";
  // Reading bytes as unsigned keeps those from 0x80 up out of the control-character branch, so
  // UTF-8 text passes through unchanged; a byte such as 0x1b comes out as \x1b.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int ExitStatus(FlagParse outcome) { return outcome == FlagParse::kError ? 2 : 0; }

FlagSet::FlagSet(std::string program) : program_(std::move(program)) {}

void FlagSet::Add(std::string name, Flag flag) {
  // The name is copied into the map, not moved, because the error text below still needs it.
  if (!flags_.emplace(name, std::move(flag)).second)
    throw std::logic_error("option registered twice: -" + name);
}

void FlagSet::String(std::string name, std::string* target, std::string usage) {
  // The default is copied now, since parsing overwrites the target and a listing printed after
  // that must still show the original.
  std::string defaultText = *target;
  bool showDefault = !defaultText.empty();
  Add(std::move(name),
      Flag{Kind::kString,
           [target](std::string_view text) {
             *target = text;
             return true;
           },
           std::move(defaultText), showDefault, std::move(usage)});
}

void FlagSet::Bool(std::string name, bool* target, std::string usage) {
  // The initial value doubles as the "show default" switch: a flag that starts out true is listed
  // with "(default true)", one that starts out false without a default.
  bool initial = *target;
  Add(std::move(name), Flag{Kind::kBool,
                            [target](std::string_view text) {
                              auto value = ParseBool(text);
                              if (!value) return false;
                              *target = *value;
                              return true;
                            },
                            initial ? "true" : "false", initial, std::move(usage)});
}

void FlagSet::Value(std::string name, std::function<bool(std::string_view)> set,
                    std::string defaultText, std::string zeroText, std::string usage) {
  bool showDefault = defaultText != zeroText;
  Add(std::move(name), Flag{Kind::kValue, std::move(set), std::move(defaultText),
                            showDefault, std::move(usage)});
}

// Returns kError so that a caller can report and set its outcome in one statement.
FlagParse FlagSet::Fail(const std::string& message, std::ostream& err) const {
  err << message << "\n";
  PrintUsage(err);
  return FlagParse::kError;
}

FlagParse FlagSet::Parse(std::span<const std::string> args, std::ostream& err) {
  // Cleared first so that a second Parse doesn't keep the previous leftovers. They are filled in
  // again only on kOk; after help or an error Args() is empty, while options read before that
  // point keep their new values.
  rest_.clear();
  size_t next = 0;
  FlagParse outcome = FlagParse::kOk;
  while (ParseOne(args, &next, &outcome, err)) {
  }
  if (outcome == FlagParse::kOk) rest_.assign(args.begin() + next, args.end());
  err.flush();
  return outcome;
}

bool FlagSet::ParseOne(std::span<const std::string> args, size_t* next,
                       FlagParse* outcome, std::ostream& err) {
  if (*next >= args.size()) return false;
  const std::string& arg = args[*next];
  // An empty argument, a lone "-" or a plain word ends the options without being consumed, so it
  // becomes the first entry of Args(); the outcome stays kOk.
  if (arg.size() < 2 || arg[0] != '-') return false;
  size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the options
      // The "--" itself is consumed and doesn't appear in Args().
      ++*next;
      return false;
    }
  }
  std::string_view name = std::string_view(arg).substr(dashes);
  // Refuses forms such as "---c" and "-=x", which have no usable name after the dashes.
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    *outcome = Fail(fmt::format("bad flag syntax: {}", arg), err);
    return false;
  }
  ++*next;

  // "=" can not be the first character of a name, so the search starts
  // after it.
  bool hasValue = false;
  std::string_view value;
  if (size_t equals = name.find('=', 1); equals != std::string_view::npos) {
    // The value has to be cut before the name is shortened, as both are views of the same
    // argument. The first "=" splits, so "-c=a=b" gives the name "c" and the value "a=b".
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
    hasValue = true;
  }

  auto it = flags_.find(name);
  if (it == flags_.end()) {
    // Help is tested after the lookup has failed, so a registered option called "h" or "help"
    // takes precedence over the built-in listing.
    if (name == "help" || name == "h") {
      PrintUsage(err);
      *outcome = FlagParse::kHelp;
    } else {
      *outcome = Fail(fmt::format("flag provided but not defined: -{}", name), err);
    }
    return false;
  }
  const Flag& flag = it->second;

  if (flag.kind == Kind::kBool) {
    // A bare boolean means true and leaves the next argument alone: in "-list false" the word
    // "false" is no value but the first argument that ends the options.
    if (!flag.set(hasValue ? value : "true")) {
      *outcome = Fail(
          fmt::format("invalid boolean value {} for -{}: parse error", QuoteDefault(value), name),
          err);
      return false;
    }
    return true;
  }
  // Any other option takes a value, which may be the next argument, even one
  // that looks like an option.
  if (!hasValue && *next < args.size()) {
    value = args[*next];
    ++*next;
    hasValue = true;
  }
  // Reached when the option is the last argument and has no "=". The form "-c=" does have a value,
  // the empty text, and so neither fails here nor takes the next argument.
  if (!hasValue) {
    *outcome = Fail(fmt::format("flag needs an argument: -{}", name), err);
    return false;
  }
  // String options accept any text, so a refusal here comes from the reader given to Value().
  if (!flag.set(value)) {
    *outcome = Fail(
        fmt::format("invalid value {} for flag -{}: parse error", QuoteDefault(value), name), err);
    return false;
  }
  return true;
}

void FlagSet::PrintUsage(std::ostream& out) const {
  out << "Usage of " << program_ << ":\n";
  for (const auto& [name, flag] : flags_) {
    std::string line = "  -" + name;
    switch (flag.kind) {
      case Kind::kBool: break;
      case Kind::kString: line += " string"; break;
      case Kind::kValue: line += " value"; break;
    }
    // A one-letter boolean keeps its usage on the same line; everything
    // else goes on the next, indented so that 4- and 8-column tab stops
    // both align.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    // Line breaks inside a usage text get the same indentation as its first line, which keeps a
    // longer description in one column.
    for (char c : flag.usage) line += c == '\n' ? std::string("\n    \t") : std::string(1, c);
    if (flag.showDefault) {
      if (flag.kind == Kind::kString)
        line += fmt::format(" (default {})", QuoteDefault(flag.defaultText));
      else
        line += fmt::format(" (default {})", flag.defaultText);
    }
    out << line << "\n";
  }
}

}  // namespace cddl

// The command-line option parser: single-dash options ("-c path",
// "-c=path"; "--c" is accepted too), a lone "--" ends the options, and
// parsing stops at the first argument that is not an option ("-" alone is
// none). Boolean options take no separate value ("-logtostderr",
// "-logtostderr=false").
//
// Parse reports failures the conventional way: the message line and then
// the usage listing on the given stream; "-h", "-help" and "--help" print
// the listing alone. The caller turns the outcome into an exit status with
// ExitStatus, so tests can run the parser without leaving the process.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cddl {

enum class FlagParse {
  kOk,
  kHelp,   // help was asked for: the listing was printed
  kError,  // a message and the listing were printed
};

// 0 for kOk and kHelp, 2 for kError.
int ExitStatus(FlagParse outcome);

class FlagSet {
 public:
  // `program` heads the listing: "Usage of PROGRAM:".
  explicit FlagSet(std::string program);

  // Registers an option whose default is the target's current value. The
  // target must outlive Parse. Registering a name twice is a programming
  // error and throws std::logic_error.
  void String(std::string name, std::string* target, std::string usage);
  void Bool(std::string name, bool* target, std::string usage);
  // An option with its own reader, listed with the type word "value".
  // `set` stores a text or returns false when it is not acceptable;
  // `defaultText` and `zeroText` are the default and the zero value as the
  // listing renders them: a default equal to the zero is not shown.
  void Value(std::string name, std::function<bool(std::string_view)> set,
             std::string defaultText, std::string zeroText, std::string usage);

  // Parses the arguments after the program name. Messages and the listing
  // go to `err`.
  FlagParse Parse(std::span<const std::string> args, std::ostream& err);

  // "Usage of PROGRAM:" and every option sorted by name.
  void PrintUsage(std::ostream& out) const;

  // The arguments left after the options.
  const std::vector<std::string>& Args() const { return rest_; }

 private:
  enum class Kind { kBool, kString, kValue };
  struct Flag {
    Kind kind;
    std::function<bool(std::string_view)> set;
    std::string defaultText;
    bool showDefault;
    std::string usage;
  };

  void Add(std::string name, Flag flag);
  // One argument at `args[*next]`; advances *next past what it used.
  // Returns false when parsing ends there, with `outcome` set.
  bool ParseOne(std::span<const std::string> args, size_t* next, FlagParse* outcome,
                std::ostream& err);
  FlagParse Fail(const std::string& message, std::ostream& err) const;

  std::string program_;
  std::map<std::string, Flag, std::less<>> flags_;  // sorted for the listing
  std::vector<std::string> rest_;
};

}  // namespace cddl

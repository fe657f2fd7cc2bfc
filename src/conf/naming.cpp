/*
 * Turns a naming template into a list of literal and placeholder pieces once, then builds names by
 * joining those pieces with a table's source names. Letter case is applied last, to the finished
 * name, so literal text changes case too: "ODS_{table}" in lower case gives "ods_orders" for the
 * table "Orders".
 */
#include "conf/naming.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/text.h"

namespace cddl {
namespace {

std::string InCase(std::string name, NameCase letterCase) {
  // ASCII letters only: a byte of a multibyte character is left as it is.
  switch (letterCase) {
    case NameCase::kKeep: return name;
    case NameCase::kLower: return ToLowerAscii(name);
    case NameCase::kUpper: return ToUpperAscii(name);
  }
  return name;
}

}  // namespace

// Takes the parse result unchecked, so `placeholder` must be one of the four known names.
NameTemplate NameTemplate::Of(std::string_view placeholder) {
  std::string reason;
  return *Parse("{" + std::string(placeholder) + "}", reason);
}

std::optional<NameTemplate> NameTemplate::Parse(std::string_view text, std::string& reason) {
  static constexpr std::array<std::pair<std::string_view, Slot>, 4> kSlots = {{
      {"database", Slot::kDatabase},
      {"schema", Slot::kSchema},
      {"table", Slot::kTable},
      {"name", Slot::kName},
  }};
  NameTemplate parsed;
  parsed.text_ = text;
  size_t at = 0;
  while (at < text.size()) {
    size_t brace = text.find_first_of("{}", at);
    // Literal text runs up to the next brace, or to the end when there is none; the break then
    // keeps npos from being used as an index below.
    if (brace != at) {
      parsed.pieces_.push_back({Slot::kText, std::string(text.substr(at, brace - at))});
      if (brace == std::string_view::npos) break;
    }
    if (text[brace] == '}') {
      reason = "\"}\" without \"{\"";
      return std::nullopt;
    }
    // Looking for either brace catches an opening brace inside a placeholder: "{a{b}" is refused
    // at the second "{".
    size_t close = text.find_first_of("{}", brace + 1);
    if (close == std::string_view::npos || text[close] == '{') {
      reason = "\"{\" without \"}\"";
      return std::nullopt;
    }
    std::string_view placeholder = text.substr(brace + 1, close - brace - 1);
    auto slot = std::ranges::find(kSlots, placeholder, &std::pair<std::string_view, Slot>::first);
    if (slot == kSlots.end()) {
      reason = "unknown placeholder {" + std::string(placeholder) +
               "} (known: {database}, {schema}, {table}, {name})";
      return std::nullopt;
    }
    parsed.pieces_.push_back({slot->second, {}});
    at = close + 1;
  }
  // Only an empty text gets here without a piece, as other text has either added one or failed
  // above.
  if (parsed.pieces_.empty()) {
    reason = "the name is empty";
    return std::nullopt;
  }
  return parsed;
}

std::string NameTemplate::Fill(const SourceNames& names) const {
  std::string out;
  // The pieces are filled in one pass, so a brace inside a source name is plain text.
  for (const Piece& piece : pieces_) switch (piece.slot) {
      case Slot::kText: out += piece.text; break;
      case Slot::kDatabase: out += names.database; break;
      case Slot::kSchema: out += names.schema; break;
      case Slot::kTable: out += names.table; break;
      case Slot::kName: out += names.name; break;
    }
  return out;
}

std::optional<NameCase> ParseNameCase(std::string_view text) {
  if (text == "keep") return NameCase::kKeep;
  if (text == "lower") return NameCase::kLower;
  if (text == "upper") return NameCase::kUpper;
  return std::nullopt;
}

std::string TableNaming::Database(const SourceNames& names) const {
  return InCase(database.Fill(names), letterCase);
}

std::string TableNaming::Table(const SourceNames& names) const {
  return InCase(table.Fill(names), letterCase);
}

}  // namespace cddl

// What the scripts make of one source column. Each source kind's mapper
// maps its columns into this; every column line is rendered from it and
// the reports read it, so all outputs agree on one mapping. It holds
// values, never SQL text: rendering alone writes SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cddl {

// How a default's value is written in a Corvane column line.
enum class DefaultForm {
  kText,     // a text: DEFAULT "value", escaped for double quotes
  kLiteral,  // a literal or call the source wrote, as it stands: DEFAULT now()
};

struct MappedDefault {
  std::string value;
  DefaultForm form = DefaultForm::kText;

  bool operator==(const MappedDefault&) const = default;
};

// What the mapping changed that a person reviewing the migration must see.
enum MappingChange : uint32_t {
  kTypeFellBack = 1u << 0,       // a non-character type became STRING
  kFlinkTypeFellBack = 1u << 1,  // likewise in the Flink line only
  kNoSourcePrecision = 1u << 2,  // a decimal without precision was given one
  kPrecisionClamped = 1u << 3,
  kScaleCut = 1u << 4,
  kUnsignedWidened = 1u << 5,
  kDefaultDropped = 1u << 6,
  kDefaultRewritten = 1u << 7,
  kNullabilityChanged = 1u << 8,
};

// The aggregate slot of a Corvane column line.
enum class AggregateSlot : uint8_t { kNone, kEmpty, kSum };

// A decimal's precision and scale as the Corvane type has them.
struct DecimalDigits {
  uint64_t precision = 0;
  uint64_t scale = 0;
};

struct MappedColumn {
  // The source column's name and comment; they point into its record.
  std::string_view name;
  std::string_view comment;
  std::string type;  // the Corvane type
  // The Flink type; empty for a kind that writes no Flink jobs.
  std::string flinkType;
  bool nullable = true;  // of the Corvane line
  bool flinkNullable = true;
  // The aggregate slot of the Corvane line: ClickHouse's lines have one,
  // empty or SUM; the lines of other kinds have none.
  AggregateSlot aggregate = AggregateSlot::kNone;
  // The default the Corvane line writes; none for no clause.
  std::optional<MappedDefault> defaultValue;
  // The digits of a decimal Corvane type; none for other types.
  std::optional<DecimalDigits> decimal;
  // MappingChange bits.
  uint32_t changes = 0;
  // The section of the type rule that set the types; empty when the
  // kind's own mapping did.
  std::string_view typeRule;
};

}  // namespace cddl

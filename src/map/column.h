// What every kind's column mapper shares: the run's settings it reads, the
// start of a mapped column, Corvane's decimal limits, and the notes of what
// the mapping changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conf/config.h"
#include "model/column.h"
#include "model/mapped.h"
#include "model/table.h"

namespace cddl {

// The settings a mapper reads besides the column.
struct MapOptions {
  bool decimalV3 = false;
};

// A kind's column mapper: pure, safe to call from several threads at once.
// `table` is the selected table the column belongs to. Throws Error for a
// column the kind cannot carry over.
using ColumnMapper = MappedColumn (*)(const Table& table, const Column& column,
                                      const MapOptions& options);

// A mapped column with the record's name, comment and nullability (both
// lines nullable exactly when IS_NULLABLE is "YES"), for a mapper to fill in.
MappedColumn MappedOf(const Column& column);

// A decimal's precision cut to what Corvane takes, and its scale to fit.
DecimalDigits ClampDecimal(uint64_t precision, uint64_t scale, bool decimalV3);

// "DECIMAL(P, S)".
std::string DecimalTypeName(DecimalDigits digits);
// Makes `mapped` a decimal of `digits`: its Corvane type and its digits.
void SetDecimal(MappedColumn& mapped, DecimalDigits digits);

// What a kind knows of a source type, for the notes of its mapping.
struct SourceTypeHints {
  // Its natural target is a character string: STRING is no fallback.
  bool character = false;
  // An unsigned integer type: a wider target is no surprise but worth a note.
  bool unsignedInteger = false;
  // A decimal type, whose missing precision is worth a note.
  bool decimal = false;
};

// The usual words of character and decimal type names ("char", "text",
// "string", "enum", "set"; "numeric", "decimal") in any case, for the
// kinds whose type names hold nothing else of the kind.
SourceTypeHints CommonTypeHints(std::string_view dataType);

// Sets the type notes of a kind's mapping of `column`: a fallback to
// STRING of a type that is no character type, a decimal given a precision
// the source lacked, a clamped precision or cut scale, a widened unsigned
// type.
void NoteTypeChanges(MappedColumn& mapped, const Column& column, const SourceTypeHints& hints);

// Sets the notes every mapping shares, once the types are settled: a
// default dropped or written differently, a changed nullability.
void NoteDefaultAndNullability(MappedColumn& mapped, const Column& column);

}  // namespace cddl

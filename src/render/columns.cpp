/*
 * Builds the text of single column lines, appending to the caller's string; separators between
 * lines are left to the caller.
 */
#include "render/columns.h"

#include "common/quote.h"

namespace cddl {
namespace {

// Text is quoted and escaped, any other form goes in as it stands: the value 0 gives DEFAULT "0"
// as text and DEFAULT 0 otherwise.
void AppendDefaultClause(std::string& out, const MappedColumn& column) {
  if (!column.defaultValue) return;
  const MappedDefault& value = *column.defaultValue;
  if (value.form == DefaultForm::kText) {
    out += "DEFAULT \"";
    AppendDoubleQuotedEscaped(out, value.value);
    out += '"';
  } else {
    out += "DEFAULT ";
    out += value.value;
  }
}

}  // namespace

std::string DefaultClause(const MappedColumn& column) {
  std::string clause;
  AppendDefaultClause(clause, column);
  return clause;
}

void AppendCorvaneColumnLine(std::string& out, const MappedColumn& column) {
  out += "  ";
  AppendQuotedName(out, column.name);
  out += ' ';
  out += column.type;
  if (column.aggregate != AggregateSlot::kNone) {
    out += ' ';
    // Only kSum writes a word; another slot adds just the space.
    if (column.aggregate == AggregateSlot::kSum) out += "SUM";
  }
  out += column.nullable ? " NULL " : " NOT NULL ";
  AppendDefaultClause(out, column);
  out += " COMMENT \"";
  AppendEncodedComment(out, column.comment);
  out += '"';
}

void AppendFlinkColumnLine(std::string& out, const MappedColumn& column) {
  // Nothing is appended here, so a caller joining lines must add no separator for such a column.
  if (column.flinkType.empty()) return;
  out += "  ";
  AppendQuotedName(out, column.name);
  out += ' ';
  out += column.flinkType;
  out += column.flinkNullable ? " NULL" : " NOT NULL";
}

}  // namespace cddl

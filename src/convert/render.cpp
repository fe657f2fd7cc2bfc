/*
 * Writes column lines from mapped columns by appending to the caller's string, without a trailing
 * comma or line break, which are left to the caller. The two Format functions map a column through
 * the provider directly, so type rules do not apply to their lines.
 */
#include "convert/render.h"

#include "common/quote.h"

namespace cddl {

void AppendCorvaneColumnLine(std::string& out, const MappedColumn& column) {
  out += "  ";
  AppendQuotedName(out, column.name);
  out += ' ';
  out += column.type;
  if (column.aggregate) {
    out += ' ';
    out += *column.aggregate;
  }
  // The blank after NULL stays even without a default, giving "NULL  COMMENT" with two blanks.
  out += column.nullable ? " NULL " : " NOT NULL ";
  out += column.defaultClause;
  out += " COMMENT \"";
  AppendEncodedComment(out, column.comment);
  out += '"';
}

void AppendFlinkColumnLine(std::string& out, const MappedColumn& column) {
  // Returns before touching `out`, so FormatFlinkColumnDef gives an empty string here.
  if (column.flinkType.empty()) return;
  out += "  ";
  AppendQuotedName(out, column.name);
  out += ' ';
  out += column.flinkType;
  out += column.flinkNullable ? " NULL" : " NOT NULL";
}

std::string FormatCorvaneColumnDef(const IDBSourceProvider& provider, const Table& table,
                                   const Column& column) {
  std::string line;
  AppendCorvaneColumnLine(line, provider.Map(table, column));
  return line;
}

std::string FormatFlinkColumnDef(const IDBSourceProvider& provider, const Table& table,
                                 const Column& column) {
  std::string line;
  AppendFlinkColumnLine(line, provider.Map(table, column));
  return line;
}

}  // namespace cddl

#include "convert/mapping_report.h"

#include <fmt/format.h>

#include <cctype>
#include <unordered_set>

#include "convert/base.h"
#include "convert/corvane.h"

namespace cddl {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool IsDecimalType(std::string_view dataType) {
  std::string type = Lower(dataType);
  return Contains(type, "numeric") || Contains(type, "decimal") || Contains(type, "number");
}

// The type as the catalog gave it: the full type text where the source has
// one, else the type name with the length or precision that goes with it.
std::string SourceType(const Column& column) {
  if (!column.COLUMN_TYPE.empty()) return column.COLUMN_TYPE;
  std::string type = column.DATA_TYPE;
  std::string lower = Lower(type);
  if (type == "ARRAY" || type == "USER-DEFINED") {
    if (!column.UDT_NAME.empty()) type += " " + column.UDT_NAME;
  } else if (column.CHARACTER_MAXIMUM_LENGTH > 0 &&
             (Contains(lower, "char") || Contains(lower, "bit"))) {
    type += fmt::format("({})", column.CHARACTER_MAXIMUM_LENGTH);
  } else if (column.NUMERIC_PRECISION > 0 && IsDecimalType(type)) {
    type += fmt::format("({},{})", column.NUMERIC_PRECISION, column.NUMERIC_SCALE);
  }
  return type;
}

// Types whose natural target is a character string: only other types
// landing on STRING are a fallback worth a note.
bool IsCharacterType(std::string_view dataType) {
  std::string type = Lower(dataType);
  return Contains(type, "char") || Contains(type, "text") || Contains(type, "string") ||
         Contains(type, "clob") || type.starts_with("enum") || type == "set" ||
         type == "long";
}

bool IsUnsignedType(std::string_view sourceType) {
  std::string type = Lower(sourceType);
  return Contains(type, "unsigned") || type.starts_with("uint") ||
         type.starts_with("nullable(uint");
}

// What a column line of a script says: "  <name> <type> [NULL|NOT NULL]
// [DEFAULT <value>] [COMMENT "..."]".
struct ColumnLine {
  std::string type;
  std::string_view nullClause;  // empty when the line has none
  std::optional<std::string> defaultValue;
};

bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

ColumnLine ParseColumnLine(std::string_view line) {
  ColumnLine out;
  size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return out;
  // The name: between backquotes (doubled inside), or up to a blank.
  if (line[i] == '`') {
    for (++i; i < line.size(); ++i)
      if (line[i] == '`' && (++i >= line.size() || line[i] != '`')) break;
  } else {
    i = line.find(' ', i);
    if (i == std::string_view::npos) return out;
  }
  std::string_view rest = line.substr(std::min(i + 1, line.size()));

  // The type runs to the first clause outside brackets.
  int depth = 0;
  size_t end = 0;
  for (; end < rest.size(); ++end) {
    char c = rest[end];
    if (c == '(' || c == '<') ++depth;
    if (c == ')' || c == '>') --depth;
    if (depth == 0 && c == ' ') {
      std::string_view tail = rest.substr(end + 1);
      if (StartsWithWord(tail, "NULL") || tail.starts_with("NOT NULL") ||
          StartsWithWord(tail, "COMMENT") || StartsWithWord(tail, "DEFAULT") || tail.empty() ||
          tail[0] == ' ')
        break;
    }
  }
  out.type = std::string(rest.substr(0, end));
  rest = rest.substr(end);

  auto skipBlanks = [&] {
    size_t at = rest.find_first_not_of(' ');
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at);
  };
  skipBlanks();
  if (rest.starts_with("NOT NULL")) out.nullClause = "NOT NULL";
  else if (StartsWithWord(rest, "NULL")) out.nullClause = "NULL";
  rest = rest.substr(out.nullClause.size());
  skipBlanks();
  if (!StartsWithWord(rest, "DEFAULT")) return out;
  rest = rest.substr(7);
  skipBlanks();
  std::string value;
  if (rest.starts_with('"')) {
    for (size_t k = 1; k < rest.size() && rest[k] != '"'; ++k) {
      if (rest[k] == '\\' && k + 1 < rest.size()) ++k;
      value += rest[k];
    }
  } else {
    value = std::string(rest.substr(0, rest.find(' ')));
  }
  out.defaultValue = std::move(value);
  return out;
}

// A source default without its quotes and a PostgreSQL-style cast, for
// telling a rewritten default from the same value written anew.
std::string PlainDefault(std::string_view value) {
  if (value.starts_with('\'')) {
    size_t cast = value.rfind("'::");
    if (cast != std::string_view::npos && cast > 0) value = value.substr(0, cast + 1);
    if (value.size() >= 2 && value.ends_with('\'')) {
      std::string out;
      std::string_view inner = value.substr(1, value.size() - 2);
      for (size_t k = 0; k < inner.size(); ++k) {
        out += inner[k];
        if (inner[k] == '\'' && k + 1 < inner.size() && inner[k + 1] == '\'') ++k;
      }
      return out;
    }
  }
  return std::string(value);
}

// DECIMAL(p, s) of a target type: precision and scale, or nothing.
std::optional<std::pair<uint64_t, uint64_t>> DecimalOf(std::string_view type) {
  std::string lower = Lower(type);
  if (!lower.starts_with("decimal")) return std::nullopt;
  size_t open = lower.find('(');
  if (open == std::string::npos) return std::nullopt;
  uint64_t precision = 0, scale = 0;
  size_t k = open + 1;
  for (; k < lower.size() && std::isdigit(static_cast<unsigned char>(lower[k])); ++k)
    precision = precision * 10 + static_cast<uint64_t>(lower[k] - '0');
  size_t comma = lower.find(',', k);
  if (comma != std::string::npos) {
    k = lower.find_first_not_of(' ', comma + 1);
    for (; k < lower.size() && std::isdigit(static_cast<unsigned char>(lower[k])); ++k)
      scale = scale * 10 + static_cast<uint64_t>(lower[k] - '0');
  }
  return std::make_pair(precision, scale);
}

// Appends one field, quoted when it must be.
void AppendField(std::string& out, std::string_view field, bool last = false) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
  } else {
    out += '"';
    for (char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += last ? "\r\n" : ",";
}

}  // namespace

MappingReport::MappingReport(const Config& config, IDBSourceProvider& provider)
    : config_(config), provider_(provider) {
  for (RuledTables& ruled : provider.GetRuledTablesMap()) {
    for (TableColumns& table : ruled.Tables) {
      tables_.push_back({.rule = ruled.Rule,
                         .table = table.Table,
                         .shards = table.Shards,
                         .firstColumn = columns_.size()});
      // The key the Corvane table is built on, as its generator chooses it.
      KeySelection key = Converter::choosePrimaryOrUniqueKey(table);
      std::vector<std::string> keyColumns = CorvaneKeyColumns(*ruled.Rule, key, table.Columns);
      std::unordered_set<std::string_view> keyNames(keyColumns.begin(), keyColumns.end());
      std::string_view keyModel =
          key.keyNames.empty() ? "DUPLICATE KEY" : KeyModel(config.DBType, table.Table->ENGINE);
      for (Column* column : table.Columns)
        columns_.push_back({.column = column,
                            .sourceType = SourceType(*column),
                            .precision = column->NUMERIC_PRECISION,
                            .scale = column->NUMERIC_SCALE,
                            .defaultValue = column->COLUMN_DEFAULT,
                            .nullable = column->IS_NULLABLE == "YES" || column->IS_NULLABLE == "1",
                            .keyRole = keyNames.contains(column->COLUMN_NAME) ? keyModel : ""});
    }
  }
}

std::string MappingReport::Csv() {
  std::string out =
      "rule,source_database,source_schema,source_table,target_table,column,source_type,"
      "target_type,flink_type,key_role,note\r\n";
  bool flink = (provider_.ResultConventers() & kFlinkConverter) != 0;
  for (size_t t = 0; t < tables_.size(); ++t) {
    const TableBefore& entry = tables_[t];
    const Table& table = *entry.table;
    std::string target =
        table.TABLE_CATALOG + "." + TargetTableName(*entry.rule, table, provider_);
    size_t last = t + 1 < tables_.size() ? tables_[t + 1].firstColumn : columns_.size();
    for (size_t c = entry.firstColumn; c < last; ++c) {
      const ColumnBefore& before = columns_[c];
      // Copies: writing a line may adjust the column.
      Column copy = *before.column;
      ColumnLine corvane = ParseColumnLine(provider_.FormatCorvaneColumnDef(table, copy));
      std::string flinkType;
      if (flink) {
        copy = *before.column;
        flinkType = ParseColumnLine(provider_.FormatFlinkColumnDef(table, copy)).type;
      }

      std::vector<std::string> notes;
      bool character = IsCharacterType(before.column->DATA_TYPE);
      if (corvane.type == "STRING" && !character)
        notes.push_back("type fell back to STRING");
      else if (flinkType == "STRING" && !character)
        notes.push_back("Flink type fell back to STRING");
      if (auto decimal = DecimalOf(corvane.type); decimal && before.precision == 0) {
        if (IsDecimalType(before.column->DATA_TYPE))
          notes.push_back(fmt::format("no precision at the source, fixed at {}", corvane.type));
      } else if (decimal) {
        if (decimal->first < before.precision)
          notes.push_back(
              fmt::format("precision clamped from {} to {}", before.precision, decimal->first));
        if (decimal->second < before.scale)
          notes.push_back(fmt::format("scale cut from {} to {}", before.scale, decimal->second));
      }
      if (IsUnsignedType(before.sourceType))
        notes.push_back(fmt::format("unsigned widened to {}", corvane.type));
      if (before.defaultValue && !corvane.defaultValue)
        notes.push_back(fmt::format("default {} dropped", *before.defaultValue));
      else if (before.defaultValue && PlainDefault(*before.defaultValue) != *corvane.defaultValue)
        notes.push_back(fmt::format("default rewritten from {} to \"{}\"", *before.defaultValue,
                                    *corvane.defaultValue));
      std::string_view sourceNull = before.nullable ? "NULL" : "NOT NULL";
      if (!corvane.nullClause.empty() && corvane.nullClause != sourceNull)
        notes.push_back(
            fmt::format("NULL clause changed from {} to {}", sourceNull, corvane.nullClause));
      if (entry.shards > 1)
        notes.push_back(fmt::format("shard merged from {} tables", entry.shards));

      AppendField(out, entry.rule->Seq);
      AppendField(out, table.TABLE_CATALOG);
      AppendField(out, table.TABLE_SCHEMA);
      AppendField(out, table.TABLE_NAME);
      AppendField(out, target);
      AppendField(out, before.column->COLUMN_NAME);
      AppendField(out, before.sourceType);
      AppendField(out, corvane.type);
      AppendField(out, flinkType);
      AppendField(out, before.keyRole);
      AppendField(out, fmt::format("{}", fmt::join(notes, "; ")), true);
    }
  }
  return out;
}

}  // namespace cddl

#include "convert/mapping_report.h"

#include <fmt/format.h>

#include <cctype>
#include <unordered_set>

#include "common/csv.h"
#include "common/text.h"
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
         Contains(type, "clob") || Contains(type, "enum") || type == "set" ||
         type == "long";
}

bool IsUnsignedType(std::string_view sourceType) {
  std::string type = Lower(sourceType);
  return Contains(type, "unsigned") || type.starts_with("uint") ||
         type.starts_with("nullable(uint");
}

// The value of a default clause ("DEFAULT <value>"): a double-quoted text
// without its quotes and escapes, else the text as it stands.
std::optional<std::string> DefaultValue(std::string_view clause) {
  constexpr std::string_view kDefault = "DEFAULT ";
  if (!clause.starts_with(kDefault)) return std::nullopt;
  std::string_view rest = clause.substr(kDefault.size());
  if (!rest.starts_with('"')) return std::string(rest);
  std::string value;
  for (size_t k = 1; k < rest.size() && rest[k] != '"'; ++k) {
    if (rest[k] == '\\' && k + 1 < rest.size()) ++k;
    value += rest[k];
  }
  return value;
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

using csv::AppendField;

}  // namespace

MappingReport::MappingReport(const Config& config, IDBSourceProvider& provider, const Time& now)
    : config_(config), provider_(provider), now_(now) {}

std::string MappingReport::Csv() const {
  std::string out =
      "rule,source_database,source_schema,source_table,target_table,column,source_type,"
      "target_type,flink_type,key_role,note\r\n";
  bool flink = (provider_.ResultConventers() & kFlinkConverter) != 0;
  Corvane corvane(config_, provider_, now_);
  for (const RuledTables& ruled : provider_.GetRuledTablesMap()) {
    for (const TableColumns& entry : ruled.Tables) {
      const Table& table = *entry.Table;
      MappedTable mapped = corvane.MapTable(ruled, entry);
      std::unordered_set<std::string_view> keyNames(mapped.keyColumns.begin(),
                                                    mapped.keyColumns.end());
      std::string target = table.TABLE_CATALOG + "." + mapped.name;
      for (const Column* source : entry.Columns) {
        const Column& column = *source;
        MappedColumn line = provider_.Map(table, column);
        // An unsigned MySQL type keeps the blanks around the word it lost
        // (and any word after it): the report shows the type before them.
        std::string_view shown = line.type;
        line.type = std::string(TrimBlanks(shown.substr(0, shown.find("  "))));
        std::string sourceType = SourceType(column);
        std::string_view flinkType = flink ? std::string_view(line.flinkType) : "";

        std::vector<std::string> notes;
        bool character = IsCharacterType(column.DATA_TYPE);
        if (line.type == "STRING" && !character)
          notes.push_back("type fell back to STRING");
        else if (flinkType == "STRING" && !character)
          notes.push_back("Flink type fell back to STRING");
        if (auto decimal = DecimalOf(line.type); decimal && column.NUMERIC_PRECISION == 0) {
          if (IsDecimalType(column.DATA_TYPE))
            notes.push_back(fmt::format("no precision at the source, fixed at {}", line.type));
        } else if (decimal) {
          if (decimal->first < column.NUMERIC_PRECISION)
            notes.push_back(fmt::format("precision clamped from {} to {}",
                                        column.NUMERIC_PRECISION, decimal->first));
          if (decimal->second < column.NUMERIC_SCALE)
            notes.push_back(
                fmt::format("scale cut from {} to {}", column.NUMERIC_SCALE, decimal->second));
        }
        if (IsUnsignedType(sourceType))
          notes.push_back(fmt::format("unsigned widened to {}", line.type));
        std::optional<std::string> written = DefaultValue(line.defaultClause);
        if (column.COLUMN_DEFAULT && !written)
          notes.push_back(fmt::format("default {} dropped", *column.COLUMN_DEFAULT));
        else if (column.COLUMN_DEFAULT && PlainDefault(*column.COLUMN_DEFAULT) != *written)
          notes.push_back(fmt::format("default rewritten from {} to \"{}\"",
                                      *column.COLUMN_DEFAULT, *written));
        bool sourceNullable = column.IS_NULLABLE == "YES" || column.IS_NULLABLE == "1";
        if (line.nullable != sourceNullable)
          notes.push_back(fmt::format("NULL clause changed from {} to {}",
                                      sourceNullable ? "NULL" : "NOT NULL",
                                      line.nullable ? "NULL" : "NOT NULL"));
        if (entry.Shards > 1)
          notes.push_back(fmt::format("shard merged from {} tables", entry.Shards));

        AppendField(out, ruled.Rule->Seq);
        AppendField(out, table.TABLE_CATALOG);
        AppendField(out, table.TABLE_SCHEMA);
        AppendField(out, table.TABLE_NAME);
        AppendField(out, target);
        AppendField(out, column.COLUMN_NAME);
        AppendField(out, sourceType);
        AppendField(out, line.type);
        AppendField(out, flinkType);
        AppendField(out, keyNames.contains(column.COLUMN_NAME) ? mapped.keyModel : "");
        AppendField(out, fmt::format("{}", fmt::join(notes, "; ")), true);
      }
    }
  }
  return out;
}

}  // namespace cddl

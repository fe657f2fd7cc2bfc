/*
 * Ties the catalog's column names to the members of the table, column and key column records, so
 * that generic code can fill a record by name, and builds a table's schema-prefixed name. The
 * field lists are static and built on first use; the spans returned point into them and stay valid
 * while the program runs. A member missing from its list is not filled through it.
 */
#include <fmt/format.h>

#include "model/column.h"
#include "model/key_column_usage.h"
#include "model/table.h"

namespace cddl {

// Schema "shop" and table "orders" give "shop__orders". The catalog is not part of it, so tables
// of two catalogs can share one name.
std::string ModelBase::GetSchemaPrefixedTableName() const {
  return fmt::format("{}__{}", TABLE_SCHEMA, TABLE_NAME);
}

// The member is named once and gives both the field's name and the pointer; the pointer's type
// picks the alternative of the variant, so a member of a type outside Field's variant does not
// compile. The values follow the order of Field's members, and addedLater stays false.
#define CDDL_FIELD(R, name, catalog) \
  Field<R> { catalog, #name, &R::name }

// The names inherited from ModelBase fit as well, since a pointer to a base's member converts to
// one of the derived record.
std::span<const Field<Table>> Table::Fields() {
  static const Field<Table> fields[] = {
      CDDL_FIELD(Table, TABLE_CATALOG, "table_catalog"),
      CDDL_FIELD(Table, TABLE_SCHEMA, "table_schema"),
      CDDL_FIELD(Table, TABLE_NAME, "table_name"),
      CDDL_FIELD(Table, TABLE_TYPE, "table_type"),
      CDDL_FIELD(Table, ENGINE, "engine"),
      CDDL_FIELD(Table, ROW_FORMAT, "row_format"),
      CDDL_FIELD(Table, TABLE_ROWS, "table_rows"),
      CDDL_FIELD(Table, AVG_ROW_LENGTH, "avg_row_length"),
      CDDL_FIELD(Table, INDEX_LENGTH, "index_length"),
      CDDL_FIELD(Table, DATA_LENGTH, "data_length"),
      CDDL_FIELD(Table, MAX_DATA_LENGTH, "max_data_length"),
      CDDL_FIELD(Table, AUTO_INCREMENT, "auto_increment"),
      CDDL_FIELD(Table, CREATE_TIME, "create_time"),
      CDDL_FIELD(Table, TABLE_COMMENT, "table_comment"),
      CDDL_FIELD(Table, UUID, "uuid"),
      // Snapshots written before these were read lack them: no table of
      // theirs is a partition, partitioned or unlogged.
      Field<Table>{"partition_parent_schema", "PARTITION_PARENT_SCHEMA",
                   &Table::PARTITION_PARENT_SCHEMA, true},
      Field<Table>{"partition_parent_name", "PARTITION_PARENT_NAME",
                   &Table::PARTITION_PARENT_NAME, true},
      Field<Table>{"is_partitioned", "IS_PARTITIONED", &Table::IS_PARTITIONED, true},
      Field<Table>{"is_unlogged", "IS_UNLOGGED", &Table::IS_UNLOGGED, true},
  };
  return fields;
}

// COLUMN_DEFAULT is the one optional text here, which lets a missing default stay apart from an
// empty one.
std::span<const Field<Column>> Column::Fields() {
  static const Field<Column> fields[] = {
      CDDL_FIELD(Column, TABLE_CATALOG, "table_catalog"),
      CDDL_FIELD(Column, TABLE_SCHEMA, "table_schema"),
      CDDL_FIELD(Column, TABLE_NAME, "table_name"),
      CDDL_FIELD(Column, COLUMN_NAME, "column_name"),
      CDDL_FIELD(Column, ORDINAL_POSITION, "ordinal_position"),
      CDDL_FIELD(Column, COLUMN_DEFAULT, "column_default"),
      CDDL_FIELD(Column, IS_NULLABLE, "is_nullable"),
      CDDL_FIELD(Column, DATA_TYPE, "data_type"),
      CDDL_FIELD(Column, NUMERIC_PRECISION, "numeric_precision"),
      CDDL_FIELD(Column, NUMERIC_SCALE, "numeric_scale"),
      CDDL_FIELD(Column, DATETIME_PRECISION, "datetime_precision"),
      CDDL_FIELD(Column, CHARACTER_MAXIMUM_LENGTH, "character_maximum_length"),
      CDDL_FIELD(Column, COLUMN_TYPE, "column_type"),
      CDDL_FIELD(Column, COLUMN_KEY, "column_key"),
      CDDL_FIELD(Column, COLUMN_COMMENT, "column_comment"),
      CDDL_FIELD(Column, UDT_NAME, "udt_name"),
      // Snapshots written before it was read lack it: it reads as empty.
      Field<Column>{"default_kind", "DEFAULT_KIND", &Column::DEFAULT_KIND, true},
      CDDL_FIELD(Column, IsInPartitionKey, "is_in_partition_key"),
      CDDL_FIELD(Column, IsInSortingKey, "is_in_sorting_key"),
      CDDL_FIELD(Column, IsInSamplingKey, "is_in_sampling_key"),
  };
  return fields;
}

// COLUMN_NAME is a plain string here but a shared text in Column; the macro takes either.
// IS_PRIMARY_KEY has no entry, so it stays false until the source's own code sets it.
std::span<const Field<KeyColumnUsage>> KeyColumnUsage::Fields() {
  static const Field<KeyColumnUsage> fields[] = {
      CDDL_FIELD(KeyColumnUsage, TABLE_CATALOG, "table_catalog"),
      CDDL_FIELD(KeyColumnUsage, TABLE_SCHEMA, "table_schema"),
      CDDL_FIELD(KeyColumnUsage, TABLE_NAME, "table_name"),
      CDDL_FIELD(KeyColumnUsage, COLUMN_NAME, "column_name"),
      CDDL_FIELD(KeyColumnUsage, CONSTRAINT_NAME, "constraint_name"),
      CDDL_FIELD(KeyColumnUsage, ORDINAL_POSITION, "ordinal_position"),
  };
  return fields;
}

#undef CDDL_FIELD

}  // namespace cddl

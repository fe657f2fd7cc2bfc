#!/usr/bin/env python3
"""Writes the JSON fixtures with which tests/servers/clickhouse_server.py
plays a current ClickHouse server (23.8: information_schema, Atomic
databases, .inner_id.UUID storage tables of materialized views).

    current_server.py DIR

writes DIR/current.json (the catalog below), DIR/orphan.json (a storage
table whose view the server does not list) and DIR/failing.json (the table
statement fails on the server). Each answers the capability probes, the
database listing and the three catalog statements, written here exactly as the source sends them to
such a server, with columns named and typed as such a server names and
types them.
"""
import copy
import json
import sys

TABLES = (
    "select a.database as table_catalog, a.database as table_schema, a.table as table_name,\n"
    "\ta.total_rows as table_rows, a.engine as engine, a.comment as table_comment, b.*\n"
    "from system.tables a\n"
    "left join (\n"
    "\tselect table, database, sum(primary_key_bytes_in_memory) as index_length, "
    "sum(bytes_on_disk) as data_length, min(min_date) as create_time from system.parts "
    "where active and database not in ('information_schema', 'INFORMATION_SCHEMA', 'system') "
    "group by database, table \n"
    ") b\n"
    "on a.table = b.table and a.database = b.database\n"
    "where a.database not in ('information_schema', 'INFORMATION_SCHEMA', 'system') and "
    "a.is_temporary = 0 and (engine like '%MergeTree' or engine like '%Log')\n"
    "order by a.database asc, a.table asc;")
VIEWS = ("select uuid, database as table_catalog, database as table_schema, table as table_name, "
         "comment as table_comment from system.tables where engine = 'MaterializedView';")
COLUMNS = (
    "select * from information_schema.columns a left join system.columns b on a.table_schema = "
    "b.database and a.table_name = b.table and a.column_name = b.name where a.table_schema not in "
    "('information_schema', 'INFORMATION_SCHEMA', 'system') order by a.ORDINAL_POSITION asc")
PROBE_COLUMNS = (
    "select name from system.columns where database = 'system' and table = 'tables' and "
    "name in ('uuid', 'total_rows', 'comment', 'table')")
PROBE_DATABASE = "select name from system.databases where name = 'information_schema'"
DATABASES = ("SELECT name FROM system.databases where name not in ('information_schema', "
             "'INFORMATION_SCHEMA', 'system')")

DAILY_UUID = "5f3c1a2e-7b4d-4e8f-9a01-23456789abcd"
DAILY = ".inner_id." + DAILY_UUID

TABLE_COLUMNS = [
    ["table_catalog", "String"], ["table_schema", "String"], ["table_name", "String"],
    ["table_rows", "Nullable(UInt64)"], ["engine", "String"], ["table_comment", "String"],
    ["b.table", "String"], ["b.database", "String"], ["index_length", "UInt64"],
    ["data_length", "UInt64"], ["create_time", "Date"]]


def table(db, name, engine, rows, comment, index, data, created):
    joined = [name, db, index, data, created] if data else ["", "", 0, 0, "1970-01-01"]
    return [db, db, name, rows, engine, comment] + joined


TABLE_ROWS = [
    table("logs", "access", "StripeLog", None, "", 0, 0, None),
    table("shop", DAILY, "SummingMergeTree", 40, "", 64, 2048, "2023-01-02"),
    table("shop", "events", "ReplicatedMergeTree", 10, "", 8, 512, "2023-02-03"),
    table("shop", "orders", "MergeTree", 1000, 'orders "main" table', 100, 123456, "2023-05-06"),
    table("shop", "states", "AggregatingMergeTree", 5, "", 8, 256, "2023-05-06"),
    table("shop", "visits", "ReplacingMergeTree", None, "visits\nby day", 16, 4096, "2023-06-07"),
]

VIEW_COLUMNS = [["uuid", "UUID"], ["table_catalog", "String"], ["table_schema", "String"],
                ["table_name", "String"], ["table_comment", "String"]]
VIEW_ROWS = [
    [DAILY_UUID, "shop", "shop", "daily", "daily totals"],
    # A view writing into a table of its own has no storage table.
    ["0b6f1c1e-1111-4222-8333-944445555666", "shop", "shop", "to_orders", ""],
]

# information_schema.columns of 23.9 and later has each column under its
# lower- and upper-case name; system.columns adds its own, those that
# collide prefixed with "b.".
COLUMN_COLUMNS = [
    ["table_catalog", "String"], ["table_schema", "String"], ["table_name", "String"],
    ["column_name", "String"], ["ordinal_position", "UInt64"], ["column_default", "String"],
    ["is_nullable", "String"], ["data_type", "String"],
    ["character_maximum_length", "Nullable(UInt64)"], ["numeric_precision", "Nullable(UInt64)"],
    ["numeric_scale", "Nullable(UInt64)"], ["datetime_precision", "Nullable(UInt64)"],
    ["column_comment", "String"], ["column_type", "String"],
    ["TABLE_SCHEMA", "String"], ["TABLE_NAME", "String"], ["COLUMN_NAME", "String"],
    ["DATA_TYPE", "String"],
    ["database", "String"], ["table", "String"], ["name", "String"], ["type", "String"],
    ["position", "UInt64"], ["default_kind", "String"], ["default_expression", "String"],
    ["comment", "String"], ["is_in_partition_key", "UInt8"], ["is_in_sorting_key", "UInt8"],
    ["is_in_primary_key", "UInt8"], ["is_in_sampling_key", "UInt8"],
    ["b.numeric_precision", "Nullable(UInt64)"], ["b.numeric_scale", "Nullable(UInt64)"]]


def column(db, tbl, name, pos, type_, default="", comment="", key=0, partition=0,
           precision=None, scale=None, kind=None):
    nullable = "1" if type_.startswith("Nullable(") else "0"
    kind = kind or ("DEFAULT" if default else "")
    return [db, db, tbl, name, pos, default, nullable, type_, None, precision, scale, None,
            comment, type_, db, tbl, name, type_,
            db, tbl, name, type_, pos, kind, default, comment, partition, key, key, 0,
            precision, scale]


COLUMN_ROWS = [
    column("logs", "access", "ts", 1, "DateTime"),
    column("logs", "access", "path", 2, "String"),
    column("shop", DAILY, "day", 1, "Date", key=1, partition=1),
    column("shop", DAILY, "shop_id", 2, "UInt32", key=1, precision=32, scale=0),
    column("shop", DAILY, "total", 3, "UInt64", precision=64, scale=0),
    column("shop", DAILY, "cnt", 4, "Nullable(Int64)", precision=64, scale=0),
    # The view's own columns, listed beside its storage table's as such a
    # server lists them.
    column("shop", "daily", "day", 1, "Date"),
    column("shop", "daily", "shop_id", 2, "UInt32", precision=32, scale=0),
    column("shop", "daily", "total", 3, "UInt64", precision=64, scale=0),
    column("shop", "daily", "cnt", 4, "Nullable(Int64)", precision=64, scale=0),
    column("shop", "events", "x", 1, "UInt8", key=1, precision=8, scale=0),
    column("shop", "orders", "id", 1, "UInt64", comment="order id", key=1, precision=64, scale=0),
    # A nullable column in the sorting key (allow_nullable_key) is NOT NULL.
    column("shop", "orders", "customer", 2, "Nullable(Int32)", key=1, precision=32, scale=0),
    column("shop", "orders", "amount", 3, "Decimal(40, 10)", precision=40, scale=10),
    column("shop", "orders", "note", 4, "String", comment='say "hi"\\'),
    column("shop", "orders", "status", 5, "LowCardinality(Nullable(String))", default="'new'"),
    column("shop", "orders", "created", 6, "DateTime", default="now()"),
    column("shop", "orders", "tags", 7, "Array(LowCardinality(String))"),
    column("shop", "orders", "attrs", 8, "Map(String, Int32)", default="map()"),
    column("shop", "orders", "qty", 9, "Int32", default="42", precision=32, scale=0),
    column("shop", "orders", "label", 10, "String", default="concat('o-', toString(id))"),
    column("shop", "orders", "twice", 11, "UInt64", default="id * 2", kind="MATERIALIZED",
           precision=64, scale=0),
    column("shop", "orders", "lower_note", 12, "String", default="lower(note)", kind="ALIAS"),
    column("shop", "orders", "word", 13, "String", default="'it\\'s'"),
    column("shop", "states", "s", 1, "AggregateFunction(sum, UInt64)"),
    column("shop", "visits", "k", 1, "UInt64", key=1, precision=64, scale=0),
    column("shop", "visits", "v", 2, "String", comment="line one\nline two"),
]
COLUMN_ROWS.sort(key=lambda row: row[4])

SERVER = {"name": "ClickHouse", "version": [23, 8, 16], "revision": 54465, "timezone": "UTC",
          "display_name": "cddl-current"}


def fixture(views=VIEW_ROWS, tables_error=None):
    tables = ({"sql": TABLES, "error": tables_error} if tables_error else
              {"sql": TABLES, "columns": TABLE_COLUMNS, "rows": TABLE_ROWS})
    return {
        "server": SERVER,
        "users": {"tester": "testpw"},
        "queries": [
            {"sql": PROBE_COLUMNS, "columns": [["name", "String"]],
             "rows": [["comment"], ["table"], ["total_rows"], ["uuid"]]},
            {"sql": PROBE_DATABASE, "columns": [["name", "String"]],
             "rows": [["information_schema"]]},
            # Every database a rule selects from: the catalog is read whole.
            {"sql": DATABASES, "columns": [["name", "String"]], "rows": [["logs"], ["shop"]]},
            tables,
            {"sql": VIEWS, "columns": VIEW_COLUMNS, "rows": views},
            {"sql": COLUMNS, "columns": COLUMN_COLUMNS, "rows": COLUMN_ROWS},
            # What clickhouse_server_test.sh asks Debian's clickhouse-client.
            {"sql": "SELECT uuid, table_name FROM views",
             "columns": [VIEW_COLUMNS[0], VIEW_COLUMNS[3]],
             "rows": [[row[0], row[3]] for row in VIEW_ROWS]},
        ],
    }


def main():
    out = sys.argv[1]
    cases = {
        "current": fixture(),
        "orphan": fixture(views=copy.deepcopy(VIEW_ROWS[1:])),
        "failing": fixture(tables_error={
            "code": 60, "message": "Table system.parts does not exist. (UNKNOWN_TABLE)"}),
    }
    for name, content in cases.items():
        with open(f"{out}/{name}.json", "w", encoding="utf-8") as f:
            json.dump(content, f, indent=1)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes a fixture for the HiveServer2 test server (hive_server.py): a
generated warehouse of DATABASES databases ("wh00", "wh01", ...) of TABLES
tables each ("t0000", ...), every statement answered at its first status
poll, as a server with long polling answers.

    hive_warehouse.py OUT DATABASES TABLES

The tables differ from each other in the ways the tool's results show:
column count, names, types (every type the mapping knows), comments with
escapes, partition columns, bucket columns, statistics, creation time and
table comment. So a description filed under the wrong table, or tables
put in another order, change the result files.
"""
import json
import sys

TYPES = ["int", "bigint", "string", "decimal(12,2)", "timestamp", "date", "double",
         "varchar(40)", "boolean", "smallint", "char(8)", "decimal(38,10)", "float", "tinyint",
         "array<int>"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]

HEADER = ["# col_name", "data_type", "comment"]
BLANK = ["", None, None]


def describe(database, table, number):
    """A DESCRIBE FORMATTED answer as Hive 3 writes it; `number` counts the
    tables over the whole warehouse."""
    rows = [HEADER, BLANK]
    for c in range(3 + number % 9):
        kind = TYPES[(number + c) % len(TYPES)]
        comment = "" if c % 3 else f"column {c} of \\\"{table}\\\""
        rows.append([f"c{c}_{number % 13}", kind, comment])
    partitioned = number % 4 == 0
    if partitioned:
        rows += [BLANK, ["# Partition Information", None, None], HEADER, BLANK,
                 ["dt", "string", "day"]]
    created = (f"{DAYS[number % 7]} {MONTHS[number % 12]} {1 + number % 28:02d} "
               f"{number % 24:02d}:{number % 60:02d}:07 UTC {2015 + number % 9}")
    rows += [BLANK, ["# Detailed Table Information", None, None],
             ["Database:", database, None], ["Owner:", "hive", None],
             ["CreateTime:", created, None], ["Table Type:", "MANAGED_TABLE", None],
             ["Table Parameters:", None, None],
             ["", "comment", f"table {number} of {database}"],
             ["", "numRows", str(number * 1000 if number % 5 else -1)],
             ["", "rawDataSize", str(number * 250000)],
             ["", "totalSize", str(number * 300000)],
             BLANK, ["# Storage Information", None, None],
             ["Num Buckets:", "4" if number % 3 == 0 else "-1", None],
             ["Bucket Columns:", f"[c0_{number % 13}]" if number % 3 == 0 else "[]", None]]
    return {"columns": ["col_name", "data_type", "comment"], "rows": rows, "running": 0}


def main():
    out, databases, tables = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    names = [f"wh{d:02d}" for d in range(databases)]
    listing = lambda column, values: {"columns": [column], "rows": [[v] for v in values],
                                      "running": 0}
    statements = {
        "show databases": listing("database_name", names),
        "set hive.metastore.uris": listing("set", ["hive.metastore.uris=thrift://meta:9083"]),
    }
    for d, database in enumerate(names):
        statements[f"show tables from {database}"] = listing(
            "tab_name", [f"t{t:04d}" for t in range(tables)])
        for t in range(tables):
            table = f"t{t:04d}"
            statements[f"describe formatted `{database}`.`{table}`"] = describe(
                database, table, d * tables + t)
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"statements": statements}, f, ensure_ascii=False)


if __name__ == "__main__":
    main()

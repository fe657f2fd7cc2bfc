#!/usr/bin/env python3
"""The rows of the validation round trips, written once for every server.

    fixture.py source KIND          SQL making the source tables (KIND:
                                    mariadb, pgsql or clickhouse)
    fixture.py copy KIND DB ORDERS CUSTOMERS EMPTY
                                    MariaDB SQL making the copy of the same
                                    rows under the Corvane names

orders_0 and orders_1 are shards of one table; customers and empty_things
stand alone. NULLs, multibyte text, a decimal column, dates and date-times
(with a fraction of a second where the server keeps one).
"""
import sys

ORDERS = [
    [(1, "10.50", "plain", "2024-01-01", "2024-01-01 08:00:00", True, 1.5),
     (2, "-3.25", "ünïcödé 日本", "2024-02-29", "2025-07-01 10:00:00.25", False, None),
     (3, None, None, None, None, None, None)],
    [(4, "99999.99", "x", "2023-12-31", "2023-12-31 23:59:59", True, 2.25),
     (5, "0.01", "", "2025-06-30", "2025-06-30 12:00:00", True, -1.0)],
]
CUSTOMERS = [(1, "Ann", "1980-05-01"), (2, "Zoë 🎉", None), (3, None, "1999-12-31")]

TYPES = {  # id, amount, note, created, updated, flag, score; name, born
    "mariadb": ["int PRIMARY KEY", "decimal(12,2)", "varchar(50)", "date", "datetime(3)",
                "boolean", "double", "varchar(40)", "date"],
    "pgsql": ["integer PRIMARY KEY", "numeric(12,2)", "varchar(50)", "date", "timestamp(3)",
              "boolean", "double precision", "varchar(40)", "date"],
    "clickhouse": ["Int32", "Nullable(Decimal(12,2))", "Nullable(String)", "Nullable(Date)",
                   "Nullable(DateTime)", "Nullable(UInt8)", "Nullable(Float64)",
                   "Nullable(String)", "Nullable(Date)"],
}
COPY_TYPES = ["int", "decimal(12,2)", "varchar(50)", "date", "datetime(6)", "boolean", "double",
              "varchar(40)", "date"]


def literal(kind, value):
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        return ("1" if value else "0") if kind != "pgsql" else ("true" if value else "false")
    if isinstance(value, (int, float)):
        return repr(value)
    return "'" + value.replace("\\", "\\\\").replace("'", "''") + "'"


def shown(kind, row):
    # ClickHouse 18 keeps whole seconds only.
    if not kind.startswith("clickhouse"):
        return row
    return tuple(v.split(".")[0] if isinstance(v, str) and v.count(":") == 2 else v for v in row)


def table(kind, name, columns, types, rows, key=True):
    cols = ", ".join(f"{c} {t}" for c, t in zip(columns, types))
    out = [f"CREATE TABLE {name} ({cols})"
           + (" ENGINE = MergeTree ORDER BY id" if kind == "clickhouse" else "") + ";"]
    for row in rows:
        out.append(f"INSERT INTO {name} VALUES ("
                   + ", ".join(literal(kind, v) for v in shown(kind, row)) + ");")
    return out


def tables(kind, types, names):
    orders_cols = ["id", "amount", "note", "created", "updated", "flag", "score"]
    out = []
    if len(names) == 4:
        for shard, name in zip(ORDERS, names[:2]):
            out += table(kind, name, orders_cols, types[:7], shard)
    else:
        out += table(kind, names[0], orders_cols, types[:7], ORDERS[0] + ORDERS[1])
        names = [None] + names
    out += table(kind, names[2], ["id", "name", "born"], [types[0]] + types[7:], CUSTOMERS)
    out += table(kind, names[3], ["id", "amount", "created"],
                 [types[0], types[1], types[3]], [])
    return out


def main():
    if sys.argv[1] == "source":
        kind = sys.argv[2]
        db = "cddl_val" if kind != "pgsql" else "public"
        names = [f"{db}.orders_0", f"{db}.orders_1", f"{db}.customers", f"{db}.empty_things"]
        print("\n".join(tables(kind, TYPES[kind], names)))
    else:
        kind, db, orders, customers, empty = sys.argv[2:7]
        q = lambda n: "`" + n.replace("`", "``") + "`"
        print(f"DROP DATABASE IF EXISTS {q(db)}; CREATE DATABASE {q(db)};")
        names = [f"{q(db)}.{q(n)}" for n in (orders, customers, empty)]
        rows = tables("mariadb" if kind != "clickhouse" else "clickhouse-copy", COPY_TYPES, names)
        print("\n".join(r.replace(" ENGINE = MergeTree ORDER BY id", "") for r in rows))


main()

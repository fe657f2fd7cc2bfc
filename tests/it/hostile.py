#!/usr/bin/env python3
"""One small catalog under plain and under hostile names, for the hostile
name tests of each source.

    hostile.py SOURCE WORK

SOURCE is clickhouse, sqlserver, hive or oracle. Writes into WORK what the
source's test server needs to serve both variants (see each writer below),
plain.conf and hostile.conf (the program's configuration of each variant,
with @PORT@ for the server's port) and expected.json: every hostile text as
the program must write it, for check_quoting.py.

The catalog: one table of three columns (a key, a commented column with a
default where the source reads defaults, a date column, second key column
or partition column where the source has such), with a table and a column
comment. The hostile texts hold every character that could end a quoted
name or text early or split a statement.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Backquote, double and single quote, backslash, dot, blank, semicolon,
# line feed, tab, an emoji and a format directive.
NASTY = "`\"'\\ .;\n\t\U0001F600%s"

VARIANTS = {
    # Plain texts found in no other text of the results, which
    # check_quoting.py replaces by the hostile ones. The partition column
    # has a blank: a range partition clause quotes a name only when it must.
    "plain": dict(db="hplain", service="HPLAIN", schema="splain", table="orders_tab",
                  columns=["key_col", "note_col", "part col"],
                  table_comment="plain table comment", column_comment="plain column comment",
                  default="plain default value"),
    # An Oracle service name stays plain: a connect descriptor takes no
    # quotes, blanks or parentheses in it.
    "hostile": dict(db="h" + NASTY, service="HHOSTILE", schema="s" + NASTY, table="t" + NASTY,
                    columns=["k" + NASTY, "v" + NASTY, "p" + NASTY],
                    table_comment="tc" + NASTY + "\r\nend\\",
                    column_comment="cc" + NASTY + "\r\nend\\",
                    default="d" + NASTY + "\r\nend\\"),
}


def comment_as_written(text):
    """Comments keep everything but line breaks, which become blanks."""
    return text.replace("\r", " ").replace("\n", " ")


def merged_names(v):
    """Where a source has schemas, a table is named by schema and table: in
    the Corvane table and the Flink source and sink tables."""
    merged = v["schema"] + "__" + v["table"]
    return [merged, merged + "_src", merged + "_sink"]


def conf(db_section, rule, variant):
    return (f"[db]\nhost = 127.0.0.1\nport = @PORT@\n{db_section}\n"
            f"[other]\noutput_dir = result\nbe_num = 3\nuse_decimal_v3 = true\n"
            f"[table-rule.1]\n{rule[variant]}\n")


# --- ClickHouse ----------------------------------------------------------------
# 18.16 takes every character in backquoted names and column comments, but
# has no table comments (and no schemas): those stay out.

def ch_name(name):
    return "`" + (name.replace("\\", "\\\\").replace("`", "\\`")
                  .replace("\n", "\\n").replace("\t", "\\t")) + "`"


def ch_text(text):
    return "'" + (text.replace("\\", "\\\\").replace("'", "\\'")
                  .replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")) + "'"


def clickhouse(work):
    """schema.sql, for clickhouse-client --multiquery."""
    with open(f"{work}/schema.sql", "w", encoding="utf-8") as out:
        for v in VARIANTS.values():
            db, t = ch_name(v["db"]), ch_name(v["table"])
            k, c, p = (ch_name(n) for n in v["columns"])
            out.write(f"DROP DATABASE IF EXISTS {db};\nCREATE DATABASE {db};\n"
                      f"CREATE TABLE {db}.{t} ({k} UInt32, "
                      f"{c} String DEFAULT {ch_text(v['default'])} "
                      f"COMMENT {ch_text(v['column_comment'])}, {p} Date) "
                      f"ENGINE = MergeTree PARTITION BY toYYYYMM({p}) ORDER BY ({k}, {p});\n")
    rule = {"plain": "database = ^hplain$\ntable = .*", "hostile": "database = ^h`\ntable = .*"}
    h = VARIANTS["hostile"]
    return ("user = default\npassword =\ntype = clickhouse\n", rule,
            [h["db"], h["table"], *h["columns"], comment_as_written(h["column_comment"]),
             h["default"]])


# --- SQL Server ----------------------------------------------------------------
# The program reads no comments from SQL Server (INFORMATION_SCHEMA has
# none): names and a default. The TDS server holds the catalog as JSON; its
# column descriptions are those of the SQL Server test's fixture.

def sqlserver(work):
    """fixture.json for tds_server.py."""
    with open(f"{HERE}/sqlserver/fixture.json", encoding="utf-8") as f:
        base = json.load(f)
    shop = base["databases"]["shop"]["statements"]
    fixture = {k: base[k] for k in ("user", "password", "default_database", "server_name")}
    fixture["databases"] = {"master": {"statements": {
        "SELECT name FROM master.sys.databases": {
            "columns": base["databases"]["master"]["statements"][
                "SELECT name FROM master.sys.databases"]["columns"],
            "rows": [["master"]] + [[v["db"]] for v in VARIANTS.values()]}}}}
    for v in VARIANTS.values():
        db, schema, table = v["db"], v["schema"], v["table"]
        k, c, p = v["columns"]
        rows = {
            "TABLES": [[db, schema, table, "BASE TABLE"]],
            "COLUMNS": [[db, schema, table, k, 1, None, "NO", "int", None, 10, 10, 0, None, None],
                        [db, schema, table, c, 2, "(N'" + v["default"].replace("'", "''") + "')",
                         "YES", "nvarchar", 64, None, None, None,
                         None, "SQL_Latin1_General_CP1_CI_AS"],
                        [db, schema, table, p, 3, None, "NO", "date", None, None, None, None, 0,
                         None]],
            "KEY_COLUMN_USAGE": [[db, schema, "PK_" + table, db, schema, table, k, 1],
                                 [db, schema, "PK_" + table, db, schema, table, p, 2]],
        }
        statements = {}
        for sql, answer in shop.items():
            # The catalog statements only: the fixture answers others too.
            if "INFORMATION_SCHEMA." not in sql:
                continue
            view = sql.split("INFORMATION_SCHEMA.")[1].split()[0]
            # Its rules take every schema: the whole-catalog statements only.
            if view in rows and " TABLE_SCHEMA in (" not in sql:
                statements[sql] = {"columns": answer["columns"], "rows": rows[view]}
        fixture["databases"][db] = {"case_sensitive": False, "statements": statements}
    with open(f"{work}/fixture.json", "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    rule = {"plain": "database = ^hplain$\nschema = .*\ntable = .*",
            "hostile": "database = ^h`\nschema = .*\ntable = .*"}
    h = VARIANTS["hostile"]
    return (f"user = {base['user']}\npassword = {base['password']}\ntype = sqlserver\n", rule,
            [h["db"], h["schema"], h["table"], *h["columns"], *merged_names(h), h["default"]])


# --- Hive ----------------------------------------------------------------------
# The test server serves any name. A real metastore admits only letters,
# digits and underscores in database and table names; column names and
# comments may hold anything. Hive has no schemas. The table is large and
# has no bucket columns: without a key it is range partitioned by its date
# column.

def hive_escaped(text):
    """As Hive writes each field of DESCRIBE FORMATTED column rows and
    table parameter values."""
    out = text.replace("\\", "\\\\").replace('"', '\\"')
    for raw, escaped in (("\b", "\\b"), ("\t", "\\t"), ("\n", "\\n"), ("\f", "\\f"),
                         ("\r", "\\r")):
        out = out.replace(raw, escaped)
    return out


def hive_name(name):
    return "`" + name.replace("`", "``") + "`"


def hive(work):
    """fixture.json for hive_server.py."""
    statements = {
        "show databases": {"columns": ["database_name"],
                           "rows": [["default"]] + [[v["db"]] for v in VARIANTS.values()]},
        "show tables from default": {"columns": ["tab_name"], "rows": []},
        "set hive.metastore.uris": {"columns": ["set"],
                                    "rows": [["hive.metastore.uris=thrift://meta:9083"]]},
    }
    for v in VARIANTS.values():
        db, table = v["db"], v["table"]
        k, c, p = (hive_escaped(n) for n in v["columns"])
        listed = db if db.isidentifier() else hive_name(db)
        statements[f"show tables from {listed}"] = {"columns": ["tab_name"], "rows": [[table]]}
        header = ["# col_name", "data_type", "comment"]
        statements[f"describe formatted {hive_name(db)}.{hive_name(table)}"] = {
            "columns": ["col_name", "data_type", "comment"], "running": 1, "rows": [
                header, ["", None, None],
                [k, "int", ""], [c, "string", hive_escaped(v["column_comment"])],
                ["", None, None], ["# Partition Information", None, None], header,
                ["", None, None], [p, "date", ""], ["", None, None],
                ["# Detailed Table Information", None, None], ["Database:", db, None],
                ["CreateTime:", "Tue Apr 06 17:56:20 UTC 2021", None],
                ["Table Type:", "MANAGED_TABLE", None], ["Table Parameters:", None, None],
                ["", "comment", hive_escaped(v["table_comment"])],
                ["", "numRows", "900000000"], ["", "rawDataSize", "150000000000"],
                ["", None, None], ["# Storage Information", None, None],
                ["Num Buckets:", "-1", None], ["Bucket Columns:", "[]", None],
                ["Sort Columns:", "[]", None]]}
    with open(f"{work}/fixture.json", "w", encoding="utf-8") as f:
        json.dump({"users": {}, "statements": statements}, f, ensure_ascii=False)
    rule = {"plain": "database = ^hplain$\ntable = .*", "hostile": "database = ^h`\ntable = .*"}
    h = VARIANTS["hostile"]
    return ("user = ignored\npassword = ignored\ntype = hive\nauthentication = nosasl\ntimeout = 5\n",
            rule, [h["db"], h["table"], *h["columns"], comment_as_written(h["table_comment"]),
                   comment_as_written(h["column_comment"]),
                   # the external database, and the Flink sink table
                   "hive_external_" + h["db"], h["table"] + "_sink"])


# --- Oracle --------------------------------------------------------------------
# The login's schema must be the user's: each variant is a table of another
# owner, on a service of its own. The program reads table comments
# but no column comments from Oracle.

def oracle(work):
    """fixture.json for the OCI stand-in (CDDL_OCI_FIXTURE)."""
    with open(f"{HERE}/oracle/fixture.json", encoding="utf-8") as f:
        base = json.load(f)
    same = [s for s in base["statements"] if s["service"] == "ORCL19"]

    def like(start, service, rows, sql=None):
        head = next(s for s in same if s["sql"].startswith(start))
        answer = dict(head, service=service, rows=rows)
        if sql:
            answer["sql"] = sql(head["sql"])
        answer.pop("binds", None)
        return answer

    def of_one_owner(sql):  # the tables of the one owner the rule names
        return sql + " and a.owner in (:1)"

    def one_name(sql):  # the IN list of one table name
        start = sql.index(" in (")
        return sql[:start + 4] + "(:1)" + sql[sql.index(")", start) + 1:]

    statements = []
    for v in VARIANTS.values():
        service, owner, table = v["service"], v["schema"], v["table"]
        k, c, p = v["columns"]
        statements += [
            like("select BANNER", service, [[
                "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production"]]),
            like("select sys_context", service, [["APP_USER"]]),
            like("select NAME, CDB", service, [[service, "NO"]]),
            like("select username from all_users", service, [[owner], ["SYS"]]),
            like("select a.owner as table_schema, a.table_name, a.avg_row_len", service,
                 [[owner, table, "0", v["table_comment"]]], of_one_owner),
            like("select a.owner as table_schema, a.table_name, c.created", service,
                 [[owner, table, "2021-05-06 07:08:09"]], one_name),
            like("select owner as table_schema, column_name", service,
                 [[owner, k, table, "N", "NUMBER", 22, 9, 0],
                  [owner, c, table, "Y", "VARCHAR2", 64, None, None],
                  [owner, p, table, "N", "DATE", 7, None, None]], one_name),
            like("select a.owner as table_schema, b.constraint_type", service,
                 [[owner, "P", table, k, 1]], one_name),
        ]
    fixture = {k: base[k] for k in ("client_version", "port", "users")}
    fixture["services"] = [v["service"] for v in VARIANTS.values()]
    fixture["statements"] = statements
    with open(f"{work}/fixture.json", "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    password = base["users"]["APP_USER"]
    schemas = {"plain": "^splain$", "hostile": "^s`"}
    rule = {name: f"database = {VARIANTS[name]['service']}\nschema = {pattern}\ntable = .*"
            for name, pattern in schemas.items()}
    h = VARIANTS["hostile"]
    return (f"user = app_user\npassword = {password}\ntype = oracle\n", rule,
            [h["schema"], h["table"], *h["columns"], *merged_names(h),
             comment_as_written(h["table_comment"])])


def main():
    source, work = sys.argv[1:3]
    db_section, rule, expected = {"clickhouse": clickhouse, "sqlserver": sqlserver,
                                  "hive": hive, "oracle": oracle}[source](work)
    for variant in VARIANTS:
        with open(f"{work}/{variant}.conf", "w", encoding="utf-8") as f:
            f.write(conf(db_section, rule, variant))
    plain, hostile = VARIANTS["plain"], VARIANTS["hostile"]
    renames = {plain[key]: hostile[key] for key in ("db", "service", "schema", "table", "default")}
    renames.update(zip(plain["columns"], hostile["columns"]))
    for key in ("table_comment", "column_comment"):
        renames[plain[key]] = comment_as_written(hostile[key])
    with open(f"{work}/expected.json", "w", encoding="utf-8") as f:
        json.dump({"texts": expected, "renames": renames}, f)


main()

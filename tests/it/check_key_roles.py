#!/usr/bin/env python3
"""Checks that the mapping report's key roles are the keys the Corvane
tables are built on.

    check_key_roles.py MAPPING_REPORT_CSV CORVANE_CREATE_ALL_SQL

For every CREATE TABLE of the script, the report's rows of that table must
give exactly the columns of its PRIMARY, DUPLICATE or AGGREGATE KEY clause
the clause's model as key_role, and every other column none; every table of
the report must have its statement.
"""
import csv
import re
import sys

NAME = r"`((?:[^`]|``)*)`"
TABLE = re.compile(r"CREATE TABLE IF NOT EXISTS " + NAME + r"\." + NAME + r" \(\n")
KEY = re.compile(r"\n\) ENGINE=olap\n(PRIMARY KEY|DUPLICATE KEY|AGGREGATE KEY)\((.*)\)\n")


def names(clause):
    """The names of a key clause: backquoted ones, else a configured list."""
    quoted = re.findall(NAME, clause)
    if quoted:
        return {q.replace("``", "`") for q in quoted}
    return {n.strip() for n in clause.split(",") if n.strip()}


def main(report_path, script_path):
    with open(script_path, encoding="utf-8", newline="") as f:
        script = f.read()
    keys = {}
    for table in TABLE.finditer(script):
        key = KEY.search(script, table.end())
        if not key:
            print(f"no key clause after {table.group(0)!r}")
            return 1
        target = table.group(1).replace("``", "`") + "." + table.group(2).replace("``", "`")
        keys[target] = (key.group(1), names(key.group(2)))

    roles = {}
    with open(report_path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            roles.setdefault(row["target_table"], {})[row["column"]] = row["key_role"]

    failures = 0
    for target, columns in roles.items():
        if target not in keys:
            print(f"{target}: in the report, but no CREATE TABLE")
            failures += 1
            continue
        model, key_columns = keys[target]
        want = {c: (model if c in key_columns else "") for c in columns}
        if columns != want:
            print(f"{target}: report roles {columns}, the script's {model}({sorted(key_columns)})")
            failures += 1
    missing = set(keys) - set(roles)
    if missing:
        print(f"tables without report rows: {sorted(missing)}")
        failures += 1
    print(f"{len(roles)} tables checked, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

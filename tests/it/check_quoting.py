#!/usr/bin/env python3
"""Checks that catalog texts full of quotes, backslashes and line breaks stay
data in the generated SQL.

    check_quoting.py BENIGN_DIR HOSTILE_DIR EXPECTED_JSON

The two result directories come from the same schema under plain and under
hostile names. Every statement is tokenised by the quoting rules of the
generated SQL (backquoted names with doubled backquotes, double-quoted texts
with backslash escapes, single-quoted Flink options with doubled quotes,
single-quoted Corvane texts with backslash escapes too):
with the quoted contents blanked out, the hostile statements must have
exactly the shape of the benign ones, so no text ended a quoted string early.
Then the unescaped quoted texts of the hostile output must hold every text
of EXPECTED_JSON (a list of strings) exactly.

EXPECTED_JSON may instead be {"texts": [...], "renames": {plain: hostile}}:
then each quoted text of the hostile output must also be the benign one at
the same place with every plain text in it replaced by its hostile one, so
that every name and comment comes through unchanged wherever it is written.
"""
import json
import os
import re
import sys


# What a backslash and the character after it stand for between single
# quotes in Corvane SQL; any other character stands for itself.
SINGLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "b": "\b", "0": "\0", "Z": "\x1a"}


def tokens(sql, corvane=False):
    """Splits into (kind, text) pieces: quoted contents unescaped. In
    Corvane statements (not Flink ones) a backslash escapes between single
    quotes as well."""
    out, i, n = [], 0, len(sql)
    plain = []
    while i < n:
        c = sql[i]
        if c in "`'\"":
            if plain:
                out.append(("sql", "".join(plain)))
                plain = []
            quote, i, text = c, i + 1, []
            while True:
                if i >= n:
                    raise ValueError(f"unterminated {quote} string in: {sql[:200]!r}")
                ch = sql[i]
                if ch == "\\" and (quote == '"' or (quote == "'" and corvane)):
                    if i + 1 >= n:
                        raise ValueError("dangling backslash")
                    escaped = sql[i + 1]
                    text.append(SINGLE_ESCAPES.get(escaped, escaped) if quote == "'" else escaped)
                    i += 2
                    continue
                if ch == quote:
                    if quote != '"' and i + 1 < n and sql[i + 1] == quote:
                        text.append(quote)
                        i += 2
                        continue
                    i += 1
                    break
                text.append(ch)
                i += 1
            out.append((quote, "".join(text)))
        else:
            plain.append(c)
            i += 1
    if plain:
        out.append(("sql", "".join(plain)))
    return out


def shape(tokens_):
    return [(kind, text if kind == "sql" else "") for kind, text in tokens_]


def read_dir(path):
    files = {}
    for name in sorted(os.listdir(path)):
        # newline="": a carriage return in a text is data, not part of a line end.
        with open(os.path.join(path, name), encoding="utf-8", newline="") as f:
            files[name] = f.read()
    return files


def main():
    benign, hostile = read_dir(sys.argv[1]), read_dir(sys.argv[2])
    with open(sys.argv[3], encoding="utf-8") as f:
        expected = json.load(f)
    renames = {}
    if isinstance(expected, dict):
        expected, renames = expected["texts"], expected["renames"]
    # Longest first: a plain text inside a longer one is not replaced alone.
    plain_texts = re.compile("|".join(map(re.escape, sorted(renames, key=len, reverse=True))))
    failures = []
    if sorted(benign) != sorted(hostile):
        failures.append(f"different files: {sorted(benign)} vs {sorted(hostile)}")
    quoted = set()
    for name in sorted(set(benign) & set(hostile)):
        try:
            corvane = name.startswith("corvane-")
            b, h = tokens(benign[name], corvane), tokens(hostile[name], corvane)
        except ValueError as e:
            failures.append(f"{name}: {e}")
            continue
        if shape(b) != shape(h):
            failures.append(f"{name}: the hostile statements have another shape")
        elif renames:
            for (kind, benign_text), (_, hostile_text) in zip(b, h):
                want = plain_texts.sub(lambda m: renames[m.group(0)], benign_text)
                if kind != "sql" and hostile_text != want:
                    failures.append(f"{name}: {benign_text!r} came as {hostile_text!r}, "
                                    f"not {want!r}")
        quoted.update(text for kind, text in h if kind != "sql")
    for text in expected:
        if text not in quoted:
            failures.append(f"not found as quoted data: {text!r}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"ok: {len(hostile)} files, {len(expected)} texts kept as data")


main()

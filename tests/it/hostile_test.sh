#!/usr/bin/env bash
# Catalog names, comments and defaults full of quotes, backslashes, line
# breaks, tabs, percent signs and braces must stay data in every generated
# statement. The same schema is created under plain and under hostile
# texts; tests/it/check_quoting.py compares the two outputs.
#
#   hostile_test.sh CORVANE_DDL_BINARY
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"
mariadb_up || exit 1

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]

def ident(name):
    return "`" + name.replace("`", "``") + "`"

def literal(text):
    # The client would drop a raw carriage return: send line breaks escaped.
    return "'" + (text.replace("\\", "\\\\").replace("'", "''")
                  .replace("\r", "\\r").replace("\n", "\\n")) + "'"

nasty = "`\"'\\ %s %d {} {0}\ttab"
variants = {
    "plain": dict(db="qplain", table="orders", columns=["id", "code", "note"],
                  table_comment="plain table", column_comment="plain column",
                  default="plain default"),
    "hostile": dict(db="q" + nasty, table="t" + nasty,
                    columns=["i" + nasty, "c" + nasty, "n\nline" + nasty],
                    table_comment="line1\nline2\r\n\"dq\" 'sq' \\bs `bq` %s {} \t tab \U0001F600 end\\",
                    column_comment="c\n\"x\" 'y' \\z `w` %d {1}\r\\",
                    default="it's \"q\" \\ `b` %s {x}"),
}
expected = []
with open(f"{work}/schema.sql", "w") as out:
    for v in variants.values():
        db, t, (c1, c2, c3) = ident(v["db"]), ident(v["table"]), [ident(c) for c in v["columns"]]
        out.write(f"DROP DATABASE IF EXISTS {db};\nCREATE DATABASE {db};\n")
        out.write(f"CREATE TABLE {db}.{t} ({c1} int NOT NULL, {c2} varchar(64) NOT NULL "
                  f"DEFAULT {literal(v['default'])} COMMENT {literal(v['column_comment'])}, "
                  f"{c3} text, PRIMARY KEY ({c1}), UNIQUE KEY uk ({c2})) "
                  f"COMMENT={literal(v['table_comment'])};\n")
        out.write(f"INSERT INTO {db}.{t} VALUES (1, 'ünï', NULL), (2, 'b', 'x');\n")
h = variants["hostile"]
# Comments lose their line breaks; the server keeps comments in three-byte
# UTF-8, so the emoji comes back as '?'.
def flat(text):
    return text.replace("\r", " ").replace("\n", " ").replace("\U0001F600", "?")
expected = [h["db"], "mysql_external_" + h["db"], h["table"], *h["columns"],
            flat(h["table_comment"]), flat(h["column_comment"]), h["default"],
            # configured property and option values
            "it's \"a\" \\ `b`", "it's 'initial'", "a\"b\\c"]
with open(f"{work}/expected.json", "w") as f:
    json.dump(expected, f)
PY
sql <"$work/schema.sql" || { echo "FAIL: could not load the hostile schema"; exit 1; }

for variant in plain hostile; do
  dir=$(program_dir "$variant")
  pattern='^qplain$'
  [ "$variant" = hostile ] && pattern='^q[^p]'
  mariadb_config "$dir" result "$pattern" '.*'
  cat >>"$dir/conf/run.conf" <<CONF
properties.comment = it's "a" \\ \`b\`
flink.cdc.scan.startup.mode = it's 'initial'
flink.corvane.sink.label-prefix = a"b\\c
CONF
  "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" >"$dir/stdout" 2>"$dir/stderr"
  check "$variant run succeeds" [ $? -eq 0 ]
done
cat "$work/hostile/stderr"

check "hostile texts stay data in every statement" \
  python3 "$root/tests/it/check_quoting.py" "$work/plain/result" "$work/hostile/result" "$work/expected.json"

# The hostile names in a Flink CDC pipeline: read back by a YAML parser, its
# tables option takes the hostile table and nothing else of the server.
dir=$(program_dir hostile_pipeline)
cp "$work/hostile/conf/run.conf" "$dir/conf/run.conf"
run "$dir" -flink_pipeline
check "hostile pipeline: exits 0" status_is "$dir" 0
mariadb_catalog_json "$work/catalog.json"
check "hostile pipeline: read back, it takes exactly the hostile table" \
  check_pipelines "$dir/result" "$dir/conf/run.conf" "$work/catalog.json"

# -validate: the statements sent to the source and the validation scripts
# keep the names data. A MySQL table's Corvane names are its own, so the
# script runs on the fixture tables themselves: every check ok.
for variant in plain hostile; do
  dir=$work/$variant
  "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" -validate >"$dir/stdout" 2>"$dir/stderr"
  check "$variant -validate run succeeds" [ $? -eq 0 ]
  check "$variant: every validation check ok" test "$(sql -N -B <"$dir/result/corvane-validate.all.sql" |
    awk -F'\t' '$6 == "ok" { ok++ } END { print ok + 0 " " NR }')" = "4 4"
  mkdir -p "$work/$variant-validate"
  cp "$dir/result/"corvane-validate.* "$work/$variant-validate/"
done
python3 -c 'import json, sys; print(json.dumps((lambda e: e[:1] + e[2:6])(json.load(open(sys.argv[1])))))' \
  "$work/expected.json" >"$work/expected-validate.json"
check "hostile texts stay data in the validation scripts" \
  python3 "$root/tests/it/check_quoting.py" "$work/plain-validate" "$work/hostile-validate" \
  "$work/expected-validate.json"
finish

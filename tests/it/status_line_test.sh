#!/usr/bin/env bash
# The status line of the catalog read, against a real MariaDB: on a
# terminal (a pseudo-terminal made by script(1)) it shows and is erased
# before the progress lines; on a pipe or file, and when the logger writes
# to standard error itself, nothing of it appears, and standard output is
# what it always was.
#
#   status_line_test.sh CORVANE_DDL_BINARY
#
# Uses the server on $CDDL_MARIADB_PORT when set, else starts its own.
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"
mariadb_up || exit 1

sql <<SQL || { echo "FAIL: loading the schema"; exit 1; }
DROP DATABASE IF EXISTS status_line;
CREATE DATABASE status_line;
CREATE TABLE status_line.orders (id int PRIMARY KEY, note varchar(20));
CREATE TABLE status_line.users (id int PRIMARY KEY, name varchar(20), UNIQUE KEY uk (name));
SQL

dir=$(program_dir status)
mariadb_config "$dir" result '^status_line$' '.*'

# The progress lines; statement reports (slow ones, on a busy server) may
# come before them.
expected_stdout="Successfully got tables from the source database. Converting them to Corvane DDL...
Writing corvane ddl reults...
Done writing to: $dir/result
Writing corvane ddl reults...
Done writing to: $dir/result
Writing corvane ddl reults...
Done writing to: $dir/result"

no_control_characters() { ! grep -q $'[\r\x1b]' "$1"; }

# Not a terminal: no status line, nothing but the progress lines.
run "$dir"
check "pipe: exits 0" status_is "$dir" 0
check "pipe: nothing on standard error" test ! -s "$dir/stderr"
check "pipe: standard output as always" [ "$(tail -n 7 "$dir/stdout")" = "$expected_stdout" ]
check "pipe: no control characters" no_control_characters "$dir/stdout"
cp -r "$dir/result" "$work/pipe-result"

# A terminal: standard output and error both go to it.
on_terminal() {
  script -qefc "$(printf '%q ' "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" "$@")" \
    /dev/null </dev/null >"$dir/terminal"
}
on_terminal
check "terminal: exits 0" [ $? -eq 0 ]
# What the terminal shows, its carriage returns and erasures written out.
shown=$(sed -e 's/\r/<CR>/g' -e 's/\x1b\[K/<EL>/g' "$dir/terminal")
check "terminal: the status line shows" grep -q '<CR>reading the catalog, [0-9]* s: [0-3] of 3 statements done' <<<"$shown"
# After its last drawing the line is erased before anything else is
# written (a statement report, or the first progress line).
erased_after_last_drawing() {
  local after=${shown##*reading the catalog}
  after=${after%%Successfully got tables*}
  [[ $after == *"<EL><CR><EL>"* ]]
}
check "terminal: erased before anything else is written" erased_after_last_drawing
check "terminal: the progress lines follow whole" \
  [ "$(sed -e 's/\r$//' -e 's/.*\x1b\[K//' "$dir/terminal" | tail -n 7)" = "$expected_stdout" ]
check "terminal: the same result files" diff -r "$work/pipe-result" "$dir/result"

# The logger on standard error: its lines are not to be drawn over.
on_terminal -alsologtostderr
shown=$(sed -e 's/\r/<CR>/g' "$dir/terminal")
check "logger on standard error: no status line" bash -c '! grep -q "reading the catalog" <<<"$0"' "$shown"

finish

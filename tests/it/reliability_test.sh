#!/usr/bin/env bash
# Broken networks, hostile catalogs and secrets, against a real MariaDB:
# a failure is always a clear error with status 2 that leaves the previous
# results untouched; catalog texts stay data in every statement; the
# password shows only in the result files that must carry it.
#
#   reliability_test.sh CORVANE_DDL_BINARY
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"
mariadb_up || exit 1

password='Pw-7c1f9e-Distinctive'
sql <<SQL
DROP DATABASE IF EXISTS reliab;
CREATE DATABASE reliab;
CREATE TABLE reliab.orders (id int PRIMARY KEY, note varchar(20) COMMENT 'n');
CREATE TABLE reliab.users (id int PRIMARY KEY, name varchar(20), UNIQUE KEY uk (name));
DROP USER IF EXISTS 'reliab'@'%';
CREATE USER 'reliab'@'%' IDENTIFIED BY '$password';
GRANT SELECT ON *.* TO 'reliab'@'%';
SQL

# write_config DIR PORT [EXTRA_DB_LINES] [RULES]
write_config() {
  cat >"$1/conf/run.conf" <<CONF
[db]
host = 127.0.0.1
port = $2
user = reliab
password = $password
type = mysql
${3:-}
[other]
output_dir = result
be_num = 3
use_decimal_v3 = true
${4:-[table-rule.1]
database = ^reliab\$
table = .*}
CONF
}

stderr_starts() { head -n 1 "$1/stderr" | grep -qF -- "panic: $2"; }
# Status 1: every file was read and none holds the password; a file that is
# not there fails (status 2) instead of passing.
no_secret_in() {
  grep -rqF -- "$password" "$@"
  [ $? -eq 1 ]
}
# log_written DIR LEVEL: the run left a log file of LEVEL in DIR, named as
# the logger names them: program.host.user.log.LEVEL.date-time.pid.
log_written() {
  [ -n "$(find "$1" -maxdepth 1 -type f -size +0 \
            -name "corvane-ddl.*.*.log.$2.[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].*")" ]
}

# start_relay MODE [TRIGGER] [BYTES]: a relay to the server on a free port,
# relay_port (see tests/servers/tcp_relay.py).
start_relay() {
  serve "$work/relay.out" python3 "$root/tests/servers/tcp_relay.py" 0 "$CDDL_MARIADB_PORT" "$@" ||
    return 1
  relay_pid=$served_pid
  relay_port=$served_port
}
stop_relay() { kill "$relay_pid" 2>/dev/null; wait "$relay_pid" 2>/dev/null; relay_pid=""; }

statements=(tables columns key_column_usage)

# A connection cut while a catalog statement is answered, at its first byte
# and in the middle of the rows.
for statement in "${statements[@]}"; do
  for bytes in 0 700; do
    start_relay cut "information_schema.$statement" "$bytes" || continue
    dir=$(program_dir "cut-$statement-$bytes")
    write_config "$dir" "$relay_port"
    leave_earlier_result "$dir"
    run "$dir"
    stop_relay
    check "cut in $statement after $bytes bytes: status 2" status_is "$dir" 2
    check "cut in $statement after $bytes bytes: names the statement" \
      stderr_starts "$dir" "Failed to get rows from information_schema.$statement.: "
    check "cut in $statement after $bytes bytes: earlier result untouched" \
      only_earlier_result "$dir"
    check "cut in $statement after $bytes bytes: no password in reports" \
      no_secret_in "$dir/stdout" "$dir/stderr"
  done
done

# A server that stops answering: the read time-out ends the run.
for statement in "${statements[@]}"; do
  start_relay stall "information_schema.$statement" 0 || continue
  dir=$(program_dir "stall-$statement")
  write_config "$dir" "$relay_port" "timeout = 2"
  leave_earlier_result "$dir"
  run "$dir"
  stop_relay
  check "stall in $statement: status 2" status_is "$dir" 2
  check "stall in $statement: names the statement" \
    stderr_starts "$dir" "Failed to get rows from information_schema.$statement.: "
  check "stall in $statement: waits out the time-out, then gives up" \
    waited_out "$(cat "$dir/elapsed_ms")" 2
  check "stall in $statement: earlier result untouched" only_earlier_result "$dir"
done

# A server that accepts and hangs up at once.
if start_relay refuse; then
  dir=$(program_dir refuse)
  write_config "$dir" "$relay_port"
  leave_earlier_result "$dir"
  run "$dir"
  stop_relay
  check "refused connection: status 2" status_is "$dir" 2
  check "refused connection: the client's message, naming the server" \
    grep -qxE "panic: Lost connection to server at 'handshake: reading initial communication packet', system error: [0-9]+ \(server '127\.0\.0\.1:$relay_port'\)" \
    <(head -n 1 "$dir/stderr")
  check "refused connection: reported by the access layer" \
    grep -q '^failed to initialize database, got error ' "$dir/stdout"
  check "refused connection: earlier result untouched" only_earlier_result "$dir"
fi

# Secrets: the password reaches only the files that must carry it.
dir=$(program_dir secrets)
write_config "$dir" "$CDDL_MARIADB_PORT"
run "$dir" -alsologtostderr -v 3
check "secrets run: status 0" status_is "$dir" 0
check "secrets: not on standard output or error" no_secret_in "$dir/stdout" "$dir/stderr"
check "secrets: the run wrote its log file" log_written "$dir" INFO
check "secrets: in no log file" no_secret_in "$dir"/corvane-ddl.*
check "secrets: the configuration was logged" grep -q 'loading configurations' "$dir/stderr"
check "secrets: not in the target tables" no_secret_in "$dir"/result/corvane-create.*
check "secrets: in the external tables" grep -qF -- "\"password\" = \"$password\"" "$dir/result/corvane-external-create.all.sql"
check "secrets: in the Flink jobs" grep -qF -- "'password' = '$password'" "$dir/result/flink-create.all.sql"
check "secrets: result files are mode 600" \
  [ -z "$(find "$dir/result" -type f ! -perm 600)" ]

# The same failure with a wrong password names the account, not the secret.
dir=$(program_dir wrong-password)
write_config "$dir" "$CDDL_MARIADB_PORT"
sed -i "s/^password = .*/password = ${password}-wrong/" "$dir/conf/run.conf"
run "$dir"
check "wrong password: status 2" status_is "$dir" 2
check "wrong password: names the account" test "$(head -n 1 "$dir/stderr")" = \
  "panic: Access denied for user 'reliab'@'127.0.0.1' (using password: YES)"
check "wrong password: the run wrote its log file" log_written "$dir" INFO
check "wrong password: not echoed" no_secret_in "$dir/stdout" "$dir/stderr" "$dir"/corvane-ddl.*

finish

#!/usr/bin/env bash
# End-to-end runs of the program against the HiveServer2 test server
# (tests/servers/hive_server.py) in all seven authentication modes, with a
# real MIT Kerberos KDC and a real ZooKeeper.
#
#   hive_test.sh PATH-TO-corvane-ddl
#
# The server answers from tests/it/hive/fixture.json plus a database of
# 1,001 tables made here. Result files are compared with
# tests/it/hive/expected/<case>/; CDDL_UPDATE_EXPECTED=1 writes them instead.
# Uses the KDC and ZooKeeper that scripts/test.sh started (CDDL_KDC_DIR,
# CDDL_KDC_PORT, CDDL_ZK_PORT), else starts its own.
set -uo pipefail

binary=$(readlink -f "${1:?usage: hive_test.sh PATH-TO-corvane-ddl}")
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/hive
source "$here/lib.sh"
py=/usr/bin/python3  # Debian's, which has python3-thrift and python3-gssapi
zk_cli=/usr/lib/zookeeper/bin/cli_mt
ldap_password='Al1ce:p@ss/w%rd'

# --- real servers -----------------------------------------------------------

if [ -z "${CDDL_KDC_DIR:-}" ]; then
  start_server kdc "$work/kdc" || { echo "FAIL: starting the KDC"; exit 1; }
  export CDDL_KDC_DIR=$work/kdc CDDL_KDC_PORT=$server_port
fi
if [ -z "${CDDL_ZK_PORT:-}" ]; then
  start_server zookeeper "$work/zookeeper" || { echo "FAIL: starting ZooKeeper"; exit 1; }
  export CDDL_ZK_PORT=$server_port
fi
export KRB5_CONFIG=$CDDL_KDC_DIR/krb5.conf KRB5RCACHEDIR=$work
export KRB5CCNAME=FILE:$work/cc_alice
echo alicepw | kinit alice >/dev/null || { echo "FAIL: kinit alice"; exit 1; }

# --- the test server ----------------------------------------------------------

# The fixture with a database of 1,001 tables, more than one batch.
fixture=$work/fixture.json
"$py" - "$cases/fixture.json" "$fixture" <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    fixture = json.load(f)
fixture["statements"]["show tables from big"] = {
    "columns": ["tab_name"], "rows": [[f"t{i:04d}"] for i in range(1000)] + [["t1000"]]}
with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(fixture, f, ensure_ascii=False)
PY

# variant NAME PYTHON: a copy of the fixture changed by PYTHON (on `s`, the
# statements); prints its path.
variant() {
  "$py" - "$fixture" "$work/$1.json" "$2" <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    fixture = json.load(f)
s = fixture["statements"]
exec(sys.argv[3])
with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(fixture, f, ensure_ascii=False)
PY
  echo "$work/$1.json"
}

# zk_node PATH: creates a persistent node; its parent must exist.
zk_node() { timeout 10 "$zk_cli" -h "127.0.0.1:$CDDL_ZK_PORT" -c "create $1" >/dev/null 2>&1; }

# --- runs ---------------------------------------------------------------------

prog=$work/prog
mkdir -p "$prog/conf"
ln -s "$binary" "$prog/corvane-ddl"

# conf CASE TEMPLATE AUTH HOST PORT USER PASSWORD: writes conf/CASE.ini.
conf() {
  "$py" - "$cases/conf/$2.ini" "$prog/conf/$1.ini" "$1" "$3" "$4" "$5" "$6" "$7" <<'PY'
import sys
src, dst, case, auth, host, port, user, password = sys.argv[1:]
text = open(src, encoding="utf-8").read()
for key, value in {"@CASE@": case, "@AUTH@": auth, "@HOST@": host, "@PORT@": port,
                   "@USER@": user, "@PASSWORD@": password}.items():
    text = text.replace(key, value)
open(dst, "w", encoding="utf-8").write(text)
PY
}

# run CASE [OPTION...]: runs the program on conf/CASE.ini; leaves rc, out,
# err, millis.
run() {
  local start
  start=$(clock_ms)
  (cd "$work" && timeout 120 "$prog/corvane-ddl" -c "$prog/conf/$1.ini" -log_dir "$work" \
     "${@:2}" >"$work/$1.stdout" 2>"$work/$1.stderr")
  rc=$?
  millis=$(($(clock_ms) - start))
  out=$(cat "$work/$1.stdout")
  err=$(cat "$work/$1.stderr")
}

# same_results DIR EXPECTED: the result files of DIR equal the expected
# ones once the server's address and the account in the Flink source
# options, which differ from mode to mode, are written as placeholders.
same_results() {
  local norm=$work/norm/$(basename "$1") f
  rm -rf "$norm"
  mkdir -p "$norm"
  for f in "$1"/*; do
    sed -e "s/'hostname' = '[^']*'/'hostname' = '@HOST@'/" \
        -e "s/'port' = '[^']*'/'port' = '@PORT@'/" \
        -e "s/'username' = '[^']*'/'username' = '@USER@'/" \
        -e "s/'password' = '[^']*'/'password' = '@PASSWORD@'/" \
        -e 's|"thrift://[^"]*:9083"|"thrift://@HOST@:9083"|' "$f" >"$norm/$(basename "$f")"
  done
  matches_expected "$norm" "$2" 0
}

progress_lines() {
  local dir=$prog/out/$1
  printf '%s\n' \
    "Successfully got tables from the source database. Converting them to Corvane DDL..." \
    "Writing corvane ddl reults..." "Done writing to: $dir" \
    "Writing corvane ddl reults..." "Done writing to: $dir" \
    "Writing corvane ddl reults..." "Done writing to: $dir"
}

# succeeds CASE EXPECTED: exit status 0, the progress lines and nothing
# else on standard output (no statement reports: the Hive client is not
# the access layer), and the result files of EXPECTED.
succeeds() {
  local name=$1 expected=$2
  run "$name"
  check "$name: exit status 0" test "$rc" -eq 0
  [ "$rc" -eq 0 ] || head -n 5 <<<"$err"
  check "$name: progress lines only" test "$out" = "$(progress_lines "$name")"
  check "$name: result files as expected" same_results "$prog/out/$name" "$cases/expected/$expected"
}

# fatal CASE MESSAGE-PATTERN: status 1, one log line on stderr ending with
# the message (an extended regular expression), no progress line, and the
# results of main untouched.
fatal() {
  local name=$1 pattern=$2
  run "$name"
  check "$name: exit status 1" test "$rc" -eq 1
  check "$name: one log line: $pattern" bash -c \
    '[ "$(wc -l <<<"$1")" -eq 1 ] && grep -q -E "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ($2)\$" <<<"$1" || { echo "stderr: $1"; false; }' \
    _ "$err" "$pattern"
  check "$name: no progress line" bash -c '! grep -q -e "^Successfully got" -e "^Writing" <<<"$1"' _ "$out"
  check "$name: earlier results left in place" \
    same_results "$prog/out/main" "$cases/expected/main"
}

# panics CASE MESSAGE [OPTION...]: status 2 with "panic: MESSAGE", main's
# results untouched.
panics() {
  local name=$1 message=$2
  run "$name" "${@:3}"
  check "$name: exit status 2" test "$rc" -eq 2
  check "$name: panic: $message" test "$(head -n 1 <<<"$err")" = "panic: $message"
  check "$name: earlier results left in place" \
    same_results "$prog/out/main" "$cases/expected/main"
}

# log_check NAME PYTHON: runs PYTHON with `events`, the server's log.
log_check() {
  "$py" - "$work/$1.log" "$2" <<'PY'
import hashlib, json, os, pwd, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
statements = [e["text"] for e in events if e["event"] == "statement"]
sha = lambda text: hashlib.sha256(text.encode()).hexdigest()
account = pwd.getpwuid(os.geteuid())
default_user = account.pw_gecos.split(",")[0].replace(" ", "") or account.pw_name
exec(sys.argv[2])
PY
}

# --- nosasl: the whole fixture, and the statements it took ----------------------

hive_up nosasl nosasl "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
conf main main nosasl 127.0.0.1 "$hive_port" ignored ignored
succeeds main main
cp -r "$prog/out/main" "$work/first"
: >"$work/nosasl.log"
succeeds main main
check "main: a second run writes the same bytes" diff -r "$work/first" "$prog/out/main"
check "nosasl: the account's name and the placeholder password, not the configured ones, on every session" log_check nosasl '
s = [e for e in events if e["event"] == "open_session"]
assert 2 <= len(s) <= 5, s
assert all((e["user"], e["password_sha256"], e["protocol"]) == (default_user, sha("x"), 5) for e in s), s'
check "nosasl: only the ruled databases listed, each picked table described once, the others never, names quoted" log_check nosasl '
listings = ["show databases", "show tables from sales", "show tables from `odd-db`",
            "show tables from big"]
described = ["describe formatted `sales`.`orders`", "describe formatted `sales`.`events`",
             "describe formatted `sales`.`alltypes`", "describe formatted `odd-db`.`select`",
             "describe formatted `big`.`t1000`"]
assert statements[:4] == listings, statements
assert sorted(statements[4:-1]) == sorted(described), statements
assert statements[-1] == "set hive.metastore.uris", statements'
check "nosasl: 1,001 tables read in batches of 1,000 until an empty one, every session closed" log_check nosasl '
fetches = [(e["max_rows"], e["offset"], e["rows"]) for e in events if e["event"] == "fetch"]
assert (1000, 0, 1000) in fetches and (1000, 1000, 1) in fetches and (1000, 1001, 0) in fetches, fetches
opened = sum(e["event"] == "statement" for e in events)
closed = sum(e["event"] == "close_operation" for e in events)
assert opened == closed, (opened, closed)
sessions = [e["session"] for e in events if e["event"] == "open_session"]
ended = [e["session"] for e in events if e["event"] == "close_session"]
assert sessions and sorted(sessions) == sorted(ended), (sessions, ended)
assert events[-2]["event"] == "close_session" or events[-1]["event"] == "close_session", events[-3:]'

# One session: every statement on it, one after another, in the order of
# a rule-by-rule read; the same files.
conf one_session main nosasl 127.0.0.1 "$hive_port" ignored ignored
sed -i 's/^use_decimal_v3 = false$/&\nhive_sessions = 1/' "$prog/conf/one_session.ini"
: >"$work/nosasl.log"
succeeds one_session main
check "one_session: one session, the statements in the order of a rule-by-rule read" log_check nosasl '
assert [e["event"] for e in events].count("open_session") == 1, events
want = ["show databases", "show tables from sales", "show tables from `odd-db`",
        "show tables from big",
        "describe formatted `sales`.`orders`", "describe formatted `sales`.`events`",
        "describe formatted `sales`.`alltypes`", "describe formatted `odd-db`.`select`",
        "describe formatted `big`.`t1000`", "set hive.metastore.uris"]
assert statements == want, statements
assert events[-2]["event"] == "close_session" or events[-1]["event"] == "close_session", events[-3:]'

# A snapshot of the main run, and a run from it that connects to nothing
# (its host is another name, its port has no server): the same files, the
# metastore's address the live run's, its host included.
run main -dump_catalog "$work/main.snapshot"
check "snapshot: exit status 0" test "$rc" -eq 0
# snapshot_facts FILE HOST: the snapshot's metastore address, and the host
# its external resource names.
snapshot_facts() {
  "$py" -c '
import json, sys
facts = json.load(open(sys.argv[1]))["facts"]
want = {"metastore_host": sys.argv[2], "metastore_uris": "hive.metastore.uris=thrift://meta:9083"}
assert facts == want, facts' "$@"
}
check "snapshot: holds the metastore address and the host reached" \
  snapshot_facts "$work/main.snapshot" 127.0.0.1
conf replay main nosasl localhost 1 ignored ignored
run replay -from_catalog "$work/main.snapshot"
check "replay: exit status 0" test "$rc" -eq 0
check "replay: the files of the live run" same_results "$prog/out/replay" "$cases/expected/main"
check "replay: the live run's external resource, its host included" \
  diff "$prog/out/main/corvane-external-create.all.sql" "$prog/out/replay/corvane-external-create.all.sql"
check "snapshot: the databases listed and those read" "$py" -c '
import json, sys
d = json.load(open(sys.argv[1]))["databases"]
assert d == {"listed": ["default", "sales", "odd-db", "big"], "read": ["sales", "odd-db", "big"]}, d' \
  "$work/main.snapshot"
conf replay_default main nosasl 127.0.0.1 1 ignored ignored
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/replay_default.ini"
printf '\n[table-rule.6]\ndatabase = ^default$\ntable = .*\n' >>"$prog/conf/replay_default.ini"
panics replay_default "catalog snapshot $work/main.snapshot: the rules select tables in database \"default\", which the server listed but the snapshot did not read: take a new snapshot (-dump_catalog) with these rules" -from_catalog "$work/main.snapshot"

# The mapping report's key roles are the keys the Corvane tables have.
conf report main nosasl 127.0.0.1 "$hive_port" ignored ignored
run report -mapping_report
check "report: exit status 0" test "$rc" -eq 0
check "report: key roles are the keys of the Corvane tables" key_roles_match "$prog/out/report"

conf decimal_v3 decimal_v3 nosasl 127.0.0.1 "$hive_port" "" ""
succeeds decimal_v3 decimal_v3

# Partitions follow the run's date: checked by their form, not compared.
conf partitions partitions nosasl 127.0.0.1 "$hive_port" "" ""
run partitions
check "partitions: exit status 0" test "$rc" -eq 0
check "partitions: a large keyless table gets yearly range partitions from its creation and dynamic partitions" bash -c '
  f=$1/corvane-create.1.sql
  grep -q "^PARTITION BY RANGE (ts) ($" "$f" && grep -q "^  START (\"2018-01-01\") END" "$f" &&
    grep -q "\"dynamic_partition.enable\" = \"true\"" "$f" &&
    grep -q "^DUPLICATE KEY(\`user_id\`, \`url\`, \`ts\`)" "$f" || { cat "$f"; false; }' _ "$prog/out/partitions"

conf nomatch nomatch nosasl 127.0.0.1 "$hive_port" "" ""
: >"$work/nosasl.log"
panics nomatch "No matching table columns found."
check "nomatch: no table described" log_check nosasl '
assert not [t for t in statements if t.startswith("describe")], statements'
previews main nomatch "$hive_port" "No matching table columns found."

conf secret secret nosasl 127.0.0.1 "$hive_port" "" ""
fatal secret "Error while executing query: Error while compiling statement: FAILED: HiveAccessControlException Permission denied: user \[alice\] does not have \[SELECT\] privilege on \[sales/secret\] 	at org.apache.hadoop.hive.ql.security.Authorizer \(SQLState 42000, errorCode 40000\)"

# --- none and ldap: SASL PLAIN ---------------------------------------------------

hive_up none none "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
conf none main none 127.0.0.1 "$hive_port" bob ""
succeeds none main
check "none: the configured user with the placeholder password, on every session" log_check none '
logins = [(e["user"], e["password_sha256"]) for e in events if e["event"] == "login"]
assert len(logins) >= 2 and set(logins) == {("bob", sha("x"))}, logins
assert [e["user"] for e in events if e["event"] == "open_session"] == ["bob"] * len(logins)'

hive_up ldap ldap "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
conf ldap main ldap 127.0.0.1 "$hive_port" alice "$ldap_password"
succeeds ldap main
conf ldap_wrong main ldap 127.0.0.1 "$hive_port" alice "not-$ldap_password"
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/ldap_wrong.ini"
fatal ldap_wrong "127\.0\.0\.1:$hive_port: SASL PLAIN authentication failed: Error validating the login"

# --- none_http and kerberos_http --------------------------------------------------

hive_up http http-ldap "$fixture" --cookies || { echo "FAIL: starting hive_server.py"; exit 1; }
conf none_http main none_http 127.0.0.1 "$hive_port" alice "$ldap_password"
succeeds none_http main
check "none_http: Basic from the raw values with every request, each session keeping its cookie" log_check http '
http = [e for e in events if e["event"] == "http"]
assert all(e["scheme"] == "Basic" for e in http), http
clients = {}
for e in http:
    clients.setdefault(e["client"], []).append(e)
assert len(clients) >= 2, clients.keys()
for requests in clients.values():
    first, rest = requests[0], requests[1:]
    assert first["user"] == "alice" and first["password_sha256"] == sha("Al1ce:p@ss/w%rd"), first
    assert first["content_type"] == "application/x-thrift" and first["path"] == "/cliservice", first
    assert first["cookie"] == "", first
    assert rest and all(e["cookie"].startswith("hive.server2.auth=cu=alice&") for e in rest), rest
    assert len({e["cookie"] for e in rest}) == 1, rest'
conf http_wrong main none_http 127.0.0.1 "$hive_port" alice wrong
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/http_wrong.ini"
fatal http_wrong "127\.0\.0\.1:$hive_port/cliservice: HTTP status 401: Unauthorized"

hive_up negotiate http-kerberos "$fixture" --cookies --forget-cookies 4 ||
  { echo "FAIL: starting hive_server.py"; exit 1; }
conf kerberos_http main kerberos_http localhost "$hive_port" hive/localhost ""
succeeds kerberos_http main
check "kerberos_http: a forgotten cookie is dropped and the login made afresh, session by session" log_check negotiate '
http = [e for e in events if e["event"] == "http"]
clients = {}
for e in http:
    clients.setdefault(e["client"], []).append(e)
refused = 0
for requests in clients.values():
    at = [i for i, e in enumerate(requests) if e["outcome"] == 401]
    refused += len(at)
    assert all(requests[i + 1]["scheme"] == "Negotiate" and requests[i + 1]["outcome"] == 200 for i in at), requests
assert refused, http
assert all(e.get("why", "").startswith("unknown cookie") for e in http if e["outcome"] == 401), http
assert {e["principal"] for e in http if e.get("principal")} == {"alice@EXAMPLE.TEST"}'
hive_up negotiate_each http-kerberos "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
conf kerberos_http_each main kerberos_http localhost "$hive_port" hive/ ""
succeeds kerberos_http_each main
check "kerberos_http without cookies: a fresh token for every request, none a replay" log_check negotiate_each '
http = [e for e in events if e["event"] == "http"]
assert len(http) > 10 and all(e["outcome"] == 200 and e["scheme"] == "Negotiate" for e in http), http'

# --- kerberos: SASL GSSAPI ------------------------------------------------------------

hive_up gssapi kerberos "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
conf kerberos main kerberos localhost "$hive_port" hive/localhost ""
succeeds kerberos main
check "kerberos: alice's ticket, no security layer, a GSSAPI exchange for every session" log_check gssapi '
logins = [(e["principal"], e["layer"]) for e in events if e["event"] == "login"]
assert len(logins) >= 2 and set(logins) == {("alice@EXAMPLE.TEST", 1)}, logins
assert len(logins) == [e["event"] for e in events].count("open_session"), events'
check "kerberos: GSSAPI loaded under its versioned name" \
  grep -q -F "GSSAPI loaded from libgssapi_krb5.so.2" "$work"/corvane-ddl.*INFO*
conf kerberos_nohost main kerberos localhost "$hive_port" "hive/" ""
succeeds kerberos_nohost main
conf kerberos_noslash main kerberos localhost "$hive_port" hive ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/kerberos_noslash.ini"
fatal kerberos_noslash 'the kerberos user "hive" names no service principal: write it as service/host, for example hive/localhost'
conf kerberos_noticket main kerberos localhost "$hive_port" hive/localhost ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/kerberos_noticket.ini"
KRB5CCNAME=FILE:$work/no_such_cache fatal kerberos_noticket \
  "GSSAPI cannot start a security context with hive/localhost: .*No Kerberos credentials available.*"

# --- zk: discovery through ZooKeeper -------------------------------------------------------

# Under a root of this run's own (ZooKeeper may be shared): /ok, a live
# server, a dead one, a stalled one and names that register nothing;
# /empty, no server; /dead, dead servers only; /nothere, no node.
hive_up zk_live none "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
live=$hive_port
hive_up zk_stalled none "$fixture" --stall-handshake || { echo "FAIL: starting hive_server.py"; exit 1; }
stalled=$hive_port
zk_root=/hive-it-$$-$RANDOM
zk_node "$zk_root"
for node in /ok /ok/hiveserver2 /empty /empty/hiveserver2 /dead /dead/hiveserver2 /bad /bad/hiveserver2 \
  "/ok/hiveserver2/serverUri=127.0.0.1:$live;version=3.1.3;sequence=0000000003" \
  "/ok/hiveserver2/serverUri=127.0.0.1:1;version=3.1.3;sequence=0000000001" \
  "/ok/hiveserver2/serverUri=127.0.0.1:$stalled;version=3.1.3;sequence=0000000002" \
  "/ok/hiveserver2/serverUri=127.0.0.1:12:34;version=3.1.3" \
  "/ok/hiveserver2/version=3.1.3;sequence=0000000004" \
  "/ok/hiveserver2/garbage;serverUri=127.0.0.1:$live" \
  "/ok/hiveserver2/serverUri=127.0.0.1:port" \
  "/dead/hiveserver2/serverUri=127.0.0.1:1;version=3.1.3;sequence=0000000001" \
  "/bad/hiveserver2/serverUri=127.0.0.1:1;version=3.1.3;sequence=0000000001" \
  "/bad/hiveserver2/serverUri=127.0.0.1:$stalled;version=3.1.3;sequence=0000000002"; do
  zk_node "$zk_root$node" || echo "note: creating $zk_root$node failed"
done
zk=127.0.0.1:$CDDL_ZK_PORT$zk_root
for i in 1 2 3; do
  conf zk main zk "$zk/ok" 1 alice "$ldap_password"
  succeeds zk main
done
check "zk: the resource names the Hive server reached, not the ZooKeeper ensemble" \
  diff "$prog/out/main/corvane-external-create.all.sql" "$prog/out/zk/corvane-external-create.all.sql"
check "zk: PLAIN with the client defaults, never the configured user, on every session" log_check zk_live '
logins = [(e["user"], e["password_sha256"]) for e in events if e["event"] == "login"]
assert len(logins) >= 3 * 2 and set(logins) == {(default_user, sha("x"))}, logins'
check "zk: ZooKeeper asked once a run: the stalled server tried at most once a run" log_check zk_stalled '
assert [e["event"] for e in events].count("connect") <= 3, events'
check "zk: the ZooKeeper client logged into our log file, not on stderr" \
  bash -c 'grep -q "zookeeper: .*ZOO_INFO" "$1"/corvane-ddl.*INFO* && ! grep -q ZOO_ "$1"/zk.stderr' _ "$work"
# A snapshot in zk mode keeps the host reached: a replay configured with
# another ensemble writes it, not that ensemble.
run zk -dump_catalog "$work/zk.snapshot"
check "zk snapshot: exit status 0" test "$rc" -eq 0
check "zk snapshot: holds the host reached" snapshot_facts "$work/zk.snapshot" 127.0.0.1
conf zk_replay main zk 127.0.0.2:1/elsewhere 1 alice "$ldap_password"
run zk_replay -from_catalog "$work/zk.snapshot"
check "zk replay: exit status 0" test "$rc" -eq 0
check "zk replay: the resource names the Hive server the snapshot reached" \
  diff "$prog/out/main/corvane-external-create.all.sql" "$prog/out/zk_replay/corvane-external-create.all.sql"
conf zk_empty main zk "$zk/empty" 1 "" ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/zk_empty.ini"
fatal zk_empty "no Hive server is registered in the specified Zookeeper namespace hiveserver2"
conf zk_dead main zk "$zk/dead" 1 "" ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/zk_dead.ini"
fatal zk_dead "all Hive servers of the specified Zookeeper namespace hiveserver2 are unavailable"
# The dead and the stalled server alone: both are tried, each once.
conf zk_bad main zk "$zk/bad" 1 "" ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/zk_bad.ini"
: >"$work/zk_stalled.log"
fatal zk_bad "all Hive servers of the specified Zookeeper namespace hiveserver2 are unavailable"
check "zk_bad: the stalled server was tried once" log_check zk_stalled '
assert [e["event"] for e in events].count("connect") == 1, events'
check "zk_bad: the dead server and the stalled one were tried, each said unavailable" bash -c '
  log=$(ls -t "$1"/corvane-ddl.*.log.INFO.* | head -n 1)
  [ "$(grep -c -F "Hive server 127.0.0.1:1 is unavailable: " "$log")" -eq 1 ] &&
    [ "$(grep -c -F "Hive server 127.0.0.1:$2 is unavailable: " "$log")" -eq 1 ] ||
    { grep "is unavailable" "$log"; false; }' _ "$work" "$stalled"
conf zk_missing main zk "$zk/nothere" 1 "" ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/zk_missing.ini"
fatal zk_missing "cannot read /hiveserver2 from ZooKeeper 127\.0\.0\.1:$CDDL_ZK_PORT$zk_root/nothere: no node"
conf zk_down main zk 127.0.0.1:1 1 "" ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/zk_down.ini"
fatal zk_down "cannot read /hiveserver2 from ZooKeeper 127.0.0.1:1: no ZooKeeper server answered within 5 s"
check "zk_down: waits out the time-out, then gives up" waited_out "$millis" 5

# --- failures of the wire and the server ----------------------------------------------

# fails_conf CASE AUTH PORT: conf/CASE.ini on the main rules, writing to
# out/main.
fails_conf() {
  conf "$1" main "$2" 127.0.0.1 "$3" alice "$ldap_password"
  sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/$1.ini"
}

hive_up sasl_vs_nosasl nosasl "$fixture" || exit 1
fails_conf sasl_vs_nosasl none "$hive_port"
fatal sasl_vs_nosasl "127\.0\.0\.1:$hive_port: read: .* during SASL PLAIN negotiation; the server's transport mode probably differs from the configured one"
check "sasl_vs_nosasl: waits out the time-out, then gives up" waited_out "$millis" 5

hive_up plain_vs_http http "$fixture" || exit 1
fails_conf sasl_vs_http none "$hive_port"
fatal sasl_vs_http "127\.0\.0\.1:$hive_port: the answer to the SASL start is no SASL message \(status byte 0x48, length [0-9]+\): the server's transport mode probably differs from the configured one"

conf unresolvable main nosasl "$unresolvable" "$hive_port" "" ""
sed -i 's|^output_dir = .*|output_dir = out/main|' "$prog/conf/unresolvable.ini"
fatal unresolvable "${unresolvable//./\\.}:$hive_port: cannot resolve host: Name or service not known"

hive_up stall nosasl "$(variant stall 's["describe formatted `sales`.`orders`"]["stall"] = True')" || exit 1
fails_conf stall nosasl "$hive_port"
fatal stall "127\.0\.0\.1:$hive_port: read: no answer within 5 s"
check "stall: waits out the time-out, then gives up" waited_out "$millis" 5

hive_up nodatabases nosasl "$(variant nodatabases 's["show databases"] = {"error": {"message": "Error while processing statement: FAILED: Execution Error, return code 1 from org.apache.hadoop.hive.ql.exec.DDLTask. MetaException(message:Got exception: java.net.ConnectException Connection refused)", "sqlState": "08S01", "errorCode": 1, "at": "status"}}')" || exit 1
fails_conf nodatabases nosasl "$hive_port"
fatal nodatabases "Error while executing query: Error while processing statement: FAILED: Execution Error, return code 1 from org\.apache\.hadoop\.hive\.ql\.exec\.DDLTask\. MetaException\(message:Got exception: java\.net\.ConnectException Connection refused\) \(SQLState 08S01, errorCode 1\)"

hive_up cut_listing nosasl "$(variant cut_listing 's["show tables from big"]["cut_after"] = 500')" || exit 1
fails_conf cut_listing nosasl "$hive_port"
panics cut_listing "127.0.0.1:$hive_port: read: the server closed the connection"

hive_up cut_describe none "$(variant cut_describe 's["describe formatted `sales`.`alltypes`"]["cut_after"] = 10')" || exit 1
fails_conf cut_describe none "$hive_port"
fatal cut_describe "127\.0\.0\.1:$hive_port: read: the server closed the connection"

hive_up embedded nosasl "$(variant embedded 's["set hive.metastore.uris"]["rows"] = [["hive.metastore.uris="]]')" || exit 1
fails_conf embedded nosasl "$hive_port"
panics embedded 'the Hive server reports no remote metastore (set hive.metastore.uris gave "hive.metastore.uris="); external tables need one: configure hive.metastore.uris on the server'

# An account without a record in the user database.
if command -v setpriv >/dev/null && [ "$(id -u)" -eq 0 ]; then
  conf nouser main nosasl 127.0.0.1 "$live" "" ""
  sed -i 's|^output_dir = .*|output_dir = out/nouser|' "$prog/conf/nouser.ini"
  chmod 755 "$work" "$prog" "$prog/conf"
  chmod 644 "$prog/conf/nouser.ini"
  mkdir -p "$work/nouser-log" && chmod 777 "$work/nouser-log"
  (cd / && timeout 60 setpriv --reuid 54321 --regid 54321 --clear-groups \
     "$prog/corvane-ddl" -c "$prog/conf/nouser.ini" -log_dir "$work/nouser-log" \
     >"$work/nouser.stdout" 2>"$work/nouser.stderr")
  check "nouser: exit status 1" test $? -eq 1
  check "nouser: Can't determine the username" \
    grep -q -E "^[0-9/]{10} [0-9:]{8} Can't determine the username$" "$work/nouser.stderr"
fi

check "no password in any output, report, log or server log" bash -c \
  '! grep -r -q -F -e "$1" "$2"/*.stdout "$2"/*.stderr "$2"/corvane-ddl.* "$2"/*.log' _ "$ldap_password" "$work"

finish

#!/usr/bin/env bash
# Starts or stops a throwaway ClickHouse server (Debian's 18.16) on 127.0.0.1.
#
#   clickhouse.sh start DIR TCP_PORT [HTTP_PORT]
#                           writes DIR/config.xml and DIR/users.xml, starts
#                           clickhouse-server on TCP_PORT (native protocol;
#                           HTTP only when HTTP_PORT is given) and waits
#                           until a real query answers
#   clickhouse.sh stop DIR  stops the server started in DIR, by its PID
#
# Logins: default (no password), tester / testpw, and odd_login, whose
# password (`clickhouse.sh odd-password` prints it) holds & # % + and a
# blank. Every profile allows LowCardinality, which 18.16 still calls
# experimental.
# Nothing outside DIR is touched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 start DIR TCP_PORT [HTTP_PORT] | stop DIR" >&2; exit 64; }

# Kept in step with the end-to-end test, which logs in with it.
odd_password='p&w #5%2+x y'

xml_escape() {
  local s=$1
  s=${s//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  printf '%s' "$s"
}

write_config() {
  local dir=$1 tcp=$2 http=$3 http_line=""
  [ -z "$http" ] || http_line="<http_port>$http</http_port>"
  mkdir -p "$dir/data" "$dir/tmp" "$dir/user_files" "$dir/format_schemas"
  cat >"$dir/config.xml" <<XML
<?xml version="1.0"?>
<yandex>
  <logger>
    <level>information</level>
    <log>$dir/server.log</log>
    <errorlog>$dir/server.err.log</errorlog>
    <size>100M</size>
    <count>1</count>
  </logger>
  <listen_host>127.0.0.1</listen_host>
  <tcp_port>$tcp</tcp_port>
  $http_line
  <max_connections>64</max_connections>
  <keep_alive_timeout>3</keep_alive_timeout>
  <max_concurrent_queries>32</max_concurrent_queries>
  <uncompressed_cache_size>8589934592</uncompressed_cache_size>
  <mark_cache_size>67108864</mark_cache_size>
  <path>$dir/data/</path>
  <tmp_path>$dir/tmp/</tmp_path>
  <user_files_path>$dir/user_files/</user_files_path>
  <format_schema_path>$dir/format_schemas/</format_schema_path>
  <users_config>$dir/users.xml</users_config>
  <default_profile>default</default_profile>
  <default_database>default</default_database>
  <timezone>UTC</timezone>
  <mlock_executable>false</mlock_executable>
</yandex>
XML
  cat >"$dir/users.xml" <<XML
<?xml version="1.0"?>
<yandex>
  <profiles>
    <default>
      <allow_experimental_low_cardinality_type>1</allow_experimental_low_cardinality_type>
    </default>
  </profiles>
  <users>
    <default>
      <password></password>
      <networks><ip>127.0.0.1</ip></networks>
      <profile>default</profile>
      <quota>default</quota>
    </default>
    <tester>
      <password>testpw</password>
      <networks><ip>127.0.0.1</ip></networks>
      <profile>default</profile>
      <quota>default</quota>
    </tester>
    <odd_login>
      <password>$(xml_escape "$odd_password")</password>
      <networks><ip>127.0.0.1</ip></networks>
      <profile>default</profile>
      <quota>default</quota>
    </odd_login>
  </users>
  <quotas>
    <default/>
  </quotas>
</yandex>
XML
}

start() {
  local dir=$1 tcp=$2 http=${3:-}
  refuse_busy_port "$tcp" clickhouse-server || exit 1
  [ -z "$http" ] || refuse_busy_port "$http" clickhouse-server || exit 1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  write_config "$dir" "$tcp" "$http"
  # Its own session: the server outlives this script, and no signal meant
  # for the caller's terminal reaches it.
  setsid clickhouse-server --config-file="$dir/config.xml" \
    </dev/null >"$dir/stdout.log" 2>&1 &
  echo $! >"$dir/server.pid"

  await_server "$dir/server.pid" 60 "clickhouse-server on port $tcp" "$dir/server.err.log" \
    clickhouse-client --host 127.0.0.1 --port "$tcp" -q 'SELECT 1' || exit 1
}

stop() { stop_by_pid "$1/server.pid" 30; }

case "${1:-}" in
  start) [ $# -eq 3 ] || [ $# -eq 4 ] || usage; start "$2" "$3" "${4:-}" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  odd-password) printf '%s\n' "$odd_password" ;;
  *) usage ;;
esac

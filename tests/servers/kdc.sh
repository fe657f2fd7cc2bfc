#!/usr/bin/env bash
# Starts or stops a throwaway MIT Kerberos KDC for the realm EXAMPLE.TEST on
# 127.0.0.1.
#
#   kdc.sh start DIR PORT   writes DIR/krb5.conf and DIR/kdc.conf, creates
#                           the database with the principals
#                           hive/localhost (keytab DIR/hive.keytab) and
#                           alice (password alicepw), starts krb5kdc on PORT
#   kdc.sh stop DIR         stops the KDC started in DIR, by its PID
#
# Clients use it with KRB5_CONFIG=DIR/krb5.conf. Nothing outside DIR is
# touched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 start DIR PORT | stop DIR" >&2; exit 64; }

start() {
  local dir=$1 port=$2
  refuse_busy_port "$port" krb5kdc || exit 1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  cat >"$dir/krb5.conf" <<CFG
[libdefaults]
  default_realm = EXAMPLE.TEST
  dns_lookup_kdc = false
  dns_lookup_realm = false
  dns_canonicalize_hostname = false
  rdns = false
  udp_preference_limit = 1
[realms]
  EXAMPLE.TEST = {
    kdc = 127.0.0.1:$port
  }
[domain_realm]
  localhost = EXAMPLE.TEST
CFG
  cat >"$dir/kdc.conf" <<CFG
[kdcdefaults]
  kdc_listen = 127.0.0.1:$port
  kdc_tcp_listen = 127.0.0.1:$port
[realms]
  EXAMPLE.TEST = {
    database_name = $dir/principal
    key_stash_file = $dir/stash
    acl_file = $dir/kadm5.acl
    supported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal
  }
CFG
  : >"$dir/kadm5.acl"
  export KRB5_CONFIG=$dir/krb5.conf KRB5_KDC_PROFILE=$dir/kdc.conf
  if [ ! -f "$dir/principal" ]; then
    {
      kdb5_util create -s -r EXAMPLE.TEST -P masterpw
      kadmin.local -q "addprinc -randkey hive/localhost@EXAMPLE.TEST"
      kadmin.local -q "ktadd -k $dir/hive.keytab hive/localhost@EXAMPLE.TEST"
      kadmin.local -q "addprinc -pw alicepw alice@EXAMPLE.TEST"
    } >"$dir/setup.log" 2>&1 || { cat "$dir/setup.log" >&2; exit 1; }
  fi
  # -n keeps krb5kdc in the foreground, so the PID is its own.
  setsid krb5kdc -n -r EXAMPLE.TEST </dev/null >"$dir/kdc.out" 2>&1 &
  echo $! >"$dir/kdc.pid"
  await_server "$dir/kdc.pid" 10 "krb5kdc on port $port" "$dir/kdc.out" port_open "$port" || exit 1
}

stop() { stop_by_pid "$1/kdc.pid" 5; }

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac

#!/usr/bin/env bash
# Starts or stops a throwaway ZooKeeper 3.8 server on 127.0.0.1.
#
#   zookeeper.sh start DIR PORT   writes DIR/zoo.cfg, starts the server on PORT
#                                 and waits until it answers "ruok"
#   zookeeper.sh stop DIR         stops the server started in DIR, by its PID
#
# Nothing outside DIR is touched.
set -euo pipefail

usage() { echo "usage: $0 start DIR PORT | stop DIR" >&2; exit 64; }

start() {
  local dir=$1 port=$2
  mkdir -p "$dir/data"
  dir=$(cd "$dir" && pwd)
  cat >"$dir/zoo.cfg" <<CFG
tickTime=2000
dataDir=$dir/data
clientPort=$port
clientPortAddress=127.0.0.1
admin.enableServer=false
4lw.commands.whitelist=ruok,srvr,stat
CFG
  # The packaged start script insists on /etc/zookeeper/conf: run java
  # directly, in a session of its own.
  setsid java -Xmx256m -cp /usr/share/java/zookeeper.jar:/usr/share/java/slf4j-simple.jar \
    org.apache.zookeeper.server.quorum.QuorumPeerMain "$dir/zoo.cfg" \
    </dev/null >"$dir/server.log" 2>&1 &
  echo $! >"$dir/server.pid"
  local tries=0 answer
  while :; do
    answer=$( (exec 3<>"/dev/tcp/127.0.0.1/$port" && printf ruok >&3 && timeout 2 cat <&3) 2>/dev/null || true)
    [ "$answer" = imok ] && break
    if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
      echo "ZooKeeper exited; see $dir/server.log:" >&2
      tail -n 20 "$dir/server.log" >&2 || true
      exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 300 ]; then
      echo "ZooKeeper did not answer on port $port within 30 s" >&2
      stop "$dir"
      exit 1
    fi
    sleep 0.1
  done
}

stop() {
  local dir=$1 pid
  [ -f "$dir/server.pid" ] || return 0
  pid=$(cat "$dir/server.pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/server.pid"
}

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac

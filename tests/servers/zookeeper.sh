#!/usr/bin/env bash
# Starts or stops a throwaway ZooKeeper 3.8 server on 127.0.0.1.
#
#   zookeeper.sh start DIR PORT   writes DIR/zoo.cfg, starts the server on PORT
#                                 and waits until it answers "ruok"
#   zookeeper.sh stop DIR         stops the server started in DIR, by its PID
#
# Nothing outside DIR is touched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 start DIR PORT | stop DIR" >&2; exit 64; }

# answers_imok PORT: the server answers "ruok" with "imok".
answers_imok() {
  [ "$( (exec 3<>"/dev/tcp/127.0.0.1/$1" && printf ruok >&3 && timeout 2 cat <&3) 2>/dev/null)" = imok ]
}

start() {
  local dir=$1 port=$2
  refuse_busy_port "$port" ZooKeeper || exit 1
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
  await_server "$dir/server.pid" 30 "ZooKeeper on port $port" "$dir/server.log" \
    answers_imok "$port" || exit 1
}

stop() { stop_by_pid "$1/server.pid" 10; }

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac

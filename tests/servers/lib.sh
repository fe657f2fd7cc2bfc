# Shared by the server scripts: waiting for a server started in the
# background, and stopping it by the PID it was started with.

# refuse_busy_port PORT WHAT: fails when something already listens on PORT,
# whose answers would otherwise pass for those of the server starting.
refuse_busy_port() {
  if port_open "$1"; then
    echo "$2: port $1 is in use" >&2
    return 1
  fi
}

# await_server PIDFILE SECONDS WHAT LOG PROBE...: runs PROBE every 0.1 s
# until it succeeds while the server runs. Fails when the server exits
# first (a port taken under it, say), showing the end of LOG, or when
# SECONDS pass, after stopping it.
await_server() {
  local pidfile=$1 seconds=$2 what=$3 log=$4 tries=0
  shift 4
  until "$@" >/dev/null 2>&1 && kill -0 "$(cat "$pidfile")" 2>/dev/null; do
    if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
      echo "$what exited; see $log:" >&2
      tail -n 20 "$log" >&2 || true
      return 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge $((seconds * 10)) ]; then
      echo "$what did not answer within $seconds s" >&2
      stop_by_pid "$pidfile" 10
      return 1
    fi
    sleep 0.1
  done
}

# stop_by_pid PIDFILE SECONDS: TERM, and KILL when the process is still
# there after SECONDS; then the file goes. Nothing when there is no file.
stop_by_pid() {
  local pidfile=$1 seconds=$2 pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 $((seconds * 10))); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

# port_open PORT: something listens on PORT of the loopback address.
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# free_port: a loopback port free at the time of asking, as the kernel
# hands them out for binding. Another process may take it before the
# server does: starters refuse a busy port and try another.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

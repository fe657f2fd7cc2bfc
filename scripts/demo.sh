#!/usr/bin/env bash
# The tool end to end on a fresh Debian 12 machine: installs what it needs,
# builds, starts a throwaway MariaDB with the example shop
# (conf/example-schema.sql), runs corvane-ddl with conf/example.conf and
# prints every script it writes. The server is stopped and its files
# removed on the way out.
#
#   bash scripts/demo.sh        (CDDL_DEMO_PORT picks another server port)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
port=${CDDL_DEMO_PORT:-13399}

bash scripts/install-deps.sh

cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DCDDL_TESTS=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target corvane-ddl

work=$(mktemp -d /tmp/cddl-demo.XXXXXX)
cleanup() {
  bash "$root/tests/servers/mariadb.sh" stop "$work/mariadb" || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "Starting MariaDB on 127.0.0.1:$port ..."
bash tests/servers/mariadb.sh start "$work/mariadb" "$port"
sql() {
  mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot --default-character-set=utf8mb4 "$@"
}
sql <conf/example-schema.sql
sql -e "CREATE USER 'demo'@'%' IDENTIFIED BY 'demo-pw'; GRANT SELECT ON *.* TO 'demo'@'%';"

# The results land beside the program, so the program runs from a
# directory of its own.
mkdir -p "$work/run"
ln -s "$root/build-demo/corvane-ddl" "$work/run/corvane-ddl"
sed "s/^port = .*/port = $port/" conf/example.conf >"$work/run/example.conf"

echo
echo "\$ corvane-ddl -c conf/example.conf"
"$work/run/corvane-ddl" -c "$work/run/example.conf" -log_dir "$work"

for file in "$work"/run/result/*.sql; do
  echo
  echo "==================== $(basename "$file") ===================="
  cat "$file"
done

#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the test servers and the
# benchmarks need. Idempotent: a second run only checks.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libfmt-dev libgoogle-glog-dev libgflags-dev
  libre2-dev libpcre2-dev
  libmariadb-dev libpq-dev
  freetds-dev freetds-bin
  nlohmann-json3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  mariadb-server mariadb-client
  postgresql postgresql-client
  clickhouse-server clickhouse-client
  python3 procps gettext-base time
  thrift-compiler libthrift-dev libboost-dev libzookeeper-mt-dev libcurl4-openssl-dev
  python3-thrift python3-gssapi zookeeper zookeeper-bin
  krb5-kdc krb5-admin-server krb5-user
)

# The npm test clients need node and npm; a machine may already carry them
# from another package that conflicts with Debian's.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Runs the updater test against a local HTTPS service: a certificate authority made for this
# run signs the server's certificate for 127.0.0.1; the test trusts it only inside the Wine
# prefix (and takes it out again when done).
#   updater-test.sh UPDATER_TEST.exe SETUP_FIXTURE.exe
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
test_program="$1" fixture="$2"
work="$(mktemp -d /tmp/tarvex-updater.XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/served"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvex Test Root" \
  -keyout "$work/ca.key" -out "$work/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > "$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"

python3 "$here/https_server.py" "$work/served" "$work/server.pem" "$work/server.key" "$work/port" "$work/requests.log" &
server_pid=$!
for _ in $(seq 1 100); do [ -f "$work/port" ] && break; sleep 0.05; done
[ -f "$work/port" ] || { echo "FAIL: the HTTPS server did not start"; exit 1; }

source "$here/../../tools/wine-env.sh"
tarvex_start_wine
status=0
wine "$test_program" "$(cat "$work/port")" "$(winepath -w "$work/served")" "$(winepath -w "$work/ca.der")" \
  "$(winepath -w "$work/requests.log")" "$(winepath -w "$fixture")" || status=$?
exit "$status"

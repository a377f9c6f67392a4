# Sourced by the tests that need the local HTTPS service of the updater: a certificate authority
# made for this run signs the server's certificate for 127.0.0.1 (the tests trust it only inside
# the Wine prefix, through trusted_root.cpp), and https_server.py serves one folder.
#   tarvex_start_https WORK SERVED   sets https_port and https_pid; writes WORK/ca.der and logs
#                                    every request to WORK/requests.log
#   tarvex_stop_https
tarvex_start_https() {
  local work="$1" served="$2"
  local here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  mkdir -p "$work" "$served"
  rm -f "$work/port" "$work/requests.log"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvex Test Root" \
    -keyout "$work/ca.key" -out "$work/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > "$work/server.ext"
  openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
    -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
  openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
  python3 "$here/https_server.py" "$served" "$work/server.pem" "$work/server.key" "$work/port" "$work/requests.log" &
  https_pid=$!
  local _
  for _ in $(seq 1 100); do [ -f "$work/port" ] && break; sleep 0.05; done
  [ -f "$work/port" ] || { echo "FAIL: the HTTPS server did not start"; return 1; }
  https_port="$(cat "$work/port")"
}

tarvex_stop_https() {
  [ -n "${https_pid:-}" ] && kill "$https_pid" 2>/dev/null || true
  https_pid=""
}

#!/usr/bin/env bash
# Runs the updater test against a local HTTPS service (local-https.sh).
#   updater-test.sh UPDATER_TEST.exe SETUP_FIXTURE.exe
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
test_program="$1" fixture="$2"
work="$(mktemp -d /tmp/tarvex-updater.XXXXXX)"
source "$here/local-https.sh"
cleanup() {
  tarvex_stop_https
  rm -rf "$work"
}
trap cleanup EXIT
tarvex_start_https "$work" "$work/served"

source "$here/../../tools/wine-env.sh"
tarvex_start_wine
status=0
wine "$test_program" "$https_port" "$(winepath -w "$work/served")" "$(winepath -w "$work/ca.der")" \
  "$(winepath -w "$work/requests.log")" "$(winepath -w "$fixture")" || status=$?
exit "$status"

#!/usr/bin/env bash
# Installs a stand-in WebView2 runtime into the current Wine prefix where the program's loader
# looks for it (see README.md), or removes every registration again.
#   install-standin.sh VERSION CLIENT.dll
#   install-standin.sh --remove
set -euo pipefail
# Every path below is a 64-bit view path; "wine reg" alone may run in the 32-bit view.
client_id='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
places=('HKLM\SOFTWARE\Microsoft\EdgeUpdate' 'HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate'
        'HKCU\SOFTWARE\Microsoft\EdgeUpdate')
: "${WINEPREFIX:?run with the Wine prefix of the tests (source tools/wine-env.sh)}"

if [ "${1:-}" = "--remove" ]; then
  for place in "${places[@]}"; do
    wine reg delete "$place\\Clients\\$client_id" /f /reg:64 >/dev/null 2>&1 || true
    wine reg delete "$place\\ClientState\\$client_id" /f /reg:64 >/dev/null 2>&1 || true
  done
  echo "install-standin: no WebView2 runtime registered"
  exit 0
fi

[ $# -eq 2 ] || { echo "usage: install-standin.sh VERSION CLIENT.dll | --remove" >&2; exit 2; }
version="$1"
client="$2"
[ -f "$client" ] || { echo "install-standin: no file $client" >&2; exit 1; }

application='C:\Program Files (x86)\Microsoft\EdgeWebView\Application'
folder="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/EdgeWebView/Application/$version/EBWebView/x64"
mkdir -p "$folder"
cp "$client" "$folder/EmbeddedBrowserWebView.dll"
place="${places[1]}"
wine reg add "$place\\Clients\\$client_id" /v pv /t REG_SZ /d "$version" /f /reg:64 >/dev/null
wine reg add "$place\\Clients\\$client_id" /v location /t REG_SZ /d "$application" /f /reg:64 >/dev/null
echo "install-standin: WebView2 runtime $version at $application\\$version"

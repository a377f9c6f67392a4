# Sourced by the scripts that run the setup program under Wine (setup-test.sh, update-path.sh).
#   tarvex_enter_setup_prefix PREFIX STANDIN.dll
# makes PREFIX the Wine prefix of this shell (creating it, ending what runs in it), with the
# stand-in WebView2 runtime; each line it prints says what the bench changes and why.
tarvex_enter_setup_prefix() {
  local prefix="$1" standin="$2" name
  local root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  # No Linux menu entries for the Start-menu shortcut (Wine's winemenubuilder writes them outside
  # the prefix), and the proxies' names load natively first (Wine answers version queries on a
  # file named like one of its own DLLs from its own copy, and the program's uninstall and refresh
  # know its proxies by their version resource).
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d;dxgi,d3d9,vulkan-1=n,b"
  export TARVEX_WINEPREFIX="$prefix"
  source "$root/tools/wine-env.sh"
  tarvex_start_wine
  wineserver -k >/dev/null 2>&1 || true
  echo "Wine workaround: the setup program is told Windows 10 (Wine 8 reports Windows 7, which it refuses)"
  for name in tarvex-setup.exe tarvexsetup.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name" /v Version /d win10 /f >/dev/null 2>&1
  done
  echo "Wine workaround: WINEDLLOVERRIDES dxgi,d3d9,vulkan-1=n,b for the program the setup starts (version queries on its proxies)"
  echo "Wine bench: winemenubuilder.exe=d, so that the Start-menu shortcut makes no Linux menu entry outside the prefix"
  bash "$root/tests/webview2/install-standin.sh" 120.0.2210.91 "$standin" >/dev/null || return 1
  wineserver -w # registry changes reach the prefix's files only when the server ends
}

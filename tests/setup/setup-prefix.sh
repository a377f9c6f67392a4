# Sourced after tools/wine-env.sh by the scripts that run the setup program under Wine. Each line
# it prints says what the bench changes and why.
#   tarvex_setup_prefix   (after tarvex_start_wine)

# Before wine-env.sh's own overrides: no Linux menu entries for the Start-menu shortcut (Wine's
# winemenubuilder writes them outside the prefix), and the proxies' names load natively first (Wine
# answers version queries on a file named like one of its own DLLs from its own copy, and the
# program's uninstall verb knows its proxies by their version resource).
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d;dxgi,d3d9,vulkan-1=n,b"

tarvex_setup_prefix() {
  echo "Wine workaround: the setup program is told Windows 10 (Wine 8 reports Windows 7, which it refuses)"
  local name
  for name in tarvex-setup.exe tarvexsetup.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name" /v Version /d win10 /f >/dev/null 2>&1
  done
  echo "Wine workaround: WINEDLLOVERRIDES dxgi,d3d9,vulkan-1=n,b for the program the setup starts (version queries on its proxies)"
  echo "Wine bench: winemenubuilder.exe=d, so that the Start-menu shortcut makes no Linux menu entry outside the prefix"
}

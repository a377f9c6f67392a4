#!/usr/bin/env bash
# adapt-proxy rewrites each \\.\GLOBALROOT forwarder of a library's export table in place, keeping
# the file's size, and leaves every other byte alone; what it does and says follows from the export
# table, not from the file's name, so that a library without forwarders (vulkan-1.dll) is copied
# unchanged and says so; and anything that is no PE file, or a bad command line, is refused with
# nothing written.   adapt_proxy_test.sh ADAPT-PROXY WORKDIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tool="$1" work="$2"
rm -rf "$work"; mkdir -p "$work/vulkan"
source "$here/cases.sh"
fake() { python3 "$here/fake_pe.py" "$@" || { echo "FAIL: fake_pe.py $*"; exit 1; }; }

root='\\.\GLOBALROOT\SystemRoot\System32\'
fake "$work/dxgi.dll" --export "CreateDXGIFactory=${root}dxgi.CreateDXGIFactory" --export CreateDXGIFactory1 \
  --export "CompatValue=${root}dxgi.CompatValue"
fake "$work/d3d9.dll" --pe32 --export "Ordinal16=${root}d3d9.#16" --export Direct3DCreate9
fake "$work/own.dll" --export vkCreateInstance --export vkGetInstanceProcAddr
cp "$work/own.dll" "$work/vulkan/Vulkan-1.dll"
cp "$work/own.dll" "$work/dxgi-without.dll"
fake "$work/elsewhere.dll" --export "Sleep=kernel32.Sleep"
fake "$work/adapted.dll" --export 'CreateDXGIFactory=C:\windows\system32\dxgi.CreateDXGIFactory'
printf 'a text file, long enough to have a header offset where a PE file has one................\n' > "$work/text.dll"
{ printf 'MZ'; head -c 58 /dev/zero; printf '\xff\xff\xff\x7f'; head -c 100 /dev/zero; } > "$work/far-header.dll"
printf 'MZ' > "$work/short.dll"

# want exit | text on stdout or stderr | IN | OUT ("-" for none)
declare -a cases=(
  "0|2 of 2 export forwarders rewritten|dxgi.dll|out.dll"
  "0|1 of 1 export forwarders rewritten|d3d9.dll|out.dll"
  "0|has no export forwarders (its exports are its own code, as vulkan-1.dll's are): copied unchanged|vulkan/Vulkan-1.dll|out.dll"
  "0|has no export forwarders|dxgi-without.dll|out.dll"
  "0|none of the 1 export forwarders of|elsewhere.dll|out.dll"
  "0|none of the 1 export forwarders of|adapted.dll|out.dll"
  "1|text.dll is not a PE file|text.dll|out.dll"
  "1|far-header.dll is not a PE file|far-header.dll|out.dll"
  "1|short.dll is not a PE file|short.dll|out.dll"
  "1|cannot read $work/missing.dll|missing.dll|out.dll"
  "1|cannot write $work/nodir/out.dll|dxgi.dll|nodir/out.dll"
  "2|OUT is IN|dxgi.dll|dxgi.dll"
  "2|expected IN and OUT, got 1 arguments|dxgi.dll|-"
  "2|unknown option '--force'|--force|dxgi.dll"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want text in out <<< "$c"
  rm -f "$work/out.dll"
  args=("$work/$in"); [ "$in" != --force ] || args=(--force)
  [ "$out" = - ] || args+=("$work/$out")
  before="$(md5sum "$work/$in" 2>/dev/null)"
  "$tool" "${args[@]}" > "$work/said.txt" 2>&1
  expect_answer "$in -> $out" "$want" "$?" "$text" "$work/said.txt"
  [ "$(md5sum "$work/$in" 2>/dev/null)" = "$before" ] || fail "$in -> $out: IN was changed"
  if [ "$want" = 0 ]; then
    [ "$(stat -c %s "$work/out.dll")" = "$(stat -c %s "$work/$in")" ] || fail "$in: the copy has another size"
  else
    [ ! -e "$work/out.dll" ] && [ ! -e "$work/nodir" ] || fail "$in -> $out: a file was written"
  fi
done

# In place: exactly the forwarder strings change, each to the shorter prefix and NULs after it.
"$tool" "$work/dxgi.dll" "$work/out.dll" > /dev/null
python3 - "$work/dxgi.dll" "$work/out.dll" <<'PY' || fail "the forwarders were not rewritten in place"
import sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
old, new = b"\\\\.\\GLOBALROOT\\SystemRoot\\System32\\", b"C:\\windows\\system32\\"
expected = a
for tail in (b"dxgi.CreateDXGIFactory\0", b"dxgi.CompatValue\0"):
    expected = expected.replace(old + tail, new + tail + b"\0" * (len(old) - len(new)))
sys.exit(0 if expected == b and expected != a else 1)
PY
"$tool" "$work/vulkan/Vulkan-1.dll" "$work/out.dll" > /dev/null
cmp -s "$work/own.dll" "$work/out.dll" || fail "vulkan-1.dll was not copied unchanged"
"$tool" --help > "$work/said.txt" 2>&1 && grep -q '^usage: adapt-proxy IN OUT' "$work/said.txt" ||
  fail "--help: $(cat "$work/said.txt")"
[ $status = 0 ] && echo "adapt-proxy: all cases passed"
exit $status

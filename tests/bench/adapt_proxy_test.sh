#!/usr/bin/env bash
# adapt-proxy rewrites each forwarder in place, keeping the file's size; a library without
# forwarders is refused and nothing is written, unless --allow-none asks for a plain copy.
#   adapt_proxy_test.sh ADAPT-PROXY WORKDIR
set -uo pipefail
tool="$1" work="$2"
rm -rf "$work"; mkdir -p "$work"
status=0
fail() { echo "FAIL: $*"; status=1; }

# A stand-in library: some bytes, two forwarder strings, some more bytes.
printf 'MZhead\0\\\\.\\GLOBALROOT\\SystemRoot\\System32\\dxgi.CreateDXGIFactory\0mid\0\\\\.\\GLOBALROOT\\SystemRoot\\System32\\dxgi.#3\0tail' \
  > "$work/proxy.dll"
# "C:\windows\system32\" is 15 bytes shorter than the prefix it replaces: NULs take the rest.
pad="$(printf '\\0%.0s' $(seq 15))"
printf "MZhead\\0C:\\\\windows\\\\system32\\\\dxgi.CreateDXGIFactory\\0${pad}mid\\0C:\\\\windows\\\\system32\\\\dxgi.#3\\0${pad}tail" \
  > "$work/expected.dll"
printf 'MZ no forwarders here' > "$work/plain.dll"

out="$("$tool" "$work/proxy.dll" "$work/adapted.dll")" || fail "a proxy with forwarders: exit $?"
[[ "$out" == *"2 forwarders rewritten"* ]] || fail "a proxy with forwarders: said '$out'"
cmp -s "$work/adapted.dll" "$work/expected.dll" || fail "the forwarders were not rewritten in place: $(od -c "$work/adapted.dll" | head -5)"

"$tool" "$work/plain.dll" "$work/refused.dll" > "$work/out.txt" 2>&1
got=$?
[ "$got" = 1 ] || fail "a library without forwarders: exit $got, expected 1"
grep -q "has no .* forwarders to rewrite" "$work/out.txt" || fail "a library without forwarders: said '$(cat "$work/out.txt")'"
[ ! -e "$work/refused.dll" ] || fail "a library without forwarders was written"

"$tool" --allow-none "$work/plain.dll" "$work/copy.dll" > /dev/null || fail "--allow-none: exit $?"
cmp -s "$work/plain.dll" "$work/copy.dll" || fail "--allow-none did not copy the library unchanged"

"$tool" --allow-none "$work/proxy.dll" "$work/adapted2.dll" > /dev/null || fail "--allow-none with forwarders: exit $?"
cmp -s "$work/adapted2.dll" "$work/expected.dll" || fail "--allow-none did not rewrite the forwarders there are"
[ $status = 0 ] && echo "adapt-proxy: all cases passed"
exit $status

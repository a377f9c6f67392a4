#!/usr/bin/env bash
# Builds everything: the machine's own build-time tools, then the Windows build for
# x64 and Win32, and installs the program folder into dist/.
#   build/host     tools that run on this machine at build time
#   build/x64      64-bit Windows build: tarvex.exe, proxies, tests, sample games
#   build/Win32    32-bit Windows build: proxies, tests, sample games
#   dist/          the installed program folder (tarvex.exe, bin/x64, bin/Win32) and the
#                  Windows setup program that installs it (tarvex-setup.exe)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${TARVEX_JOBS:-$(nproc)}"
build_type="${TARVEX_BUILD_TYPE:-Release}"
# Warnings are errors in CI (CI=true) or with TARVEX_WERROR=1; passed on every run so that the
# cached setting follows the environment.
werror=OFF
if [ "${CI:-}" = true ] || [ "${TARVEX_WERROR:-0}" = 1 ]; then werror=ON; fi

if [ -f tools/host/CMakeLists.txt ]; then
  cmake -S tools/host -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_WERROR="$werror" >/dev/null
  cmake --build build/host -j "$jobs"
fi

for arch in x64 Win32; do
  cmake -S . -B "build/$arch" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
    -DTARVEX_HOST_TOOLS="$root/build/host" -DTARVEX_WERROR="$werror" >/dev/null
  cmake --build "build/$arch" -j "$jobs"
done

rm -rf dist
for arch in x64 Win32; do
  cmake --install "build/$arch" --component dist --prefix dist >/dev/null
done
bash tools/make-setup.sh dist dist/tarvex-setup.exe build/x64/app/shell/generated/tarvex.ico
echo "build: dist/ holds $(cd dist && find . -type f | sort | tr '\n' ' ')"

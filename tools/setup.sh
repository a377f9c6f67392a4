#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: it only installs what is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sudo_cmd=""
if [ "$(id -u)" != 0 ]; then sudo_cmd="sudo"; fi

packages=(
  cmake ninja-build make pkg-config git
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 wine32:i386
  xvfb x11-utils imagemagick
  libgl1 libgl1:i386 libglx-mesa0 libglx-mesa0:i386
  libgl1-mesa-dri libgl1-mesa-dri:i386
  mesa-vulkan-drivers mesa-vulkan-drivers:i386
  libvulkan1 libvulkan1:i386 libvulkan-dev vulkan-validationlayers vulkan-validationlayers:i386
  glslang-tools spirv-tools libmojoshader-dev
  googletest
  libstb-dev
  chromium
  nsis
)
# A machine may carry its own Node.js with npm; Debian's would conflict with it.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_cmd dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  # dpkg-query prints the status for "name:arch" as well as for plain names.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests drive Debian's chromium through playwright-core, installed from the lock
# file as the test runner does; npm's output is shown only when it fails.
if [ -f "$here/tests/ui/package-lock.json" ] && [ ! -d "$here/tests/ui/node_modules/playwright-core" ]; then
  npm_log="$(mktemp)"
  if ! (cd "$here/tests/ui" && npm ci --no-audit --no-fund --loglevel=error) >"$npm_log" 2>&1; then
    cat "$npm_log" >&2
    rm -f "$npm_log"
    echo "setup: FAILED: npm ci in tests/ui" >&2
    exit 1
  fi
  rm -f "$npm_log"
fi

# The Direct3D 12 tests' own lavapipe, unpacked privately (see the script). Without it those
# tests cannot run, so the set-up fails rather than let them be skipped.
if ! bash "$here/tools/mesa-backports.sh"; then
  echo "setup: FAILED: no lavapipe for the Direct3D 12 tests (tools/mesa-backports.sh, above)" >&2
  exit 1
fi

echo "setup: all packages present"

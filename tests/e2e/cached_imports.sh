#!/usr/bin/env bash
# A Direct3D 11 program that keeps the address of its GetClientRect import from before its first
# DXGI call and sizes its viewport from what that address reports (cached_imports_d3d11.cpp),
# without and with the dxgi proxy under Wine. With the proxy the import is redirected from the
# proxy's start-up on, so the kept address is the redirection: the program draws at the real size
# once, the client-area remapping starts (event 312), and from then on both the kept address and
# the import report the render size.
#   cached_imports.sh ARCH PROGRAM WORK_DIR DXGI_DLL
set -uo pipefail
arch="$1" program="$2" work="$3"
source "$(dirname "${BASH_SOURCE[0]}")/boost_lib.sh" dxgi "$4" "$program"

if PROXY=none run native --width 1280 --height 720 --frames 3; then
  expect_value native lastBuffer 1280x720
  expect_value native clientKept 1280x720
  expect_value native clientImport 1280x720
  expect_value native sameAddress 1
fi

if run boost --width 1280 --height 720 --frames 3; then
  expect_value boost lastBuffer 960x540
  expect_words boost 312 "1280 720 960 540"
  expect_words boost 313 "960 540 1280 720"
  expect_value boost sameAddress 1
  expect_value boost clientKept 960x540
  expect_value boost clientImport 960x540
  expect_value boost frames 3
fi

boost_finish "cached imports"

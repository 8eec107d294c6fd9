#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the AddressSanitizer build
# for the tests that run without a display.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh build
./scripts/setup.sh build-asan Debug -DQUORVANE_SANITIZE=ON

export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
jobs=$(nproc)

# Each display test starts a display of its own (tests/support/gui_main.cpp): none shares
# one, so none needs a display from here.
run_ctest() {
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

run_ctest build
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  run_ctest build-asan -L nogui

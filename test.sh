#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build under Xvfb (when there is no
# display), then the AddressSanitizer build for the tests that run without a display.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh build
./scripts/setup.sh build-asan Debug -DQUORVANE_SANITIZE=ON

export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
jobs=$(nproc)

run_ctest() {
  local dir=$1; shift
  if [ -n "${DISPLAY:-}" ]; then
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
  fi
}

run_ctest build
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  run_ctest build-asan -L nogui

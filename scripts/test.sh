#!/usr/bin/env bash
# Builds every flavour and runs the three test rings: native unit tests (plain and with
# AddressSanitizer + UndefinedBehaviorSanitizer), the Windows build's tests under Wine, and the
# end-to-end tests of Pictavo.exe under Wine and Xvfb against the reference terminal; then the fuzz
# targets for a bounded time. On a fresh Debian machine, run as root: it installs what it needs first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${PICTAVO_BUILD:-$root/build}
jobs=$(nproc)

if [ "$(id -u)" = 0 ]; then
  bash scripts/install-deps.sh
elif ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
  echo "test.sh: packages are missing; run scripts/install-deps.sh as root first" >&2
  exit 1
fi

step() { printf '\n=== %s ===\n' "$*"; }

step "native build"
cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build/native" -j "$jobs"

step "sanitizer build"
cmake -S . -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=ON >/dev/null
ninja -C "$build/asan" -j "$jobs"

step "Windows build"
cmake -S . -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DPICTAVO_NATIVE_BUILD_DIR="$build/native" >/dev/null
ninja -C "$build/win32" -j "$jobs"

status=0
step "ring 1: native unit tests"
ctest --test-dir "$build/native" -R '^unit\.' --output-on-failure -j "$jobs" || status=1
step "ring 1: unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$build/asan" -R '^unit\.' --output-on-failure -j "$jobs" || status=1

step "rings 2 and 3: under Wine (unit tests of the Windows build, then end to end)"
export PICTAVO_E2E_ROOT="$build/e2e-env"
bash tests/e2e/e2e-env.sh start
eval "$(bash tests/e2e/e2e-env.sh env)"
ctest --test-dir "$build/win32" -R '^(unit|e2e)\.' --output-on-failure || status=1
bash tests/e2e/e2e-env.sh stop

step "fuzz targets (bounded time)"
bash tests/fuzz/run-fuzz.sh || status=1

if [ $status = 0 ]; then step "all rings passed"; else step "FAILURES (see above)"; fi
exit $status

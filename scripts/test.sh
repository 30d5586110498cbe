#!/usr/bin/env bash
# Builds every flavour and runs the test rings: native unit tests (plain and with AddressSanitizer +
# UndefinedBehaviorSanitizer), the Windows builds' tests under Wine, the end-to-end tests of
# Pictavo.exe under Wine and Xvfb against the reference terminal, the scripts' own failure reports,
# and the fuzz targets for a bounded time. On a fresh Debian machine, run as root: it installs what
# it needs first. PICTAVO_WINE_FLAVOUR=i686|x86_64 forces the Windows build the Wine rings run.
set -euo pipefail
step_script=test.sh
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=steps.sh
. scripts/steps.sh
# shellcheck source=wine-host.sh
. scripts/wine-host.sh
build=${PICTAVO_BUILD:-$root/build}
logs=$build/logs
jobs=$(nproc)

if [ "$(id -u)" = 0 ]; then
  bash scripts/install-deps.sh
elif ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
     ! command -v wineserver >/dev/null; then
  step_fail "packages are missing; run scripts/install-deps.sh as root first"
fi

step() { printf '\n=== %s ===\n' "$*"; }
timings=()
ring_start=0
ring_begin() { step "$1"; ring_name=$1; ring_start=$SECONDS; }
ring_end() { timings+=("$(printf '%5d s  %s' $((SECONDS - ring_start)) "$ring_name")"); }

configure_and_build() {  # name, cmake options...
  local name=$1; shift
  ring_begin "build: $name"
  step_run "configuring the $name build" "$logs/configure-$name.log" cmake -S . -B "$build/$name" -G Ninja "$@"
  # The compiler's own output stays visible in the CI log.
  ninja -C "$build/$name" -j "$jobs" || step_fail "the $name build failed (compiler output above)"
  ring_end
}

configure_and_build native -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure_and_build asan -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=ON
for flavour in i686 x86_64; do
  configure_and_build "$(wine_build_name $flavour)" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/$(wine_toolchain $flavour)" -DPICTAVO_NATIVE_BUILD_DIR="$build/native"
done

status=0
ring_begin "ring 1: native unit tests"
ctest --test-dir "$build/native" -R '^unit\.' --output-on-failure -j "$jobs" || status=1
ring_end
ring_begin "ring 1: unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$build/asan" -R '^unit\.' --output-on-failure -j "$jobs" || status=1
ring_end

# wine_rings FLAVOUR REGEX WHY TITLE [PICTURES]: one Windows build's tests in a fresh prefix of its own
# kind; with PICTURES (a folder), the end-to-end scenarios save the user guide's pictures there.
wine_rings() {
  local flavour=$1 pattern=$2 why=$3 pictures=${5:-} name
  name=$(wine_build_name "$flavour")
  ring_begin "$4 on the $flavour build ($name): $why"
  export PICTAVO_UIDRIVER=$build/$name/tools/uidriver/uidriver.exe
  if bash tests/e2e/e2e-env.sh start --flavour "$flavour"; then
    eval "$(bash tests/e2e/e2e-env.sh env --flavour "$flavour")"
    if [ -n "$pictures" ]; then
      rm -rf "$pictures" && mkdir -p "$pictures"
      PICTAVO_E2E_SCREENSHOTS=$("$WINELOADER" winepath -w "$pictures" 2>/dev/null)
      export PICTAVO_E2E_SCREENSHOTS
    fi
    ctest --test-dir "$build/$name" -R "$pattern" --output-on-failure || status=1
    unset PICTAVO_E2E_SCREENSHOTS
  else
    echo "test.sh: the Wine environment for the $flavour build did not start (reason above)" >&2
    status=1
  fi
  bash tests/e2e/e2e-env.sh stop --flavour "$flavour" || true
  ring_end
}

export PICTAVO_E2E_ROOT="$build/e2e-env"
wine_host_decide || step_fail "cannot decide which Windows build runs here (reason above)"
echo "Wine: the $PICTAVO_FLAVOUR build runs the end-to-end ring: $PICTAVO_FLAVOUR_WHY"
if [ "$PICTAVO_FLAVOUR" = i686 ]; then
  wine_rings x86_64 '^unit\.' "64-bit Wine runs here too, so the second product's unit tests run as well" "ring 2"
  wine_rings i686 '^(unit|e2e)\.' "$PICTAVO_FLAVOUR_WHY" "rings 2 and 3" "$build/guide-pictures/96"
else
  wine_rings x86_64 '^(unit|e2e)\.' "$PICTAVO_FLAVOUR_WHY" "rings 2 and 3" "$build/guide-pictures/96"
fi

ring_begin "user guide pictures: the window at 96 and 144 dots per inch"
bash tests/e2e/guide-pictures.sh --flavour "$PICTAVO_FLAVOUR" --build "$build" --pictures "$build/guide-pictures" ||
  status=1
ring_end

ring_begin "release: every artifact made by scripts/release.sh, installed and used"
release_ok=1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/native/CMakeCache.txt")
dist=$build/dist
if PICTAVO_BUILD=$build PICTAVO_DIST=$dist bash scripts/release.sh; then
  bash tests/release/package-versions.sh --dist "$dist" --version "$version" || release_ok=0
  name=$(wine_build_name "$PICTAVO_FLAVOUR")
  export PICTAVO_UIDRIVER=$build/$name/tools/uidriver/uidriver.exe
  if bash tests/e2e/e2e-env.sh start --flavour "$PICTAVO_FLAVOUR" >/dev/null; then
    ( eval "$(bash tests/e2e/e2e-env.sh env --flavour "$PICTAVO_FLAVOUR")"
      bash tests/release/msi-install.sh --msi "$dist/Pictavo-$version-$name.msi" --flavour "$PICTAVO_FLAVOUR" \
        --build "$build" ) || release_ok=0
  else
    release_ok=0
  fi
  bash tests/e2e/e2e-env.sh stop --flavour "$PICTAVO_FLAVOUR" >/dev/null || true
  if [ "$(id -u)" = 0 ]; then
    bash tests/release/deb-install.sh --deb "$(ls "$dist"/pictavo_*.deb | head -n 1)" --version "$version" || release_ok=0
  else
    echo "test.sh: the Debian package's install test needs root; not run"
  fi
else
  release_ok=0
fi
[ $release_ok = 1 ] || status=1
ring_end

ring_begin "scripts: each failure of the run command ends with its reason"
bash tests/scripts/run-failures.sh --build "$build" || status=1
ring_end

ring_begin "fuzz targets (bounded time)"
bash tests/fuzz/run-fuzz.sh || status=1
ring_end

step "time per step"
printf '%s\n' "${timings[@]}"
if [ $status = 0 ]; then step "all rings passed"; else
  step "FAILURES (see above)"
  echo "test.sh: some tests failed (the failing rings are reported above)" >&2
fi
exit $status

#!/usr/bin/env bash
# run-fuzz.sh: builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time; exits non-zero when a target finds a crash or does not build.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=30
build="$root/build/fuzz"

usage() {
  cat <<USAGE
Usage: tests/fuzz/run-fuzz.sh [--seconds N] [--build-dir DIR]
Builds the libFuzzer targets with clang and runs each one for N seconds (default 30).
  --seconds N      time given to each target
  --build-dir DIR  build tree for the fuzz build (default build/fuzz)
Exit code: 0 when every target ran its time without a finding, 1 otherwise.
USAGE
}

while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --build-dir) build=${2:?--build-dir needs a folder}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run-fuzz.sh: unknown option '$1'" >&2; usage >&2; exit 1 ;;
  esac
done

targets=(fuzz_package_reader fuzz_profile_reader)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPICTAVO_FUZZ=ON -DPICTAVO_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 \
  || { echo "run-fuzz.sh: configure failed, see $build.configure.log" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]}" || { echo "run-fuzz.sh: build failed" >&2; exit 1; }

# Small seeds so the runs start from well-formed files.
seeds="$build/seeds"
mkdir -p "$seeds/fuzz_package_reader" "$seeds/fuzz_profile_reader"
printf '\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00usrSTs' >"$seeds/fuzz_package_reader/small"
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$seeds/fuzz_package_reader/empty"
printf '\x00\x03\x00\x01[TYPE]\r\nROOTPATH= "C:\\x" \r\n[Link]\r\nk=1\r\n' >"$seeds/fuzz_profile_reader/settings"
printf '\x01\x05\x04\x05top=1\n[ link ]\nK = v\r; c\r\n[TYPE' >"$seeds/fuzz_profile_reader/odd"

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: $seconds s"
  dict=()
  [ -f "$root/tests/fuzz/${target#fuzz_}.dict" ] && dict=(-dict="$root/tests/fuzz/${target#fuzz_}.dict")
  # No input asks for more memory than its own size; a large allocation is a finding in itself.
  if "$build/tests/fuzz/$target" "$corpus" "$seeds/$target" "${dict[@]}" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 -artifact_prefix="$artifacts" -print_final_stats=1 \
      >"$build/$target.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)|Done [0-9]+ runs' "$build/$target.log" || true
    echo "== $target: no finding"
  else
    status=1
    tail -n 40 "$build/$target.log"
    echo "== $target: FINDING, input saved under $artifacts" >&2
  fi
done
exit $status

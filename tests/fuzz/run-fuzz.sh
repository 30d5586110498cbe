#!/usr/bin/env bash
# run-fuzz.sh: builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time; exits non-zero when a target finds a crash or does not build.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/fuzz"
seconds=20
build="$root/build/fuzz"
only=()

all_targets=(fuzz_package_reader fuzz_profile_reader fuzz_frame_parser fuzz_block_status fuzz_terminal_session
             fuzz_link_settings fuzz_content_store)

usage() {
  cat <<USAGE
Usage: tests/fuzz/run-fuzz.sh [--seconds N | --long] [--build-dir DIR] [TARGET...]
Builds the libFuzzer targets with clang and runs each one for N seconds (default 20), one after another.
  --seconds N      time given to each target
  --long           600 seconds per target (a thorough run, about 70 minutes in all)
  --build-dir DIR  build tree for the fuzz build (default build/fuzz)
  TARGET           run only these (default all: ${all_targets[*]})
Example: tests/fuzz/run-fuzz.sh --seconds 60 fuzz_terminal_session
Seeds and dictionaries come from tests/fuzz (seeds/NAME/, NAME.dict); what a run learns is kept in
DIR/corpus/TARGET, and an input that breaks a target is saved under DIR/artifacts/TARGET/.
Exit code: 0 when every target ran its time without a finding, 1 otherwise.
USAGE
}

while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --long) seconds=600; shift ;;
    --build-dir) build=${2:?--build-dir needs a folder}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    fuzz_*) only+=("$1"); shift ;;
    *) echo "run-fuzz.sh: unknown option '$1'" >&2; usage >&2; exit 1 ;;
  esac
done
case "$seconds" in
  ''|*[!0-9]*) echo "run-fuzz.sh: --seconds needs a whole number, not '$seconds'" >&2; exit 1 ;;
esac
targets=("${all_targets[@]}")
[ ${#only[@]} -gt 0 ] && targets=("${only[@]}")

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPICTAVO_FUZZ=ON -DPICTAVO_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 \
  || { echo "run-fuzz.sh: configure failed, see $build/configure.log" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]}" -- -j2 || { echo "run-fuzz.sh: build failed" >&2; exit 1; }

status=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: $seconds s"
  extra=()
  [ -f "$here/$name.dict" ] && extra+=(-dict="$here/$name.dict")
  [ -d "$here/seeds/$name" ] && extra+=("$here/seeds/$name")
  # No input asks for more memory than its own size, except that an update may stage 64 MiB per
  # payload at the terminal; a larger allocation is a finding in itself.
  malloc_limit=64
  [ "$target" = fuzz_terminal_session ] && malloc_limit=256
  if "$build/tests/fuzz/$target" "$corpus" "${extra[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=$malloc_limit -artifact_prefix="$artifacts" -print_final_stats=1 \
      >"$build/$target.log" 2>&1; then
    grep -E '^#[0-9]+.*DONE' "$build/$target.log" | tail -n 1 || true
    grep -E '^stat::(average_exec_per_sec|new_units_added)' "$build/$target.log" || true
    echo "== $target: no finding"
  else
    status=1
    tail -n 40 "$build/$target.log"
    echo "== $target: FINDING, input saved under $artifacts" >&2
  fi
done
exit $status

#!/usr/bin/env bash
# Builds the line relay, the reference terminal and the link benchmark, then prints the figures.
# Extra arguments go to pictavo-bench (see: run-bench.sh --help). Takes about six minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${PICTAVO_BENCH_BUILD:-$root/build/bench-native}

if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,3p' "$0" | sed 's/^# //'
  echo "Build directory: \$PICTAVO_BENCH_BUILD (default build/bench-native)."
  echo
fi
for tool in cmake ninja socat sz rz; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-bench: '$tool' is missing; scripts/install-deps.sh installs it" >&2
    exit 2
  fi
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(pictavo-relay pictavo-bench)
# Without the reference terminal the library's column stays empty.
if cmake --build "$build" --target help | grep -q '^pictavo-terminal:'; then targets+=(pictavo-terminal); fi
cmake --build "$build" --target "${targets[@]}" >/dev/null

args=(--relay "$build/tools/relay/pictavo-relay")
if [ -x "$build/tools/terminal/pictavo-terminal" ]; then
  args+=(--terminal "$build/tools/terminal/pictavo-terminal")
fi
# Which code the figures belong to.
if git -C "$root" rev-parse --short HEAD >/dev/null 2>&1; then
  changed=""
  git -C "$root" diff --quiet HEAD -- linklib tools/terminal tools/relay tests/bench || changed=" (with local changes)"
  echo "source: $(git -C "$root" rev-parse --short HEAD)$changed"
fi
exec "$build/tests/bench/pictavo-bench" "${args[@]}" "$@"

#!/usr/bin/env bash
# run-failures.sh: scripts/run.sh meets a missing package, a busy port and a broken Wine prefix; each
# run must fail and end with one line that gives the reason.
set -u
usage() { echo "usage: tests/scripts/run-failures.sh [--build DIR]   (DIR: a tree scripts/test.sh built)"; }
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
work=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-run-failures.XXXXXX")
holder=""
cleanup() { [ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

failures=0
# expect NAME PATTERN ENV...: runs run.sh with the environment, wants a non-zero exit whose last line
# on standard error matches the pattern.
expect() {
  local name=$1 pattern=$2; shift 2
  local rc last
  env PICTAVO_BUILD="$build" PICTAVO_DEMO="$work/$name" DISPLAY= "$@" \
    bash "$root/scripts/run.sh" </dev/null >"$work/$name.out" 2>"$work/$name.err"
  rc=$?
  last=$(tail -n 1 "$work/$name.err")
  if [ "$rc" != 0 ] && [[ "$last" =~ $pattern ]]; then
    echo "ok    $name: exit $rc, \"$last\""
  else
    echo "FAIL  $name: exit $rc, last line \"$last\" (wanted /$pattern/)"
    sed 's/^/      | /' "$work/$name.err"
    failures=$((failures + 1))
  fi
}

expect missing-package '^run: packages are missing \(.*wine64.*\); run scripts/install-deps.sh as root first$' \
  PICTAVO_NO_INSTALL=1 PICTAVO_WINE_LOADER64="$work/no-such-dir/wine64"

# The library's default port, held by another program.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 47110)); s.listen(1)
print("held", flush=True); time.sleep(120)' >"$work/holder.out" 2>&1 &
holder=$!
for _ in $(seq 50); do grep -q held "$work/holder.out" && break; sleep 0.1; done
expect busy-port '^run: the reference terminal did not start: .+'
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; holder=""

# A file where the demo's prefix folder should be.
mkdir -p "$work/broken-prefix"
for arch in win32 win64; do echo "not a prefix" >"$work/broken-prefix/prefix-$arch"; done
expect broken-prefix '^run: Wine cannot start programs in the prefix .+'

[ "$failures" = 0 ] && echo "run-failures: all three ended with their reason" && exit 0
echo "run-failures: $failures case(s) did not end with their reason" >&2
exit 1

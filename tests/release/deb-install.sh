#!/usr/bin/env bash
# deb-install.sh: the Debian package installed on this machine with dpkg -i; the installed
# `pictavo --version` names the release's version, and a write with the installed command line
# reaches the installed reference terminal byte for byte; then the package is removed again.
# Needs root (it installs into /usr).
set -euo pipefail
step_script=deb-install
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/steps.sh
. "$root/scripts/steps.sh"

usage() { echo "usage: tests/release/deb-install.sh --deb FILE --version VERSION"; }
deb="" version=""
while [ $# -gt 0 ]; do
  case "$1" in
    --deb) deb=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -f "$deb" ] && [ -n "$version" ] || { usage >&2; exit 2; }
[ "$(id -u)" = 0 ] || step_fail "installing a Debian package needs root"

work=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-deb.XXXXXX")
terminal_pid=""
cleanup() {
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null
  dpkg -r pictavo >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

step_run "dpkg -i $(basename "$deb")" "$work/dpkg.log" dpkg -i "$deb"
for program in pictavo pictavo-terminal pictavo-relay; do
  [ -x "/usr/bin/$program" ] || step_fail "the package did not install /usr/bin/$program"
  line=$("/usr/bin/$program" --version) || step_fail "/usr/bin/$program --version failed"
  case "$line" in
    "$program $version "*) ;;
    *) step_fail "/usr/bin/$program --version says \"$line\", not version $version" ;;
  esac
done
echo "deb-install: installed; every program says version $version"

/usr/bin/pictavo-terminal --port 0 --out "$work/terminal-out" >"$work/terminal.out" 2>"$work/terminal.log" &
terminal_pid=$!
for _ in $(seq 50); do grep -q listening "$work/terminal.out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/terminal.out")
[ -n "$port" ] || step_fail "the installed reference terminal did not start" "$work/terminal.log"

head -c 700000 /dev/urandom >"$work/user-image.bin"
step_run "the installed pictavo write" "$work/write.log" \
  /usr/bin/pictavo write --user "$work/user-image.bin" --to "tcp:127.0.0.1:$port"
cmp -s "$work/user-image.bin" "$work/terminal-out/user-image.bin" ||
  step_fail "the user image did not arrive byte for byte" "$work/terminal.log"
echo "deb-install: the installed pictavo wrote 700000 bytes to the installed terminal, byte for byte"

step_run "dpkg -r pictavo" "$work/dpkg.log" dpkg -r pictavo
[ ! -e /usr/bin/pictavo ] || step_fail "dpkg -r left /usr/bin/pictavo behind"
echo "deb-install: removed"

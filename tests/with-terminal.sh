#!/usr/bin/env bash
# with-terminal.sh: runs a Windows test program under Wine beside the native reference terminal.
# Starts pictavo-terminal (and, with --serial, a socat pty pair mapped to COM5 of the Wine prefix),
# runs the test program with the terminal's port, output folder and COM port in the environment,
# then stops what it started. The exit status is the test program's.
set -u

usage() {
  cat <<'TEXT'
Usage: with-terminal.sh --terminal PATH --exe PATH --filter GTEST_FILTER [options]
  --terminal PATH        the native pictavo-terminal
  --exe PATH             the Windows test program
  --filter PATTERN       GoogleTest filter
  --flavour F            the program's build, i686 or x86_64 (default: the one this host runs,
                         as scripts/wine-host.sh decides); picks the Wine loader
  --serial               serve the terminal on a pty pair whose other end is COM5 of the prefix
  --terminal-arg ARG     one more option for the terminal (repeatable)
  --no-terminal          run the program alone
Environment: WINEPREFIX selects the prefix (as for wine itself).
TEXT
}

terminal="" exe="" filter="" flavour="" serial=0 noTerminal=0
terminalArgs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --terminal) terminal="$2"; shift 2 ;;
    --exe) exe="$2"; shift 2 ;;
    --filter) filter="$2"; shift 2 ;;
    --flavour) flavour="$2"; shift 2 ;;
    --serial) serial=1; shift ;;
    --terminal-arg) terminalArgs+=("$2"); shift 2 ;;
    --no-terminal) noTerminal=1; shift ;;
    --help|-h) usage; exit 0 ;;
    *) echo "with-terminal.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
if [ -z "$exe" ] || [ -z "$filter" ] || { [ "$noTerminal" = 0 ] && [ ! -x "$terminal" ]; }; then
  echo "with-terminal.sh: needs --exe, --filter and an executable --terminal (got '$terminal')" >&2
  exit 2
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "$flavour" ]; then
  # shellcheck source=../scripts/wine-host.sh
  . "$here/../scripts/wine-host.sh"
  wine_host_decide || exit 2
  flavour=$PICTAVO_FLAVOUR
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-wine-link.XXXXXX")
terminalPid="" socatPid="" comLink=""
cleanup() {
  [ -n "$terminalPid" ] && kill "$terminalPid" 2>/dev/null && wait "$terminalPid" 2>/dev/null
  [ -n "$socatPid" ] && kill "$socatPid" 2>/dev/null && wait "$socatPid" 2>/dev/null
  [ -n "$comLink" ] && rm -f "$comLink"
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$serial" = 1 ]; then
  prefix="${WINEPREFIX:-$HOME/.wine}"
  if [ ! -d "$prefix/dosdevices" ]; then
    echo "with-terminal.sh: no Wine prefix at $prefix" >&2
    exit 2
  fi
  socat "PTY,link=$work/com-library,rawer" "PTY,link=$work/com-terminal,rawer" </dev/null >"$work/socat.log" 2>&1 &
  socatPid=$!
  for _ in $(seq 200); do
    [ -e "$work/com-library" ] && [ -e "$work/com-terminal" ] && break
    sleep 0.02
  done
  if [ ! -e "$work/com-library" ]; then
    echo "with-terminal.sh: socat made no pty pair: $(cat "$work/socat.log")" >&2
    exit 2
  fi
  comLink="$prefix/dosdevices/com5"
  ln -sfn "$(readlink -f "$work/com-library")" "$comLink"
  export PICTAVO_COM_PORT=COM5
  terminalArgs+=(--serial "$work/com-terminal")
fi

if [ "$noTerminal" = 0 ]; then
  mkfifo "$work/terminal.out"
  "$terminal" --port 0 --out "$work/out" "${terminalArgs[@]}" >"$work/terminal.out" 2>"$work/terminal.log" &
  terminalPid=$!
  exec 3<"$work/terminal.out"
  if ! read -r -t 10 first <&3; then
    echo "with-terminal.sh: the terminal did not start: $(cat "$work/terminal.log")" >&2
    exit 2
  fi
  case "$first" in
    "listening on "*) export PICTAVO_TERMINAL_PORT="${first##*:}" ;;
    "serving "*) ;;
    *) echo "with-terminal.sh: unexpected terminal output: $first" >&2; exit 2 ;;
  esac
  export PICTAVO_TERMINAL_OUT="$work/out"
fi

bash "$here/../scripts/wine-run.sh" "$flavour" "$exe" --gtest_filter="$filter" </dev/null
rc=$?
if [ "$rc" != 0 ] && [ -s "$work/terminal.log" ]; then
  echo "--- terminal log ---"
  cat "$work/terminal.log"
fi
exit "$rc"

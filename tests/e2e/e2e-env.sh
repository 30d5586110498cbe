#!/usr/bin/env bash
# End-to-end environment: a 32-bit Wine prefix, a virtual X display and a running Wine session, for CTest.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: tests/e2e/e2e-env.sh start|stop|env|--help

  start  prepare the Wine prefix (made once, then copied fresh each start), start Xvfb on a
         free display and the Wine session, detached; prints what it did and how long it took
  stop   end the Wine session (wineserver -k) and the Xvfb started by 'start'
  env    print the exports for the end-to-end tests: eval "$(tests/e2e/e2e-env.sh env)"

Where (environment):
  PICTAVO_E2E_ROOT    one folder for the prefix, its template and the state (display, pids,
                      logs); default: the prefix <repo>/build/e2e-prefix, the state
                      <repo>/build/e2e-state
  PICTAVO_E2E_PREFIX, PICTAVO_E2E_STATE  set the two apart
  PICTAVO_UIDRIVER    uidriver.exe of the Windows build (default: build/win32 or build/e2e-win32
                      of the repo, if there). With it, 'start' keeps the session's desktop up:
                      otherwise Wine ends the desktop a few seconds after the last program and
                      each test program starts it anew (about 1 s each).
The ready prefix kept for copying is "$PICTAVO_E2E_PREFIX-template".
Exit code: 0 done, 1 failure (reason on stderr), 2 bad usage.
EOF
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [ -n "${PICTAVO_E2E_ROOT:-}" ]; then
  prefix=${PICTAVO_E2E_PREFIX:-$PICTAVO_E2E_ROOT/prefix}
  state=${PICTAVO_E2E_STATE:-$PICTAVO_E2E_ROOT/state}
else
  prefix=${PICTAVO_E2E_PREFIX:-$repo/build/e2e-prefix}
  state=${PICTAVO_E2E_STATE:-$repo/build/e2e-state}
fi
template=$prefix-template
driver=${PICTAVO_UIDRIVER:-}
if [ -z "$driver" ]; then
  for candidate in "$repo/build/win32" "$repo/build/e2e-win32"; do
    if [ -f "$candidate/tools/uidriver/uidriver.exe" ]; then driver=$candidate/tools/uidriver/uidriver.exe; break; fi
  done
fi

fail() { echo "e2e-env: $*" >&2; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# Wine for the prefix being prepared or used; its output never reaches a caller's pipes, which
# CTest or a CI log would otherwise wait on for as long as wineserver's children live.
wine_in() {
  local pfx=$1; shift
  WINEPREFIX=$pfx WINEARCH=win32 WINEDEBUG=-all "$@" </dev/null >>"$state/wine.log" 2>&1
}

make_template() {
  local t0; t0=$(now)
  rm -rf "$template.tmp"
  # No Mono or Gecko prompts: the programs under test need neither.
  WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= wine_in "$template.tmp" wineboot -i ||
    fail "wineboot -i failed for $template.tmp (see $state/wine.log)"
  # Unmanaged windows: on a display without a window manager this saves about 2 s per closing dialog.
  DISPLAY= wine_in "$template.tmp" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f ||
    fail "cannot set Managed=N in $template.tmp"
  WINEPREFIX=$template.tmp wineserver -w </dev/null >/dev/null 2>&1 || true
  mv "$template.tmp" "$template"
  echo "e2e-env: made the prefix template $template in $(since "$t0") s"
}

start_xvfb() {
  # The first display from 100 up with no lock; other users of this machine tend to take low numbers.
  # -displayfd makes Xvfb tell the number once it accepts clients.
  local n pid tries
  for n in $(seq 100 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    rm -f "$state/display"
    setsid Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display" \
      </dev/null >>"$state/xvfb.log" 2>&1 &
    pid=$!
    echo "$pid" >"$state/xvfb.pid"
    tries=0
    until [ -s "$state/display" ]; do
      kill -0 "$pid" 2>/dev/null || break  # lost the display to someone else: try the next
      tries=$((tries + 1))
      [ "$tries" -le 100 ] || fail "Xvfb gave no display number within 10 s (see $state/xvfb.log)"
      sleep 0.1
    done
    [ -s "$state/display" ] && return 0
  done
  rm -f "$state/xvfb.pid"
  fail "Xvfb did not start on any display from :100 to :199 (see $state/xvfb.log)"
}

print_env() {
  [ -s "$state/display" ] || fail "not started: run tests/e2e/e2e-env.sh start"
  echo "export WINEPREFIX='$prefix'"
  echo "export DISPLAY=':$(tr -d '[:space:]' <"$state/display")'"
  echo "export WINEARCH=win32"
  echo "export WINEDEBUG=-all"
}

stop() {
  if [ -d "$prefix" ]; then
    # Ends every program of the prefix, the desktop keeper too.
    WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  if [ -s "$state/keeper.pid" ]; then
    kill "$(cat "$state/keeper.pid")" 2>/dev/null || true  # the Unix side of the keeper's wine, if left
  fi
  if [ -s "$state/xvfb.pid" ]; then
    local pid; pid=$(cat "$state/xvfb.pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  fi
  rm -f "$state/xvfb.pid" "$state/display" "$state/keeper.pid"
}

start() {
  local t0; t0=$(now)
  mkdir -p "$state"
  stop  # a previous run's session and display, if any
  for tool in wine wineserver wineboot Xvfb; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
  done
  [ -d "$template" ] || make_template
  local t1; t1=$(now)
  rm -rf "$prefix"
  cp -a "$template" "$prefix"
  echo "e2e-env: fresh prefix $prefix in $(since "$t1") s"
  t1=$(now)
  start_xvfb
  echo "e2e-env: Xvfb on :$(cat "$state/display") in $(since "$t1") s"
  t1=$(now)
  eval "$(print_env)"
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1 || fail "the Wine session did not start in $prefix"
  if [ -n "$driver" ]; then
    # The desktop process inherits the output of the program that starts it: started here, it
    # holds /dev/null, never CTest's pipes or a script's $(...).
    setsid wine "$driver" hold-desktop </dev/null >/dev/null 2>&1 &
    echo $! >"$state/keeper.pid"
    echo "e2e-env: desktop kept up by $driver hold-desktop"
  else
    echo "e2e-env: no uidriver.exe found (PICTAVO_UIDRIVER): the desktop restarts for each program"
  fi
  echo "e2e-env: Wine session up in $(since "$t1") s"
  echo "e2e-env: ready in $(since "$t0") s; now: eval \"\$($0 env)\""
}

case "${1:-}" in
  start) start ;;
  stop) mkdir -p "$state"; stop; echo "e2e-env: stopped" ;;
  env) print_env ;;
  -h|--help) usage ;;
  *) usage >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# End-to-end environment: a Wine prefix of the flavour under test, a virtual X display and a running Wine
# session, for CTest.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: tests/e2e/e2e-env.sh start|stop|env|--help [--flavour i686|x86_64]

  start  prepare the Wine prefix (made once, then copied fresh each start), start Xvfb on a
         free display and the Wine session, detached; prints what it did and how long it took
  stop   end the Wine session (wineserver -k) and the Xvfb started by 'start'
  env    print the exports for the end-to-end tests: eval "$(tests/e2e/e2e-env.sh env)"

  --flavour F  the Windows build under test: i686 (a 32-bit prefix, wine) or x86_64 (a 64-bit
               prefix, wine64). Default: what scripts/wine-host.sh decides for this host
               (PICTAVO_WINE_FLAVOUR forces it).
  --dpi N      (start) the display's dots per inch in the fresh prefix (Wine's LogPixels; default 96)

Where (environment):
  PICTAVO_E2E_ROOT    one folder for the prefixes, their templates and the state (display, pids,
                      logs); default: <repo>/build/e2e-prefix-ARCH and <repo>/build/e2e-state-ARCH
  PICTAVO_E2E_PREFIX, PICTAVO_E2E_STATE  set the two apart
  PICTAVO_UIDRIVER    uidriver.exe of the same build as the program under test (default:
                      build/win32 or build/win64 of the repo, by flavour). With it, 'start' keeps
                      the session's desktop up: otherwise Wine ends the desktop a few seconds after
                      the last program and each test program starts it anew (about 1 s each).
The ready prefix kept for copying is "$PICTAVO_E2E_PREFIX-template" (one per flavour).
Exit code: 0 done, 1 failure (reason on stderr), 2 bad usage.
EOF
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/wine-host.sh
. "$repo/scripts/wine-host.sh"

fail() { echo "e2e-env: $*" >&2; exit 1; }

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  start|stop|env) ;;
  -h|--help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac
flavour="" dpi=""
while [ $# -gt 0 ]; do
  case "$1" in
    --flavour) flavour=${2:-}; shift 2 || { usage >&2; exit 2; } ;;
    --dpi) dpi=${2:-}; shift 2 || { usage >&2; exit 2; } ;;
    *) usage >&2; exit 2 ;;
  esac
done
if [ -z "$flavour" ]; then
  wine_host_decide || exit 1
  flavour=$PICTAVO_FLAVOUR
fi
arch=$(wine_arch "$flavour") || { echo "e2e-env: unknown flavour '$flavour'" >&2; exit 2; }
loader=$(wine_loader "$flavour")

if [ -n "${PICTAVO_E2E_ROOT:-}" ]; then
  prefix=${PICTAVO_E2E_PREFIX:-$PICTAVO_E2E_ROOT/prefix-$arch}
  state=${PICTAVO_E2E_STATE:-$PICTAVO_E2E_ROOT/state-$arch}
else
  prefix=${PICTAVO_E2E_PREFIX:-$repo/build/e2e-prefix-$arch}
  state=${PICTAVO_E2E_STATE:-$repo/build/e2e-state-$arch}
fi
template=$prefix-template
driver=${PICTAVO_UIDRIVER:-}
if [ -z "$driver" ]; then
  candidate=$repo/build/$(wine_build_name "$flavour")/tools/uidriver/uidriver.exe
  [ -f "$candidate" ] && driver=$candidate
fi
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# Wine for the prefix being prepared or used; its output never reaches a caller's pipes, which
# CTest or a CI log would otherwise wait on for as long as wineserver's children live.
wine_in() {
  local pfx=$1; shift
  WINEPREFIX=$pfx WINEARCH=$arch WINELOADER=$loader WINEDEBUG=-all "$@" </dev/null >>"$state/wine.log" 2>&1
}

# The last lines of the Wine log, for a failure message.
wine_log_tail() { tail -n 5 "$state/wine.log" 2>/dev/null | sed 's/^/  | /'; }

make_template() {
  local t0; t0=$(now)
  rm -rf "$template.tmp"
  # No Mono or Gecko prompts: the programs under test need neither.
  # A 64-bit prefix reports that syswow64's rundll32 is missing: harmless, so the prefix is judged by
  # whether a program then runs in it.
  WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= wine_in "$template.tmp" "$loader" wineboot -i || true
  DISPLAY= wine_in "$template.tmp" "$loader" cmd /c exit ||
    fail "no $arch Wine prefix could be made in $template.tmp with $loader:
$(wine_log_tail)"
  # Unmanaged windows: on a display without a window manager this saves about 2 s per closing dialog.
  DISPLAY= wine_in "$template.tmp" "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f ||
    fail "cannot set Managed=N in $template.tmp:
$(wine_log_tail)"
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
  echo "export WINEARCH='$arch'"
  echo "export WINELOADER='$loader'"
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
  for tool in wineserver Xvfb; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
  done
  [ -x "$loader" ] || fail "the Wine loader $loader is missing: run scripts/install-deps.sh"
  echo "e2e-env: $flavour build, $arch prefix, loader $loader"
  [ -d "$template" ] || make_template
  local t1; t1=$(now)
  rm -rf "$prefix"
  cp -a "$template" "$prefix"
  if [ -n "$dpi" ]; then
    # The screen's dots per inch, as the Display settings of Windows set them.
    for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
      DISPLAY= wine_in "$prefix" "$loader" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f ||
        fail "cannot set LogPixels=$dpi in $prefix:
$(wine_log_tail)"
    done
    WINEPREFIX=$prefix wineserver -w </dev/null >/dev/null 2>&1 || true
    echo "e2e-env: the prefix shows $dpi dots per inch"
  fi
  echo "e2e-env: fresh prefix $prefix in $(since "$t1") s"
  t1=$(now)
  start_xvfb
  echo "e2e-env: Xvfb on :$(cat "$state/display") in $(since "$t1") s"
  t1=$(now)
  eval "$(print_env)"
  wineserver -p </dev/null >/dev/null 2>&1
  "$loader" cmd /c exit </dev/null >>"$state/wine.log" 2>&1 || fail "the Wine session did not start in $prefix:
$(wine_log_tail)"
  if [ -n "$driver" ]; then
    # The desktop process inherits the output of the program that starts it: started here, it
    # holds /dev/null, never CTest's pipes or a script's $(...).
    setsid "$loader" "$driver" hold-desktop </dev/null >/dev/null 2>&1 &
    echo $! >"$state/keeper.pid"
    echo "e2e-env: desktop kept up by $driver hold-desktop"
  else
    echo "e2e-env: no uidriver.exe found (PICTAVO_UIDRIVER): the desktop restarts for each program"
  fi
  echo "e2e-env: Wine session up in $(since "$t1") s"
  echo "e2e-env: ready in $(since "$t0") s; now: eval \"\$($0 env --flavour $flavour)\""
}

case "$command" in
  start) start ;;
  stop) mkdir -p "$state"; stop; echo "e2e-env: stopped" ;;
  env) print_env ;;
  -h|--help) usage ;;
  *) usage >&2; exit 2 ;;
esac

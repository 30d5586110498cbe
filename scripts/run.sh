#!/usr/bin/env bash
# Runs Pictavo under Wine, writing to the reference terminal on loopback (the library's default link).
# With a display the window opens for you; without one, a virtual display runs a scripted demo write,
# saves a screenshot and shows what the terminal received.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PICTAVO_BUILD:-$root/build}
demo=$build/demo
exe=$build/win32/app/Pictavo.exe
terminal=$build/native/tools/terminal/pictavo-terminal
driver=$build/win32/tools/uidriver/uidriver.exe

say() { printf 'run: %s\n' "$*"; }

if ! command -v wine >/dev/null || ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
  if [ "$(id -u)" = 0 ]; then bash "$root/scripts/install-deps.sh"; else
    echo "run: packages are missing; run scripts/install-deps.sh as root first" >&2; exit 1; fi
fi
if [ ! -x "$terminal" ] || [ ! -f "$exe" ] || [ ! -f "$driver" ]; then
  say "building (first run)"
  cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build/native" pictavo-terminal >/dev/null
  cmake -S "$root" -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DPICTAVO_NATIVE_BUILD_DIR="$build/native" >/dev/null
  ninja -C "$build/win32" Pictavo uidriver_cli >/dev/null
fi

mkdir -p "$demo"
export WINEPREFIX=$demo/prefix WINEARCH=win32 WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
  say "making a Wine prefix in $WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= wineboot -i </dev/null >/dev/null 2>&1
  DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

rm -rf "$demo/terminal-out"
"$terminal" --out "$demo/terminal-out" >"$demo/terminal.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q listening "$demo/terminal.log" && break; sleep 0.1; done
grep -q listening "$demo/terminal.log" || { cat "$demo/terminal.log" >&2; echo "run: the reference terminal did not start" >&2; exit 1; }
say "reference terminal: $(head -n 1 "$demo/terminal.log"), storing into $demo/terminal-out"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  say "opening Pictavo on $DISPLAY (close the window to end)"
  (cd "$(dirname "$exe")" && wine "$exe")
else
  for n in $(seq 120 199); do [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=:$n
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  say "no display: running a demo on the virtual display $DISPLAY"
  head -c 600000 /dev/urandom >"$demo/sample-user-image.bin"
  sample=$(winepath -w "$demo/sample-user-image.bin" 2>/dev/null)
  drive() { wine "$driver" "$@" </dev/null; }
  # Start the Wine session first: its first start on a new display takes a while.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1
  (cd "$(dirname "$exe")" && wine "$exe" </dev/null >/dev/null 2>&1 &)
  drive --timeout 60000 wait-dialog >/dev/null
  drive click 1001 >/dev/null        # UserImage && Screen && Start File Selection
  drive click 1026 >/dev/null        # User Image
  drive click 1025 >/dev/null        # its "..." button opens the open dialog
  drive open-file "$sample" >/dev/null
  drive click 1280 >/dev/null        # Write
  status=$(drive --dialog 100% text 1000)
  import -window root "$demo/pictavo.png"
  say "status line: $status"
  say "screenshot: $demo/pictavo.png"
  drive --dialog 100% close >/dev/null
  say "the terminal received:"
  cat "$demo/terminal-out/manifest.txt"
  if cmp -s "$demo/sample-user-image.bin" "$demo/terminal-out/user-image.bin"; then
    say "the user image arrived byte for byte"
  else
    say "the user image did NOT arrive intact"; exit 1
  fi
fi

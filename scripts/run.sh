#!/usr/bin/env bash
# Runs Pictavo under Wine, writing to the reference terminal on loopback (the library's default link).
# With a display the window opens for you; without one, a virtual display runs a scripted demo write,
# saves a screenshot and shows what the terminal received.
# The Windows build is the one this host runs: i686 where 32-bit Wine starts, else x86_64;
# PICTAVO_WINE_FLAVOUR=i686|x86_64 forces it.
set -euo pipefail
step_script=run
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$root/scripts/steps.sh"
# shellcheck source=wine-host.sh
. "$root/scripts/wine-host.sh"
# shellcheck source=demo-write.sh
. "$root/scripts/demo-write.sh"
build=${PICTAVO_BUILD:-$root/build}
demo=${PICTAVO_DEMO:-$build/demo}
logs=$demo/logs
terminal=$build/native/tools/terminal/pictavo-terminal

say() { printf 'run: %s\n' "$*"; }

# What this script needs that a package brings; prints the missing ones.
missing_tools() {
  local tool
  for tool in cmake ninja g++ socat Xvfb xdpyinfo import wineserver; do
    command -v "$tool" >/dev/null || printf '%s ' "$tool"
  done
  for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || printf '%s ' "$tool"
  done
  [ -x "$wine_loader64" ] || printf '%s ' "$wine_loader64"
}

mkdir -p "$logs"
missing=$(missing_tools | sed 's/ $//')
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && [ -z "${PICTAVO_NO_INSTALL:-}" ]; then
    say "installing packages (missing: $missing)"
    bash "$root/scripts/install-deps.sh"
    missing=$(missing_tools | sed 's/ $//')
    [ -z "$missing" ] || step_fail "still missing after installing the packages: $missing"
  else
    step_fail "packages are missing ($missing); run scripts/install-deps.sh as root first"
  fi
fi

wine_host_decide || step_fail "cannot pick a Windows build for this host (reason above)"
flavour=$PICTAVO_FLAVOUR
name=$(wine_build_name "$flavour")
loader=$(wine_loader "$flavour")
exe=$build/$name/app/Pictavo.exe
driver=$build/$name/tools/uidriver/uidriver.exe
say "the $flavour build ($name): $PICTAVO_FLAVOUR_WHY"

if [ ! -x "$terminal" ]; then
  say "building the reference terminal (first run)"
  step_run "configuring the native build" "$logs/build-native.log" \
    cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  step_run "building the reference terminal" "$logs/build-native.log" ninja -C "$build/native" pictavo-terminal
fi
if [ ! -f "$exe" ] || [ ! -f "$driver" ]; then
  say "building Pictavo.exe for $flavour (first run)"
  step_run "configuring the $name build" "$logs/build-$name.log" \
    cmake -S "$root" -B "$build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/$(wine_toolchain "$flavour")" -DPICTAVO_NATIVE_BUILD_DIR="$build/native"
  step_run "building Pictavo.exe" "$logs/build-$name.log" ninja -C "$build/$name" Pictavo uidriver_cli
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# The terminal first: a busy port is found before Wine takes its time.
rm -rf "$demo/terminal-out"
"$terminal" --out "$demo/terminal-out" >"$logs/terminal.out" 2>"$logs/terminal.log" &
pids+=($!)
for _ in $(seq 50); do
  grep -q listening "$logs/terminal.out" && break
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.1
done
grep -q listening "$logs/terminal.out" ||
  step_fail "the reference terminal did not start: $(tail -n 1 "$logs/terminal.log")" "$logs/terminal.log"
say "reference terminal: $(head -n 1 "$logs/terminal.out"), storing into $demo/terminal-out"

export WINEPREFIX=$demo/prefix-$(wine_arch "$flavour") WINEARCH=$(wine_arch "$flavour") WINELOADER=$loader WINEDEBUG=-all
wine_log=$logs/wine.log
if [ ! -e "$WINEPREFIX" ]; then
  say "making a Wine prefix in $WINEPREFIX"
  # A 64-bit prefix reports syswow64's missing rundll32: harmless; the prefix is judged below.
  WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= "$loader" wineboot -i </dev/null >"$wine_log" 2>&1 || true
  DISPLAY= "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$wine_log" 2>&1 || true
fi
DISPLAY= "$loader" cmd /c exit </dev/null >>"$wine_log" 2>&1 ||
  step_fail "Wine cannot start programs in the prefix $WINEPREFIX (remove it to make a new one)" "$wine_log"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  say "opening Pictavo on $DISPLAY (close the window to end)"
  (cd "$(dirname "$exe")" && "$loader" "$exe")
  exit 0
fi

for n in $(seq 120 199); do [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:$n
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || step_fail "the virtual display $DISPLAY did not start" "$logs/xvfb.log"
say "no display: running a demo on the virtual display $DISPLAY"
head -c 600000 /dev/urandom >"$demo/sample-user-image.bin"
# Start the Wine session first: its first start on a new display takes a while.
wineserver -p </dev/null >/dev/null 2>&1 || true
"$loader" cmd /c exit </dev/null >>"$wine_log" 2>&1 || step_fail "the Wine session did not start" "$wine_log"
status=$(demo_write "$exe" "$demo/sample-user-image.bin" "$demo/pictavo.png") || exit 1  # the reason is said
say "status line: $status"
say "screenshot: $demo/pictavo.png"
say "the terminal received:"
cat "$demo/terminal-out/manifest.txt"
cmp -s "$demo/sample-user-image.bin" "$demo/terminal-out/user-image.bin" ||
  step_fail "the user image did NOT arrive intact (status line: $status)" "$logs/terminal.log"
say "the user image arrived byte for byte"

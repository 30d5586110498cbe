#!/usr/bin/env bash
# msi-install.sh: what an operator does with the Windows Installer package, under Wine: a silent
# install, the installed Pictavo.exe started from its folder writes to the reference terminal
# through its window, and a silent uninstall leaves no file, shortcut or uninstall entry behind.
# Runs in the environment of tests/e2e/e2e-env.sh (prefix, display, Wine session) for the flavour.
set -euo pipefail
step_script=msi-install
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/steps.sh
. "$root/scripts/steps.sh"
# shellcheck source=../../scripts/wine-host.sh
. "$root/scripts/wine-host.sh"
# shellcheck source=../../scripts/demo-write.sh
. "$root/scripts/demo-write.sh"

usage() { echo "usage: tests/release/msi-install.sh --msi FILE --flavour i686|x86_64 --build DIR"; }
msi="" flavour="" build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --msi) msi=$2; shift 2 ;;
    --flavour) flavour=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -f "$msi" ] && [ -n "$flavour" ] && [ -d "$build" ] || { usage >&2; exit 2; }
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] || step_fail "no Wine environment: run tests/e2e/e2e-env.sh start first"

loader=$(wine_loader "$flavour")
driver=$build/$(wine_build_name "$flavour")/tools/uidriver/uidriver.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-msi.XXXXXX")
logs=$work/logs
mkdir -p "$logs"
terminal_pid=""
cleanup() { [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
installed="$WINEPREFIX/drive_c/Program Files/Pictavo"
msi_windows=$("$loader" winepath -w "$msi" 2>/dev/null)

echo "msi-install: installing $(basename "$msi") silently"
"$loader" msiexec /i "$msi_windows" /qn </dev/null >"$logs/msiexec-install.log" 2>&1 ||
  step_fail "msiexec /i failed" "$logs/msiexec-install.log"
for file in Pictavo.exe QorvaViaDev.dll pictavo-cli.exe include/QorvaViaDev.h lib/libQorvaViaDev.dll.a README.md LICENSE.txt; do
  [ -f "$installed/$file" ] || step_fail "the package did not install $file into $installed"
done
shortcut=$(find "$WINEPREFIX/drive_c" -iname 'Pictavo.lnk' | head -n 1)
[ -n "$shortcut" ] || step_fail "no Start-menu entry Pictavo.lnk after the install"
"$loader" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
  grep -q 'DisplayName.*Pictavo' || step_fail "Pictavo is not in the system's list of installed programs"
echo "msi-install: installed into $installed, Start-menu entry $shortcut"

# The reference terminal on a free port, named in the library's section of the settings file.
"$build/native/tools/terminal/pictavo-terminal" --port 0 --out "$work/terminal-out" \
  >"$logs/terminal.out" 2>"$logs/terminal.log" &
terminal_pid=$!
for _ in $(seq 50); do grep -q listening "$logs/terminal.out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$logs/terminal.out")
[ -n "$port" ] || step_fail "the reference terminal did not start" "$logs/terminal.log"
printf '[QorvaViaLink]\r\nTransport=TCP\r\nHost=127.0.0.1\r\nTcpPort=%s\r\n' "$port" >"$WINEPREFIX/drive_c/windows/Pictavo.ini"

head -c 300000 /dev/urandom >"$work/user-image.bin"
status=$(demo_write "$installed/Pictavo.exe" "$work/user-image.bin") || exit 1
[ "$status" = "Sucess!" ] || step_fail "the installed Pictavo.exe ended its write with \"$status\"" "$logs/terminal.log"
cmp -s "$work/user-image.bin" "$work/terminal-out/user-image.bin" ||
  step_fail "the write from the installed Pictavo.exe did not arrive byte for byte" "$logs/terminal.log"
echo "msi-install: the installed Pictavo.exe wrote 300000 bytes, arrived byte for byte"

echo "msi-install: uninstalling silently"
"$loader" msiexec /x "$msi_windows" /qn </dev/null >"$logs/msiexec-remove.log" 2>&1 ||
  step_fail "msiexec /x failed" "$logs/msiexec-remove.log"
# Pictavo.ini is the operator's settings, kept in the Windows folder like any program's settings.
left=$(find "$WINEPREFIX/drive_c" \( -ipath '*/Program Files*/Pictavo*' -o -iname 'Pictavo.lnk' \) 2>/dev/null)
[ -z "$left" ] || step_fail "the uninstall left files behind: $left"
if "$loader" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
   grep -q 'DisplayName.*Pictavo'; then
  step_fail "Pictavo is still in the system's list of installed programs"
fi
echo "msi-install: removed; no file, shortcut or uninstall entry left"

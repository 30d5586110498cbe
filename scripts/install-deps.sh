#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need (run as root).
set -euo pipefail
step_script=install-deps
# shellcheck source=steps.sh
. "$(dirname "$0")/steps.sh"
[ "$(id -u)" = 0 ] || step_fail "run as root (it installs Debian packages)"
export DEBIAN_FRONTEND=noninteractive
# Both Windows flavours (i686, x86_64) and both Wine loaders: which one runs is decided per host.
packages="cmake ninja-build g++ clang libclang-rt-14-dev googletest
  g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  libcli11-dev nlohmann-json3-dev zlib1g-dev libz-mingw-w64-dev libjpeg-dev
  wine wine32:i386 wine64 xvfb xauth x11-utils imagemagick socat lrzsz wixl msitools dpkg-dev
  python3 ca-certificates"
# Nothing to do when every package is there already.
# shellcheck disable=SC2086
if [ "${1:-}" != --force ] && dpkg -s $packages >/dev/null 2>&1; then exit 0; fi
log=${TMPDIR:-/tmp}/pictavo-install-deps.log
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  step_run "enabling the i386 architecture" "$log" dpkg --add-architecture i386
fi
step_run "apt-get update" "$log" apt-get update -qq
# On a kernel without 32-bit programs the i386 packages' setup scripts print "Exec format error"
# for their helpers; the packages still install, and only 64-bit Wine is used there.
# shellcheck disable=SC2086
step_run "installing $(echo $packages | wc -w) packages" "$log" apt-get install -y -qq --no-install-recommends $packages

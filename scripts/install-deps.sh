#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need (run as root).
set -euo pipefail
if [ "$(id -u)" != 0 ]; then echo "install-deps: run as root" >&2; exit 1; fi
export DEBIAN_FRONTEND=noninteractive
packages="cmake ninja-build g++ clang libclang-rt-14-dev googletest
  g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 wine64 xvfb xauth x11-utils imagemagick socat lrzsz
  python3 ca-certificates"
# Nothing to do when every package is there already.
if [ "${1:-}" != --force ] && dpkg -s $packages >/dev/null 2>&1; then exit 0; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $packages >/dev/null

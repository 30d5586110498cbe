#!/usr/bin/env bash
# wine-run.sh FLAVOUR PROGRAM [ARGS...]: runs a Windows program of that build (i686 or x86_64) under
# the matching Wine loader. The cross builds use it as their test launcher.
set -u
if [ $# -lt 2 ]; then
  echo "usage: wine-run.sh i686|x86_64 PROGRAM [ARGS...]" >&2
  exit 2
fi
# shellcheck source=wine-host.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine-host.sh"
wine_exec "$@"

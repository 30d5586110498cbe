# wine-host.sh: decides which Windows build this host can run under Wine (sourced, not run).
#
# Some kernels refuse 32-bit Linux programs, and 32-bit Wine cannot start there; 64-bit Wine still
# runs. The answer comes from starting the 32-bit loader, not from the installed packages.
#
# Force a flavour with PICTAVO_WINE_FLAVOUR=i686 or PICTAVO_WINE_FLAVOUR=x86_64.
#
# After wine_host_decide:
#   PICTAVO_FLAVOUR      i686 or x86_64: the build that runs the end-to-end ring and the demo
#   PICTAVO_FLAVOUR_WHY  one line saying why
#   PICTAVO_RUNS_I686    1 when 32-bit Wine starts here (so both builds can run), else 0
# Per flavour: wine_build_name F (win32|win64), wine_arch F (WINEARCH), wine_loader F (program).

wine_loader32=${PICTAVO_WINE_LOADER32:-/usr/lib/wine/wine}
wine_loader64=${PICTAVO_WINE_LOADER64:-/usr/lib/wine/wine64}

wine_build_name() { case "$1" in i686) echo win32 ;; x86_64) echo win64 ;; *) return 1 ;; esac; }
wine_arch() { case "$1" in i686) echo win32 ;; x86_64) echo win64 ;; *) return 1 ;; esac; }
wine_toolchain() { echo "cmake/mingw-$1.cmake"; }

# The loader to start a program of that flavour. The `wine` front script always takes the 32-bit
# loader when it is installed, so 64-bit programs go straight to wine64.
wine_loader() {
  case "$1" in
    i686) echo "$wine_loader32" ;;
    x86_64) echo "$wine_loader64" ;;
    *) return 1 ;;
  esac
}

# Runs a program of the given flavour under Wine: wine_exec FLAVOUR PROGRAM [ARGS...]
wine_exec() {
  local flavour=$1; shift
  local loader; loader=$(wine_loader "$flavour") || { echo "wine-host: unknown flavour '$flavour'" >&2; return 2; }
  # Programs started from inside Wine (CreateProcess) use the same loader.
  WINELOADER=$loader WINEARCH=$(wine_arch "$flavour") exec "$loader" "$@"
}

# True when a 32-bit Linux program starts here; the reason it does not goes to wine_host_no32.
wine_host_runs32() {
  wine_host_no32=""
  if [ ! -x "$wine_loader32" ]; then
    wine_host_no32="no 32-bit Wine loader at $wine_loader32 (package wine32:i386)"
    return 1
  fi
  local out
  if ! out=$("$wine_loader32" --version 2>&1); then
    wine_host_no32="the kernel does not start 32-bit programs ($wine_loader32: ${out##*: })"
    return 1
  fi
  return 0
}

wine_host_decide() {
  if wine_host_runs32; then PICTAVO_RUNS_I686=1; else PICTAVO_RUNS_I686=0; fi
  case "${PICTAVO_WINE_FLAVOUR:-}" in
    i686)
      if [ "$PICTAVO_RUNS_I686" = 0 ]; then
        echo "wine-host: PICTAVO_WINE_FLAVOUR=i686 asks for 32-bit Wine, but $wine_host_no32" >&2
        return 1
      fi
      PICTAVO_FLAVOUR=i686
      PICTAVO_FLAVOUR_WHY="forced by PICTAVO_WINE_FLAVOUR=i686"
      ;;
    x86_64)
      PICTAVO_FLAVOUR=x86_64
      PICTAVO_RUNS_I686=0
      PICTAVO_FLAVOUR_WHY="forced by PICTAVO_WINE_FLAVOUR=x86_64"
      ;;
    "")
      if [ "$PICTAVO_RUNS_I686" = 1 ]; then
        PICTAVO_FLAVOUR=i686
        PICTAVO_FLAVOUR_WHY="32-bit Wine starts on this host"
      else
        PICTAVO_FLAVOUR=x86_64
        PICTAVO_FLAVOUR_WHY="32-bit Wine cannot run here: $wine_host_no32"
      fi
      ;;
    *)
      echo "wine-host: PICTAVO_WINE_FLAVOUR must be i686 or x86_64, not '$PICTAVO_WINE_FLAVOUR'" >&2
      return 1
      ;;
  esac
  if [ ! -x "$(wine_loader "$PICTAVO_FLAVOUR")" ]; then
    echo "wine-host: no Wine loader for $PICTAVO_FLAVOUR at $(wine_loader "$PICTAVO_FLAVOUR") (run scripts/install-deps.sh)" >&2
    return 1
  fi
  export PICTAVO_FLAVOUR PICTAVO_FLAVOUR_WHY PICTAVO_RUNS_I686
}

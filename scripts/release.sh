#!/usr/bin/env bash
# Makes the release into dist/: per Windows flavour a zip (CPack) and a Windows Installer package
# (wixl), a Debian package of the native programs (CPack), and SHA256SUMS. It uses the builds the
# test command made (build/native, build/win32, build/win64) and builds whatever is missing.
set -euo pipefail
step_script=release
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$root/scripts/steps.sh"
# shellcheck source=wine-host.sh
. "$root/scripts/wine-host.sh"
build=${PICTAVO_BUILD:-$root/build}
dist=${PICTAVO_DIST:-$root/dist}
logs=$build/logs/release

usage() {
  cat <<'EOF'
usage: scripts/release.sh [--help]
Builds what is missing and packs the release into dist/ (PICTAVO_DIST moves it; PICTAVO_BUILD names
the build folder). Needs the packages of scripts/install-deps.sh (CMake with CPack, wixl, dpkg-dev).
EOF
}
case "${1:-}" in -h|--help) usage; exit 0 ;; "") ;; *) usage >&2; exit 2 ;; esac
command -v wixl >/dev/null || step_fail "wixl is missing (package wixl); run scripts/install-deps.sh as root"
command -v cpack >/dev/null || step_fail "cpack is missing (package cmake); run scripts/install-deps.sh as root"

say() { printf 'release: %s\n' "$*"; }

# ensure_build NAME CMAKE-OPTIONS...: configure (always: the build string carries the commit) and build.
ensure_build() {
  local name=$1; shift
  step_run "configuring the $name build" "$logs/configure-$name.log" cmake -S "$root" -B "$build/$name" -G Ninja "$@"
  step_run "building $name" "$logs/build-$name.log" ninja -C "$build/$name"
}

rm -rf "$dist"
mkdir -p "$dist" "$logs"
ensure_build native -DCMAKE_BUILD_TYPE=RelWithDebInfo
for flavour in i686 x86_64; do
  name=$(wine_build_name "$flavour")
  ensure_build "$name" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/$(wine_toolchain "$flavour")" \
    -DPICTAVO_NATIVE_BUILD_DIR="$build/native"
  packages=$build/$name/packages
  rm -f "$packages"/*.zip
  step_run "packing the $name zip" "$logs/cpack-$name.log" cpack --config "$build/$name/CPackConfig.cmake" -B "$packages"
  cp "$packages"/Pictavo-*-"$name".zip "$dist/"

  # The installer holds the same files the zip does: the build's install tree.
  stage=$build/$name/release-stage
  rm -rf "$stage"
  step_run "staging the $name files" "$logs/stage-$name.log" cmake --install "$build/$name" --prefix "$stage"
  wxs=$(ls "$packages"/Pictavo-*-"$name".wxs)
  msi=$dist/$(basename "${wxs%.wxs}").msi
  arch=x86; [ "$flavour" = x86_64 ] && arch=x64
  # wixl finds the sources relative to the folder it runs in.
  step_run "making the $name installer" "$logs/wixl-$name.log" \
    bash -c 'cd "$1" && wixl -a "$2" -D SourceDir=. -o "$3" "$4"' wixl "$stage" "$arch" "$msi" "$wxs"
done

rm -f "$build/native/packages"/*.deb
step_run "packing the Debian package" "$logs/cpack-native.log" \
  cpack --config "$build/native/CPackConfig.cmake" -B "$build/native/packages"
cp "$build/native/packages"/*.deb "$dist/"

(cd "$dist" && sha256sum -- * >SHA256SUMS)
say "made in $dist:"
(cd "$dist" && ls -l -- *) | sed 's/^/  /'

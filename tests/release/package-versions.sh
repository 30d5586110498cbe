#!/usr/bin/env bash
# package-versions.sh: every artifact in dist/ is there, carries the build's version in its name and
# metadata, and matches SHA256SUMS.
set -euo pipefail
step_script=package-versions
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/steps.sh
. "$root/scripts/steps.sh"

usage() { echo "usage: tests/release/package-versions.sh --dist DIR --version VERSION"; }
dist="" version=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dist) dist=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -d "$dist" ] && [ -n "$version" ] || { usage >&2; exit 2; }

for flavour in win32 win64; do
  zip=$dist/Pictavo-$version-$flavour.zip
  msi=$dist/Pictavo-$version-$flavour.msi
  [ -f "$zip" ] || step_fail "missing $zip"
  [ -f "$msi" ] || step_fail "missing $msi"
  for file in Pictavo.exe QorvaViaDev.dll pictavo-cli.exe include/QorvaViaDev.h lib/libQorvaViaDev.dll.a README.md LICENSE.txt; do
    python3 -c 'import sys, zipfile; names = zipfile.ZipFile(sys.argv[1]).namelist(); sys.exit(0 if any(n.endswith("/" + sys.argv[2]) for n in names) else 1)' \
      "$zip" "$file" || step_fail "$zip lacks $file"
  done
  msi_version=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" { print $2 }')
  [ "$msi_version" = "$version" ] || step_fail "$msi says ProductVersion \"$msi_version\", not $version"
done
deb=$(ls "$dist"/pictavo_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || step_fail "no Debian package in $dist"
deb_version=$(dpkg-deb -f "$deb" Version)
[ "$deb_version" = "$version" ] || step_fail "$deb says Version \"$deb_version\", not $version"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || step_fail "SHA256SUMS does not match the files in $dist"
echo "package-versions: zips, installers and the Debian package all carry $version; SHA256SUMS holds"

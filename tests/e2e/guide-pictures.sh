#!/usr/bin/env bash
# guide-pictures.sh: the user guide's pictures, as the end-to-end scenarios took them (96 dots per
# inch, saved by the test command's end-to-end ring), plus the first start at 144 dots per inch taken
# here; all converted to PNG under docs/images/, and the README's screenshot from the same run.
set -euo pipefail
step_script=guide-pictures
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/steps.sh
. "$root/scripts/steps.sh"
# shellcheck source=../../scripts/wine-host.sh
. "$root/scripts/wine-host.sh"

usage() { echo "usage: tests/e2e/guide-pictures.sh --flavour i686|x86_64 --build DIR --pictures DIR"; }
flavour="" build="" pictures=""
while [ $# -gt 0 ]; do
  case "$1" in
    --flavour) flavour=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --pictures) pictures=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -n "$flavour" ] && [ -d "$build" ] && [ -n "$pictures" ] || { usage >&2; exit 2; }
name=$(wine_build_name "$flavour")
images=$root/docs/images
[ -s "$pictures/96/write-success.bmp" ] ||
  step_fail "no pictures from the end-to-end ring in $pictures/96 (it runs with PICTAVO_E2E_SCREENSHOTS)"

# The first start again, on a display of 144 dots per inch.
export PICTAVO_UIDRIVER=$build/$name/tools/uidriver/uidriver.exe
log=$build/logs/guide-pictures.log
mkdir -p "$(dirname "$log")"
rm -rf "$pictures/144" && mkdir -p "$pictures/144"
step_run "starting Wine at 144 dots per inch" "$log" bash "$root/tests/e2e/e2e-env.sh" start --flavour "$flavour" --dpi 144
(
  eval "$(bash "$root/tests/e2e/e2e-env.sh" env --flavour "$flavour")"
  PICTAVO_E2E_SCREENSHOTS=$("$WINELOADER" winepath -w "$pictures/144" 2>/dev/null)
  export PICTAVO_E2E_SCREENSHOTS
  ctest --test-dir "$build/$name" -R '^e2e\.app\.Sources$' --output-on-failure >>"$log" 2>&1
) || { bash "$root/tests/e2e/e2e-env.sh" stop --flavour "$flavour" >/dev/null; step_fail "the scenario at 144 dots per inch failed" "$log"; }
bash "$root/tests/e2e/e2e-env.sh" stop --flavour "$flavour" >/dev/null

mkdir -p "$images"
for bmp in "$pictures"/96/*.bmp; do
  convert "$bmp" "$images/$(basename "${bmp%.bmp}").png" || step_fail "cannot convert $bmp"
done
convert "$pictures/144/start.bmp" "$images/start-144dpi.png" || step_fail "cannot convert the 144 dpi picture"
cp "$images/write-success.png" "$root/docs/screenshot.png"
echo "guide-pictures: $(ls "$images" | wc -l) pictures in $images, from the $flavour build; README screenshot updated"

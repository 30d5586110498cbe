# demo-write.sh: one write made the way an operator makes it, through Pictavo's window (sourced).
# Needs from the caller: loader (the Wine loader), driver (uidriver.exe of the same build), logs (a
# folder), step_fail (scripts/steps.sh), a running display and Wine session.

# demo_write EXE SAMPLE SCREENSHOT: starts EXE from its own folder, ticks the user image, chooses
# SAMPLE (a Linux path), presses Write, saves SCREENSHOT (optional) and closes the window; prints
# the status line it ended with.
demo_write() {
  local exe=$1 sample=$2 screenshot=${3:-} windows_sample status
  windows_sample=$("$loader" winepath -w "$sample" 2>>"$logs/wine.log") ||
    step_fail "winepath could not name $sample" "$logs/wine.log"
  (cd "$(dirname "$exe")" && "$loader" "$exe" </dev/null >>"$logs/wine.log" 2>&1 &)
  demo_drive "waiting for the Pictavo window" --timeout 60000 wait-dialog >/dev/null
  demo_drive "ticking the all-sources box" click 1001 >/dev/null  # UserImage && Screen && Start File Selection
  demo_drive "ticking the user image box" click 1026 >/dev/null   # User Image
  demo_drive "opening the file chooser" click 1025 >/dev/null     # its "..." button
  demo_drive "choosing $sample" open-file "$windows_sample" >/dev/null
  demo_drive "pressing Write" click 1280 >/dev/null
  status=$(demo_drive "reading the status line" --dialog 100% text 1000)
  if [ -n "$screenshot" ]; then
    import -window root "$screenshot" || step_fail "the screenshot $screenshot could not be taken"
  fi
  demo_drive "closing the window" --dialog 100% close >/dev/null
  printf '%s\n' "$status"
}

# demo_drive WHAT ARGS...: one UI driver step; a failed step says which and shows the driver's words.
demo_drive() {
  local what=$1; shift
  "$loader" "$driver" "$@" </dev/null 2>>"$logs/driver.log" || step_fail "step failed: $what" "$logs/driver.log"
}

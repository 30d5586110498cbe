# steps.sh: how the project's scripts report a failed step (sourced, not run).
# Every failure names what failed, shows the last lines of the step's log, and ends with one line
# "<script>: <reason>" on standard error; no script exits non-zero without saying why.
# The sourcing script sets step_script to its name first.

step_script=${step_script:-$(basename "$0")}

# The last lines of a log, indented, on standard error.
step_log_tail() {
  local log=$1 lines=${2:-15}
  [ -s "$log" ] || return 0
  echo "--- last lines of $log ---" >&2
  tail -n "$lines" "$log" | sed 's/^/  | /' >&2
}

# step_fail REASON [LOG]: the log's tail, then the one-line reason; exits 1.
step_fail() {
  [ -n "${2:-}" ] && step_log_tail "$2"
  echo "$step_script: $1" >&2
  exit 1
}

# step_run WHAT LOG COMMAND...: runs the command with its output in LOG; on failure says WHAT failed.
step_run() {
  local what=$1 log=$2; shift 2
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || {
    local status=$?
    step_fail "$what failed (status $status; whole log: $log)" "$log"
  }
}

# Any other command that fails under `set -e` still says where it was.
step_on_error() {
  local status=$1 line=$2 command=$3
  echo "$step_script: stopped at line $line (status $status): $command" >&2
}
trap 'step_on_error $? $LINENO "$BASH_COMMAND"' ERR

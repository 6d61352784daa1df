# shellcheck shell=bash
# Runs builds and their tests quietly, for test.sh and scripts/variants.sh
# (sourced by both): a line per step, a counter while the tests run, the
# full output of whatever fails, and one summary at the end, read from
# ctest's JUnit records (scripts/ctest_report.py).
#
# Under CI (CI set in the environment) the tests that failed run once more,
# to tell a steady failure from one that comes and goes; both outputs show,
# and the run fails either way.

quiet_logs=$(mktemp -d)
trap 'rm -rf "$quiet_logs"' EXIT
# One group of five a build, for ctest_report.py summary: name, seconds,
# ctest's status, the record of the first try, that of the second.
reports=()

# step log command...: runs a step quietly; if it fails, shows what it
# wrote and returns its status.
step() {
  local log=$1 status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "failed: $*" >&2
  fi
  return "$status"
}

# progress name: passes nothing of ctest's output on but how far it has
# got: on a terminal one line rewritten in place, elsewhere a line at every
# tenth.
progress() {
  local tty=0
  [ -t 1 ] && tty=1
  awk -v tty="$tty" -v name="$1" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      split($1, count, "/")
      done = count[1] + 0; total = count[2] + 0
      if (tty) printf "\r  %s: %d/%d", name, done, total
      else if (done == total || int(done * 10 / total) > int((done - 1) * 10 / total))
        printf "  %s: %d/%d\n", name, done, total
      fflush()
    }
    END { if (tty && total) printf "\n" }'
}

# run_tests name seconds-at-start folder command... [-- ctest-command...]:
# runs the command, which runs ctest and has it write its record to
# <folder>/Testing/junit.xml (as the test presets do), quietly but for the
# counter, then shows each failed test's output. Under CI the failed ones
# run once more, by the ctest command (by default the command itself) with
# --rerun-failed, the first try's log kept as LastTest-first-try.log, and
# their second output shows too. Adds the build to the summary.
run_tests() {
  local name=$1 start=$2 dir=$3
  shift 3
  local command=() again_command=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    command+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  again_command=("$@")
  [ ${#again_command[@]} -gt 0 ] || again_command=("${command[@]}")
  local record=$dir/Testing/junit.xml again=$dir/Testing/junit-second-try.xml
  local log=$quiet_logs/ctest-$name status=0
  rm -f "$record" "$again"
  if "${command[@]}" 2>&1 | tee "$log" | progress "$name"; then
    status=0
  else
    status=${PIPESTATUS[0]}
  fi
  if [ ! -f "$record" ]; then
    cat "$log" >&2
    reports+=("$name" $((SECONDS - start)) "$status" "" "")
    return
  fi
  if [ "$status" -ne 0 ] && [ -n "${CI:-}" ]; then
    echo "  $name: CI: the failed tests once more, to tell a steady failure from a flake"
    local last=$dir/Testing/Temporary/LastTest.log
    [ ! -f "$last" ] || cp "$last" "${last%.log}-first-try.log"
    "${again_command[@]}" --rerun-failed --output-junit "$again" >"$log-again" 2>&1 || true
    [ -f "$again" ] || cat "$log-again" >&2
  fi
  [ -f "$again" ] || again=
  # ctest failed with no failing test in its record: what it said tells why.
  if ! python3 scripts/ctest_report.py output "$name" "$record" "$again" && [ "$status" -ne 0 ]; then
    cat "$log" >&2
  fi
  reports+=("$name" $((SECONDS - start)) "$status" "$record" "$again")
}

# summary script: the one summary of every build; fails if any failed.
summary() {
  python3 scripts/ctest_report.py summary "$1" "${reports[@]}"
}

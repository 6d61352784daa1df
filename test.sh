#!/usr/bin/env bash
# Builds everything and runs every test, in the plain build and in the
# build with address and undefined-behaviour sanitizers.
#
# Quiet when all is well: a line per step, a counter while the tests run,
# then one summary of both builds that names each skipped test and its
# reason. A step that fails shows its output in full, and so does each test
# that fails; the exit status is not 0 then. Every test's output stays in
# <build folder>/Testing/Temporary/LastTest.log.
#
# Under CI (CI set in the environment) the tests that failed run once more,
# and the first run's log is kept as LastTest-first-try.log. One that passes
# then is named in the summary as passed only at the second try, and does
# not fail the run: a failure that does not come again must not keep all
# else from landing. Anywhere else a failure fails at once.
set -euo pipefail
cd "$(dirname "$0")"
export ROOTFIND_WITH_TESTS=1
source scripts/prerequisites.sh
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Runs a step quietly; if it fails, shows what it wrote and stops.
step() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "test.sh: failed: $*" >&2
    exit 1
  fi
}

# Reads ctest's output and shows how far it has got: on a terminal one line
# rewritten in place, elsewhere a line at every tenth; a failed test at once.
progress() {
  local tty=0
  [ -t 1 ] && tty=1
  awk -v tty="$tty" -v preset="$1" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      split($1, count, "/")
      done = count[1] + 0; total = count[2] + 0
      if (index($0, "***") && !index($0, "***Skipped")) {
        name = $0
        sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name)
        sub(/ *\.\.+ *\*\*\*.*$/, "", name)
        if (tty) printf "\r\033[K"
        printf "  failed: %s\n", name
      }
      if (tty) printf "\r  %s: %d/%d", preset, done, total
      else if (done == total || int(done * 10 / total) > int((done - 1) * 10 / total))
        printf "  %s: %d/%d\n", preset, done, total
      fflush()
    }
    END { if (tty && total) printf "\n" }'
}

# The tests of the list that ctest ends its output with under `heading`,
# one "name<TAB>reason" a line (ctest writes "<number> - <name> (<reason>)").
listed() {
  awk -v heading="$2" '
    $0 == heading { on = 1; next }
    on && /^\t/ {
      line = $0
      sub(/^\t *[0-9]+ - /, "", line)
      reason = line
      sub(/ \([^()]*\)$/, "", line)
      sub(/^.* \(/, "", reason); sub(/\)$/, "", reason)
      print line "\t" reason
      next
    }
    { on = 0 }' "$1"
}

# The record of one test in LastTest.log: command, output, result.
record() {
  awk -v name="$2" '
    /^[0-9]+\/[0-9]+ Test: / { t = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", t); on = (t == name) }
    on { print }
    on && index($0, "\"" name "\" time elapsed: ") == 1 { on = 0 }' "$1"
}

# Why a test skipped, from its output: the message of GTEST_SKIP(), or the
# line in which a check says that it skipped.
skip_reason() {
  record "$1" "$2" | awk '
    /^Output:$/ { out = 1; next }
    /^<end of output>$/ { out = 0 }
    !out { next }
    gtest && /^\[  SKIPPED \]/ { gtest = 0; next }
    gtest { message = message (message == "" ? "" : " ") $0; next }
    /: Skipped$/ && !skip { gtest = 1; skip = 1; next }
    !skip && !line && tolower($0) ~ /skipped/ && !/^\[  SKIPPED \]/ { line = $0 }
    END {
      if (skip) print (message == "" ? "(no message)" : message)
      else if (line != "") print line
      else print "(no reason given)"
    }'
}

summary=()
skipped=()
failed=()
again=()
all=0
all_passed=0
for preset in default sanitize; do
  start=$SECONDS
  echo "== $preset: configure and build"
  step "$logs/configure" cmake --preset "$preset" -DBUILD_TESTING=ON
  dir=$(sed -n 's/^-- Build files have been written to: //p' "$logs/configure" | tail -n 1)
  step "$logs/build" cmake --build --preset "$preset" -j "$jobs"

  echo "== $preset: tests"
  out=$logs/ctest-$preset
  set +e
  ctest --preset "$preset" 2>&1 | tee "$out" | progress "$preset"
  status=${PIPESTATUS[0]}
  set -e
  last=$dir/Testing/Temporary/LastTest.log

  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$out")
  if [ -z "$counts" ]; then
    # ctest did not get to its summary: show all it said.
    cat "$out" >&2
    summary+=("$(printf '  %-9s ctest failed (status %s) before its summary' "$preset" "$status")")
    failed+=("$(printf '  %-9s ctest itself' "$preset")")
    continue
  fi
  read -r nfailed total <<<"$counts"

  nskipped=0
  while IFS=$'\t' read -r name why; do
    [ -n "$name" ] || continue
    nskipped=$((nskipped + 1))
    [ "$why" != Skipped ] || why=$(skip_reason "$last" "$name")
    skipped+=("$(printf '  %-9s %s: %s' "$preset" "$name" "$why")")
  done < <(listed "$out" "The following tests did not run:")

  failing=()
  while IFS=$'\t' read -r name why; do
    [ -n "$name" ] || continue
    echo
    echo "---- $preset: $name ($why) ----"
    record "$last" "$name"
    failing+=("$(printf '  %-9s %s (%s)' "$preset" "$name" "$why")")
  done < <(listed "$out" "The following tests FAILED:")
  if [ ${#failing[@]} -gt 0 ] && [ -n "${CI:-}" ]; then
    echo "== $preset: CI: the failed tests once more"
    # The second try writes a LastTest.log of its own: the first stays beside it.
    cp "$last" "${last%.log}-first-try.log"
    if ctest --preset "$preset" --rerun-failed >"$out-again" 2>&1; then
      again+=("${failing[@]}")
      failing=()
      status=0
      nfailed=0
    else
      cat "$out-again"
    fi
  fi
  failed+=("${failing[@]}")
  if [ "$status" -ne 0 ] && [ "$nfailed" -eq 0 ]; then
    cat "$out" >&2
    failed+=("$(printf '  %-9s ctest ended with status %s' "$preset" "$status")")
  fi

  passed=$((total - nfailed - nskipped))
  all=$((all + total))
  all_passed=$((all_passed + passed))
  summary+=("$(printf '  %-9s %d tests: %d passed, %d skipped, %d failed, %d s' \
    "$preset" "$total" "$passed" "$nskipped" "$nfailed" $((SECONDS - start)))")
done

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#skipped[@]} -gt 0 ]; then
  echo "skipped:"
  printf '%s\n' "${skipped[@]}"
fi
if [ ${#again[@]} -gt 0 ]; then
  echo "passed only at the second try (their first output is above):"
  printf '%s\n' "${again[@]}"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed (their output is above; run one again with ctest --preset <preset> -R '^<name>\$'):"
  printf '%s\n' "${failed[@]}"
  echo "test.sh: FAILED"
  exit 1
fi
echo "test.sh: $all tests, $all_passed passed, ${#skipped[@]} skipped, none failed"

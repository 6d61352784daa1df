#!/usr/bin/env bash
# Builds everything and runs every test, in the plain build and in the
# build with address and undefined-behaviour sanitizers (the presets
# default and sanitize).
#
# Quiet when all is well: a line per step, a counter while the tests run,
# then one summary of both builds, read from ctest's JUnit record, that
# names each skipped test with its reason. A step that fails shows its
# output in full, and so does each test that fails; the exit status is not
# 0 then. Every test's output stays in <build folder>/Testing/junit.xml
# and Testing/Temporary/LastTest.log.
#
# A test that fails once has failed. Under CI (CI set in the environment)
# the tests that failed run once more, to tell a steady failure from one
# that comes and goes: the summary says which failed again and which passed
# at the second try, and both fail the run.
set -euo pipefail
cd "$(dirname "$0")"
export ROOTFIND_WITH_TESTS=1
source scripts/prerequisites.sh
source scripts/quiet.sh

for preset in default sanitize; do
  start=$SECONDS
  echo "== $preset: configure and build"
  step "$quiet_logs/configure" cmake --preset "$preset" -DBUILD_TESTING=ON || exit 1
  dir=$(sed -n 's/^-- Build files have been written to: //p' "$quiet_logs/configure" | tail -n 1)
  step "$quiet_logs/build" cmake --build --preset "$preset" || exit 1
  echo "== $preset: tests"
  run_tests "$preset" "$start" "$dir" ctest --preset "$preset"
done
summary test.sh

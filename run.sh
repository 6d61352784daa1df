#!/usr/bin/env bash
# Builds the programs and starts one of them: ./run.sh [program]
# (rootstep when none is named).
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-rootstep}
case "$program" in
  rootstep|rootstep_auto|rootstep_x|rootloop|rootloop_onefile|rootloop_slow) ;;
  *) echo "Unknown program '$program'. One of: rootstep rootstep_auto rootstep_x rootloop rootloop_onefile rootloop_slow" >&2; exit 2 ;;
esac
source scripts/prerequisites.sh
# A build folder of its own (build-run/, no tests), so that build/ stays
# as the tests and installs left it.
cmake --preset run >/dev/null
cmake --build --preset run --target "$program" -j "$(nproc)" >/dev/null
exec "build-run/bin/$program"

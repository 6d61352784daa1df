#!/usr/bin/env bash
# Builds the programs and the benchmark in the default build and prints the
# table of figures (about a minute): bench/run.sh [--quick]
# Other options: --presses N, --idle-seconds N, --passes N, --starts N.
set -euo pipefail
cd "$(dirname "$0")/.."
# The default preset builds the tests as well, so it needs their packages.
export ROOTFIND_WITH_TESTS=1
source scripts/prerequisites.sh
cmake --preset default -DROOTFIND_BENCH=ON >/dev/null
cmake --build --preset default --target rootfind_bench -j "$(nproc)" >/dev/null
exec build/bench/rootfind_bench "$@"

#!/usr/bin/env bash
# Builds the programs and the benchmark in the default build and prints the
# table of figures (about a minute): bench/run.sh [--quick]
# Other options: --presses N, --idle-seconds N, --passes N, --starts N.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prerequisites.sh
cmake --preset default -DROOTFIND_TESTS=OFF -DROOTFIND_BENCH=ON >/dev/null
cmake --build --preset default --target rootfind_bench -j "$(nproc)" >/dev/null
exec build/bench/rootfind_bench "$@"

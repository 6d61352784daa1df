#!/usr/bin/env bash
# Builds everything and runs every test, in the plain build and in the
# build with address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
export ROOTFIND_WITH_TESTS=1
source scripts/prerequisites.sh
jobs=$(nproc)
for preset in default sanitize; do
  echo "== $preset build" >&2
  cmake --preset "$preset" -DBUILD_TESTING=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done

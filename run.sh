#!/usr/bin/env bash
# Builds the programs and starts one of them: ./run.sh [program]
# (rootstep when none is named), or a program of the lab with its
# arguments: ./run.sh interrupted_read SA_RESTART.
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-rootstep}
source scripts/prerequisites.sh
# A build folder of its own (build-run/, no tests), so that build/ stays
# as the tests and installs left it. Configuring writes the lists of
# programs and of the lab there.
cmake --preset run >/dev/null
if ! grep -qxF -- "$program" build-run/programs.txt build-run/lab.txt; then
  programs=$(tr '\n' ' ' <build-run/programs.txt)
  lab=$(tr '\n' ' ' <build-run/lab.txt)
  echo "Unknown program '$program'. One of: ${programs% }; of the lab: ${lab% }" >&2
  exit 2
fi
cmake --build --preset run --target "$program" -j "$(nproc)" >/dev/null
exec "build-run/bin/$program" "${@:2}"

#!/usr/bin/env bash
# Records session sources from their keys: runs each program as a hand
# types at it, without holds and at its own pace, and writes the source
# anew with what the terminal shows (the notation: tests/docs/docgen.h, at
# parse_session).
#
#   scripts/record.sh <program>/<name>.session...
#
# A source may hold only what is typed and pressed, and where a press must
# land in a stream of output, the line after which it is pressed. Names
# each file it changes; a session that a hand cannot type is refused,
# naming its line, and stays as it is. Then run scripts/docs.sh, which
# writes the docs from the sources. It builds the programs and its
# recorder (tests/docs/docs_record.cpp) with CMake in build-record/, and
# needs what the tests need (g++, CMake, GoogleTest; bash for a session
# typed at a shell).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-record
if [ $# -eq 0 ]; then
  echo "usage: scripts/record.sh <program>/<name>.session..." >&2
  exit 2
fi
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target docs_record >/dev/null
cd "$root"
"$build/tests/docs_record" "$@"

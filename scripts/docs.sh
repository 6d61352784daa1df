#!/usr/bin/env bash
# Writes the made docs from the session sources, <program>/<name>.session:
# the session blocks of README.md, of the lessons (docs/lesson.md,
# docs/lesson.ru.md) and of the manual pages (between their "session: <name>"
# markers; <program>/<program>.session is the program's sample), and the
# picture of rootloop's session,
# docs/rootloop.cast (an asciicast) rendered by termtosvg into
# docs/rootloop.svg.
#
#   scripts/docs.sh
#
# Run it after changing a session source or a marker, and commit what it
# writes; the docs tests (ctest -L docs) fail, naming this command, when a
# doc is not what it writes. It builds its generator (tests/docs/) with
# CMake in build-docs/, needs g++, CMake and termtosvg (Debian's packages
# g++ cmake termtosvg), and no network. It names each file it changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-docs
cmake -S "$root/tests/docs" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
"$build/docs_gen" "$root"

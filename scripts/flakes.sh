#!/usr/bin/env bash
# scripts/flakes.sh: hunts flaky tests.
#
# Runs the timing-sensitive tests (the programs' and the lab's sessions,
# the storms and other reliability checks, the driver, job control, the
# docs' sessions and the installed programs) many times over, with ctest's own
# `--repeat until-fail:N`, at several times the cores' parallelism, on a
# machine made busy: ctest runs pinned to a few cores (taskset), and spin
# loops pinned to the same cores keep them loaded, as on a busy two-core CI
# machine. Every failure is named with its output, read from ctest's JUnit
# record (--output-junit), and so is every test that took more than half
# of its timeout. Exits 1 if any test failed or took that long.
#
# Usage: scripts/flakes.sh [options]
#   --preset NAME   any test preset of CMakePresets.json: the tests of its
#                   build folder (build/ for default, build-sanitize/ for
#                   sanitize, build-NAME/ for the others, build-clang/
#                   say), with its timeout and filter; default: default
#   --dir DIR       a build folder configured without a preset (cmake -S .
#                   -B DIR, the tests left on), in place of a preset's;
#                   its tests' default timeout is the default preset's
#   --repeat N      runs of each test at most (until it fails); default 20
#   --cores LIST    the CPUs to pin to, as taskset takes them, or `all`
#                   for no pinning and no load; default 0,1
#   --jobs N        tests at once; default four per pinned core
#   --nice N        run the tests at this niceness, below the spin loops,
#                   so that a test gets far less than its share: a starved
#                   test process; default 0
#   --spin N        spin loops per pinned core; default 2
#   --all           every test, the long ones included, not only the
#                   timing-sensitive ones (with --repeat 1: the wall time
#                   of each test on busy cores); a preset that leaves the
#                   long tests out (clang, release, ...) leaves them out
#                   here too
#   -LE REGEX       leave out the tests with these labels (ctest -LE); by
#                   default `long` for the timing-sensitive tests, none with --all
#   --times FILE    write each test's wall time and timeout there (TSV)
#   -R REGEX        the tests whose names match (ctest -R) in place of the
#                   timing-sensitive ones
#   --build         build the preset first
# Examples:
#   scripts/flakes.sh                              # 2 busy cores, 8 jobs, 20 runs
#   scripts/flakes.sh --repeat 200 -R storm        # the storm tests, 200 runs each
#   scripts/flakes.sh --all --repeat 1 --preset sanitize   # the times of every test
# The build must be configured first (cmake --preset NAME, for a preset).
# Needs taskset and flock (util-linux) and python3, which reads the JUnit
# record. One hunt at a time runs in a build folder: a second one there
# stops at once with a message.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
repeat=20
cores=0,1
jobs=
spin=2
all=0
regex=
build=0
dir=
times=/dev/null
exclude=
nice=0
while (($#)); do
    case $1 in
        --preset) preset=$2; shift ;;
        --repeat) repeat=$2; shift ;;
        --dir) dir=$2; shift ;;
        --times) times=$2; shift ;;
        --cores) cores=$2; shift ;;
        --jobs) jobs=$2; shift ;;
        --spin) spin=$2; shift ;;
        --nice) nice=$2; shift ;;
        --all) all=1 ;;
        -R) regex=$2; shift ;;
        -LE) exclude=$2; shift ;;
        --build) build=1 ;;
        -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
        *) echo "flakes.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
for tool in taskset flock python3 ctest; do
    command -v "$tool" >/dev/null || { echo "flakes.sh: $tool is not installed" >&2; exit 2; }
done

# The CPUs, one per word.
if [[ $cores == all ]]; then
    cpus=()
    pin=()
else
    cpus=($(python3 -c '
import sys
cpus = []
for part in sys.argv[1].split(","):
    lo, _, hi = part.partition("-")
    cpus += range(int(lo), int(hi or lo) + 1)
print(*cpus)' "$cores"))
    pin=(taskset -c "$cores")
fi
((nice == 0)) || pin+=(nice -n "$nice")
[[ -n $jobs ]] || jobs=$((4 * (${#cpus[@]} > 0 ? ${#cpus[@]} : $(nproc))))

# The tests of the preset's build, or of the folder given.
if [[ -n $dir ]]; then
    timeout=$(python3 scripts/ctest_report.py preset default timeout)
    tests=(--test-dir "$dir" --timeout "$timeout" --output-on-failure)
else
    tests=(--preset "$preset")
fi
# One hunt at a time in a build folder: two would share its packaging
# tests' folders and ctest's records.
folder=${dir:-$(python3 scripts/ctest_report.py preset "$preset" binaryDir)}
[[ -d $folder ]] || { echo "flakes.sh: no build folder $folder: configure it first" >&2; exit 2; }
exec 9>"$folder/.flakes.lock"
flock -n 9 || { echo "flakes.sh: another hunt runs in $folder" >&2; exit 2; }
if ((build)); then
    if [[ -n $dir ]]; then
        cmake --build "$dir" -j "$(nproc)" >/dev/null
    else
        cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/flakes.XXXXXX")
spinners=()
runner=
stop_spinners() {
    # Only the loops this script started, by their process IDs.
    if ((${#spinners[@]})); then kill "${spinners[@]}" 2>/dev/null || true; fi
    spinners=()
}
cleanup() {
    # ctest runs in a session of its own: its process group is ctest and
    # the tests it started, and nothing else.
    if [[ -n $runner ]]; then kill -TERM -- "-$runner" 2>/dev/null || true; fi
    stop_spinners
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

for cpu in "${cpus[@]}"; do
    for ((i = 0; i < spin; i++)); do
        taskset -c "$cpu" bash -c 'while :; do :; done' &
        spinners+=($!)
    done
done

# Every program's sessions, from the build's list of the programs, and the
# other tests that run them on a terminal.
[[ -f $folder/programs.txt ]] ||
    { echo "flakes.sh: no $folder/programs.txt: configure it again" >&2; exit 2; }
programs=$(paste -sd '|' "$folder/programs.txt")
names="^($programs|lab|reliability|driver|job_control|docs)[.]|^packaging[.]installed_programs\$"
if ((all)); then
    selection=(${regex:+-R "$regex"} ${exclude:+-LE "$exclude"})
else
    selection=(-R "${regex:-$names}" -LE "${exclude:-long}")
fi

echo "flakes.sh: ${dir:-preset $preset}, ${repeat} runs each at most, $jobs jobs," \
    "cores ${cores}, $((${#cpus[@]} * spin)) spin loops, niceness $nice"
ctest "${tests[@]}" "${selection[@]}" --show-only=json-v1 >"$work/tests.json"
status=0
setsid "${pin[@]}" ctest "${tests[@]}" "${selection[@]}" -j "$jobs" \
    --repeat until-fail:"$repeat" --output-junit "$work/junit.xml" -Q &
runner=$!
wait "$runner" || status=$?
runner=
stop_spinners

result=0
timeout=${timeout:-$(python3 scripts/ctest_report.py preset "$preset" timeout)}
python3 scripts/ctest_report.py hunt "$work/junit.xml" "$work/tests.json" "$timeout" "$repeat" \
    "$times" || result=$?
exit $((result ? result : status ? 1 : 0))

#!/usr/bin/env bash
# scripts/flakes.sh: hunts flaky tests.
#
# Runs the timing-sensitive tests (the programs' sessions, the storms and
# other reliability checks, the driver, job control, the docs' sessions and
# the installed programs) many times over, with ctest's own
# `--repeat until-fail:N`, at several times the cores' parallelism, on a
# machine made busy: ctest runs pinned to a few cores (taskset), and spin
# loops pinned to the same cores keep them loaded, as on a busy two-core CI
# machine. Every failure is named with its output, read from ctest's JUnit
# record (--output-junit), and so is every test that took more than half
# of its timeout. Exits 1 if any test failed or took that long.
#
# Usage: scripts/flakes.sh [options]
#   --preset NAME   the configured build's preset: default (build/) or
#                   sanitize (build-sanitize/); default: default
#   --dir DIR       a build folder configured without a preset (clang,
#                   say), in place of the preset's; its tests' default
#                   timeout is the default preset's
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
#                   of each test on busy cores)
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
# The build must be configured with its preset (cmake --preset NAME) first.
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
    timeout=$(python3 -c '
import json
print(next(p["execution"]["timeout"] for p in json.load(open("CMakePresets.json"))["testPresets"]
           if p["name"] == "default"))')
    tests=(--test-dir "$dir" --timeout "$timeout" --output-on-failure)
else
    tests=(--preset "$preset")
fi
# One hunt at a time in a build folder: two would share its packaging
# tests' folders and ctest's records.
folder=${dir:-$(python3 -c '
import json, sys
print(next(p["binaryDir"] for p in json.load(open("CMakePresets.json"))["configurePresets"]
           if p["name"] == sys.argv[1]).replace("${sourceDir}", "."))' "$preset")}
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

names='^(rootstep|rootstep_auto|rootstep_x|rootloop|rootloop_slow|reliability|driver|job_control|docs)[.]|^packaging[.]installed_programs$'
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
python3 - "$work/junit.xml" "$work/tests.json" "$([[ -n $dir ]] && echo default || echo "$preset")" "$repeat" "$times" <<'EOF' || result=$?
import json, sys, xml.etree.ElementTree as ET

junit, listing, preset, repeat, times_file = sys.argv[1:6]
repeat = int(repeat)
# Each test's timeout: its own TIMEOUT property, else the preset's.
presets = json.load(open("CMakePresets.json"))
default_timeout = next((p.get("execution", {}).get("timeout", 1500)
                        for p in presets.get("testPresets", []) if p["name"] == preset), 1500)
timeouts = {}
for test in json.load(open(listing)).get("tests", []):
    timeouts[test["name"]] = default_timeout
    for prop in test.get("properties", []):
        if prop["name"] == "TIMEOUT":
            timeouts[test["name"]] = float(prop["value"])

root = ET.parse(junit).getroot()
cases = root.iter("testcase")
failed, slow, count = [], [], 0
for case in cases:
    count += 1
    name = case.get("name")
    took = float(case.get("time") or 0)
    status = case.get("status")
    limit = timeouts.get(name, default_timeout)
    if status == "fail" or case.find("failure") is not None:
        out = case.findtext("system-out") or ""
        failed.append((name, took, out))
    elif took > limit / 2:
        slow.append((name, took, limit))
for name, took, out in failed:
    print(f"\n==== FAILED: {name} ({took:.1f} s)\n{out.rstrip()}")
for name, took, limit in slow:
    print(f"SLOW: {name}: {took:.1f} s of its {limit:.0f} s timeout")
times = sorted(((float(c.get("time") or 0), c.get("name")) for c in root.iter("testcase")),
               reverse=True)
with open(times_file, "w") as out:
    for took, name in times:
        out.write(f"{took:.2f}\t{timeouts.get(name, default_timeout):.0f}\t{name}\n")
times = times[:5]
print("slowest: " + ", ".join(f"{n} {t:.1f} s" for t, n in times))
print(f"flakes: {count} tests, up to {repeat} runs each: {len(failed)} failed"
      + (": " + ", ".join(n for n, _, _ in failed) if failed else "")
      + f"; {len(slow)} over half their timeout")
sys.exit(1 if failed or slow else 0)
EOF
exit $((result ? result : status ? 1 : 0))

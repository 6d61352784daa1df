#!/usr/bin/env python3
"""Reads the JUnit records that ctest writes (--output-junit) for test.sh
and scripts/variants.sh.

  ctest_report.py output BUILD FIRST [AGAIN]
      the output of each test that failed in FIRST, and, when a second try
      was made (AGAIN not ""), its output there too; exits with 1 if none
      failed
  ctest_report.py summary SCRIPT BUILD SECONDS STATUS FIRST AGAIN ...
      one summary of the builds (five arguments each; AGAIN is "" where no
      second try was made, FIRST is "" where ctest wrote no record): a line
      a build, each skipped test with its reason, each failed test; exits
      with 1 if any test failed, or ctest failed without a failing test
  ctest_report.py preset NAME binaryDir|timeout
      the build folder (relative to the source tree) or the test timeout
      of the preset NAME of CMakePresets.json, through its `inherits`
  ctest_report.py hunt RECORD LISTING TIMEOUT REPEAT TIMES
      scripts/flakes.sh's report: each failed test with its output, each
      that took more than half its timeout (its TIMEOUT property from
      LISTING, ctest's --show-only=json-v1, else TIMEOUT), each test's
      time written to the file TIMES; exits with 1 if any

A test that fails at its first try has failed, whatever a second try says:
the second try only tells a steady failure from one that comes and goes.
"""

import json
import sys
import xml.etree.ElementTree as ET


class Case:
    def __init__(self, element):
        self.name = element.get("name", "")
        self.status = element.get("status", "")
        self.time = float(element.get("time", "0") or 0)
        skipped = element.find("skipped")
        self.message = skipped.get("message", "") if skipped is not None else ""
        out = element.find("system-out")
        self.output = (out.text or "") if out is not None else ""

    # ctest counts a test that did not run as skipped when it asked to be
    # (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) or is disabled; one that
    # could not start (no executable, a fixture that failed) has failed.
    @property
    def skipped(self):
        return self.status == "disabled" or (
            self.status == "notrun" and self.message.startswith("SKIP_"))

    @property
    def failed(self):
        return self.status == "fail" or (self.status == "notrun" and not self.skipped)

    def how(self):
        if self.status == "notrun":
            return "not run: " + self.message
        return "failed after %.1f s" % self.time

    def reason(self):
        """Why the test skipped: GTEST_SKIP()'s message, or the line of its
        output that says it skipped."""
        if self.status == "disabled":
            return "disabled"
        lines = self.output.splitlines()
        for i, line in enumerate(lines):
            if line.endswith(": Skipped"):
                message = []
                for text in lines[i + 1:]:
                    if text.startswith("[  SKIPPED ]"):
                        break
                    if text.strip():
                        message.append(text.strip())
                return " ".join(message) or "(no message)"
        for line in lines:
            if "skip" in line.lower() and not line.startswith("[  SKIPPED ]"):
                return line.strip()
        return "(no reason given)"


def read(path):
    """The test cases of a record, by name; None where there is none."""
    if not path:
        return None
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return None
    return {case.name: case for case in map(Case, root.iter("testcase"))}


def output(build, first, again=""):
    """Shows the failed tests' output; False where none failed."""
    cases = read(first) or {}
    second = read(again) if again else None
    shown = False
    for case in cases.values():
        if not case.failed:
            continue
        shown = True
        print("\n---- %s: %s (%s) ----" % (build, case.name, case.how()))
        print(case.output, end="" if case.output.endswith("\n") else "\n")
        if second is not None and case.name in second:
            retry = second[case.name]
            verdict = retry.how() if retry.failed else "passed"
            print("---- %s: %s, second try (%s) ----" % (build, case.name, verdict))
            print(retry.output, end="" if retry.output.endswith("\n") else "\n")
    return shown


def summary(script, builds):
    lines, skipped, failed = [], [], []
    total = passed = 0
    for build, seconds, status, first, again in builds:
        cases = read(first)
        if cases is None:
            lines.append("  %-14s no test record, %s s" % (build, seconds))
            failed.append("  %-14s a step before the tests, or ctest itself (status %s;"
                          " its output is above)" % (build, status))
            continue
        second = read(again) if again else None
        nfailed = nskipped = 0
        for case in cases.values():
            if case.skipped:
                nskipped += 1
                skipped.append("  %-14s %s: %s" % (build, case.name, case.reason()))
            elif case.failed:
                nfailed += 1
                how = case.how()
                if second is not None:
                    retry = second.get(case.name)
                    if retry is not None and not retry.failed:
                        how += ", then passed at the second try"
                    else:
                        how += ", and again at the second try"
                failed.append("  %-14s %s (%s)" % (build, case.name, how))
        if int(status) != 0 and nfailed == 0:
            failed.append("  %-14s ctest ended with status %s (its output is above)"
                          % (build, status))
        ran = len(cases)
        total += ran
        passed += ran - nfailed - nskipped
        lines.append("  %-14s %d tests: %d passed, %d skipped, %d failed, %s s"
                     % (build, ran, ran - nfailed - nskipped, nskipped, nfailed, seconds))

    print("\n== summary")
    print("\n".join(lines))
    if skipped:
        print("skipped:")
        print("\n".join(skipped))
    if failed:
        print("failed (each one's output is above; run one again with"
              " ctest --test-dir <build folder> -R '^<name>$'):")
        print("\n".join(failed))
        print("%s: FAILED" % script)
        return 1
    print("%s: %d tests, %d passed, %d skipped, none failed"
          % (script, total, passed, len(skipped)))
    return 0


def preset(name, field):
    """A configure preset's binaryDir or a test preset's timeout, found
    where CMake finds it: in the preset, else in those it inherits, in
    order."""
    with open("CMakePresets.json") as f:
        presets = json.load(f)
    kind = "configurePresets" if field == "binaryDir" else "testPresets"
    by_name = {p["name"]: p for p in presets.get(kind, [])}

    def find(name):
        p = by_name[name]
        value = p.get(field) if field == "binaryDir" else p.get("execution", {}).get(field)
        if value is not None:
            return value
        inherits = p.get("inherits", [])
        for parent in [inherits] if isinstance(inherits, str) else inherits:
            value = find(parent)
            if value is not None:
                return value
        return None

    value = find(name)
    if value is None:
        return None
    if field == "binaryDir":
        return value.replace("${sourceDir}", ".").replace("${presetName}", name)
    return value


def hunt(record, listing, timeout, repeat, times_file):
    cases = read(record)
    if cases is None:
        print("flakes: ctest wrote no record (%s)" % record)
        return 1
    timeouts = {}
    with open(listing) as f:
        for test in json.load(f).get("tests", []):
            for prop in test.get("properties", []):
                if prop["name"] == "TIMEOUT":
                    timeouts[test["name"]] = float(prop["value"])
    limit = lambda case: timeouts.get(case.name, float(timeout))
    failed = [c for c in cases.values() if c.failed]
    slow = [c for c in cases.values() if not c.failed and c.time > limit(c) / 2]
    for case in failed:
        print("\n==== FAILED: %s (%s)\n%s" % (case.name, case.how(), case.output.rstrip()))
    for case in slow:
        print("SLOW: %s: %.1f s of its %.0f s timeout" % (case.name, case.time, limit(case)))
    by_time = sorted(cases.values(), key=lambda c: c.time, reverse=True)
    with open(times_file, "w") as out:
        for case in by_time:
            out.write("%.2f\t%.0f\t%s\n" % (case.time, limit(case), case.name))
    print("slowest: " + ", ".join("%s %.1f s" % (c.name, c.time) for c in by_time[:5]))
    print("flakes: %d tests, up to %s runs each: %d failed%s; %d over half their timeout"
          % (len(cases), repeat, len(failed),
             ": " + ", ".join(c.name for c in failed) if failed else "", len(slow)))
    return 1 if failed or slow else 0


def main(argv):
    if len(argv) >= 3 and argv[0] == "output" and len(argv) <= 4:
        return 0 if output(*argv[1:]) else 1
    if len(argv) >= 2 and argv[0] == "summary" and (len(argv) - 2) % 5 == 0:
        rest = argv[2:]
        return summary(argv[1], [rest[i:i + 5] for i in range(0, len(rest), 5)])
    if len(argv) == 3 and argv[0] == "preset" and argv[2] in ("binaryDir", "timeout"):
        value = preset(argv[1], argv[2])
        if value is None:
            print("ctest_report.py: no %s for preset %s" % (argv[2], argv[1]), file=sys.stderr)
            return 1
        print(value)
        return 0
    if len(argv) == 6 and argv[0] == "hunt":
        return hunt(*argv[1:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# The module's line and branch coverage, measured twice in the coverage build (clang's source-based
# coverage; the report is of module/ alone): once by every test, once by the fuzzers' corpus (the seeds,
# and the inputs a fuzzing run has grown in build/fuzz/corpus/ when there are any). Writes an HTML
# report of each to build/coverage/html/{tests,fuzz}/index.html and prints one summary line of each.
#   JOBS   tests side by side (default: one per core)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=$PWD/build/coverage
JOBS=${JOBS:-$(nproc)}
PROFILES=$BUILD/profiles
rm -rf "$PROFILES" "$BUILD/html" "$BUILD/seeds"
mkdir -p "$PROFILES/tests" "$PROFILES/fuzz"
shopt -s nullglob

# Every process that holds the module writes a profile of its own (the tests start ptsim and explore's
# workers) to the path the build names, $PROFILES/tests.
env -u LLVM_PROFILE_FILE ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure >"$BUILD/ctest.log" 2>&1 || {
  tail -40 "$BUILD/ctest.log" >&2
  echo "coverage: the tests failed in the coverage build, see $BUILD/ctest.log" >&2
  exit 1
}

SCENARIOS=(scenarios/*.toml)
"$BUILD/fuzz/ptp_fuzz_seeds" "$BUILD/seeds" "${SCENARIOS[@]}" >/dev/null
for T in boot policy_table; do
  INPUTS=("$BUILD/seeds/$T")
  [[ -d build/fuzz/corpus/$T ]] && INPUTS+=(build/fuzz/corpus/$T)
  LLVM_PROFILE_FILE="$PROFILES/fuzz/%p-%m.profraw" "$BUILD/fuzz/fuzz_$T" "${INPUTS[@]}" >/dev/null
done

# The programs that hold the module: llvm-cov reads the coverage mapping from each (the first one is
# named as such, the others with -object).
OBJECTS=("$BUILD/tests/ptp_tests")
for P in tests/ptp_fuzz_tests tools/ptsim/ptsim tools/stackwater/ptp_stackwater fuzz/fuzz_boot fuzz/fuzz_policy_table; do
  OBJECTS+=(-object "$BUILD/$P")
done

# report NAME WHAT: the HTML report of profile set NAME and its summary line.
report () {
  local NAME=$1 WHAT=$2 RAW=("$PROFILES/$1"/*.profraw)
  [[ ${#RAW[@]} -gt 0 ]] || { echo "coverage: no profile written by $WHAT" >&2; exit 1; }
  llvm-profdata merge -sparse "${RAW[@]}" -o "$PROFILES/$NAME.profdata"
  llvm-cov show "${OBJECTS[@]}" -instr-profile="$PROFILES/$NAME.profdata" -format=html -show-branches=count \
    -show-line-counts-or-regions -output-dir="$BUILD/html/$NAME" "$PWD/module"
  llvm-cov export "${OBJECTS[@]}" -instr-profile="$PROFILES/$NAME.profdata" -summary-only "$PWD/module" |
    python3 -c '
import json, sys
t = json.load (sys.stdin)["data"][0]["totals"]
l, b = t["lines"], t["branches"]
print ("module coverage by %s: lines %d/%d (%.1f%%), branches %d/%d (%.1f%%); %s" % (sys.argv[1],
       l["covered"], l["count"], l["percent"], b["covered"], b["count"], b["percent"], sys.argv[2]))' \
    "$WHAT" "build/coverage/html/$NAME/index.html"
}
report tests "the tests"
report fuzz "the fuzzers' corpus"

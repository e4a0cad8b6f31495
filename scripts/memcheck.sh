#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Valgrind memcheck over the statically linked i686 simulation: every test, both fuzz targets over their
# seeds (and over the fuzzers' corpus when one has been grown), and ptsim over the scenario files. No
# uninitialised value may reach a decision, a device register or the tuning service (the service model
# and the machine ask memcheck about every byte they receive).
#   JOBS             valgrind processes side by side (default: one per core); the inputs are split
#                    into runs of a few each, the test programs into shards (GoogleTest's sharding)
#   MEMCHECK_CORPUS  of a grown corpus, the first inputs by name (default 150)
# Each run's output is in build/memcheck/logs/; that of a run that fails is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/memcheck
JOBS=${JOBS:-$(nproc)}
LOGS=$BUILD/logs
VALGRIND=(valgrind -q --error-exitcode=1 --track-origins=yes --num-callers=30
          --suppressions=scripts/memcheck-static-glibc.supp)
shopt -s nullglob
SCENARIOS=(scenarios/*.toml)

"$BUILD/fuzz/ptp_fuzz_seeds" "$BUILD/seeds" "${SCENARIOS[@]}" >/dev/null
rm -rf "$LOGS"
mkdir -p "$LOGS"

# run NAME [VAR=VALUE]... PROGRAM ARGS...: PROGRAM under valgrind in the background, with the variables
# in its environment, its output in $LOGS/NAME.log and its exit status in $LOGS/NAME.status; at most
# JOBS at a time. NAMES lists the runs in the order they started.
NAMES=()
run () {
  local NAME=$1 ENV=()
  shift
  while [[ $1 == [A-Z_]*=* ]]; do ENV+=("$1"); shift; done
  while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n || true; done
  ( [[ ${#ENV[@]} == 0 ]] || export "${ENV[@]}"; STATUS=0; "${VALGRIND[@]}" "$@" >"$LOGS/$NAME.log" 2>&1 || STATUS=$?; echo $STATUS >"$LOGS/$NAME.status" ) &
  NAMES+=("$NAME")
}

echo "memcheck: the tests, the fuzz targets' inputs and the scenarios under valgrind, ${JOBS} side by side; the results when all have ended"

# The test programs, longest first: some of their tests take 15 to 20 s under valgrind, so they are
# split into shards. Left out: the module-stack tests, since under valgrind the module stays on the
# host's stack (sim/stack/module_stack.h); and for time alone one test that boots every seed scenario,
# which the fuzz targets below run too, and one that times a delay of 2^22 timer passes. Explore's
# worker processes, its whole-list runs and the differential of merged counts against every order
# booted boot thousands of orders: the same boots as the scenario files, only many more.
TEST_SHARDS=4
for I in $(seq 0 $(( TEST_SHARDS - 1 ))); do
  run "ptp_tests.$I" GTEST_TOTAL_SHARDS=$TEST_SHARDS GTEST_SHARD_INDEX=$I "$BUILD/tests/ptp_tests" --gtest_brief=1 \
    '--gtest_filter=-ModuleStack.*:ModuleStackBoot.*:DelayTest.LongCountsAreServedAsRemainderThenPassesOf2To22:Explore.WorkerProcessesGiveTheSameResult:Explore.AStopKeepsWhatHasRun:PtsimExplore.*:Explore/ShippedScenario.*:MergedExplore.*'
  run "ptp_fuzz_tests.$I" GTEST_TOTAL_SHARDS=$TEST_SHARDS GTEST_SHARD_INDEX=$I "$BUILD/tests/ptp_fuzz_tests" --gtest_brief=1 \
    '--gtest_filter=-ScenarioCodec.EverySeedBootsAsItsEncodingDoes'
done

# Every fuzz target over its seeds and, of a grown corpus, the first MEMCHECK_CORPUS inputs by name
# (memcheck runs some fifty times slower than the program). The corpus's inputs go first: those that
# take longest are among them (a stuck PMC command waits out its timeout).
declare -A INPUT_COUNT RUN_COUNT
for T in boot policy_table scenario_text; do
  INPUTS=()
  if [[ -d build/fuzz/corpus/$T ]]; then
    mapfile -t INPUTS < <(find "build/fuzz/corpus/$T" -type f | sort | head -n "${MEMCHECK_CORPUS:-150}")
  fi
  mapfile -t -O ${#INPUTS[@]} INPUTS < <(find "$BUILD/seeds/$T" -maxdepth 1 -type f | sort)
  # Some two runs per job slot: few enough that valgrind's start (about a second) costs little, many
  # enough that a slow input does not hold up a long run behind it.
  SIZE=$(( (${#INPUTS[@]} + 2 * JOBS - 1) / (2 * JOBS) ))
  INPUT_COUNT[$T]=${#INPUTS[@]}
  RUN_COUNT[$T]=0
  for (( I = 0; I < ${#INPUTS[@]}; I += SIZE )); do
    run "fuzz_$T.$(( I / SIZE ))" "$BUILD/fuzz/fuzz_$T" "${INPUTS[@]:I:SIZE}"
    RUN_COUNT[$T]=$(( RUN_COUNT[$T] + 1 ))
  done
done

if [[ ${#SCENARIOS[@]} -gt 0 ]] && "$BUILD/tools/ptsim/ptsim" check --help >/dev/null 2>&1; then
  run ptsim_check "$BUILD/tools/ptsim/ptsim" check "${SCENARIOS[@]}"
fi

wait
status=0
for NAME in "${NAMES[@]}"; do
  if [[ $(cat "$LOGS/$NAME.status" 2>/dev/null) != 0 ]]; then
    echo "memcheck: $NAME FAILED ($LOGS/$NAME.log):" >&2
    cat "$LOGS/$NAME.log" >&2
    status=1
  fi
done
[[ $status == 0 ]] || exit 1

for T in boot policy_table scenario_text; do
  echo "fuzz_$T: ${INPUT_COUNT[$T]} inputs in ${RUN_COUNT[$T]} runs, no memcheck error"
done
[[ -f $LOGS/ptsim_check.status ]] && echo "ptsim check: ${#SCENARIOS[@]} scenarios, no memcheck error"
for P in ptp_tests ptp_fuzz_tests; do
  PASSED=$(cat "$LOGS/$P".*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' | awk '{ N += $1 } END { print N }')
  echo "$P: $PASSED tests in $TEST_SHARDS shards, no memcheck error"
done
echo "memcheck: no error"

#!/usr/bin/env bash
# Valgrind memcheck over the statically linked i686 simulation: every test, both fuzz targets over their
# seeds (and over the fuzzers' corpus when one has been grown), and ptsim over the scenario files. No
# uninitialised value may reach a decision, a device register or the tuning service (the service model
# and the machine ask memcheck about every byte they receive).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/memcheck
VALGRIND=(valgrind -q --error-exitcode=1 --track-origins=yes --num-callers=30
          --suppressions=scripts/memcheck-static-glibc.supp)
shopt -s nullglob
SCENARIOS=(scenarios/*.toml)

"$BUILD/fuzz/ptp_fuzz_seeds" "$BUILD/seeds" "${SCENARIOS[@]}" >/dev/null
# Of a grown corpus, the first MEMCHECK_CORPUS inputs by name (default 150): memcheck runs some fifty
# times slower than the program.
for T in boot policy_table; do
  INPUTS=("$BUILD/seeds/$T")
  if [[ -d build/fuzz/corpus/$T ]]; then
    mapfile -t GROWN < <(find "build/fuzz/corpus/$T" -type f | sort | head -n "${MEMCHECK_CORPUS:-150}")
    INPUTS+=("${GROWN[@]}")
  fi
  "${VALGRIND[@]}" "$BUILD/fuzz/fuzz_$T" "${INPUTS[@]}"
done
if [[ ${#SCENARIOS[@]} -gt 0 ]] && "$BUILD/tools/ptsim/ptsim" check --help >/dev/null 2>&1; then
  "${VALGRIND[@]}" "$BUILD/tools/ptsim/ptsim" check "${SCENARIOS[@]}" >/dev/null
  echo "ptsim check: ${#SCENARIOS[@]} scenarios, no memcheck error"
fi
# Left out: the module-stack tests, since under valgrind the module stays on the host's stack
# (sim/stack/module_stack.h); and for time alone one test that boots every seed scenario, which the
# fuzz targets above have just run, and one that times a delay of 2^22 timer passes.
# Explore's worker processes and its whole-list runs boot thousands of orders: the same boots as the
# scenario files, only many more.
"${VALGRIND[@]}" "$BUILD/tests/ptp_tests" --gtest_brief=1 \
  '--gtest_filter=-ModuleStack.*:ModuleStackBoot.*:DelayTest.LongCountsAreServedAsRemainderThenPassesOf2To22:Explore.WorkerProcessesGiveTheSameResult:Explore.AStopKeepsWhatHasRun:PtsimExplore.*'
"${VALGRIND[@]}" "$BUILD/tests/ptp_fuzz_tests" --gtest_brief=1 '--gtest_filter=-ScenarioCodec.EverySeedBootsAsItsEncodingDoes'
echo "memcheck: no error"

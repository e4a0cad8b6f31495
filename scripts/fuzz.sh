#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Runs every fuzz target for a fixed number of executions from the seed corpus, the targets side by
# side (each fuzzer is one process on one core).
#   FUZZ_RUNS   executions per target after the corpus has been read (default 20000)
#   FUZZ_EXPLORE_RUNS  executions of fuzz_explore, which boots every order of each input twice over
#               (default FUZZ_RUNS / 50)
#   FUZZ_FRESH  1: start from the seeds alone in a fresh corpus (CI); otherwise the corpus in
#               build/fuzz/corpus/ grows from run to run
# The seeds are the named platform variants and, encoded, every scenario file in scenarios/; the
# scenario text target's are those as text, with its dictionary.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/fuzz
RUNS=${FUZZ_RUNS:-20000}
TARGETS=(boot explore policy_table scenario_text)
SEEDS=$BUILD/seeds
CORPUS=$BUILD/corpus
[[ "${FUZZ_FRESH:-0}" == 1 ]] && rm -rf "$CORPUS"
rm -rf "$SEEDS"
mkdir -p "$BUILD/logs" "$BUILD/artifacts"

shopt -s nullglob
SCENARIOS=(scenarios/*.toml)
"$BUILD/fuzz/ptp_fuzz_seeds" "$SEEDS" "${SCENARIOS[@]}"

# A small quarantine keeps a long run of a 32-bit process well inside its address space.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=2}

# The fuzzers side by side; each one's summary once both have ended, in the order of TARGETS.
PIDS=()
# Stopped early (CI stops this script when another of its steps fails), the fuzzers stop too.
trap 'kill "${PIDS[@]}" 2>/dev/null || true' EXIT
trap 'exit 1' INT TERM HUP
START=$(date +%s)
echo "fuzz: ${TARGETS[*]} side by side, $RUNS executions each (fuzz_explore fewer); each one's summary when all have ended"
for T in "${TARGETS[@]}"; do
  mkdir -p "$CORPUS/$T"
  DICT=()
  [[ -f $SEEDS/$T.dict ]] && DICT=(-dict="$SEEDS/$T.dict")
  N=$RUNS
  [[ $T == explore ]] && N=${FUZZ_EXPLORE_RUNS:-$((RUNS / 50))}
  "$BUILD/fuzz/fuzz_$T" "${DICT[@]}" -runs="$N" -seed="${FUZZ_SEED:-1}" -timeout=60 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$T-" "$CORPUS/$T" "$SEEDS/$T" \
    >"$BUILD/logs/$T.log" 2>&1 &
  PIDS+=($!)
done
status=0
for I in "${!TARGETS[@]}"; do
  T=${TARGETS[$I]}
  LOG=$BUILD/logs/$T.log
  if wait "${PIDS[$I]}"; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOG")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$LOG")
    cov=$(grep -o 'cov: [0-9]*' "$LOG" | tail -1)
    echo "fuzz_$T: $execs executions in ${took:-?} s, $cov, corpus $(ls "$CORPUS/$T" | wc -l) inputs, no violation"
  else
    echo "fuzz_$T: FAILED, see $LOG and $BUILD/artifacts/" >&2
    grep -E 'VIOLATION|ERROR|runtime error|SUMMARY' "$LOG" | head -20 >&2 || true
    status=1
  fi
done
trap - EXIT
echo "fuzz: $(( $(date +%s) - START )) s"
exit $status

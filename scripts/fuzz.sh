#!/usr/bin/env bash
# Runs every fuzz target for a fixed number of executions from the seed corpus.
#   FUZZ_RUNS   executions per target after the corpus has been read (default 20000)
#   FUZZ_FRESH  1: start from the seeds alone in a fresh corpus (CI); otherwise the corpus in
#               build/fuzz/corpus/ grows from run to run
# The seeds are the named platform variants and, encoded, every scenario file in scenarios/.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/fuzz
RUNS=${FUZZ_RUNS:-20000}
TARGETS=(boot policy_table)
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
status=0
for T in "${TARGETS[@]}"; do
  mkdir -p "$CORPUS/$T"
  LOG=$BUILD/logs/$T.log
  start=$(date +%s)
  if "$BUILD/fuzz/fuzz_$T" -runs="$RUNS" -seed="${FUZZ_SEED:-1}" -timeout=60 -rss_limit_mb=3072 \
       -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$T-" "$CORPUS/$T" "$SEEDS/$T" >"$LOG" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOG")
    cov=$(grep -o 'cov: [0-9]*' "$LOG" | tail -1)
    echo "fuzz_$T: $execs executions in $(( $(date +%s) - start )) s, $cov, corpus $(ls "$CORPUS/$T" | wc -l) inputs, no violation"
  else
    echo "fuzz_$T: FAILED, see $LOG and $BUILD/artifacts/" >&2
    grep -E 'VIOLATION|ERROR|runtime error|SUMMARY' "$LOG" | head -20 >&2 || true
    status=1
  fi
done
exit $status

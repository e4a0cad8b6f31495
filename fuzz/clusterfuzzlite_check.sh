#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds the fuzz targets through .clusterfuzzlite/build.sh as the infrastructure runs it, with its
# variables set to the local clang and libFuzzer, then runs each target it wrote over its seed corpus
# with its dictionary. Usage: clusterfuzzlite_check.sh SOURCE-DIR SCRATCH-DIR
set -euo pipefail
SOURCE=$1
SCRATCH=$2
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH/out" "$SCRATCH/work"
export CC=clang CXX=clang++ OUT=$SCRATCH/out WORK=$SCRATCH/work JOBS=${JOBS:-3}
export CFLAGS="-O1 -fno-omit-frame-pointer -gline-tables-only -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
export CXXFLAGS=$CFLAGS LIB_FUZZING_ENGINE=-fsanitize=fuzzer
(cd "$SOURCE" && bash .clusterfuzzlite/build.sh)

shopt -s nullglob
TARGETS=("$OUT"/fuzz_*)
COUNT=0
for T in "${TARGETS[@]}"; do
  [[ -x $T && ! -d $T ]] || continue
  NAME=$(basename "$T")
  [[ -f $OUT/${NAME}_seed_corpus.zip ]] || { echo "$NAME: no seed corpus in \$OUT" >&2; exit 1; }
  mkdir -p "$SCRATCH/seeds/$NAME"
  unzip -q -o "$OUT/${NAME}_seed_corpus.zip" -d "$SCRATCH/seeds/$NAME"
  DICT=()
  [[ -f $OUT/$NAME.dict ]] && DICT=(-dict="$OUT/$NAME.dict")
  # -runs=0: each seed once, then stop.
  if ! "$T" "${DICT[@]}" -runs=0 "$SCRATCH/seeds/$NAME" >"$SCRATCH/$NAME.log" 2>&1; then
    echo "$NAME: failed on its seeds" >&2
    tail -20 "$SCRATCH/$NAME.log" >&2
    exit 1
  fi
  echo "$NAME: $(ls "$SCRATCH/seeds/$NAME" | wc -l) seeds${DICT:+, with its dictionary}, no failure"
  COUNT=$((COUNT + 1))
done
# Every target the fuzz build declares is there.
EXPECTED=$(sed -n 's/^set(PTP_FUZZ_TARGETS \(.*\))$/\1/p' "$SOURCE/fuzz/CMakeLists.txt" | wc -w)
[[ $COUNT == "$EXPECTED" && $COUNT -gt 0 ]] || { echo "build.sh wrote $COUNT targets, the fuzz build has $EXPECTED" >&2; exit 1; }
rm -rf "$SCRATCH"
echo "clusterfuzzlite: $COUNT targets built by build.sh, each run on its seeds"

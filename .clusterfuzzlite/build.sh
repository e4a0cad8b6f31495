#!/bin/bash -eu
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds the fuzz targets as continuous-fuzzing infrastructure builds them: with its compilers and
# flags ($CC, $CXX, $CFLAGS, $CXXFLAGS: the sanitizer and coverage options) and its fuzzing engine
# ($LIB_FUZZING_ENGINE), from the source tree in the working directory. Writes each target to $OUT with
# its seed corpus (TARGET_seed_corpus.zip) and, where it has one, its dictionary (TARGET.dict).
# $WORK holds the build.
SOURCE=$PWD
BUILD=${WORK:?WORK: a folder for the build}/ptp-fuzz
JOBS=${JOBS:-$(nproc)}

# The module and the simulation have the firmware's IA32 layout: the host build is i686 (-m32).
echo "build.sh: configuring in $BUILD"
cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$SOURCE/cmake/i686-linux.cmake" \
      -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPTP_FUZZ=ON -DPTP_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" >/dev/null
echo "build.sh: building the fuzz targets ($JOBS jobs)"
cmake --build "$BUILD" --parallel "$JOBS"

TARGETS=(boot explore policy_table scenario_text)
SEEDS=$BUILD/seeds
rm -rf "$SEEDS"
"$BUILD/fuzz/ptp_fuzz_seeds" "$SEEDS" "$SOURCE"/scenarios/*.toml >/dev/null
mkdir -p "$OUT"
for T in "${TARGETS[@]}"; do
  cp "$BUILD/fuzz/fuzz_$T" "$OUT/fuzz_$T"
  rm -f "$OUT/fuzz_${T}_seed_corpus.zip"
  (cd "$SEEDS/$T" && zip -q -j "$OUT/fuzz_${T}_seed_corpus.zip" ./*)
  if [[ -f $SEEDS/$T.dict ]]; then cp "$SEEDS/$T.dict" "$OUT/fuzz_$T.dict"; fi
done
echo "build.sh: ${#TARGETS[@]} targets in $OUT"

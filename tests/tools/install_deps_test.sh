#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# scripts/install-deps.sh as a user who is not root, on a machine with nothing installed (dpkg-query and
# id stand-ins first on the PATH): it names the packages, prints the one command to run as root without
# assuming sudo, and exits 1; `sim` asks only for what ptsim's build needs.
set -euo pipefail
SCRIPT=$1
STUBS=$(mktemp -d)
trap 'rm -rf "$STUBS"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$STUBS/dpkg-query"
printf '#!/bin/sh\necho 1000\n' >"$STUBS/id"
chmod +x "$STUBS/dpkg-query" "$STUBS/id"
fail () { echo "install_deps_test: $*" >&2; exit 1; }

for SET in all sim; do
  ARGS=()
  [[ $SET == sim ]] && ARGS=(sim)
  set +e
  OUT=$(PATH=$STUBS:$PATH bash "$SCRIPT" "${ARGS[@]}" 2>&1)
  STATUS=$?
  set -e
  [[ $STATUS == 1 ]] || fail "$SET: exit status $STATUS, expected 1"
  [[ $OUT != *sudo\ * ]] || fail "$SET: the message assumes sudo: $OUT"
  COMMAND=$(sed -n 's/^  \(apt-get update && apt-get install .*\)$/\1/p' <<<"$OUT")
  [[ -n $COMMAND ]] || fail "$SET: no apt-get command to run as root in: $OUT"
  case $SET in
    sim)
      [[ $COMMAND == *" g++-multilib libtomlplusplus-dev cmake ninja-build make python3" ]] || fail "sim: $COMMAND"
      ;;
    all)
      for P in g++-multilib googletest clang valgrind qemu-system-x86 ovmf-ia32; do
        [[ $COMMAND == *" $P"* ]] || fail "all: no $P in $COMMAND"
      done
      ;;
  esac
done
echo "install_deps_test: the not-root message names the packages and the command, for both sets"

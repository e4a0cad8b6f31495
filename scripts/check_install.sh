#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# What make install gives a user: ptsim on the PATH, `man ptsim` showing every command, and bash
# completing the commands, the options and their words. Installs the build's ptsim component into a
# scratch prefix, which it removes. Usage: check_install.sh BUILD-DIR SCRATCH-DIR
set -euo pipefail
BUILD=$1
PREFIX=$2
rm -rf "$PREFIX"
cmake --install "$BUILD" --prefix "$PREFIX" --component ptsim >/dev/null
fail () { echo "check_install: $*" >&2; exit 1; }
PTSIM=$PREFIX/bin/ptsim
[[ -x $PTSIM ]] || fail "no $PTSIM"
COMMANDS=$("$PTSIM" help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p' | grep -v '^help$')
[[ -n $COMMANDS ]] || fail "ptsim help lists no command"

# The manual page, found as man finds it from the PATH, holds each command's usage and options.
if command -v man >/dev/null; then
  PAGE=$(PATH=$PREFIX/bin:$PATH MANPATH= man -w ptsim) || fail "man finds no page for ptsim"
  [[ $PAGE == "$PREFIX"/share/man/man1/ptsim.1* ]] || fail "man finds $PAGE, not the installed page"
  TEXT=$(MANWIDTH=200 man -l "$PAGE" 2>&1 | col -b) || fail "man cannot format the page"
  [[ $TEXT != *"warning"* ]] || fail "man warns about the page: $TEXT"
  for C in $COMMANDS; do
    [[ $TEXT == *"ptsim $C"* ]] || fail "the manual page has no ptsim $C"
    for O in $("$PTSIM" help "$C" | sed -n 's/^  \(-., \)\{0,1\} *\(--[a-z-]*\).*/\2/p'); do
      [[ $TEXT == *"$O"* ]] || fail "the manual page has no $O for ptsim $C"
    done
  done
else
  echo "check_install: man is not installed; the page is checked as text only"
  grep -q '^\.TH PTSIM 1' "$PREFIX/share/man/man1/ptsim.1" || fail "the manual page has no title"
fi

# Completion: what bash offers after the words typed so far.
COMPLETION=$PREFIX/share/bash-completion/completions/ptsim
[[ -f $COMPLETION ]] || fail "no $COMPLETION"
offers () {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); _ptsim; echo "${COMPREPLY[*]}"' _ "$COMPLETION" "$@"
}
expect () {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  [[ $got == "$want" ]] || fail "completing '$*': expected '$want', got '$got'"
}
expect "run" ptsim ru
expect "check" ptsim help ch
expect "--format" ptsim run --for
expect "text json mermaid" ptsim run -o ""
expect "desktop desktop-large" ptsim init --platform desk
expect "--max-states --max-orders" ptsim explore --max
expect "--max-orders" ptsim explore --max-o
expect "" ptsim run --boots ""
echo "check_install: ptsim, its manual page and its completion install and work"
rm -rf "$PREFIX"

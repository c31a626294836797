#!/usr/bin/env bash
# Fails when a release program carries a test hook: the switches that fail a
# write step, refuse unnamed files, watch shred passes or pretend libargon2 is
# missing, or a look inside a class meant for tests. Test programs link those
# in place of the libraries' own definitions; the programs must never.
#
#   check_release_hooks.sh BUILD_DIR              checks ferrolume and ferrolume-cli
#   check_release_hooks.sh --self-test BUILD_DIR  shows the check finds the hooks
#                                                 in a test program that links them
set -euo pipefail

HOOK_PATTERN='for_testing|fault_point|fault_hook|set_write_step_hook|failing_write_steps'
HOOK_PATTERN+='|set_unnamed_files_disabled|named_temporaries_only'
HOOK_PATTERN+='|set_shred_chunk_observer|observed_shred_chunks'
HOOK_PATTERN+='|ScopedArgon2Availability|switchable_argon2_availability|TestAccess'

usage() {
  echo "usage: $0 [--self-test] BUILD_DIR" >&2
  exit 2
}

# Prints the hook names found in one program's symbols and text; fails when
# the program is missing or has no symbol table to read (a stripped program
# would pass without having been checked).
hooks_in() {
  local program=$1
  if [[ ! -x $program ]]; then
    echo "check_release_hooks: $program is missing; build it first" >&2
    return 2
  fi
  local symbols
  symbols=$(nm -C "$program" 2>&1) || true
  if [[ -z $symbols ]] || grep -q 'no symbols' <<<"$symbols"; then
    echo "check_release_hooks: $program has no symbol table to check" >&2
    return 2
  fi
  { grep -oE "$HOOK_PATTERN" <<<"$symbols" || true
    strings -a "$program" | grep -oE "$HOOK_PATTERN" || true; } | sort -u
}

self_test=0
if [[ ${1:-} == --self-test ]]; then
  self_test=1
  shift
fi
[[ $# -eq 1 ]] || usage
build=$1

if ((self_test)); then
  probe="$build/tests/storage/storage_atomic_write_test"
  found=$(hooks_in "$probe")
  # The seams each test program links: the write steps, unnamed files, shred
  # chunks and the Argon2 availability.
  for expected in set_write_step_hook set_unnamed_files_disabled set_shred_chunk_observer \
      ScopedArgon2Availability; do
    if ! grep -qx "$expected" <<<"$found"; then
      echo "check_release_hooks self-test: $expected not found in $probe" >&2
      exit 1
    fi
  done
  echo "check_release_hooks self-test: the test program's hooks are found"
  exit 0
fi

status=0
for program in "$build/src/ui/ferrolume" "$build/src/cli/ferrolume-cli"; do
  found=$(hooks_in "$program") || exit $?
  if [[ -n $found ]]; then
    echo "check_release_hooks: $program carries test hooks: ${found//$'\n'/ }" >&2
    status=1
  else
    echo "check_release_hooks: $program carries no test hook"
  fi
done
exit $status

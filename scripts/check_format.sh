#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (the repository's
# .clang-format) would make of it; lists the files to reformat.
#   bash scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "check_format.sh: clang-format is missing (scripts/install_deps.sh installs it)" >&2
  exit 1
fi

# One clang-format process per few hundred files: starting it costs far more
# than checking a file (40 files one by one took 25 times as long). It names
# every file it would change in a diagnostic of its own.
mapfile -t unformatted < <(
  git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' |
    xargs -0 --no-run-if-empty clang-format --dry-run -Werror 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u
)
if ((${#unformatted[@]} > 0)); then
  printf '%s\n' "${unformatted[@]}" >&2
  echo "check_format.sh: ${#unformatted[@]} file(s) need clang-format -i" >&2
  exit 1
fi
echo "check_format.sh: every tracked C++ file is formatted"

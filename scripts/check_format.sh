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

unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')

if ((${#unformatted[@]} > 0)); then
  printf '%s\n' "${unformatted[@]}" >&2
  echo "check_format.sh: ${#unformatted[@]} file(s) need clang-format -i" >&2
  exit 1
fi
echo "check_format.sh: every tracked C++ file is formatted"

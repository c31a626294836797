#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) on the core and the
# command-line program, using the compile commands of the normal build, and
# fails on any finding.
#   bash scripts/check_tidy.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build}
if [[ ! -f $BUILD/compile_commands.json ]]; then
  echo "check_tidy.sh: $BUILD/compile_commands.json is missing; configure the build first" >&2
  exit 1
fi
RUNNER=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [[ -z $RUNNER ]]; then
  echo "check_tidy.sh: run-clang-tidy is missing (scripts/install_deps.sh installs clang-tidy)" >&2
  exit 1
fi

# Generated sources (version.h) must exist before they are analysed.
cmake --build "$BUILD" --target ferrolume_utils >/dev/null

"$RUNNER" -quiet -p "$BUILD" -j "$(nproc)" "$PWD/src/(utils|crypto|storage|cli)/.*\.cpp$"

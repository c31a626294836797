#!/usr/bin/env bash
# Runs clang-tidy on the core, the command-line program (the checks in
# .clang-tidy) and the interface (src/ui/.clang-tidy, the same checks less
# those that misread Qt), using the compile commands of the normal build, and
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

# Generated sources (version.h, the interface's moc output) must exist
# before they are analysed.
cmake --build "$BUILD" --target ferrolume_utils >/dev/null
if [[ -d src/ui ]]; then
  cmake --build "$BUILD" --target ferrolume_ui_autogen >/dev/null
fi

"$RUNNER" -quiet -p "$BUILD" -j "$(nproc)" "$PWD/src/(utils|crypto|storage|cli)/.*\.cpp$"

if [[ -d src/ui ]]; then
  # A finding in an interface header fails the check as one in a source does.
  "$RUNNER" -quiet -p "$BUILD" -j "$(nproc)" -header-filter "^$PWD/src/ui/" "^$PWD/src/ui/.*\.cpp$"
fi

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

# Interface files whose findings are listed but do not fail the check yet:
# they are being taken apart into smaller ones. Once they are clean, set this
# to the empty string and every interface file fails on a finding.
UI_REPORT_ONLY='src/ui/(app|path_text|views/(vault_[a-z_]+|sidebar|onboarding[a-z_]*|locked_view|pin_screen|missing_folder_view)|jobs/[a-z_]+|components/([a-z_]+_dialogs?|dialogs|dialog_completion|error_message|themed_widgets|new_password_fields))\.(cpp|h)$'

# Generated sources (version.h, the interface's moc output) must exist
# before they are analysed.
cmake --build "$BUILD" --target ferrolume_utils >/dev/null
if [[ -d src/ui ]]; then
  cmake --build "$BUILD" --target ferrolume_ui_autogen >/dev/null
fi

# run-clang-tidy takes regular expressions; these name exactly the files listed.
as_pattern() {
  local joined
  joined=$(sed -e 's/[.]/\\./g' | paste -sd '|')
  echo "^$PWD/($joined)\$"
}

"$RUNNER" -quiet -p "$BUILD" -j "$(nproc)" "$PWD/src/(utils|crypto|storage|cli)/.*\.cpp$"

strict=$(git ls-files 'src/ui/*.cpp' 'src/ui/*.h' | grep -Ev "${UI_REPORT_ONLY:-^$}" || true)
report_only=$(git ls-files 'src/ui/*.cpp' 'src/ui/*.h' | grep -E "${UI_REPORT_ONLY:-^$}" || true)
if [[ -n $strict ]]; then
  # A finding in a header counts where the header itself is strict.
  "$RUNNER" -quiet -p "$BUILD" -j "$(nproc)" \
    -header-filter "$(grep '\.h$' <<<"$strict" | as_pattern)" \
    "$(grep '\.cpp$' <<<"$strict" | as_pattern)"
fi
if [[ -n $report_only ]]; then
  echo "check_tidy.sh: findings below are listed only (UI_REPORT_ONLY); they do not fail yet"
  "$RUNNER" -quiet -p "$BUILD" -j "$(nproc)" \
    -header-filter "$(grep '\.h$' <<<"$report_only" | as_pattern)" \
    "$(grep '\.cpp$' <<<"$report_only" | as_pattern)" || true
fi

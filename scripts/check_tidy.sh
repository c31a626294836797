#!/usr/bin/env bash
# Runs clang-tidy on the core, the command-line program (the checks in
# .clang-tidy) and the interface (src/ui/.clang-tidy, the same checks less
# those that misread Qt), and fails on any finding.
#   bash scripts/check_tidy.sh
#
# The sources are analysed in the batches the batched build compiles
# (FERROLUME_UNITY_BUILD), from a tree of their own in build-tidy/ that is
# configured and never built: clang-tidy spent most of its time on each file
# walking the headers it includes (Qt's above all), and a batch walks them
# once for eight files, about a tenth of the time in all. Findings still name
# the source file and line.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNNER=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [[ -z $RUNNER ]]; then
  echo "check_tidy.sh: run-clang-tidy is missing (scripts/install_deps.sh installs clang-tidy)" >&2
  exit 1
fi

# Inside the repository, so that clang-tidy finds .clang-tidy above the
# batches as it does above the sources. Generated headers (version.h) come
# from the configure step; no source includes the interface's moc output.
TIDY=build-tidy
cmake -S . -B "$TIDY" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROLUME_UNITY_BUILD=ON \
  -DBUILD_TESTING=OFF -DFERROLUME_BUILD_BENCH=OFF >/dev/null
# The interface's batches get the interface's checks, as its sources do.
cp src/ui/.clang-tidy "$TIDY/src/ui/.clang-tidy"

# A batch is a generated file that includes sources: the check against
# including a .cpp file would flag every batch.
BATCH_CHECKS=-bugprone-suspicious-include
batches_of() {
  echo "^$PWD/($TIDY/src/$1/.*/unity_[0-9]+_cxx\.cxx|src/$1/.*\.cpp)$"
}

"$RUNNER" -quiet -p "$TIDY" -j "$(nproc)" -checks="$BATCH_CHECKS" \
  "$(batches_of '(utils|crypto|storage|cli)')"

# A finding in an interface header fails the check as one in a source does.
"$RUNNER" -quiet -p "$TIDY" -j "$(nproc)" -checks="$BATCH_CHECKS" \
  -header-filter "^$PWD/src/ui/" "$(batches_of ui)"

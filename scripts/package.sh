#!/usr/bin/env bash
# Builds the Debian package with CPack's DEB generator.
#   bash scripts/package.sh             a Release build of the two programs only
#                                       (no tests, no benchmarks) in build-package/
#   bash scripts/package.sh BUILD_DIR   packages an existing Release build
#                                       instead (scripts/test.sh passes the one
#                                       its tests ran on, so it ships what it tested)
# The package is left in the build folder: <folder>/ferrolume_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

BUILD=${1:-}
if [[ -z $BUILD ]]; then
  BUILD=build-package
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DFERROLUME_BUILD_BENCH=OFF "${launcher[@]}"
else
  # Only a Release build may be shipped: not a debug, sanitizer or fuzzing one.
  cache=$BUILD/CMakeCache.txt
  [[ -f $cache ]] || { echo "package.sh: $BUILD is not a configured build folder" >&2; exit 1; }
  for setting in CMAKE_BUILD_TYPE:STRING=Release FERROLUME_SANITIZE:BOOL=OFF \
    FERROLUME_FUZZ:BOOL=OFF; do
    grep -qx "$setting" "$cache" ||
      { echo "package.sh: $BUILD is not a plain Release build (wants $setting)" >&2; exit 1; }
  done
fi
cmake --build "$BUILD" -j "$(nproc)"
rm -f "$BUILD"/ferrolume_*.deb
(cd "$BUILD" && cpack -G DEB)
ls "$BUILD"/ferrolume_*.deb

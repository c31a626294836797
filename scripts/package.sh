#!/usr/bin/env bash
# Builds the Debian package in build-package/: a Release build of the two
# programs only (no tests, no benchmarks), then CPack's DEB generator.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DFERROLUME_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build-package -j "$(nproc)"
# An old package left beside the new one would be checked or installed by mistake.
rm -f build-package/ferrolume_*.deb
(cd build-package && cpack -G DEB)
ls build-package/ferrolume_*.deb

#!/usr/bin/env bash
# Installs what is missing, builds the application and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROLUME_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target ferrolume
exec ./build/src/ui/ferrolume "$@"

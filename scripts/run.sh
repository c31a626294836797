#!/usr/bin/env bash
# Installs what is missing, builds the application and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

# The same Release build as scripts/test.sh's, in the same folder, so running
# one after the other rebuilds nothing of the application.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target ferrolume
exec ./build/src/ui/ferrolume "$@"

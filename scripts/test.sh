#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the full build (core, interface, command line), a sanitizer build of the
# same tests, a ThreadSanitizer build of the threaded ones, the Debian package with its checks, and a short run of every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

# Prints how long each part took, so a slow part shows up in every CI log,
# and the processor time it used: on a shared machine the wall time says
# little, the processor time stays what the part costs.
SECONDS=0
part_started=0
cpu_started=0
children_cpu_seconds() {
  times | awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}
part_done() {
  local cpu
  cpu=$(children_cpu_seconds)
  echo "== test.sh: $1 took $((SECONDS - part_started)) s, processor $((cpu - cpu_started)) s" \
    "(total $SECONDS s)"
  part_started=$SECONDS
  cpu_started=$cpu
}

bash scripts/install_deps.sh
part_done "installing dependencies"

# Cheap gates first, so a formatting slip fails in seconds, not after the builds.
bash scripts/check_format.sh
part_done "format check"

JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen

# A Release build: the tests run on the programs exactly as the package ships
# them, and the package below is made from this same build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"
part_done "build and tests"
bash scripts/check_release_hooks.sh build
part_done "release hooks check"

# Static analysis of the core and the command line, on the compile commands
# of the build above.
bash scripts/check_tidy.sh build
part_done "clang-tidy"

# clang compiles this build in 60 % of g++'s time (AddressSanitizer and
# UndefinedBehaviorSanitizer instrumentation is cheaper there), and its
# warnings are a second compiler's view of the code.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DFERROLUME_SANITIZE=ON -DFERROLUME_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"
part_done "sanitizer build and tests"

# ThreadSanitizer on the tests whose code runs on several threads (ctest
# label "threads"; only they are built) and on the interface's job tests
# (label "threads_qt_clean"). Its options and the suppressions for
# uninstrumented libraries come with each test. The interface's other
# threaded tests (label threads_qt) are not run here yet: see
# tests/tsan_uninstrumented_libraries.supp.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DFERROLUME_SANITIZE_THREAD=ON -DFERROLUME_BUILD_BENCH=OFF
cmake --build build-tsan -j "$JOBS" --target threaded_tests threaded_qt_clean_tests
ctest --test-dir build-tsan -L '^(threads|threads_qt_clean)$' --output-on-failure -j "$JOBS"
part_done "thread sanitizer build and tests"

bash scripts/check_package.sh build
part_done "package build and checks"

# About 20 s per target; longer runs are for people: bash scripts/fuzz.sh 1800
bash scripts/fuzz.sh 20
part_done "fuzzing"

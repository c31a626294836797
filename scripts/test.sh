#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full
# build (core, interface, command line) and its tests, clang-tidy over the
# sources, a sanitizer build of the same tests, a ThreadSanitizer build of the
# threaded ones, the Debian package with its checks, and a short run of every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

# Prints how long each part took, so a slow part shows up in every CI log,
# and the processor time it used: on a shared machine the wall time says
# little, the processor time stays what the part costs. All parts are listed
# again at the end, also when one fails, since a CI log often keeps only its
# last lines.
SECONDS=0
part_started=0
cpu_started=0
parts_summary=()
times_report=$(mktemp)
# `times` runs in this shell, not in a command substitution: a subshell
# would report its own children, that is none.
read_children_cpu_seconds() {
  times >"$times_report"
  children_cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_report")
}
part_done() {
  read_children_cpu_seconds
  local line
  line=$(printf '%-34s %5d s wall %6d s processor' "$1" $((SECONDS - part_started)) \
    $((children_cpu - cpu_started)))
  echo "== test.sh: $line (total $SECONDS s)"
  parts_summary+=("$line")
  part_started=$SECONDS
  cpu_started=$children_cpu
}
# A part running in the background (its own session and process group) when
# the script stops is stopped with it.
background_group=""
on_exit() {
  local status=$?
  [[ -z $background_group ]] || kill -- "-$background_group" 2>/dev/null || true
  rm -f "$times_report"
  echo "== test.sh: parts (exit status $status, total $SECONDS s)"
  printf '   %s\n' "${parts_summary[@]}"
  ((status == 0)) || echo "   (stopped during the part after the last one listed)"
}
trap on_exit EXIT

bash scripts/install_deps.sh
part_done "installing dependencies"

# Cheap gates first, so a formatting slip fails in seconds, not after the builds.
bash scripts/check_format.sh
part_done "format check"

# Static analysis of the core, the command line and the interface, in a tree
# of its own that is configured, never built. It needs nothing from the
# builds, so it runs in the background from here to the end (in a session of
# its own, so that it can be stopped as a whole): it takes the processor time
# the tests leave idle while they wait, and shares the processors with the
# builds. Its report is printed at the end, in one piece.
tidy_report=$(mktemp)
setsid -w bash scripts/check_tidy.sh >"$tidy_report" 2>&1 &
background_group=$!

JOBS=$(nproc)
# Most of the tests' time goes to waiting: on the disk (every write is
# synced), on child processes killed mid-write, on servers they start. Two
# tests per processor keep the processors busy meanwhile.
TEST_JOBS=$((JOBS * 2))
export QT_QPA_PLATFORM=offscreen

# A Release build: the tests run on the programs exactly as the package ships
# them, and the package below is made from this same build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
part_done "build"
bash scripts/check_release_hooks.sh build
part_done "release hooks check"

ctest --test-dir build --output-on-failure -j "$TEST_JOBS"
part_done "tests"

# clang compiles this build in 60 % of g++'s time (AddressSanitizer and
# UndefinedBehaviorSanitizer instrumentation is cheaper there), and its
# warnings are a second compiler's view of the code. This build and the
# ThreadSanitizer one compile the libraries, the interface's included, in
# batches of sources (FERROLUME_UNITY_BUILD): with little or no optimisation,
# most of their time went to parsing the same headers again for every file.
# The Release build above compiles every file on its own, which is also how
# a missing include shows.
# The fuzz targets are built here too (the core once for both); they run
# last, under "fuzzing".
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DFERROLUME_SANITIZE=ON -DFERROLUME_FUZZ=ON -DFERROLUME_UNITY_BUILD=ON -DFERROLUME_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
part_done "sanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$TEST_JOBS"
part_done "sanitizer tests"

# ThreadSanitizer on the tests whose code runs on several threads (ctest
# label "threads"; only they are built) and on the interface's job tests
# (label "threads_qt_clean"). Its options and the suppressions for
# uninstrumented libraries come with each test. The interface's other
# threaded tests (label threads_qt) are not run here yet: see
# tests/tsan_uninstrumented_libraries.supp.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DFERROLUME_SANITIZE_THREAD=ON -DFERROLUME_UNITY_BUILD=ON -DFERROLUME_BUILD_BENCH=OFF
cmake --build build-tsan -j "$JOBS" --target threaded_tests threaded_qt_clean_tests
# One test per processor here: under ThreadSanitizer they compute rather
# than wait.
ctest --test-dir build-tsan -L '^(threads|threads_qt_clean)$' --output-on-failure -j "$JOBS"
part_done "thread sanitizer build and tests"

bash scripts/check_package.sh build
part_done "package build and checks"

# About 20 s per target, on the sanitizer build's targets (the fuzzed code
# there is built with -O1); longer runs are for people, on a build of their
# own: bash scripts/fuzz.sh 1800
bash scripts/fuzz.sh 20 build-asan
part_done "fuzzing"

tidy_status=0
wait "$background_group" || tidy_status=$?
background_group=""
cat "$tidy_report"
rm -f "$tidy_report"
((tidy_status == 0)) || { echo "clang-tidy found problems (above)" >&2; exit "$tidy_status"; }
part_done "clang-tidy (what was left of it at the end)"

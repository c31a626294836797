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
# Some parts run in the background, beside others: a build compiles while
# the tests of the build before it mostly wait on the disk. Each runs in a
# session of its own, so that it can be stopped as a whole (with the script,
# if the script stops first), and its output is kept in a file and printed in
# one piece when it is collected. Its processor time counts in the part
# during which it is collected, since only then is it known.
declare -A beside_pids=()
declare -A beside_logs=()
start_beside() {  # NAME COMMAND...
  local name=$1
  shift
  beside_logs[$name]=$(mktemp)
  setsid -w "$@" >"${beside_logs[$name]}" 2>&1 &
  beside_pids[$name]=$!
}
collect_beside() {  # NAME
  local name=$1 status=0
  wait "${beside_pids[$name]}" || status=$?
  unset "beside_pids[$name]"
  echo "== test.sh: output of $name"
  cat "${beside_logs[$name]}"
  rm -f "${beside_logs[$name]}"
  ((status == 0)) || { echo "test.sh: $name failed (above)" >&2; exit "$status"; }
}
on_exit() {
  local status=$? pid
  for pid in "${beside_pids[@]}"; do
    # The process itself, when it has not yet made its session.
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
  done
  rm -f "$times_report" "${beside_logs[@]}"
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
# builds, so it runs beside everything else from here to the end: it takes
# the processor time the tests leave idle while they wait, and shares the
# processors with the builds.
start_beside clang-tidy bash scripts/check_tidy.sh

JOBS=$(nproc)
# Most of the tests' time goes to waiting: on the disk (every write is
# synced), on child processes killed mid-write, on servers they start. Two
# tests per processor keep the processors busy meanwhile.
TEST_JOBS=$((JOBS * 2))
export QT_QPA_PLATFORM=offscreen

# A Release build: the tests run on the programs exactly as the package ships
# them, and the package below is made from this same build. It compiles
# every file on its own, which is also how a missing include shows.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
part_done "build"
bash scripts/check_release_hooks.sh build
part_done "release hooks check"

# The sanitizer build. clang compiles it in 60 % of g++'s time
# (AddressSanitizer and UndefinedBehaviorSanitizer instrumentation is cheaper
# there), and its warnings are a second compiler's view of the code. This
# build and the ThreadSanitizer one compile the libraries, the interface's
# included, in batches of sources (FERROLUME_UNITY_BUILD): with little or no
# optimisation, most of their time went to parsing the same headers again for
# every file. The fuzz targets are built here too (the core once for both);
# they run last, under "fuzzing". It compiles beside the Release tests.
start_beside "sanitizer build" bash -c '
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DFERROLUME_SANITIZE=ON -DFERROLUME_FUZZ=ON -DFERROLUME_UNITY_BUILD=ON \
    -DFERROLUME_BUILD_BENCH=OFF &&
  cmake --build build-asan -j "$1"' bash "$JOBS"
ctest --test-dir build --output-on-failure -j "$TEST_JOBS"
part_done "tests (the sanitizer build compiling beside them)"
collect_beside "sanitizer build"
part_done "sanitizer build (the rest of it)"

# ThreadSanitizer on the tests whose code runs on several threads (ctest
# label "threads"; only they are built) and on the interface's threaded
# tests, the whole window's included (label "threads_qt_clean"). Its options
# and the suppressions for uninstrumented libraries come with each test:
# see tests/tsan_uninstrumented_libraries.supp. It compiles beside the
# sanitizer tests.
start_beside "ThreadSanitizer build" bash -c '
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DFERROLUME_SANITIZE_THREAD=ON -DFERROLUME_UNITY_BUILD=ON -DFERROLUME_BUILD_BENCH=OFF &&
  cmake --build build-tsan -j "$1" --target threaded_tests threaded_qt_clean_tests' bash "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$TEST_JOBS"
part_done "sanitizer tests (the ThreadSanitizer build compiling beside them)"
collect_beside "ThreadSanitizer build"
part_done "ThreadSanitizer build (the rest of it)"
# One test per processor here: under ThreadSanitizer they compute rather
# than wait.
ctest --test-dir build-tsan -L '^(threads|threads_qt_clean)$' --output-on-failure -j "$JOBS"
part_done "ThreadSanitizer tests"

bash scripts/check_package.sh build
part_done "package build and checks"

# About 20 s per target, on the sanitizer build's targets (the fuzzed code
# there is built with -O1); longer runs are for people, on a build of their
# own: bash scripts/fuzz.sh 1800
bash scripts/fuzz.sh 20 build-asan
part_done "fuzzing"

collect_beside clang-tidy
part_done "clang-tidy (what was left of it at the end)"

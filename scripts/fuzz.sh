#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60),
# starting from its committed seeds. Fails on any crash, leak, timeout or
# broken property; the input that caused it is kept under
# build-fuzz/artifacts/<target>/ and the run's new inputs under
# build-fuzz/corpus/<target>/ (the committed seeds are never written to).
#   bash scripts/fuzz.sh [SECONDS [BUILD_DIR]]
# BUILD_DIR, when given, is an existing clang build configured with
# -DFERROLUME_FUZZ=ON (CI passes its sanitizer build, which then needs no
# second compile of the core); without it the targets get a build of their
# own in build-fuzz, optimised, as longer runs want.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-60}
BUILD=${2:-build-fuzz}

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing (scripts/install_deps.sh installs it)" >&2
  exit 1
fi

if (($# < 2)); then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DFERROLUME_FUZZ=ON \
    -DFERROLUME_BUILD_UI=OFF -DBUILD_TESTING=OFF -DFERROLUME_BUILD_BENCH=OFF >/dev/null
elif ! grep -qx 'FERROLUME_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz.sh: $BUILD is not a build configured with -DFERROLUME_FUZZ=ON" >&2
  exit 1
fi
cmake --build "$BUILD" --target fuzzers

# JSON documents read from a vault or the configuration are small; a few KiB
# leave room for deep nesting and long texts without slowing every run.
max_len_for() {
  case "$1" in
    hex_fuzzer|iso_date_fuzzer) echo 512 ;;
    *) echo 8192 ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one target; its outcome is left in $BUILD/<target>.outcome.
fuzz_target() {
  local seeds=$1 target binary work artifacts
  target=$(basename "$seeds")
  binary="$BUILD/fuzz/$target"
  if [[ ! -x $binary ]]; then
    echo "no binary for the seeds in $seeds" >"$BUILD/$target.log"
    echo failed >"$BUILD/$target.outcome"
    return
  fi
  work="$BUILD/corpus/$target"
  artifacts="$BUILD/artifacts/$target/"
  mkdir -p "$work" "$artifacts"
  if "$binary" -max_total_time="$SECONDS_PER_TARGET" -max_len="$(max_len_for "$target")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -dict=fuzz/json.dict \
    -artifact_prefix="$artifacts" "$work" "$seeds" >"$BUILD/$target.log" 2>&1; then
    echo passed >"$BUILD/$target.outcome"
  else
    echo failed >"$BUILD/$target.outcome"
  fi
}

# Each target is one process on one core: as many run at once as there are
# cores, each still for the whole SECONDS.
targets=(fuzz/corpus/*/)
echo "== ${#targets[@]} targets, ${SECONDS_PER_TARGET} s each, $(nproc) at a time"
for seeds in "${targets[@]}"; do
  rm -f "$BUILD/$(basename "$seeds").outcome"
  while (($(jobs -rp | wc -l) >= $(nproc))); do
    wait -n || true
  done
  fuzz_target "$seeds" &
done
wait

failed=()
for seeds in "${targets[@]}"; do
  target=$(basename "$seeds")
  if [[ $(cat "$BUILD/$target.outcome" 2>/dev/null) == passed ]]; then
    echo "== $target"
    grep -E '^stat::number_of_executed_units|^Done' "$BUILD/$target.log" || true
  else
    echo "== $target: failed" >&2
    tail -n 60 "$BUILD/$target.log" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz.sh: findings in: ${failed[*]} (inputs under $BUILD/artifacts/)" >&2
  exit 1
fi
echo "fuzz.sh: every target ran ${SECONDS_PER_TARGET} s without a finding"

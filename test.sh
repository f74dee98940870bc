#!/usr/bin/env bash
# Builds the whole suite with the sanitizers and runs every test. Debug information
# is kept to line tables, compressed, so the build stays small on disk. The fuzz targets build
# as seed runners (the test fuzz_seeds runs each on its seeds); the benchmarks build only with
# KRAVIN_TEST_BENCH=ON (CI: they compile, they do not run). Each stage prints how long it took.
set -euo pipefail
cd "$(dirname "$0")"

# stage NAME COMMAND...: runs COMMAND and prints its time.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== stage $name"
  "$@"
  echo "== stage $name: $((SECONDS - start)) s"
}

stage install-deps ./scripts/install-deps

build=${KRAVIN_TEST_BUILD_DIR:-build/test}
jobs=$(nproc)

stage configure cmake -G Ninja -S . -B "$build" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DKRAVIN_SANITIZE=ON \
  -DKRAVIN_WERROR=ON \
  -DKRAVIN_BENCH="${KRAVIN_TEST_BENCH:-OFF}" \
  -DKRAVIN_FUZZ=ON \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -gz" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -gz"
stage build cmake --build "$build" -j "$jobs"

# CTest starts the longest tests first when it knows their times: a fresh tree takes them
# from tests/ctest_costs.txt (refresh it from a tree's Testing/Temporary/CTestCostData.txt).
mkdir -p "$build/Testing/Temporary"
[ -f "$build/Testing/Temporary/CTestCostData.txt" ] || cp tests/ctest_costs.txt "$build/Testing/Temporary/CTestCostData.txt"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
# One test more than the cores: the tests' waits (serial time-outs, the simulators' replies)
# would leave a core idle. KRAVIN_TEST_JOBS sets another count.
stage test ctest --output-on-failure -j "${KRAVIN_TEST_JOBS:-$((jobs + 1))}" --timeout 600

#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build for its bounded time (FTQ_FUZZ_SECONDS, 30 s unless the
# build was configured otherwise), side by side; fails with the fuzzer's report when one finds a crash,
# a bad memory access, undefined behaviour or a leak. The input that caused it is kept in
# <build>/fuzz/crashes/<target>/. JOBS limits how many run at once (every core unless set).
# Usage: scripts/fuzz.sh [build folder, default build-asan]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-asan}"
source scripts/sanitizer-env.sh
ctest --test-dir "$build" -L fuzz --no-tests=ignore --output-on-failure -j"${JOBS:-$(nproc)}"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. JOBS limits the cores the build and the
# tests use (every core unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="${JOBS:-$(nproc)}"
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

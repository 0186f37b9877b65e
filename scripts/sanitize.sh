#!/usr/bin/env bash
# The memory-safety net: installs what is missing, builds the application, the tools and every test with
# clang under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer in build-asan/, runs the
# whole test suite there, then every fuzz target for its bounded time. The first finding fails the run
# with its report. Clang 16, not Debian's default clang 14: that one rejects C++20 the project relies on
# and GCC 12 accepts (std::views::split over libstdc++ 12, lambdas capturing structured bindings).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build-asan
jobs="${JOBS:-$(nproc)}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DFTQ_SANITIZE=ON "${launcher[@]}"
cmake --build "$build" -j"$jobs"

source scripts/sanitizer-env.sh
ctest --test-dir "$build" -LE fuzz -j"$jobs" --output-on-failure
bash scripts/fuzz.sh "$build"

#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it with its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j"$(nproc)" --target ftq
exec build/ftq "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it with its embedded defaults in the
# browser host: open the address it prints (http://127.0.0.1:8080/ unless --port says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j"$(nproc)" --target ftq
exec build/ftq "$@"

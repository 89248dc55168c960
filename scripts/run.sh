#!/usr/bin/env bash
# Installs what is missing, builds Quillforge (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=OFF
cmake --build build/release --target quillforge
exec build/release/bin/quillforge

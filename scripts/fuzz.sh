#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for a set time: scripts/fuzz.sh [seconds].
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz -DTARVIC_FUZZ_SECONDS="$seconds"
targets=$(cd tests/fuzz && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
for name in $targets; do cmake --build --preset fuzz -j4 --target "fuzz_$name"; done
ctest --preset fuzz -R '^fuzz_run_' -j1

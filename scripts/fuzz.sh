#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (build/fuzz) and runs each for a bounded
# time through ctest: scripts/fuzz.sh [seconds per target, default 20].
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVIC_FUZZ=ON -DTARVIC_FUZZ_SECONDS="${seconds}" -DTARVIC_BUILD_BENCH=OFF
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build build/fuzz -j"${JOBS:-4}" --target ${targets}
ctest --test-dir build/fuzz -L fuzz --output-on-failure

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Usage: scripts/test.sh [preset]   (default, asan or tsan)
#        scripts/test.sh fuzz [seconds]   (every fuzz target for that long, with clang)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/install-deps.sh
if [ "$preset" = fuzz ]; then
  exec bash scripts/fuzz.sh "${2:-20}"
fi
jobs="$(nproc)"
# Paths inside the checkout are hashed relative to it, so a fresh clone elsewhere reuses the
# compiler cache of an earlier build.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"

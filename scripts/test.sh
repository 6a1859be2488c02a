#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then runs each
# fuzz target for a few seconds.
# Usage: scripts/test.sh [preset]          (default, asan or tsan)
#        scripts/test.sh fuzz [seconds]    (every fuzz target for that long, with clang)
#   TARVIC_TEST_FUZZ_SECONDS=N   seconds per fuzz target after the default suite (default 3,
#                                0 skips the fuzz run)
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

# How long each stage took, printed at the end (also when a stage fails).
timings=()
stage_start=0
start_stage() { stage_start=$SECONDS; }
end_stage() {
  local took=$((SECONDS - stage_start))
  timings+=("$(printf '%-6s %dm %02ds' "$1:" $((took / 60)) $((took % 60)))")
}
print_timings() {
  local status=$? line
  if ((${#timings[@]})); then
    echo "time taken (wall clock):"
    for line in "${timings[@]}"; do echo "  $line"; done
  fi
  return "$status"
}
trap print_timings EXIT

start_stage
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
end_stage build
start_stage
ctest_status=0
ctest --preset "$preset" -j "$jobs" || ctest_status=$?
end_stage tests
if ((ctest_status != 0)); then exit "$ctest_status"; fi
fuzz_seconds="${TARVIC_TEST_FUZZ_SECONDS:-3}"
if [ "$preset" = default ] && [ "$fuzz_seconds" != 0 ]; then
  start_stage
  fuzz_status=0
  FUZZ_BUILD_JOBS="$jobs" FUZZ_JOBS="$jobs" bash scripts/fuzz.sh "$fuzz_seconds" || fuzz_status=$?
  end_stage fuzz
  exit "$fuzz_status"
fi

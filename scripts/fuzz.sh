#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, ASan + UBSan) and runs each for a set
# time on a working copy of its seeds. Ends with status 1 when any target found a crash, a
# leak, a time-out or a memory blow-up; the input that did it is kept under build/fuzz/findings.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
#   FUZZ_JOBS=N  targets run side by side (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build_start=$SECONDS
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-4}"
echo "fuzz build took $(((SECONDS - build_start) / 60))m $(((SECONDS - build_start) % 60))s"

build=build/fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    targets+=("$name")
  done
fi

run_one() {
  local name="$1" corpus="$build/corpus/$1" findings="$build/findings/$1"
  mkdir -p "$corpus" "$findings"
  # A finding is a crash, a sanitizer report, an input slower than 10 s or one that needs
  # more than 2 GB; libFuzzer then stops with a non-zero status and writes the input.
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "fuzz/seeds/$name" >"$build/findings/$name.log" 2>&1; then
    echo "fuzz $name: no finding in ${seconds}s ($(grep -o 'stat::number_of_executed_units: *[0-9]*' \
      "$build/findings/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $name: FINDING, see $build/findings/$name.log and $findings/"
    tail -40 "$build/findings/$name.log"
    return 1
  fi
}

export -f run_one
export build seconds
status=0
printf '%s\n' "${targets[@]}" | xargs -P "${FUZZ_JOBS:-2}" -I{} bash -c 'run_one "$@"' _ {} || status=1
exit "$status"

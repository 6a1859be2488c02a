#!/usr/bin/env bash
# Builds the multi-process main program and runs it on the shipped device-free configuration.
# Extra arguments go to the program. Ctrl-C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tarvic_core_main_multiprocess
exec build/default/tarvic_core_main_multiprocess --config config/tarvic_core_device_free.yaml "$@"

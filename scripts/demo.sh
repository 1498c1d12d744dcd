#!/usr/bin/env bash
# The main job, for now: build the plug-in and the command-line host, then list the plug-in's
# identity and parameters exactly as an FFGL host sees them.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/linux >/dev/null
cmake --build build/linux -j"${JOBS:-2}" --target volumary-host Volumary
build/linux/volumary-host info

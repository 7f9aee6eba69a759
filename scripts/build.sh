#!/usr/bin/env bash
# Configures and builds the till into a build folder (default build/); extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KASSA_BUILD_DIR:-build}
type=${KASSA_BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"

#!/usr/bin/env bash
# Installs what the till needs, builds it and starts it in demo mode. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh
exec ./build/kelbora-kassa --demo "$@"

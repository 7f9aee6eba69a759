#!/usr/bin/env bash
# Installs what the tests need, builds everything (benchmarks too) and runs every test.
# KASSA_SANITIZE=1 builds and tests under AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

if [ "${KASSA_SANITIZE:-0}" = 1 ]; then
  export KASSA_BUILD_DIR=${KASSA_BUILD_DIR:-build-asan} KASSA_BUILD_TYPE=Debug
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
  ./scripts/build.sh -DKASSA_SANITIZE=ON
else
  ./scripts/build.sh
fi
dir=${KASSA_BUILD_DIR:-build}

# The interface tests run offscreen; the credential-store test talks to a real Secret Service in a
# private D-Bus session.
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export HOME=${HOME:-/root}
exec dbus-run-session -- sh -c '
  eval "$(printf kassa-test | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
  ctest --test-dir "$0" --output-on-failure --timeout 300
' "$dir"

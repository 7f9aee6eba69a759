#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan) into build-fuzz/ and runs each
# for a time box on a scratch copy of its seed corpus (fuzz/corpus/ is never changed). Exits non-zero
# on any finding; the input that found it is kept in build-fuzz/findings/.
#   KASSA_FUZZ_SECONDS   seconds per target (default 12: about a minute and a half for all of them)
#   KASSA_FUZZ_TARGETS   the targets to run, separated by spaces (default: all)
#   KASSA_FUZZ_SEED      libFuzzer's seed, to repeat a run (default: a new one each run, printed)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/deps.sh

# The compiler, libFuzzer's runtime and the sanitizers' runtimes.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

dir=${KASSA_FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKASSA_FUZZ=ON \
  -DKASSA_BENCH=OFF >/dev/null
cmake --build "$dir" --target kassa_fuzzers -j "$(nproc)"

seconds=${KASSA_FUZZ_SECONDS:-12}
targets=${KASSA_FUZZ_TARGETS:-"fuzz_server_answer fuzz_terminal_answer fuzz_records fuzz_catalog_text
  fuzz_weight_barcode fuzz_receipt_escpos fuzz_display_text"}
# JSON text (or JSON inside the scripted answers) is what these read.
json_targets=" fuzz_server_answer fuzz_terminal_answer fuzz_records fuzz_catalog_text "

# Scratch corpora and the stores the targets open live in memory when the machine allows it.
scratch=$(mktemp -d -p /dev/shm kassa-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings="$root/$dir/findings"
mkdir -p "$findings" "$scratch/tmp"
# A fixed hash seed keeps Qt's containers from changing the paths a seed explores.
export TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen QT_HASH_SEED=0
seed=${KASSA_FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "fuzzing with seed $seed (KASSA_FUZZ_SEED=$seed repeats it)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}

failed=()
for target in $targets; do
  cp -r "fuzz/corpus/$target" "$scratch/$target"
  args=(-seed="$seed" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1
        -artifact_prefix="$findings/$target-")
  if [[ $json_targets == *" $target "* ]]; then args+=(-dict="$root/fuzz/json.dict"); fi
  log="$scratch/$target.log"
  if "$dir/fuzz/$target" "${args[@]}" "$scratch/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    echo "$target: FINDING (input kept in $findings/):"
    grep -E -A30 'ERROR|runtime error|qFatal|does not|disagree|not the|more than|did not|exception' "$log" | head -60
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]}"
  exit 1
fi

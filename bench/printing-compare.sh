#!/usr/bin/env bash
# The receipt encoder side by side with an established open-source ESC/POS encoder from npm, on the
# same 80 mm image of 50 lines with a QR code. Figures, not a gate.
# usage: bench/printing-compare.sh [BUILD_DIR]    (needs node and npm; the npm package is installed
# into BUILD_DIR/npm, never into the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# Node.js is only needed here, not by the till or its tests; Debian's packages are the fallback.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends nodejs npm
fi
npm_dir="$build/npm"
if [ ! -d "$npm_dir/node_modules/@point-of-sale/receipt-printer-encoder" ]; then
  mkdir -p "$npm_dir"
  (cd "$npm_dir" && npm init -y >/dev/null && npm install --no-audit --no-fund @point-of-sale/receipt-printer-encoder@4 >/dev/null)
fi
image=$(mktemp --suffix=.rgba)
trap 'rm -f "$image"' EXIT
"$build/bench/bench_printing" --dump-image "$image"

echo "== ours (C++: layout + render + encode, and encode alone) =="
"$build/bench/bench_printing" --benchmark_filter='BM_(LayoutRenderEncode|EncodeOnly)$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark'
ours=$("$build/bench/bench_printing" --benchmark_filter='BM_EncodeOnly$' --benchmark_repetitions=5 \
  --benchmark_format=json 2>/dev/null | node -e '
    const r = JSON.parse(require("fs").readFileSync(0, "utf8")).benchmarks.find(b => b.aggregate_name === "median");
    console.log(r.real_time);')
echo "== npm @point-of-sale/receipt-printer-encoder (image encode of the same receipt) =="
theirs_json=$(node bench/escpos-npm-encode.mjs "$image" "$(cd "$npm_dir" && pwd)" 30)
echo "$theirs_json"
theirs=$(node -e 'console.log(JSON.parse(process.argv[1]).median_ms)' "$theirs_json")
node -e 'const [o, t] = process.argv.slice(1).map(Number);
  console.log(`encode alone: ours ${o.toFixed(3)} ms, npm ${t.toFixed(1)} ms, ratio ${(t / o).toFixed(0)}x`);' "$ours" "$theirs"

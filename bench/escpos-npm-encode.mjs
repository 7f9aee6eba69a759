// Encodes the receipt image dumped by bench_printing with @point-of-sale/receipt-printer-encoder
// (ESC/POS, raster mode, threshold 128) and prints the median time of the image step.
// usage: node escpos-npm-encode.mjs IMAGE.rgba NPM_DIR [RUNS]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [imagePath, npmDir, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 30);
const file = readFileSync(imagePath);
const width = file.readUInt32LE(0);
const height = file.readUInt32LE(4);
const data = new Uint8ClampedArray(file.buffer, file.byteOffset + 8, width * height * 4);

// The package builds ImageData objects, which Node does not have.
globalThis.ImageData ??= class ImageData {
    constructor(w, h) { this.width = w; this.height = h; this.data = new Uint8ClampedArray(w * h * 4); }
};
const entry = join(npmDir, 'node_modules/@point-of-sale/receipt-printer-encoder/dist/receipt-printer-encoder.mjs');
const { default: ReceiptPrinterEncoder } = await import(pathToFileURL(entry).href);

const encodeOnce = () => new ReceiptPrinterEncoder({ language: 'esc-pos', columns: 48, imageMode: 'raster' })
    .initialize().image({ width, height, data }, width, height, 'threshold', 128).encode();

let bytes = 0;
for (let i = 0; i < 3; i++) bytes = encodeOnce().length; // warm-up
const times = [];
for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    encodeOnce();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ width, height, bytes, runs, median_ms: times[Math.floor(runs / 2)], min_ms: times[0] }));

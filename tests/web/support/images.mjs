// The show's 24-bit BMP files as RGB pictures, PNG files for looking at them,
// and the per-channel differences of two pictures.

import fs from 'node:fs';
import zlib from 'node:zlib';

// { width, height, rgb } with the rows top-down, 3 bytes a pixel, from a
// bottom-up (or top-down) uncompressed 24-bit BMP.
export function readBmp(bytes) {
    if (bytes.length < 54 || bytes.toString('latin1', 0, 2) !== 'BM')
        throw new Error(`not a BMP file (${bytes.length} bytes)`);
    const offset = bytes.readUInt32LE(10);
    const width = bytes.readInt32LE(18);
    const rawHeight = bytes.readInt32LE(22);
    const bits = bytes.readUInt16LE(28);
    const compression = bytes.readUInt32LE(30);
    if (bits !== 24 || compression !== 0 || width <= 0 || rawHeight === 0)
        throw new Error(`not an uncompressed 24-bit BMP: ${width}x${rawHeight}, ${bits} bits, compression ${compression}`);
    const height = Math.abs(rawHeight);
    const stride = (width * 3 + 3) & ~3;
    if (bytes.length < offset + stride * height)
        throw new Error(`BMP file cut short: ${bytes.length} bytes for ${width}x${height}`);
    const rgb = new Uint8Array(width * height * 3);
    for (let y = 0; y < height; ++y) {
        const row = offset + stride * (rawHeight > 0 ? height - 1 - y : y);
        for (let x = 0; x < width; ++x) {
            const from = row + x * 3, to = (y * width + x) * 3;
            rgb[to] = bytes[from + 2];
            rgb[to + 1] = bytes[from + 1];
            rgb[to + 2] = bytes[from];
        }
    }
    return { width, height, rgb };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes)
        c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
}

export function writePng(file, { width, height, rgb }) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    const rows = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; ++y)
        Buffer.from(rgb.buffer, rgb.byteOffset + y * width * 3, width * 3).copy(rows, y * (width * 3 + 1) + 1);
    fs.writeFileSync(file, Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0)),
    ]));
}

// Per channel (red, green, blue): the mean and the 99th percentile of the
// absolute difference of two pictures of one size, in 8-bit steps.
export function channelDifferences(a, b) {
    if (a.width !== b.width || a.height !== b.height)
        throw new Error(`sizes differ: ${a.width}x${a.height} against ${b.width}x${b.height}`);
    const pixels = a.width * a.height;
    return [0, 1, 2].map((channel) => {
        const counts = new Array(256).fill(0);
        let sum = 0;
        for (let i = channel; i < a.rgb.length; i += 3) {
            const d = Math.abs(a.rgb[i] - b.rgb[i]);
            counts[d] += 1;
            sum += d;
        }
        // The smallest d with at least 99 % of the pixels at or below it.
        let p99 = 0;
        for (let seen = counts[0]; seen < Math.ceil(0.99 * pixels); seen += counts[++p99]);
        return { mean: sum / pixels, p99 };
    });
}

// The worst channel's mean and 99th percentile.
export function worstChannel(differences) {
    return {
        mean: Math.max(...differences.map((d) => d.mean)),
        p99: Math.max(...differences.map((d) => d.p99)),
    };
}

// A stretch of the soundtrack from the page (index.html?audio-blocks=A-B&
// sfx-block=128) against the Linux build's export of the same blocks
// (MIRELDA_SFX_BLOCKS=A-B --headless --sfx-block 128 --export-audio): raw
// 16-bit stereo little-endian samples of the whole song, silent outside the
// blocks.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { desktopOutput } from './support/desktop.mjs';
import { describePageRun, runPage } from './support/page.mjs';
import { webSession } from './support/session.mjs';

const session = webSession('soundtrack');

// S = 128 blocks 216 to 219, 78.4 to 79.9 s, where every instrument track and
// both drum tracks sound (the stretch scripts/compare_outputs.sh compares).
const blockSize = 128;
const first = 216, last = 219;
const blockBytes = blockSize * blockSize * 4;

// The synthesizer feeds its own output back (filters, delays, distortion):
// another GPU's last bits grow into an audible, though small, difference.
// Measured on this machine: see the report in the test's output. The bound
// leaves a margin under the measurement for another machine's rounding;
// a wrong tone, a block out of place or a clipped channel is far below it.
const minimumSnrDb = 30;

function samples(bytes, begin, end) {
    return new Int16Array(bytes.buffer.slice(bytes.byteOffset + begin, bytes.byteOffset + end));
}

test(`soundtrack blocks ${first} to ${last} at S = ${blockSize} sound as the desktop's`, async () => {
    const file = session.scratch.file('desktop.raw');
    const expected = await desktopOutput(['--headless', '--sfx-block', String(blockSize), '--export-audio', file], file,
        { MIRELDA_SFX_BLOCKS: `${first}-${last}` });
    const run = await runPage(session.browser, session.server, `audio-blocks=${first}-${last}&sfx-block=${blockSize}`);
    assert.ok(run.result, 'the page rendered no soundtrack\n' + describePageRun(run));
    assert.equal(run.result.length, expected.length, 'the whole song\'s length, as the desktop writes it');

    // Outside the stretch both are silent: byte for byte the same.
    const begin = first * blockBytes, end = (last + 1) * blockBytes;
    const outside = (from, to) => run.result.subarray(from, to).reduce((n, b) => n + (b !== 0 ? 1 : 0), 0);
    assert.ok(expected.subarray(0, begin).equals(run.result.subarray(0, begin)),
        `silence before the stretch, as MIRELDA_SFX_BLOCKS=${first}-${last} asks (${outside(0, begin)} bytes not 0)`);
    assert.ok(expected.subarray(end).equals(run.result.subarray(end)),
        `silence after the stretch, as MIRELDA_SFX_BLOCKS=${first}-${last} asks (${outside(end)} bytes not 0)`);

    const want = samples(expected, begin, end), got = samples(run.result, begin, end);
    let signal = 0, noise = 0, sounding = 0;
    for (let i = 0; i < want.length; ++i) {
        signal += want[i] * want[i];
        noise += (got[i] - want[i]) ** 2;
        sounding += got[i] !== 0 ? 1 : 0;
    }
    assert.ok(signal > 0, 'the desktop\'s stretch sounds');
    assert.ok(sounding > want.length / 2, `the page's stretch sounds (${sounding} of ${want.length} samples not 0)`);
    const snr = noise === 0 ? Infinity : 10 * Math.log10(signal / noise);
    const report = `signal-to-noise ratio of the page's samples against the desktop's: ${snr.toFixed(1)} dB ` +
        `(bound ${minimumSnrDb} dB)`;
    console.log(report);
    assert.ok(snr >= minimumSnrDb, report);
});

// A stretch of the soundtrack from the page (index.html?audio-blocks=A-B&
// sfx-block=128) against the Linux build's export of the same blocks
// (MIRELDA_SFX_BLOCKS=A-B --headless --sfx-block 128 --export-audio): raw
// 16-bit stereo little-endian samples of the whole song, silent outside the
// blocks. On Chromium's two renderers (see web_stills.test.mjs): on Mesa
// llvmpipe, the desktop's own driver, the page's file must be the desktop's
// byte for byte; on SwiftShader the stretch is held to a signal-to-noise
// ratio (below).

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { desktopOutput } from './support/desktop.mjs';
import { describePageRun, runPage } from './support/page.mjs';
import { webSession } from './support/session.mjs';

const session = webSession('soundtrack', ['llvmpipe', 'swiftshader']);

// S = 128 blocks 216 to 219, 78.4 to 79.9 s, where every instrument track and
// both drum tracks sound (the stretch scripts/compare_outputs.sh compares).
const blockSize = 128;
const first = 216, last = 219;
const blockBytes = blockSize * blockSize * 4;

// On SwiftShader: the synthesizer's noise is hashed by
// fract(sin(x) * 43758.5453) with x in the thousands, and another sin's last
// bits give other noise of the same colour and loudness; the synthesizer
// also feeds its own output back (filters, delays, distortion), so the
// difference grows. Two measures, each bound measured on this machine less
// a margin for another machine's rounding:
// - the samples' signal-to-noise ratio (measured 12.8 dB): the tones, in
//   phase, where they must be; a wrong note or a block out of place is at
//   0 dB or below;
// - the loudness envelopes' (each channel's root mean square over windows
//   of 256 frames; measured 30.1 dB): what is heard when, noise included;
//   a clipped or silenced channel or a missing instrument is far below it.
// Re-seeding the desktop's own noise is no yardstick here: the synthesizer
// also draws notes and accents from it (its envelopes then differ by 7 dB).
const minimumSampleSnrDb = 9;
const minimumEnvelopeSnrDb = 24;

function samples(bytes, begin, end) {
    return new Int16Array(bytes.buffer.slice(bytes.byteOffset + begin, bytes.byteOffset + end));
}

const begin = first * blockBytes, end = (last + 1) * blockBytes;

// The signal-to-noise ratio in dB of the numbers `got` against `want`.
function ratioDb(want, got) {
    let signal = 0, noise = 0;
    for (let i = 0; i < want.length; ++i) {
        signal += want[i] * want[i];
        noise += (got[i] - want[i]) ** 2;
    }
    return noise === 0 ? Infinity : 10 * Math.log10(signal / noise);
}

// The signal-to-noise ratio of `actual`'s samples against `expected`'s within
// the stretch.
function snrDb(expected, actual) {
    return ratioDb(samples(expected, begin, end), samples(actual, begin, end));
}

// The same of the two stretches' loudness envelopes: the root mean square of
// each channel over windows of `envelopeFrames` frames. Noise of the same
// colour and loudness has the same envelope whatever its samples.
const envelopeFrames = 256;
function envelope(bytes) {
    const all = samples(bytes, begin, end);
    const windows = Math.floor(all.length / 2 / envelopeFrames);
    const rms = new Float64Array(windows * 2);
    for (let w = 0; w < windows; ++w)
        for (let channel = 0; channel < 2; ++channel) {
            let sum = 0;
            for (let f = 0; f < envelopeFrames; ++f)
                sum += all[(w * envelopeFrames + f) * 2 + channel] ** 2;
            rms[w * 2 + channel] = Math.sqrt(sum / envelopeFrames);
        }
    return rms;
}

function envelopeSnrDb(expected, actual) {
    return ratioDb(envelope(expected), envelope(actual));
}

function desktopSoundtrack(name) {
    const file = session.scratch.file(name);
    return desktopOutput(['--headless', '--sfx-block', String(blockSize), '--export-audio', file], file,
        { MIRELDA_SFX_BLOCKS: `${first}-${last}` });
}

async function pageSoundtrack(renderer, expected) {
    const run = await runPage(session.browsers[renderer], session.server,
        `audio-blocks=${first}-${last}&sfx-block=${blockSize}`);
    assert.ok(run.result, 'the page rendered no soundtrack\n' + describePageRun(run));
    assert.equal(run.result.length, expected.length, 'the whole song\'s length, as the desktop writes it');
    return run.result;
}

test(`soundtrack blocks ${first} to ${last} at S = ${blockSize}`, async (t) => {
    const expected = await desktopSoundtrack('desktop.raw');
    assert.ok(Number.isFinite(snrDb(expected, Buffer.alloc(expected.length))), 'the desktop\'s stretch sounds');

    await t.test('on llvmpipe: the desktop\'s file byte for byte', async () => {
        const actual = await pageSoundtrack('llvmpipe', expected);
        assert.ok(actual.equals(expected),
            `the page's samples differ from the desktop's: ${snrDb(expected, actual).toFixed(1)} dB`);
    });

    await t.test('on SwiftShader: the same tones and loudness', async () => {
        const actual = await pageSoundtrack('swiftshader', expected);
        // Outside the stretch both are silent: byte for byte the same.
        const outside = (from, to) => actual.subarray(from, to).reduce((n, b) => n + (b !== 0 ? 1 : 0), 0);
        assert.ok(expected.subarray(0, begin).equals(actual.subarray(0, begin)),
            `silence before the stretch, as MIRELDA_SFX_BLOCKS=${first}-${last} asks (${outside(0, begin)} bytes not 0)`);
        assert.ok(expected.subarray(end).equals(actual.subarray(end)),
            `silence after the stretch, as MIRELDA_SFX_BLOCKS=${first}-${last} asks (${outside(end)} bytes not 0)`);

        const sampleSnr = snrDb(expected, actual), envelopeSnr = envelopeSnrDb(expected, actual);
        const report = `the page's stretch against the desktop's: samples ${sampleSnr.toFixed(1)} dB ` +
            `(bound ${minimumSampleSnrDb} dB), loudness envelopes ${envelopeSnr.toFixed(1)} dB ` +
            `(bound ${minimumEnvelopeSnrDb} dB)`;
        console.log(report);
        assert.ok(sampleSnr >= minimumSampleSnrDb && envelopeSnr >= minimumEnvelopeSnrDb, report);
    });
});

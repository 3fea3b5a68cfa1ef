// Still frames of the page (index.html?still=T&resolution=WxH&fsaa=N) against
// the Linux build's (--headless --time T --resolution WxH --fsaa N
// --screenshot): every scene with every screen pass (post-process, text
// overlay with the caption and the clock, final output), at 160x90 with
// FSAA 1 and 4, on two of Chromium's renderers:
//
// - Mesa llvmpipe under ANGLE, the desktop build's own driver: the page's
//   BMP file must be the desktop's byte for byte. Any slip of the GLSL ES
//   text, the quad, the passes or the read-back shows here as a difference.
// - SwiftShader, what a browser without a GPU uses: the file's header is the
//   desktop's; its pixels come from another sin and other rounding, so they
//   are compared per channel (the mean and the 99th percentile of the
//   absolute difference) within each scene's bounds (below). Both pictures
//   are kept as PNG files in MIRELDA_WEB_PICTURES for looking at.
//
// Not reachable from the page's URL, so not here: the loading bar still
// (--loading-bar) and the debug view (--debug-view); both are compared
// between the desktop builds by the windows tests.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { desktopOutput } from './support/desktop.mjs';
import { channelDifferences, readBmp, worstChannel, writePng } from './support/images.mjs';
import { describePageRun, runPage } from './support/page.mjs';
import { webSession } from './support/session.mjs';

const session = webSession('stills', ['llvmpipe', 'swiftshader']);

// SwiftShader's bounds, in 8-bit steps of the worst channel. A scene drawn by
// smooth functions of its time gets fixed bounds, measured on this machine
// with a margin (see each row). The others are chaotic at the last bit of a
// float, in two ways: their noise is hashed by fract(sin(x) * 43758.5453)
// with x in the thousands, so another sin's last bits give another random
// field of the same look; and their shapes jump with the time (beat-seeded
// shapes, marches at an edge). Such a scene is held to `chaotic` times the
// larger of two changes of the desktop's own picture: over 1/20 s, and with
// its noise re-seeded (its hash's sin argument moved by 0.5). The page may
// differ from the desktop as much as the desktop differs from itself when
// either of those last bits move, not more.
const stills = [
    // Smooth: measured mean 1.45, 99th percentile 7 (the edges of the
    // lettering and the clock's digits, a step of rounding apart).
    { scene: 'Logo Vantrel', time: 5, fsaa: 1, bound: { mean: 2.5, p99: 12 } },
    // The caption over it, FSAA 4: measured mean 1.62, 99th percentile 6.
    { scene: 'Logo Vantrel, caption', time: 9.5, fsaa: 4, bound: { mean: 2.5, p99: 12 } },
    { scene: 'Festrane Graffiti', time: 20, fsaa: 1, chaotic: 1.5 },
    { scene: 'Scale Balls', time: 40, fsaa: 1, chaotic: 1.5 },
    { scene: 'Cube Sausage', time: 70, fsaa: 1, chaotic: 1.5 },
    { scene: 'Greetings', time: 85, fsaa: 4, chaotic: 1.5 },
    { scene: 'Credits', time: 96, fsaa: 1, chaotic: 1.5 },
];

const resolution = '160x90';
const pictures = process.env.MIRELDA_WEB_PICTURES ?? path.join(process.cwd(), 'web-pictures');

function fileStem(still) {
    return `${still.scene.replace(/[^A-Za-z0-9]+/g, '_')}-t${still.time}-${resolution}-fsaa${still.fsaa}`;
}

async function desktopStill(time, fsaa, extra = []) {
    const file = session.scratch.file(`desktop-${time}-${fsaa}-${extra.length}.bmp`);
    return desktopOutput(['--headless', '--time', String(time), '--resolution', resolution, '--fsaa', String(fsaa),
        ...extra, '--screenshot', file], file);
}

// A copy of the shader rows whose noise hash has another seed (made once).
let reseeded;
function reseededShaders() {
    if (reseeded)
        return reseeded;
    const from = process.env.MIRELDA_SHADER_DIR;
    assert.ok(from, 'MIRELDA_SHADER_DIR is set by ctest');
    const folder = session.scratch.file('reseeded-shaders');
    fs.cpSync(from, folder, { recursive: true });
    const file = path.join(folder, 'lib/include/rand.glsl');
    const hash = 'vec2(12.9898, 78.233))) * 43758.5453';
    const text = fs.readFileSync(file, 'utf8');
    assert.ok(text.includes(hash), `the noise hash "${hash}" is in lib/include/rand.glsl`);
    fs.writeFileSync(file, text.replace(hash, 'vec2(12.9898, 78.233)) + .5) * 43758.5453'));
    reseeded = folder;
    return folder;
}

function format({ mean, p99 }) {
    return `mean ${mean.toFixed(2)}, 99th percentile ${p99}`;
}

for (const still of stills) {
    test(`${still.scene} at ${still.time} s, FSAA ${still.fsaa}`, async (t) => {
        const expectedBytes = await desktopStill(still.time, still.fsaa);
        const query = `still=${still.time}&resolution=${resolution}&fsaa=${still.fsaa}`;

        await t.test('on llvmpipe: the desktop\'s file byte for byte', async () => {
            const run = await runPage(session.browsers.llvmpipe, session.server, query);
            assert.ok(run.result, 'the page rendered no still\n' + describePageRun(run));
            if (!run.result.equals(expectedBytes)) {
                const stem = keepPictures(still, 'llvmpipe', readBmp(expectedBytes), readBmp(run.result));
                const difference = worstChannel(channelDifferences(readBmp(expectedBytes), readBmp(run.result)));
                assert.fail(`the page's BMP file differs from the desktop's (${run.result.length} against ` +
                    `${expectedBytes.length} bytes; pixels: ${format(difference)}); pictures: ${stem}-*.png`);
            }
        });

        await t.test('on SwiftShader: within the scene\'s bounds', async () => {
            const run = await runPage(session.browsers.swiftshader, session.server, query);
            assert.ok(run.result, 'the page rendered no still\n' + describePageRun(run));
            // The file around the pixels: the desktop's header and size.
            assert.equal(run.result.length, expectedBytes.length, 'the BMP file has the desktop\'s size');
            assert.deepEqual(run.result.subarray(0, 54), expectedBytes.subarray(0, 54),
                'the BMP header is the desktop\'s');

            const expected = readBmp(expectedBytes), actual = readBmp(run.result);
            const stem = keepPictures(still, 'swiftshader', expected, actual);
            const difference = worstChannel(channelDifferences(expected, actual));
            let bound = still.bound;
            let why = 'fixed bound';
            if (still.chaotic) {
                const later = worstChannel(channelDifferences(expected,
                    readBmp(await desktopStill(still.time + 1 / 20, still.fsaa))));
                const reseed = worstChannel(channelDifferences(expected,
                    readBmp(await desktopStill(still.time, still.fsaa, ['--shader-dir', reseededShaders()]))));
                bound = {
                    mean: Math.max(later.mean, reseed.mean) * still.chaotic,
                    p99: Math.min(255, Math.ceil(Math.max(later.p99, reseed.p99) * still.chaotic)),
                };
                why = `${still.chaotic} x the larger of the desktop's own changes: over 1/20 s ${format(later)}; ` +
                    `noise re-seeded ${format(reseed)}`;
            }
            const report = `page against desktop: ${format(difference)}; bound: ${format(bound)} (${why})\n` +
                `pictures: ${stem}-desktop.png, ${stem}-page.png`;
            console.log(`${still.scene} at ${still.time} s, FSAA ${still.fsaa}, SwiftShader: ${report}`);
            assert.ok(difference.mean <= bound.mean && difference.p99 <= bound.p99, report);
        });
    });
}

// Writes both pictures as PNG files; returns their common stem.
function keepPictures(still, renderer, expected, actual) {
    fs.mkdirSync(pictures, { recursive: true });
    const stem = path.join(pictures, `${fileStem(still)}-${renderer}`);
    writePng(`${stem}-desktop.png`, expected);
    writePng(`${stem}-page.png`, actual);
    return stem;
}

// Still frames of the page (index.html?still=T&resolution=WxH&fsaa=N) against
// the Linux build's (--headless --time T --resolution WxH --fsaa N
// --screenshot): every scene with every screen pass (post-process, text
// overlay with the caption and the clock, final output), at 160x90 with
// FSAA 1 and 4. The BMP file's header is the desktop's byte for byte; the
// pixels come from another GPU (SwiftShader under ANGLE instead of llvmpipe)
// and from the GLSL ES text of the rows, so they are compared per channel:
// the mean and the 99th percentile of the absolute difference, each scene
// with bounds of its own (below). Both pictures are kept as PNG files in
// MIRELDA_WEB_PICTURES for looking at.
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

const session = webSession('stills');

// The bounds, in 8-bit steps of the worst channel. A scene drawn by smooth
// functions of its time gets fixed bounds, measured on this machine with a
// margin (see each row). A chaotic scene (its picture jumps with the last
// bits of a float: noise hashed from large arguments, beat-seeded shapes at
// an edge) is held to the desktop's own change over 1/20 s times `chaotic`:
// the page may differ from the desktop as much as the desktop differs from
// itself a frame later, not more.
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

async function desktopStill(time, fsaa) {
    const file = session.scratch.file(`desktop-${time}-${fsaa}.bmp`);
    return desktopOutput(['--headless', '--time', String(time), '--resolution', resolution, '--fsaa', String(fsaa),
        '--screenshot', file], file);
}

function format({ mean, p99 }) {
    return `mean ${mean.toFixed(2)}, 99th percentile ${p99}`;
}

for (const still of stills) {
    test(`${still.scene} at ${still.time} s, FSAA ${still.fsaa}`, async () => {
        const expectedBytes = await desktopStill(still.time, still.fsaa);
        const run = await runPage(session.browser, session.server,
            `still=${still.time}&resolution=${resolution}&fsaa=${still.fsaa}`);
        assert.ok(run.result, 'the page rendered no still\n' + describePageRun(run));

        // The file around the pixels: the desktop's header and size.
        assert.equal(run.result.length, expectedBytes.length, 'the BMP file has the desktop\'s size');
        assert.deepEqual(run.result.subarray(0, 54), expectedBytes.subarray(0, 54), 'the BMP header is the desktop\'s');

        const expected = readBmp(expectedBytes), actual = readBmp(run.result);
        fs.mkdirSync(pictures, { recursive: true });
        const stem = path.join(pictures, fileStem(still));
        writePng(`${stem}-desktop.png`, expected);
        writePng(`${stem}-page.png`, actual);

        const difference = worstChannel(channelDifferences(expected, actual));
        let bound = still.bound;
        let why = 'fixed bound';
        if (still.chaotic) {
            const later = readBmp(await desktopStill(still.time + 1 / 20, still.fsaa));
            const own = worstChannel(channelDifferences(expected, later));
            bound = { mean: own.mean * still.chaotic, p99: Math.min(255, Math.ceil(own.p99 * still.chaotic)) };
            why = `${still.chaotic} x the desktop's own change over 1/20 s (${format(own)})`;
        }
        const report = `page against desktop: ${format(difference)}; bound: ${format(bound)} (${why})\n` +
            `pictures: ${stem}-desktop.png, ${stem}-page.png`;
        console.log(`${still.scene} at ${still.time} s, FSAA ${still.fsaa}: ${report}`);
        assert.ok(difference.mean <= bound.mean && difference.p99 <= bound.p99, report);
    });
}

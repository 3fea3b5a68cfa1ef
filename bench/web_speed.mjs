// The browser build's speed against the desktop build's, in one run on one
// machine: each scene's frame at 320x180 (FSAA 1) in headless Chromium on
// SwiftShader and in the desktop build on Mesa llvmpipe, and the whole
// soundtrack at S = 512 in both.
//
//   node bench/web_speed.mjs [--soundtrack]
//
// with the environment of the web tests (ctest -L web sets it; by hand:
// MIRELDA_EXECUTABLE=build/mirelda MIRELDA_WEB_PAGE=build-web
// MIRELDA_WEB_TEST_MODULES=build/tests/web/node, after the web tests or
// tests/web/install_modules.sh installed puppeteer-core there).
//
// A frame's time is that of a whole still render (start, rows compiled from
// the warm shader caches, one frame, read back) at 320x180 less that of the
// same render at 16x9, each the median of three runs after one that warms
// the caches: what is left is the frame's pixels. The soundtrack is timed
// once each, from start to the file (every row compiled, so the ratio also
// holds the compile of the synthesizer).

import { makeScratch, runDesktop } from '../tests/web/support/desktop.mjs';
import { launchBrowser, pageFolder, runPage, startServer } from '../tests/web/support/page.mjs';

const scenes = [
    ['Logo Vantrel', 5], ['Festrane Graffiti', 20], ['Scale Balls', 40],
    ['Cube Sausage', 70], ['Greetings', 85], ['Credits', 96],
];

async function seconds(work) {
    const start = process.hrtime.bigint();
    await work();
    return Number(process.hrtime.bigint() - start) / 1e9;
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

async function medianOfThree(work) {
    await work();
    const times = [];
    for (let i = 0; i < 3; ++i)
        times.push(await seconds(work));
    return median(times);
}

function mustSucceed(what, run) {
    if (run.exitCode !== undefined ? run.exitCode !== 0 : !run.result)
        throw new Error(`${what} failed: ${run.error ?? run.err ?? ''}`);
}

const server = await startServer(pageFolder());
const browser = await launchBrowser('swiftshader');
const scratch = makeScratch('speed');
try {
    const page = async (query) => mustSucceed(query, await runPage(browser, server, query));
    const desktop = async (args) => {
        const file = scratch.file('out');
        mustSucceed(args.join(' '), await runDesktop([...args, file]));
    };
    console.log('scene               page (s)  desktop (s)  ratio');
    for (const [name, time] of scenes) {
        const still = (size) => `still=${time}&resolution=${size}&fsaa=1`;
        const flags = (size) => ['--headless', '--time', String(time), '--resolution', size, '--fsaa', '1',
            '--screenshot'];
        const pageFrame = await medianOfThree(() => page(still('320x180'))) -
            await medianOfThree(() => page(still('16x9')));
        const desktopFrame = await medianOfThree(() => desktop(flags('320x180'))) -
            await medianOfThree(() => desktop(flags('16x9')));
        console.log(`${name.padEnd(18)}  ${pageFrame.toFixed(3).padStart(8)}  ${desktopFrame.toFixed(3).padStart(11)}` +
            `  ${(pageFrame / desktopFrame).toFixed(2).padStart(5)}`);
    }
    if (process.argv.includes('--soundtrack')) {
        const pageSong = await seconds(() => page('audio-blocks=0-16&sfx-block=512'));
        const desktopSong = await seconds(() => desktop(['--headless', '--sfx-block', '512', '--export-audio']));
        console.log(`soundtrack at S = 512: page ${pageSong.toFixed(1)} s, desktop ${desktopSong.toFixed(1)} s, ` +
            `ratio ${(pageSong / desktopSong).toFixed(2)}`);
    }
} finally {
    await browser.close();
    await server.close();
    scratch.remove();
}

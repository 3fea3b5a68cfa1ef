// What a viewer waits for in the page against the desktop build, in one run
// on one machine:
//   1. from "Offend!" to the show's first frame (the whole loading: every row
//      compiled, every program linked, the soundtrack rendered, the sound
//      started), at S = 128 and 512, 640x360;
//   2. the show's frame time in the page for two scenes at 320x180, from the
//      frames it reports in a few seconds of the show.
// The page runs in headless Chromium on SwiftShader and on Mesa llvmpipe
// (under ANGLE); the desktop build on a virtual X server (Xvfb) with llvmpipe,
// started with --no-dialog (its dialog is not part of the wait); its loading
// ends where it opens the audio output, which it says on the console (here
// there is no sound server, so the line is the one for no audio output), and
// its first frame follows within one frame.
//
//   node bench/web_viewer_speed.mjs [RENDERER...]   (swiftshader, llvmpipe; default both)
//
// with the environment of the web tests (see bench/web_speed.mjs).

import { spawn } from 'node:child_process';
import { desktopExecutable } from '../tests/web/support/desktop.mjs';
import { launchBrowser, pageFolder, startServer } from '../tests/web/support/page.mjs';
import { openViewer, waitForStatus } from '../tests/web/support/viewer.mjs';

async function seconds(work) {
    const start = process.hrtime.bigint();
    await work();
    return Number(process.hrtime.bigint() - start) / 1e9;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A virtual X server of its own on the first free display from :120.
async function startXvfb() {
    for (let number = 120; number < 160; ++number) {
        const server = spawn('Xvfb', [`:${number}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
            { stdio: 'ignore' });
        const ended = new Promise((resolve) => server.once('exit', () => resolve(true)));
        if (!(await Promise.race([ended, sleep(1500).then(() => false)])))
            return { display: `:${number}`, stop: () => server.kill() };
    }
    throw new Error('no free X display');
}

// The desktop show from its start to the end of its loading (the line about
// the audio output), then ended.
function desktopLoading(display, sfxBlock) {
    return new Promise((resolve, reject) => {
        const start = process.hrtime.bigint();
        const show = spawn(desktopExecutable(), ['--windowed', '--no-dialog', '--resolution', '640x360',
            '--sfx-block', String(sfxBlock), '--scene', '5'], { env: { ...process.env, DISPLAY: display } });
        let printed = '';
        const look = (chunk) => {
            printed += chunk;
            if (/audio output|Audio output/.test(printed)) {
                const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
                show.kill();
                resolve(elapsed);
            }
        };
        show.stdout.on('data', look);
        show.stderr.on('data', look);
        show.once('exit', (code) => reject(new Error(`the desktop show ended (${code}) before its loading did:\n${printed}`)));
    });
}

async function pageLoading(browser, server, sfxBlock) {
    const viewer = await openViewer(browser, server, `scene=5&sfx-block=${sfxBlock}`);
    try {
        await waitForStatus(viewer, (s) => s.phase === 'dialog', 'the form');
        await viewer.page.waitForSelector('#settings button.mirelda-default', { visible: true });
        // The form's resolution: 640 x 360.
        await viewer.page.evaluate(() => {
            for (const select of document.querySelectorAll('#settings select')) {
                const option = [...select.options].find((o) => o.text === '640 x 360 @ 60 Hz');
                if (option) {
                    select.value = option.value;
                    select.dispatchEvent(new Event('change', { bubbles: true }));
                }
            }
        });
        return await seconds(async () => {
            await viewer.page.click('#settings button.mirelda-default');
            await waitForStatus(viewer, (s) => s.phase === 'show', 'the show');
        });
    } finally {
        await viewer.page.close();
    }
}

// The page's frames in `span` seconds of the show, from the frames it
// reports (each frame sets the status's time).
async function pageFrameTime(browser, server, scene) {
    const viewer = await openViewer(browser, server, `nodialog&mute&scene=${scene}&resolution=320x180`);
    try {
        await waitForStatus(viewer, (s) => s.phase === 'show', 'the show');
        return await viewer.page.evaluate(() => new Promise((resolve) => {
            let frames = 0;
            let last = window.mireldaStatus.time;
            const start = performance.now();
            const look = () => {
                if (window.mireldaStatus.time !== last) {
                    frames += 1;
                    last = window.mireldaStatus.time;
                }
                if (performance.now() - start > 4000)
                    resolve((performance.now() - start) / 1000 / Math.max(1, frames));
                else
                    setTimeout(look, 1);
            };
            look();
        }));
    } finally {
        await viewer.page.close();
    }
}

// The renderers to run the page on (default both): node bench/web_viewer_speed.mjs [swiftshader|llvmpipe]...
const renderers = process.argv.slice(2).length ? process.argv.slice(2) : ['llvmpipe', 'swiftshader'];
const server = await startServer(pageFolder());
const x = await startXvfb();
try {
    for (const sfxBlock of [128, 512]) {
        const desktop = await desktopLoading(x.display, sfxBlock);
        console.log(`S = ${sfxBlock}: desktop (llvmpipe, Xvfb) ${desktop.toFixed(1)} s to the end of loading`);
        for (const renderer of renderers) {
            const browser = await launchBrowser(renderer);
            try {
                const page = await pageLoading(browser, server, sfxBlock);
                console.log(`S = ${sfxBlock}: page on ${renderer} ${page.toFixed(1)} s from Offend! to the first ` +
                    `show frame, ratio ${(page / desktop).toFixed(2)}`);
            } finally {
                await browser.close();
            }
        }
    }
    for (const renderer of renderers) {
        const browser = await launchBrowser(renderer);
        try {
            for (const scene of [0, 3]) {
                const frame = await pageFrameTime(browser, server, scene);
                console.log(`scene ${scene} at 320x180: page on ${renderer} ${(frame * 1000).toFixed(0)} ms a frame`);
            }
        } finally {
            await browser.close();
        }
    }
} finally {
    x.stop();
    await server.close();
}

// The page as a viewer meets it, in headless Chromium on Mesa llvmpipe: the
// settings form, "Offend!", the loading bar, the show on the audio clock,
// Space, Escape, the show's end, and addresses it refuses. Every wait is on
// the page's status (window.mireldaStatus) or its elements, with time-outs
// far beyond what a loaded machine needs; nothing is timed.

import assert from 'node:assert/strict';
import path from 'node:path';
import fs from 'node:fs';
import { test } from 'node:test';
import { webSession } from './support/session.mjs';
import { describeViewer, openViewer, waitForStatus } from './support/viewer.mjs';

const session = webSession('viewer', ['llvmpipe']);
const pictures = process.env.MIRELDA_WEB_PICTURES ?? path.join(process.cwd(), 'web-pictures');

// The scenes' start times on the show's timeline.
const sceneStarts = {
    'Logo Vantrel': 0, 'Festrane Graffiti': 12, 'Scale Balls': 35.8321, 'Cube Sausage': 58.6892,
    'Greetings': 81.5463, 'Credits': 92.9749,
};

function picture(name) {
    fs.mkdirSync(pictures, { recursive: true });
    return path.join(pictures, name);
}

// The form's controls as the page shows them, by the dialog's control ids.
function formControls(viewer) {
    return viewer.page.evaluate(() => [...document.querySelectorAll('#settings [data-control-id]')].map((element) => {
        const input = element.matches('input, select, button') ? element : element.querySelector('input, select, button');
        return {
            id: Number(element.dataset.controlId),
            tag: input ? input.tagName.toLowerCase() : element.tagName.toLowerCase(),
            text: element.textContent.trim() || (input?.labels?.[0]?.textContent.trim() ?? ''),
            selected: input && input.tagName === 'SELECT' ? input.options[input.selectedIndex]?.text ?? null : null,
            items: input && input.tagName === 'SELECT' ? [...input.options].map((option) => option.text) : [],
            checked: input && input.type === 'checkbox' ? input.checked : null,
        };
    }));
}

// Picks the item `text` of the list with control id `id`, as a click would.
async function selectItem(viewer, id, text) {
    const list = await viewer.page.$(`#settings select[data-control-id="${id}"], #settings [data-control-id="${id}"] select`);
    const value = await list.evaluate((select, wanted) =>
        [...select.options].find((option) => option.text === wanted).value, text);
    await list.select(value);
}

// Samples of the status every 100 ms of the page's time until `until(status)`
// holds; resolves to them all.
function sampleStatus(viewer, until) {
    return viewer.page.evaluate((source) => new Promise((resolve) => {
        const stop = new Function(`return (${source});`)();
        const samples = [];
        const look = () => {
            const now = { ...window.mireldaStatus };
            samples.push(now);
            if (now.phase === 'error' || now.phase === 'ended' || stop(now))
                resolve(samples);
            else
                setTimeout(look, 100);
        };
        look();
    }), until.toString());
}

// The show time of the last frame and the audio clock's show time now, read
// in one task of the page: the frame took its time from that clock at most
// one frame before.
function frameAndClock(viewer) {
    return viewer.page.evaluate(() => ({
        phase: window.mireldaStatus.phase,
        scene: window.mireldaStatus.scene,
        frameTime: window.mireldaStatus.time,
        heard: window.Module.mireldaAudioClock ? window.Module.mireldaAudioClock() : null,
        audio: window.Module.mireldaAudioState ? window.Module.mireldaAudioState() : 'none',
    }));
}

test('the form, Offend!, the loading bar and the show on the audio clock; Space; Escape', async () => {
    const viewer = await openViewer(session.browsers.llvmpipe, session.server, 'scene=5');
    try {
        // The form, preset by the address (scene=5), the rest as the dialog's defaults.
        await waitForStatus(viewer, (s) => s.phase === 'dialog', 'the form');
        await viewer.page.waitForSelector('#settings [data-control-id]', { visible: true });
        await (await viewer.page.$('#settings')).screenshot({ path: picture('form.png') });
        const controls = await formControls(viewer);
        const report = JSON.stringify(controls, null, 1);
        const selects = controls.filter((control) => control.tag === 'select');
        assert.equal(selects.length, 4, 'four lists: Resolution, FSAA, SFX Buffer, Scene\n' + report);
        const [resolution, fsaa, sfxBuffer, scene] = selects;
        assert.equal(resolution.selected, '1280 x 720 @ 60 Hz', report);
        assert.deepEqual(fsaa.items, ['1x (None)', '4x', '9x', '16x', '25x', '36x'], report);
        assert.equal(fsaa.selected, '36x', report);
        assert.equal(sfxBuffer.selected, '512x512 px', report);
        assert.equal(scene.items.length, 6, report);
        assert.equal(scene.selected, 'Credits', 'scene=5 preset the Scene list\n' + report);
        const mute = controls.find((control) => control.checked !== null);
        assert.ok(mute && mute.text === 'Mute' && mute.checked === false, 'Mute, not ticked\n' + report);
        assert.ok(!controls.some((control) => control.text === 'Record'), 'no Record box in a page\n' + report);
        assert.match(await viewer.page.$eval('#settings', (element) => element.textContent), /Record: not in a browser/);
        assert.equal(await viewer.page.$eval('#settings button.mirelda-default', (button) => button.textContent),
            'Offend!', 'the default button');

        // A smaller picture, then Offend!.
        assert.ok(resolution.items.includes('640 x 360 @ 60 Hz'), report);
        await selectItem(viewer, resolution.id, '640 x 360 @ 60 Hz');
        await viewer.page.click('#settings button.mirelda-default');

        // The loading bar: its frames (each one reports the phase 'loading'
        // with its progress) with the progress rising, until the show.
        const samples = await sampleStatus(viewer, (s) => s.phase === 'show' || s.phase === 'paused');
        const progress = samples.filter((s) => s.phase === 'loading').map((s) => s.progress);
        assert.ok(progress.every((p, i) => i === 0 || p >= progress[i - 1]), 'the progress never goes back');
        assert.ok(new Set(progress).size >= 3, `the progress rose in steps (${[...new Set(progress)].join(', ')})`);
        assert.ok(progress.at(-1) > 0.5, `the progress came near the end (${progress.at(-1)})`);

        // The show's first frames: the chosen scene, at the audio clock's time.
        const first = await waitForStatus(viewer, (s) => s.phase === 'show', 'the show');
        assert.equal(first.scene, 'Credits');
        const start = sceneStarts.Credits;
        let frames = [];
        for (let i = 0; i < 5; ++i) {
            const now = await frameAndClock(viewer);
            frames.push(now);
            await new Promise((resolve) => setTimeout(resolve, 200));
        }
        const described = JSON.stringify(frames) + '\n' + describeViewer(viewer);
        assert.ok(frames.every((f) => f.audio === 'running' && typeof f.heard === 'number'),
            'the sound plays through Web Audio\n' + described);
        // One frame's length: the largest step of the frame times seen.
        const steps = frames.slice(1).map((f, i) => f.frameTime - frames[i].frameTime).filter((d) => d > 0);
        const frameLength = Math.max(0.1, ...steps);
        for (const f of frames) {
            const clock = start + f.heard;
            assert.ok(f.frameTime >= start - 1e-6 && clock - f.frameTime >= -1e-3 && clock - f.frameTime <= frameLength + 0.1,
                `frame at ${f.frameTime.toFixed(3)} s, audio clock at ${clock.toFixed(3)} s: within a frame ` +
                `(${frameLength.toFixed(3)} s)\n` + described);
        }

        // Space holds the clock and the picture's time; Space again goes on.
        await viewer.page.keyboard.press('Space');
        const held = await waitForStatus(viewer, (s) => s.phase === 'paused', 'the pause');
        const heldClock = (await frameAndClock(viewer)).heard;
        await new Promise((resolve) => setTimeout(resolve, 1500));
        const later = await frameAndClock(viewer);
        assert.equal(later.phase, 'paused');
        assert.ok(Math.abs(later.frameTime - held.time) < 1e-9, `the show time holds (${held.time} then ${later.frameTime})`);
        assert.ok(Math.abs(later.heard - heldClock) < 1e-3, `the audio clock holds (${heldClock} then ${later.heard})`);
        await viewer.page.keyboard.press('Space');
        await waitForStatus(viewer, (s) => s.phase === 'show', 'the show again');
        await waitForStatus(viewer, new Function(`return (s) => s.time > ${held.time};`)(), 'time going on');

        // Escape ends the show: the sound stops, the page says so and offers
        // to start again.
        await viewer.page.keyboard.press('Escape');
        const ended = await waitForStatus(viewer, (s) => s.phase === 'ended', 'the end');
        assert.match(ended.message, /The show has ended/);
        const after = await viewer.page.evaluate(() => ({
            audio: window.Module.mireldaAudioContext === undefined ? 'gone' : window.Module.mireldaAudioContext.state,
            fullScreen: document.fullscreenElement !== null,
            again: !document.getElementById('again').hidden,
        }));
        assert.deepEqual(after, { audio: 'gone', fullScreen: false, again: true });
    } finally {
        await viewer.page.close().catch(() => {});
    }
});

test('?nodialog&scene=5&mute: no form, the show from the Credits to its end', async () => {
    const viewer = await openViewer(session.browsers.llvmpipe, session.server, 'nodialog&scene=5&mute&resolution=160x90');
    try {
        const samples = await sampleStatus(viewer, (s) => s.phase === 'ended');
        const phases = [...new Set(samples.map((s) => s.phase))];
        assert.ok(!phases.includes('dialog') && !phases.includes('error'), `phases: ${phases.join(', ')}\n` +
            describeViewer(viewer));
        assert.ok(phases.includes('loading') && phases.includes('show'), `phases: ${phases.join(', ')}`);
        const shown = samples.filter((s) => s.phase === 'show');
        assert.ok(shown.every((s) => s.scene === 'Credits'), 'every frame from the Credits');
        assert.ok(shown[0].time >= sceneStarts.Credits - 1e-3 && shown.at(-1).time <= 101.5,
            `from ${shown[0].time} to ${shown.at(-1).time} s`);
        assert.ok(await viewer.page.$eval('#settings', (element) => element.hidden), 'the form never shows');
    } finally {
        await viewer.page.close().catch(() => {});
    }
});

// Each address with what the page's line must name.
const refused = [
    { query: 'scene=9', names: /scene=9/ },
    { query: 'fsaa=3&nodialog', names: /fsaa=3/ },
    { query: 'sfx-block=100', names: /sfx-block=100/ },
    { query: 'colour=red', names: /colour/ },
    { query: 'mute=loud', names: /mute/ },
];

test('a bad parameter is refused with a message on the page', async (t) => {
    for (const { query, names } of refused) {
        await t.test(query, async () => {
            const viewer = await openViewer(session.browsers.llvmpipe, session.server, query);
            try {
                const now = await waitForStatus(viewer, (s) => s.phase === 'error', 'its error');
                assert.match(now.message, names, describeViewer(viewer));
                const shown = await viewer.page.$eval('#status', (element) => element.textContent);
                assert.equal(shown, now.message, 'the line is on the page');
            } finally {
                await viewer.page.close().catch(() => {});
            }
        });
    }
});

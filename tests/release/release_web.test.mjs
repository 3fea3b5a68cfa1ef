// The web folder as a user downloads it (dist/mirelda-VERSION-web.tar.gz):
// unpacked, served on 127.0.0.1 and opened in headless Chromium on Mesa
// llvmpipe, it shows the settings form and draws a still frame that is the
// desktop build's to the byte.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { desktopOutput, makeScratch } from '../web/support/desktop.mjs';
import { describePageRun, runPage } from '../web/support/page.mjs';
import { webSession } from '../web/support/session.mjs';
import { describeViewer, openViewer, waitForStatus } from '../web/support/viewer.mjs';

const version = process.env.MIRELDA_VERSION;
const tarball = process.env.MIRELDA_RELEASE_TARBALL;
if (!version || !tarball)
    throw new Error('MIRELDA_VERSION and MIRELDA_RELEASE_TARBALL are not set: run the tests through ctest -L release');
if (!fs.existsSync(tarball))
    throw new Error(`${tarball} is missing: scripts/release.sh makes it`);

// Unpacked before the session starts: the page the session serves is the
// tarball's folder.
const unpacked = makeScratch('release');
execFileSync('tar', ['-xzf', tarball, '-C', unpacked.folder]);
const folder = path.join(unpacked.folder, `mirelda-${version}-web`);
process.env.MIRELDA_WEB_PAGE = folder;
const session = webSession('release-page', ['llvmpipe']);
test.after(() => unpacked.remove());

test('the tarball holds one folder with the page and its text', () => {
    assert.deepEqual(fs.readdirSync(unpacked.folder), [`mirelda-${version}-web`]);
    assert.deepEqual(fs.readdirSync(folder).sort(),
        ['README.txt', 'index.html', 'mirelda.js', 'mirelda.wasm', 'page.js']);
    const readme = fs.readFileSync(path.join(folder, 'README.txt'), 'utf8');
    assert.ok(readme.startsWith(`Mirelda ${version} for the web\n`), readme.slice(0, 200));
});

test('the page shows the settings form', async () => {
    const viewer = await openViewer(session.browser, session.server, '');
    try {
        await waitForStatus(viewer, (status) => status.phase === 'dialog', 'the settings form');
        const offend = await viewer.page.$eval('#settings button.mirelda-default', (button) => button.textContent.trim());
        assert.equal(offend, 'Offend!', describeViewer(viewer));
        assert.deepEqual(viewer.errors, [], describeViewer(viewer));
    } finally {
        await viewer.page.close().catch(() => {});
    }
});

test('a still frame is the desktop build\'s, byte for byte', async () => {
    const [time, resolution, fsaa] = [40, '96x54', 4];
    const file = session.scratch.file('desktop.bmp');
    const expected = await desktopOutput(['--headless', '--time', String(time), '--resolution', resolution,
        '--fsaa', String(fsaa), '--screenshot', file], file);
    const run = await runPage(session.browser, session.server, `still=${time}&resolution=${resolution}&fsaa=${fsaa}`);
    assert.equal(run.error, undefined, describePageRun(run));
    assert.ok(run.result.equals(expected), `the page's still differs from the desktop's\n${describePageRun(run)}`);
});

// What the page reports instead of a result: one line in window.mireldaError
// for a query it cannot run, and for a row that does not compile in the
// browser a failure that names the row and the line of its file.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { describePageRun, runPage } from './support/page.mjs';
import { webSession } from './support/session.mjs';

const session = webSession('errors');

function assertOneLineError(run, names) {
    const report = describePageRun(run);
    assert.equal(run.result, undefined, 'no result\n' + report);
    assert.equal(typeof run.error, 'string', 'window.mireldaError is set\n' + report);
    assert.ok(run.error.trim() !== '' && !run.error.trim().includes('\n'), 'one line\n' + report);
    assert.match(run.error, names, 'the line names what was wrong\n' + report);
}

// Each query with what its error line must name: the page's parameter or the
// program's flag it becomes.
const wrongQueries = [
    { query: 'still=102&resolution=160x90&fsaa=1', names: /still|--time/ },
    { query: 'still=soon&resolution=160x90&fsaa=1', names: /still|--time/ },
    { query: 'still=1&resolution=big&fsaa=1', names: /resolution/ },
    { query: 'still=1&resolution=160x90&fsaa=3', names: /fsaa/ },
    { query: 'audio-blocks=0-1&sfx-block=100', names: /sfx-block/ },
    { query: 'audio-blocks=loud&sfx-block=128', names: /audio-blocks|MIRELDA_SFX_BLOCKS/ },
    { query: 'still=1&resolution=160x90&fsaa=1&colour=red', names: /colour/ },
    { query: 'still=1&resolution=160x90&fsaa=1&audio-blocks=0-1', names: /still|audio-blocks|--screenshot|--export-audio/ },
];

test('a wrong query parameter gives one error line and no result', async (t) => {
    for (const { query, names } of wrongQueries)
        await t.test(query, async () => assertOneLineError(await runPage(session.browser, session.server, query), names));
});

// Replaces the line whose code is `marker` (comments aside) in the text the
// page gives WebGL with an #error directive, so that the row holding it
// fails to compile in the browser; the rest of the text keeps its lines.
function breakLineInBrowser(marker) {
    const original = WebGL2RenderingContext.prototype.shaderSource;
    WebGL2RenderingContext.prototype.shaderSource = function (shader, source) {
        const lines = String(source).split('\n');
        const at = lines.findIndex((line) => line.split('//')[0].trim() === marker);
        if (at >= 0) {
            lines[at] = '#error this line was broken by the web test';
            console.log(`(web test) broke line ${at + 1} of a row's text`);
        }
        return original.call(this, shader, lines.join('\n'));
    };
}

test('a row that fails to compile in the browser is named with the line of its file', async () => {
    const file = 'scenes/scale_balls.frag', marker = 'float nBeats, iScale;';
    const shaders = process.env.MIRELDA_SHADER_DIR;
    assert.ok(shaders, 'MIRELDA_SHADER_DIR is set by ctest');
    const fileLine = fs.readFileSync(path.join(shaders, file), 'utf8').split('\n')
        .findIndex((line) => line.split('//')[0].trim() === marker) + 1;
    assert.ok(fileLine > 0, `${file} has the line "${marker}"`);

    // Scale Balls at 40 s draws with the broken row.
    const run = await runPage(session.browser, session.server, 'still=40&resolution=160x90&fsaa=1',
        (page) => page.evaluateOnNewDocument(breakLineInBrowser, marker));
    const report = describePageRun(run, 400);
    assert.ok(run.console.some((line) => line.startsWith('(web test) broke line')),
        `no row's text in the browser has the line "${marker}"\n` + report);
    assertOneLineError(run, /./);
    // The compiler's log as the program prints it: "row N (name):" and the
    // location in the file, "scenes/scale_balls.frag:LINE".
    assert.match(report, /\brow \d+ \(/, 'the failure names the row\n' + report);
    assert.match(report, new RegExp(`${file.replace('.', '\\.')}[:(]${fileLine}\\b`),
        `the failure names ${file}:${fileLine}\n` + report);
});

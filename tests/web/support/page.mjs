// The page in build-web/ served on 127.0.0.1 and opened in the system's
// chromium (headless, WebGL2 on a software renderer) through puppeteer-core;
// a run of the page is one offline render: its result (the bytes the desktop
// build writes), or its one-line error, and what it printed on the console.

import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// puppeteer-core is installed by tests/web/install_modules.sh into a folder
// of the build (MIRELDA_WEB_TEST_MODULES), not next to these files.
function loadPuppeteer() {
    const modules = process.env.MIRELDA_WEB_TEST_MODULES;
    if (!modules)
        throw new Error('MIRELDA_WEB_TEST_MODULES is not set: run the tests through ctest -L web');
    return createRequire(path.resolve(modules, 'node_modules', 'noop.js'))('puppeteer-core');
}

export function pageFolder() {
    const folder = process.env.MIRELDA_WEB_PAGE;
    if (!folder)
        throw new Error('MIRELDA_WEB_PAGE is not set: run the tests through ctest -L web');
    if (!fs.existsSync(path.join(folder, 'index.html')))
        throw new Error(`${folder}/index.html is missing: scripts/build_web.sh makes it`);
    return folder;
}

const contentTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.json': 'application/json',
    '.css': 'text/css',
};

// Serves `folder` read-only on 127.0.0.1 at a port the system picks (a free
// one). Resolves to { url, close }.
export function startServer(folder) {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        const file = path.resolve(root, '.' + (name.endsWith('/') ? name + 'index.html' : name));
        if (request.method !== 'GET' || (file !== root && !file.startsWith(root + path.sep))) {
            response.writeHead(404).end();
            return;
        }
        fs.readFile(file, (error, bytes) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, {
                'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream',
                'Cache-Control': 'no-store',
            });
            response.end(bytes);
        });
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            resolve({
                url: `http://127.0.0.1:${port}`,
                close: () => new Promise((done) => {
                    server.closeAllConnections();
                    server.close(() => done());
                }),
            });
        });
    });
}

// The two renderers the page is run on, each Chromium's ANGLE over another
// GL: SwiftShader, Chromium's own software renderer, what a browser without
// a usable GPU falls back to; and this machine's Mesa llvmpipe through EGL,
// the same driver as the desktop build's (its sin, its rounding), so that
// the page's pictures and samples can be held to the desktop's bytes.
export const renderers = {
    swiftshader: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'],
    llvmpipe: ['--ignore-gpu-blocklist', '--use-angle=gl-egl'],
};

// Chromium headless with WebGL2 on `renderer` (a key of renderers). Over a
// pipe, so that the browser goes with this process even when it is killed
// (a ctest time-out).
export async function launchBrowser(renderer) {
    if (!renderers[renderer])
        throw new Error(`no renderer "${renderer}": ${Object.keys(renderers).join(', ')}`);
    const puppeteer = loadPuppeteer();
    return puppeteer.launch({
        executablePath: process.env.MIRELDA_CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        pipe: true,
        // A row's compile or a heavy frame keeps the page's thread busy for a
        // long while on a loaded machine: no protocol call is cut short.
        protocolTimeout: 0,
        args: ['--no-sandbox', ...renderers[renderer], '--autoplay-policy=no-user-gesture-required'],
    });
}

// The name of the GL renderer under a browser's WebGL2, as the page sees it
// (to show that a run used the renderer it asked for).
export async function webglRenderer(browser) {
    const page = await browser.newPage();
    try {
        return await page.evaluate(() => {
            const gl = document.createElement('canvas').getContext('webgl2');
            if (!gl)
                return 'no WebGL2';
            const names = gl.getExtension('WEBGL_debug_renderer_info');
            return String(gl.getParameter(names ? names.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
        });
    } finally {
        await page.close().catch(() => {});
    }
}

// The longest a page may take for one render before the test gives up and
// shows what the page printed. It is not a speed limit: a 160x90 still takes
// seconds, a stretch of the soundtrack a minute; this allows for compiling
// every row on a loaded two-core machine with a cold shader cache. The ctest
// time-out covers a whole file of such runs.
const renderLimitMs = 40 * 60 * 1000;

// Opens index.html?`query` in a page of its own, waits until the page sets
// window.mireldaResult or window.mireldaError, and closes the page.
// `beforeLoad(page)` may change the page before its scripts run.
// Resolves to { query, result (a Buffer) or error (a string), console (lines) }.
export async function runPage(browser, server, query, beforeLoad) {
    const page = await browser.newPage();
    const run = { query, console: [] };
    try {
        page.setDefaultTimeout(renderLimitMs);
        page.on('console', (message) => run.console.push(message.text()));
        let failed;
        const crashed = new Promise((_, reject) => { failed = reject; });
        crashed.catch(() => {});
        // An exception the page leaves uncaught ends the wait unless the page
        // set its result or error line by then (its own error handler runs
        // in the same task as the throw, before this looks).
        page.on('pageerror', async (error) => {
            run.console.push(`(uncaught) ${error.message}`);
            const settled = await page.evaluate(() => window.mireldaResult !== undefined ||
                window.mireldaError !== undefined).catch(() => false);
            if (!settled)
                failed(new Error(`the page threw and set neither window.mireldaResult nor window.mireldaError: ${error.message}`));
        });
        page.on('error', (error) => failed(new Error(`the page crashed: ${error.message}`)));
        if (beforeLoad)
            await beforeLoad(page);
        await Promise.race([page.goto(`${server.url}/index.html?${query}`, { waitUntil: 'load' }), crashed]);
        await Promise.race([
            page.waitForFunction(() => window.mireldaResult !== undefined || window.mireldaError !== undefined,
                { polling: 250, timeout: renderLimitMs }),
            crashed,
        ]);
        const state = await page.evaluate(() => ({
            error: window.mireldaError,
            resultType: typeof window.mireldaResult,
            resultLength: typeof window.mireldaResult === 'string' ? window.mireldaResult.length : 0,
        }));
        if (state.error !== undefined) {
            run.error = String(state.error);
            return run;
        }
        if (state.resultType !== 'string')
            throw new Error(`window.mireldaResult is a ${state.resultType}, not a base64 string`);
        // In slices: a soundtrack is tens of megabytes of base64.
        const slice = 4 << 20;
        const parts = [];
        for (let at = 0; at < state.resultLength; at += slice)
            parts.push(await page.evaluate((from, count) => window.mireldaResult.slice(from, from + count), at, slice));
        run.result = Buffer.from(parts.join(''), 'base64');
        return run;
    } catch (error) {
        error.message += '\n' + describePageRun(run);
        throw error;
    } finally {
        await page.close().catch(() => {});
    }
}

// What a failed check shows of a run: the query, the page's error line and
// the last of what it printed (a compiler log names the row and the line of
// its file there).
export function describePageRun(run, lines = 80) {
    const printed = run.console.slice(-lines);
    return `page index.html?${run.query}\n` +
        (run.error !== undefined ? `window.mireldaError: ${run.error}\n` : '') +
        `--- the page's console (last ${printed.length} of ${run.console.length} lines):\n` + printed.join('\n');
}

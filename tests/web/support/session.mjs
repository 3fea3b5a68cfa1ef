// What every web test file shares: the page served, a browser on each of
// `rendererNames` (session.browsers[name]), a scratch folder; all go when the
// file's tests are done, passed or failed. The renderer each browser really
// got is printed, and a browser whose WebGL2 runs on another one fails.

import { after, before } from 'node:test';
import { makeScratch } from './desktop.mjs';
import { launchBrowser, pageFolder, startServer, webglRenderer } from './page.mjs';

export function webSession(what, rendererNames = ['swiftshader']) {
    const session = { browsers: {} };
    before(async () => {
        session.scratch = makeScratch(what);
        session.server = await startServer(pageFolder());
        for (const name of rendererNames) {
            const browser = await launchBrowser(name);
            session.browsers[name] = browser;
            const got = await webglRenderer(browser);
            console.log(`${name}: WebGL2 on ${got}`);
            if (!got.toLowerCase().includes(name))
                throw new Error(`asked Chromium for WebGL2 on ${name}, got ${got}`);
        }
        session.browser = session.browsers[rendererNames[0]];
    });
    after(async () => {
        for (const browser of Object.values(session.browsers))
            await browser.close().catch(() => {});
        await session.server?.close();
        session.scratch?.remove();
    });
    return session;
}

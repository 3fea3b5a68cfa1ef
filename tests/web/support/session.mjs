// What every web test file shares: the page served, one browser, a scratch
// folder; all three go when the file's tests are done, passed or failed.

import { after, before } from 'node:test';
import { makeScratch } from './desktop.mjs';
import { launchBrowser, pageFolder, startServer } from './page.mjs';

export function webSession(what) {
    const session = {};
    before(async () => {
        session.scratch = makeScratch(what);
        session.server = await startServer(pageFolder());
        session.browser = await launchBrowser();
    });
    after(async () => {
        await session.browser?.close().catch(() => {});
        await session.server?.close();
        session.scratch?.remove();
    });
    return session;
}

// The page as a viewer meets it: opened and kept open while a test clicks,
// presses keys and watches window.mireldaStatus.


// The longest a test waits for the page to reach a state. Not a speed
// limit: loading compiles every row and renders the whole soundtrack, which
// takes a minute or two here and more on a loaded machine with a cold
// shader cache.
export const waitLimitMs = 20 * 60 * 1000;

// Opens index.html?`query` in a page of its own. Resolves to
// { page, console (the lines printed so far, kept current), errors }.
export async function openViewer(browser, server, query) {
    const page = await browser.newPage();
    page.setDefaultTimeout(waitLimitMs);
    const viewer = { page, query, console: [], errors: [] };
    page.on('console', (message) => viewer.console.push(message.text()));
    page.on('pageerror', (error) => viewer.errors.push(error.message));
    await page.goto(`${server.url}/index.html${query ? '?' + query : ''}`, { waitUntil: 'load' });
    return viewer;
}

export function status(viewer) {
    return viewer.page.evaluate(() => ({ ...window.mireldaStatus }));
}

// Waits until `condition(status)` (a function run in the page, given
// window.mireldaStatus) holds; the page reporting an error or the end of the
// program first fails. Resolves to the status then.
export async function waitForStatus(viewer, condition, what) {
    try {
        await viewer.page.waitForFunction(
            `window.mireldaStatus && (['error', 'ended'].includes(window.mireldaStatus.phase) || ` +
            `(${condition})(window.mireldaStatus))`,
            { polling: 100, timeout: waitLimitMs });
    } catch (error) {
        throw new Error(`the page never got to ${what}: ${error.message}\n` + describeViewer(viewer));
    }
    const now = await status(viewer);
    if (!condition(now))
        throw new Error(`the page got to "${now.phase}" while waiting for ${what}: ${now.message}\n` +
            describeViewer(viewer));
    return now;
}

// What a failed check shows: the address, the page's uncaught errors and the
// last of what it printed.
export function describeViewer(viewer, lines = 60) {
    const printed = viewer.console.slice(-lines);
    return `page index.html?${viewer.query}\n` +
        (viewer.errors.length ? `--- uncaught:\n${viewer.errors.join('\n')}\n` : '') +
        `--- the page's console (last ${printed.length} of ${viewer.console.length} lines):\n` + printed.join('\n');
}

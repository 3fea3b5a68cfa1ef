// The Linux build of the same tree (MIRELDA_EXECUTABLE): the outputs the
// page's are compared with. And a scratch folder per test file.

import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function desktopExecutable() {
    const file = process.env.MIRELDA_EXECUTABLE;
    if (!file)
        throw new Error('MIRELDA_EXECUTABLE is not set: run the tests through ctest -L web');
    return file;
}

// Runs the desktop build with `args` and the environment plus `env`.
// Resolves to { exitCode, out, err } whatever the exit code.
export function runDesktop(args, env = {}) {
    return new Promise((resolve) => {
        execFile(desktopExecutable(), args, { env: { ...process.env, ...env }, maxBuffer: 64 << 20 },
            (error, out, err) => resolve({ exitCode: error ? (error.code ?? -1) : 0, out, err }));
    });
}

export function describeDesktopRun(args, run) {
    return `mirelda ${args.join(' ')}: exit ${run.exitCode}\n--- stdout:\n${run.out}\n--- stderr:\n${run.err}`;
}

// Runs the desktop build and returns the file it wrote at `file`, failing
// with its output when it did not exit 0.
export async function desktopOutput(args, file, env = {}) {
    const run = await runDesktop(args, env);
    if (run.exitCode !== 0 || !fs.existsSync(file))
        throw new Error('the desktop build failed\n' + describeDesktopRun(args, run));
    return fs.readFileSync(file);
}

// A folder of the test file's own under the system's temporary folder;
// remove() takes it away with all it holds. So does a SIGINT or SIGTERM (a
// ctest time-out, Ctrl+C), which ends the process before any after() hook.
export function makeScratch(what) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), `mirelda-web-${what}-`));
    const remove = () => fs.rmSync(folder, { recursive: true, force: true });
    const onSignal = (signal) => {
        remove();
        process.kill(process.pid, signal);
    };
    process.once('SIGINT', onSignal);
    process.once('SIGTERM', onSignal);
    return {
        folder,
        file: (name) => path.join(folder, name),
        remove: () => {
            process.off('SIGINT', onSignal);
            process.off('SIGTERM', onSignal);
            remove();
        },
    };
}

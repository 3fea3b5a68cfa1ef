// The page of the browser build. Its address says what the program does:
//
//   index.html?still=T&resolution=WxH&fsaa=N
//       one still frame at show time T, as the desktop's
//       --headless --time T --resolution WxH --fsaa N --screenshot /out.bmp
//   index.html?audio-blocks=A-B&sfx-block=S
//       the soundtrack with only blocks A to B rendered, as the desktop's
//       MIRELDA_SFX_BLOCKS=A-B --headless --sfx-block S --export-audio /out.raw
//   index.html[?resolution=WxH&fsaa=N]
//       the show in the page, without sound (the browser build has no
//       audio output yet: it runs on the system clock)
//
// When a render is done, window.mireldaResult holds the base64 of the file
// the program wrote (byte for byte what the desktop writes); when it failed,
// window.mireldaError holds one line: the program's own "mirelda: ..." line,
// or the page's when the browser lacks what the show needs.
'use strict';

(function () {
    const address = new URLSearchParams(window.location.search);
    const statusLine = document.getElementById('status');
    const canvas = document.getElementById('canvas');

    function say(text) {
        statusLine.textContent = text;
    }

    function fail(line) {
        window.mireldaError = line;
        say(line);
    }

    // The parameters each kind of run takes.
    const parametersOf = {
        still: ['still', 'resolution', 'fsaa'],
        'audio-blocks': ['audio-blocks', 'sfx-block'],
        show: ['resolution', 'fsaa'],
    };

    // The page's one line for an address it cannot run, or null. The values
    // themselves are checked by the program, as its flags.
    function addressFault() {
        if (address.has('still') && address.has('audio-blocks'))
            return 'mirelda: the page takes either still= or audio-blocks=, not both';
        const kind = address.has('still') ? 'still' : address.has('audio-blocks') ? 'audio-blocks' : 'show';
        const taken = parametersOf[kind];
        for (const name of address.keys()) {
            if (!taken.includes(name))
                return 'mirelda: unknown page parameter "' + name + '" (' +
                    (kind === 'show' ? 'the show' : kind + '=') + ' takes ' + taken.join(', ') + ')';
        }
        return null;
    }

    // The run the address asks for: the command line, the environment and
    // the file the program leaves in the in-memory file system.
    function runFromAddress() {
        const sized = [];
        if (address.has('resolution'))
            sized.push('--resolution', address.get('resolution'));
        if (address.has('fsaa'))
            sized.push('--fsaa', address.get('fsaa'));
        if (address.has('still'))
            return {
                what: 'still frame at ' + address.get('still') + ' s',
                args: ['--headless', '--time', address.get('still')].concat(sized, ['--screenshot', '/out.bmp']),
                environment: {},
                output: '/out.bmp',
            };
        if (address.has('audio-blocks')) {
            const args = ['--headless'];
            if (address.has('sfx-block'))
                args.push('--sfx-block', address.get('sfx-block'));
            return {
                what: 'soundtrack blocks ' + address.get('audio-blocks'),
                args: args.concat(['--export-audio', '/out.raw']),
                environment: {MIRELDA_SFX_BLOCKS: address.get('audio-blocks')},
                output: '/out.raw',
            };
        }
        return {
            what: 'the show',
            args: ['--windowed', '--no-dialog', '--no-sound'].concat(sized),
            environment: {},
            output: null,
        };
    }

    // What the browser lacks of what the show needs, as the page's one line;
    // null when nothing is missing. Every render target of the show is 8-bit
    // RGBA, so WebGL2 alone is enough.
    function missingFeature() {
        const probe = document.createElement('canvas');
        if (!probe.getContext('webgl2'))
            return 'mirelda: this browser has no WebGL2, which the show needs';
        return null;
    }

    function base64(bytes) {
        let text = '';
        const piece = 0x8000;
        for (let at = 0; at < bytes.length; at += piece)
            text += String.fromCharCode.apply(null, bytes.subarray(at, at + piece));
        return window.btoa(text);
    }

    const fault = addressFault() || missingFeature();
    if (fault) {
        fail(fault);
        return;
    }
    const run = runFromAddress();

    // The program's last own line ("mirelda: ..."), on standard error or,
    // for a few early checks, on standard output.
    let programLine = null;
    function keepProgramLine(line) {
        if (line.startsWith('mirelda: '))
            programLine = line;
    }

    function finished(code) {
        if (code !== 0) {
            fail(programLine || 'mirelda: the program ended with exit code ' + code);
            return;
        }
        if (!run.output) {
            say('The show has ended.');
            return;
        }
        let bytes;
        try {
            bytes = window.Module.FS.readFile(run.output);
        } catch (error) {
            fail('mirelda: the program wrote no ' + run.output);
            return;
        }
        window.mireldaResult = base64(bytes);
        say('Done: ' + run.what + ', ' + bytes.length + ' bytes.');
    }

    window.Module = {
        canvas: canvas,
        print: function (line) {
            console.log(line);
            keepProgramLine(line);
        },
        printErr: function (line) {
            console.error(line);
            keepProgramLine(line);
        },
        onExit: finished,
        onAbort: function (what) {
            fail(programLine || 'mirelda: the program stopped: ' + String(what).split('\n')[0]);
        },
        // The environment is read when the runtime starts, before main.
        preRun: [function () {
            Object.assign(window.Module.ENV, run.environment);
        }],
        onRuntimeInitialized: function () {
            say('Running: ' + run.what + ' (mirelda ' + run.args.join(' ') + ')');
            window.Module.callMain(run.args);
        },
    };

    say('Loading: ' + run.what);
    const script = document.createElement('script');
    script.src = 'mirelda.js';
    script.onerror = function () {
        fail('mirelda: the page could not load mirelda.js');
    };
    document.body.appendChild(script);
})();

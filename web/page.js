// The page of the browser build. Its address says what the program does:
//
//   index.html[?scene=N&fsaa=N&sfx-block=S&resolution=WxH&mute&nodialog]
//       the show: the settings form first (the parameters preset it), then
//       the loading bar and the show with its sound (Web Audio). With
//       nodialog it starts at once with the parameters and the defaults.
//   index.html?still=T&resolution=WxH&fsaa=N
//       one still frame at show time T, as the desktop's
//       --headless --time T --resolution WxH --fsaa N --screenshot /out.bmp
//   index.html?audio-blocks=A-B&sfx-block=S
//       the soundtrack with only blocks A to B rendered, as the desktop's
//       MIRELDA_SFX_BLOCKS=A-B --headless --sfx-block S --export-audio /out.raw
//
// What the page is doing is kept in window.mireldaStatus:
//   {phase: 'dialog' | 'loading' | 'show' | 'paused' | 'ended' | 'error',
//    progress (the loading bar's, 0 to 1), time (the show time of the last
//    frame, in seconds), scene (its name), message (the page's line)}.
// When an offline render is done, window.mireldaResult holds the base64 of
// the file the program wrote (byte for byte what the desktop writes); when a
// run failed, window.mireldaError holds one line: the program's own
// "mirelda: ..." line, or the page's when the address or the browser lacks
// what the show needs.
'use strict';

(function () {
    const address = new URLSearchParams(window.location.search);
    const statusLine = document.getElementById('status');
    const stage = document.getElementById('stage');
    const canvas = document.getElementById('canvas');
    const again = document.getElementById('again');

    window.mireldaStatus = {phase: 'loading', progress: 0, time: 0, scene: '', message: ''};

    function setStatus(fields) {
        Object.assign(window.mireldaStatus, fields);
        if (fields.message !== undefined)
            statusLine.textContent = fields.message;
    }

    function say(text) {
        setStatus({message: text});
    }

    function fail(line) {
        window.mireldaError = line;
        setStatus({phase: 'error', message: line});
    }

    // For the show, the program flag each page parameter becomes (a flag
    // without a value for the switches); the parameters each kind of run
    // takes.
    const showFlags = {
        scene: '--scene',
        fsaa: '--fsaa',
        'sfx-block': '--sfx-block',
        resolution: '--resolution',
        mute: '--mute',
        nodialog: '--no-dialog',
    };
    const parametersOf = {
        still: ['still', 'resolution', 'fsaa'],
        'audio-blocks': ['audio-blocks', 'sfx-block'],
        show: Object.keys(showFlags),
    };
    const switches = ['mute', 'nodialog'];

    // The page's one line for an address it cannot run, or null. The values
    // themselves are checked by the program, as its flags.
    function addressFault() {
        if (address.has('still') && address.has('audio-blocks'))
            return 'mirelda: the page takes either still= or audio-blocks=, not both';
        const kind = address.has('still') ? 'still' : address.has('audio-blocks') ? 'audio-blocks' : 'show';
        const taken = parametersOf[kind];
        for (const [name, value] of address.entries()) {
            if (!taken.includes(name))
                return 'mirelda: unknown page parameter "' + name + '" (' +
                    (kind === 'show' ? 'the show' : kind + '=') + ' takes ' + taken.join(', ') + ')';
            if (address.getAll(name).length > 1)
                return 'mirelda: the page parameter "' + name + '" is given twice';
            if (switches.includes(name) && !['', '1', 'true'].includes(value))
                return 'mirelda: the page parameter "' + name + '" takes no value (or 1), got "' + value + '"';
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
        // A page cannot switch the display: the show is a canvas of the
        // chosen size (windowed), shown on the whole screen through the
        // Fullscreen API when the browser lets it.
        const args = ['--windowed'];
        for (const [name, value] of address.entries()) {
            args.push(showFlags[name]);
            if (!switches.includes(name))
                args.push(value);
        }
        return {what: 'the show', args: args, environment: {}, output: null, show: true};
    }

    // The program's line about a flag, told with the page parameter the flag
    // came from ("--scene: ..." becomes "scene=9: ...").
    function inPageTerms(line) {
        for (const [name, flag] of Object.entries(showFlags)) {
            if (address.has(name) && line.includes(flag + ':'))
                return line.replace(flag + ':', name + '=' + address.get(name) + ':');
        }
        return line;
    }

    // What the browser lacks of what the show needs, as the page's one line;
    // null when nothing is missing. Every render target of the show, the
    // soundtrack's included, is 8-bit RGBA (the synthesizer packs each
    // 16-bit sample into two bytes), so WebGL2 alone is enough.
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

    // The sound and the full screen of the show. The audio context is made
    // in the click on "Offend!" (the user's gesture, which lets a page start
    // its sound), or at once when the show starts without the form; the
    // program's audio output takes it (platform/web/audio_device.cpp).
    function makeAudioContext() {
        if (window.Module.mireldaAudioContext)
            return;
        let context = null;
        try {
            context = window.Module.mireldaNewAudioContext();
        } catch (error) {
            console.warn('mirelda: no audio context: ' + error.message);
        }
        if (!context)
            return;
        window.Module.mireldaAudioContext = context;
        context.resume().catch(function () {});
    }

    function stopSound() {
        const context = window.Module.mireldaAudioContext;
        window.Module.mireldaAudioContext = undefined;
        if (context && context.state !== 'closed')
            context.close().catch(function () {});
    }

    function leaveFullScreen() {
        if (document.fullscreenElement)
            document.exitFullscreen().catch(function () {});
    }

    let showRunning = false;
    if (run.show) {
        window.addEventListener('mirelda-offend', function () {
            makeAudioContext();
            if (stage.requestFullscreen)
                stage.requestFullscreen().catch(function () {});
        });
        // The browser leaves full screen on Escape itself, and the show's
        // keys never see that press: leaving full screen while the show runs
        // ends it, as Escape does.
        document.addEventListener('fullscreenchange', function () {
            if (!document.fullscreenElement && showRunning)
                window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', code: 'Escape'}));
        });
        again.addEventListener('click', function () {
            window.location.reload();
        });
    }

    // The program's last own line ("mirelda: ..."), on standard error or,
    // for a few early checks, on standard output.
    let programLine = null;
    function keepProgramLine(line) {
        if (line.startsWith('mirelda: '))
            programLine = line;
    }

    function finished(code) {
        showRunning = false;
        if (run.show) {
            leaveFullScreen();
            stopSound();
        }
        if (code !== 0) {
            fail(inPageTerms(programLine || 'mirelda: the program ended with exit code ' + code));
            return;
        }
        if (!run.output) {
            setStatus({phase: 'ended', message: 'The show has ended.'});
            canvas.style.display = 'none';
            again.hidden = false;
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
            showRunning = false;
            if (run.show) {
                leaveFullScreen();
                stopSound();
            }
            fail(programLine || 'mirelda: the program stopped: ' + String(what).split('\n')[0]);
        },
        // The program tells what it does (platform/web/show_status.cpp and
        // dialog_window.cpp).
        mireldaSetStatus: function (fields) {
            if (fields.phase === 'loading' || fields.phase === 'show' || fields.phase === 'paused')
                showRunning = run.show;
            if (fields.phase === 'dialog')
                say('Choose the settings, then press "Offend!".');
            else if (fields.phase === 'loading' && window.mireldaStatus.phase !== 'loading')
                say('Loading…');
            else if (fields.phase === 'show' && window.mireldaStatus.phase !== 'show')
                say('Enter: debug view. Space: pause. Escape or the right button: end the show.');
            else if (fields.phase === 'paused' && window.mireldaStatus.phase !== 'paused')
                say('Paused: Space resumes.');
            setStatus(fields);
        },
        // The environment is read when the runtime starts, before main.
        preRun: [function () {
            Object.assign(window.Module.ENV, run.environment);
        }],
        onRuntimeInitialized: function () {
            say('Running: ' + run.what + ' (mirelda ' + run.args.join(' ') + ')');
            if (run.show && address.has('nodialog'))
                makeAudioContext();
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

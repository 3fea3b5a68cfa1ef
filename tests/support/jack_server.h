#pragma once

#include <string>
#include <sys/types.h>

// A JACK server of its own for MIDI tests and benchmarks: jackd with the
// dummy back end (no sound card needed), under a name no other run uses.
// Starting it points JACK_DEFAULT_SERVER at it, so every JACK client of the
// process (RtMidi's included) talks to it.
struct JackServer {
    pid_t pid = -1;
    std::string name;
};

// Whether the jackd program is installed.
bool jackdInstalled();

// Starts the server and waits until it takes clients. Returns false with a
// reason in `error` when it does not come up. `periodFrames` at 48 kHz sets
// the process cycle: 1024 frames (21 ms) spares the CPU, 256 (5.3 ms) for
// latency.
bool startJackServer(JackServer& server, std::string& error, int periodFrames = 1024);

// Stops the server and waits for it to end.
void stopJackServer(JackServer& server);

#pragma once

#include <string>
#include <sys/types.h>

// A PulseAudio server of a test's own: the pulseaudio daemon with a null sink
// (no sound card needed), its socket, state and runtime files in a folder of
// the test's, reached only by programs given `environment`.
struct PulseServer {
    pid_t pid = -1;
    std::string folder;
    std::string environment; // "PULSE_SERVER=unix:<its socket>"
};

// Whether the pulseaudio program is installed.
bool pulseaudioInstalled();

// Starts the server in `folder` (made if missing) and waits until its socket
// takes connections. Returns false with a reason in `error` otherwise.
bool startPulseServer(PulseServer& server, const std::string& folder, std::string& error);

// Stops the server and waits for it to end.
void stopPulseServer(PulseServer& server);

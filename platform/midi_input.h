#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The two supported control surfaces, found by the device name of their MIDI
// ports: an Akai "APC40 mkII" and a KORG "nanoKONTROL2". Every short message
// either sends is printed as one line; some control changes also set values
// in [0, 1] that the debug view shows.

// Opens, on every MIDI system the program can reach (ALSA sequencer, JACK),
// the input ports of the two devices with a callback each and starts them,
// then their output ports, which are never written to. Without any MIDI input
// port nothing is opened. A MIDI system that is missing or fails counts as
// having no ports and prints nothing. Registers closeMidiDevices with
// leaveDemo. The last step of the loading phase.
void openMidiDevices();

// Closes every port openMidiDevices opened. Safe to call at any time.
void closeMidiDevices();

// How many input and output ports are open now.
int openMidiInputCount();
int openMidiOutputCount();

// A device's controls: 16 faders and 16 dials. Each slot packs the value as
// received (0..127) in its low 8 bits and, above, the number of the move that
// set it (0: never moved), so a reader can tell which device moved a control
// last. Written on the MIDI thread, read on the main thread.
struct MidiControls {
    std::array<std::atomic<uint64_t>, 16> faders{};
    std::array<std::atomic<uint64_t>, 16> dials{};
};
extern MidiControls apc40Controls;
extern MidiControls nanoKontrol2Controls;

// A slot's value in [0, 1]: the received value / 127.
double controlValue(const std::atomic<uint64_t>& slot);

// Fader or dial k (0..15) as shown: the value from whichever device moved it
// last, 0 when neither has.
double midiFader(int k);
double midiDial(int k);

#pragma once

#include <cstdint>
#include <string_view>

// What the MIDI backends (platform/<system>/midi_input.cpp) share, for
// platform files only: which devices are supported, what a short message
// from one of them does, and how many ports are open. The rest of
// platform/midi_input.h (the slots, controlValue, midiFader, midiDial, the
// open counts) is answered here too.

// The two control surfaces, by the device name their ports carry.
enum class MidiDevice { none, apc40, nanoKontrol2 };

// The device named `device`: the names "APC40 mkII" and "nanoKONTROL2",
// compared exactly and whole (letter case, blanks and all); none for any
// other name.
MidiDevice supportedMidiDevice(std::string_view device);

// The name of a supported device ("APC40 mkII" or "nanoKONTROL2").
std::string_view midiDeviceName(MidiDevice device);

// A short message from `device` as the 32-bit value of a Windows MIM_DATA
// message (status byte lowest, then the data bytes, byte 3 normally 0) and
// its time in milliseconds since the port started: prints its line and
// stores what a control change sets. Called on the MIDI system's thread.
void handleShortMidiMessage(MidiDevice device, uint32_t message, uint32_t milliseconds);

// Ports open now, kept by the backend (what openMidiInputCount and
// openMidiOutputCount report).
extern int openMidiInputs;
extern int openMidiOutputs;

// MIDI in a browser: no ports are opened (nothing is printed about it); the
// faders and dials stay at 0 (platform/midi_messages.cpp).

#include "platform/midi_input.h"

void openMidiDevices()
{
}

void closeMidiDevices()
{
}

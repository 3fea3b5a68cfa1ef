/*
 * Opens no MIDI devices: openMidiDevices here does nothing.
 */
#include "platform/midi_input.h"

void openMidiDevices()
{
}

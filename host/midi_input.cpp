/*
 * Defines openMidiDevices with an empty body, so calling it opens nothing.
 */
#include "host/midi_input.h"

void openMidiDevices()
{
}

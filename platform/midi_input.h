#pragma once

// Opens the MIDI ports of the two supported control surfaces (the last step
// of the loading phase). Opens nothing yet.
void openMidiDevices();

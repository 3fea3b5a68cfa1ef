#pragma once

// Keeps the chatter of the system libraries off standard error, so that a run
// prints only the program's own messages: ALSA's lines about a missing sound
// card (while SDL looks for an audio output, and while MIDI looks for a
// sequencer), JACK's lines about a server that does not run, and SDL's own
// log. What goes wrong there reaches the program through the calls' results
// anyway. Safe to call more than once.
void quietLibraryMessages();

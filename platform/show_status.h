#pragma once

// What the show is doing, told to whoever watches from outside the program:
// a web page's status object (platform/web); nothing on the desktop, where
// the window and the console say it. Called after every loading-bar frame and
// every show frame.

enum class ShowPhase {
    loading, // the loading bar: `progress` from 0 to 1
    show,    // a show frame at `time`
    paused,  // the show held by Space at `time`
};

// `scene` is the name of the scene at `time` (null while loading).
void reportShowStatus(ShowPhase phase, double progress, double time, const char* scene);

// Whether the show can be recorded here (--record, --video, the dialog's
// Record controls): not in a browser, whose files go nowhere.
bool recordingPossible();

#pragma once

#include <vector>

// Output written to a file (a still frame, a recording, a video) must not be
// silently wrong: before writing, the programs it is drawn with are checked.

// The programs the frame pipeline draws with for show times from `first` to
// `last`: the program of every scene shown in that span, then the
// post-process, text overlay and final output passes.
std::vector<int> programsDrawnBetween(double first, double last);

// True when every program of `programs` has linked. Otherwise prints, for
// each one that did not, "mirelda: <what>: program N (name) failed to
// compile or link; its log is above" to standard error and returns false.
bool programsLinked(const std::vector<int>& programs, const char* what);
